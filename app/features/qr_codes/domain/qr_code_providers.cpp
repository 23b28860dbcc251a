/*
 * Defines the two providers declared in the header: the table notifier under its name, and the
 * guest feedback base URL taken from the build configuration.
 */
#include "app/features/qr_codes/domain/qr_code_providers.h"

#include "app/app_config.h"

const AsyncNotifierProvider<QRCodeNotifier> qrCodeNotifierProvider{QStringLiteral("qrCodeNotifierProvider")};

const Provider<QUrl> guestFeedbackBaseUrlProvider{QStringLiteral("guestFeedbackBaseUrlProvider"), [](Ref &) {
                                                      return QUrl(QString::fromUtf8(ParlivoConfig::feedbackBaseUrl));
                                                  }};
