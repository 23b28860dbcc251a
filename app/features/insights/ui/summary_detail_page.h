#pragma once

#include "app/ui/widgets/placeholder_page.h"
#include "platform/router/route_page.h"

#include <QString>

class PNavigation;

// One weekly AI summary on narrow windows ("/insights/:id"); a later link to another summary
// shows that one in the same page. Shows the section's frame until the insights area arrives.
class SummaryDetailPage : public PPlaceholderPage, public PRoutePage
{
    Q_OBJECT

public:
    SummaryDetailPage(ProviderContainer &container, PNavigation &navigation, QString summaryId, QWidget *parent = nullptr);

    const QString &summaryId() const { return m_summaryId; }
    void setRouteState(const PRouteState &state) override;

private:
    QString m_summaryId;
};
