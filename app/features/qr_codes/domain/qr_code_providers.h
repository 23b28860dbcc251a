#pragma once

#include "app/features/qr_codes/domain/qr_code_notifier.h"
#include "platform/state/state.h"

#include <QUrl>

// The tables of the current restaurant. Kept for the life of the container, rebuilt when the
// current restaurant changes or it is invalidated; a failed load is retried by the container's
// default.
extern const AsyncNotifierProvider<QRCodeNotifier> qrCodeNotifierProvider;

// The guest feedback base URL every table's QR link starts with (TableModel::qrUrl): the
// build-time setting PARLIVO_FEEDBACK_BASE_URL unless overridden.
extern const Provider<QUrl> guestFeedbackBaseUrlProvider;
