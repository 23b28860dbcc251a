#pragma once

#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/features/dashboard/domain/issue_theme.h"
#include "app/ui/widgets/screen.h"

#include <optional>

class PNavigation;
class QVBoxLayout;

// The period's biggest issue: the first weakest category with the server's theme for it (asked
// only from three issue feedbacks on, once per request while the card shows it), up to three
// guest quotes and a button into the feed filtered to that category's issue feedback. Without a
// weakest category the card takes no room. A failed theme shows the category as the headline, with
// a note unless the server found too little evidence.
//
// Object names: "dashboardBiggestIssueCard", "biggestIssueHeadline", "biggestIssueDescription",
// "biggestIssueLoading", "biggestIssueErrorNote", "biggestIssueQuote", "biggestIssueCta".
class BiggestIssueCard : public PScreen
{
    Q_OBJECT

public:
    BiggestIssueCard(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void setStats(const QString &restaurantId, const DashboardStats &stats);
    // Forgets the statistics: the card takes no room and watches no theme, so a request still
    // running is cancelled once nothing else watches it. setStats brings it back.
    void clear();
    // The request the card watches; none when it asks nothing.
    const std::optional<IssueThemeRequest> &request() const { return m_request; }
    void render() override;

private:
    void openFeed();

    PNavigation &m_navigation;
    QString m_restaurantId;
    std::optional<DashboardStats> m_stats;
    std::optional<IssueThemeRequest> m_request;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QString m_shownKey;
};
