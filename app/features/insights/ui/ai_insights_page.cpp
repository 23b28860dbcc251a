#include "app/features/insights/ui/ai_insights_page.h"

#include "app/features/insights/ui/locale/insights_strings.h"
#include "platform/router/route_state.h"

AIInsightsPage::AIInsightsPage(ProviderContainer &container, PNavigation &navigation, std::optional<QString> selectedSummaryId, QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PInsightsStrings::tr(PInsightsStrings::aiInsightsTitle, context); }, parent)
    , m_selectedSummaryId(std::move(selectedSummaryId))
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("aiInsightsPage"));
}

void AIInsightsPage::setRouteState(const PRouteState &state)
{
    m_selectedSummaryId = state.pathParameter(QStringLiteral("id"));
}
