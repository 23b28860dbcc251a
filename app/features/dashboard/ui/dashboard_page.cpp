#include "app/features/dashboard/ui/dashboard_page.h"

#include "app/features/dashboard/ui/locale/dashboard_strings.h"

DashboardPage::DashboardPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PDashboardStrings::tr(PDashboardStrings::dashboardTitle, context); }, parent)
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("dashboardPage"));
}
