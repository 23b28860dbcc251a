#pragma once

#include "app/ui/widgets/placeholder_page.h"

#include <QString>

class PNavigation;

// One weekly AI summary on narrow windows ("/insights/:id"). Shows the section's frame until
// the insights area arrives.
class SummaryDetailPage : public PPlaceholderPage
{
    Q_OBJECT

public:
    SummaryDetailPage(ProviderContainer &container, PNavigation &navigation, QString summaryId, QWidget *parent = nullptr);

    const QString &summaryId() const { return m_summaryId; }

private:
    QString m_summaryId;
};
