#pragma once

#include "app/features/qr_codes/export/qr_logo_loader.h"
#include "platform/state/state.h"

// Loads the logo the designer's preview shows (the bounded HTTP client unless overridden).
extern const Provider<PQrLogoLoader> qrDesignerLogoLoaderProvider;
