#pragma once

#include "platform/state/state.h"

#include <memory>

class PQRCodeRepository;

// Watches supabaseDataSourceProvider and loggerProvider; kept once built (one repository for the
// life of the container), with QUuid's random UUIDs for new table tokens.
extern const Provider<std::shared_ptr<PQRCodeRepository>> qrCodeRepositoryProvider;
