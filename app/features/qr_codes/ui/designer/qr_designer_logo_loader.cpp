/*
 * Registers the designer's logo loader provider, whose factory returns a default-constructed
 * PQrLogoLoader.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_logo_loader.h"

const Provider<PQrLogoLoader> qrDesignerLogoLoaderProvider{QStringLiteral("qrDesignerLogoLoaderProvider"),
                                                           [](Ref &) { return PQrLogoLoader(); }};
