#include "app/features/insights/ui/summary_detail_page.h"

#include "app/features/insights/ui/locale/insights_strings.h"
#include "platform/router/route_state.h"

SummaryDetailPage::SummaryDetailPage(ProviderContainer &container, PNavigation &navigation, QString summaryId, QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PInsightsStrings::tr(PInsightsStrings::aiInsightsTitle, context); }, parent)
    , m_summaryId(std::move(summaryId))
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("summaryDetailPage"));
}

void SummaryDetailPage::setRouteState(const PRouteState &state)
{
    m_summaryId = state.pathParameter(QStringLiteral("id")).value_or(QString());
}
