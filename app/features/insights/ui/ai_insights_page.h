#pragma once

#include "app/ui/widgets/placeholder_page.h"
#include "platform/router/route_page.h"

#include <QString>

#include <optional>

class PNavigation;

// The AI insights section ("/insights", and "/insights/:id" on wide windows with that summary
// selected); a later link selects its own summary in the same page. Shows the section's frame
// until the insights area arrives.
class AIInsightsPage : public PPlaceholderPage, public PRoutePage
{
    Q_OBJECT

public:
    AIInsightsPage(ProviderContainer &container, PNavigation &navigation, std::optional<QString> selectedSummaryId, QWidget *parent = nullptr);

    const std::optional<QString> &selectedSummaryId() const { return m_selectedSummaryId; }
    void setRouteState(const PRouteState &state) override;

private:
    std::optional<QString> m_selectedSummaryId;
};
