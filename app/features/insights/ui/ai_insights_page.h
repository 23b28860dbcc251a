#pragma once

#include "app/ui/widgets/placeholder_page.h"

#include <QString>

#include <optional>

class PNavigation;

// The AI insights section ("/insights", and "/insights/:id" on wide windows with that summary
// selected). Shows the section's frame until the insights area arrives.
class AIInsightsPage : public PPlaceholderPage
{
    Q_OBJECT

public:
    AIInsightsPage(ProviderContainer &container, PNavigation &navigation, std::optional<QString> selectedSummaryId, QWidget *parent = nullptr);

    const std::optional<QString> &selectedSummaryId() const { return m_selectedSummaryId; }

private:
    std::optional<QString> m_selectedSummaryId;
};
