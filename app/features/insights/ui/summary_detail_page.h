#pragma once

#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>

class PBrandedAppBar;
class PNavigation;
class QToolButton;
class QVBoxLayout;

// One AI summary on a narrow window ("/insights/:id"): the branded app bar with a back step (to
// "/insights" when there is nothing to pop) and, while the summary is shown, a delete button; the
// summary's full view, or its loading, error and not-found states. A later link to another summary
// shows that one in the same page.
//
// Object names: "summaryDetailPage", "summaryDetailDelete", "summaryDetailNotFound",
// "summaryDetailError", "summaryDetailLoading".
class SummaryDetailPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    SummaryDetailPage(ProviderContainer &container, PNavigation &navigation, QString summaryId,
                      QWidget *parent = nullptr);

    const QString &summaryId() const { return m_summaryId; }
    void setRouteState(const PRouteState &state) override;
    void render() override;

private:
    PNavigation &m_navigation;
    QString m_summaryId;
    PBrandedAppBar *m_appBar = nullptr;
    QToolButton *m_delete = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QString m_shownState;
};
