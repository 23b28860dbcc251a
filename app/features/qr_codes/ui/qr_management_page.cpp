#include "app/features/qr_codes/ui/qr_management_page.h"

#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"

QRManagementPage::QRManagementPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PQrCodesStrings::tr(PQrCodesStrings::qrCodesTitle, context); }, parent)
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("qrManagementPage"));
}
