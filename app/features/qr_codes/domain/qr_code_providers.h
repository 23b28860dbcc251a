#pragma once

#include "platform/state/state.h"

#include <QUrl>

// The guest feedback base URL every table's QR link starts with (TableModel::qrUrl): the
// build-time setting PARLIVO_FEEDBACK_BASE_URL unless overridden.
extern const Provider<QUrl> guestFeedbackBaseUrlProvider;
