#pragma once

#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>

class PBrandedAppBar;
class PNavigation;
class QToolButton;
class QVBoxLayout;

// One guest feedback on narrow windows ("/feedback/:id"): the branded app bar with a back step (to
// "/feedback" when there is nothing to pop) and, while the feedback is shown, a delete button; the
// feedback's sections, or its loading, error and not-found states. A later link to another
// feedback shows that one in the same page.
//
// Object names: "feedbackDetailPage", "feedbackDetailPageDelete", states
// "feedbackDetailPageLoading", "feedbackDetailPageError", "feedbackDetailNotFound".
class FeedbackDetailPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    FeedbackDetailPage(ProviderContainer &container, PNavigation &navigation, QString feedbackId, QWidget *parent = nullptr);

    const QString &feedbackId() const { return m_feedbackId; }
    void setRouteState(const PRouteState &state) override;
    void render() override;

private:
    PNavigation &m_navigation;
    QString m_feedbackId;
    PBrandedAppBar *m_appBar = nullptr;
    QToolButton *m_delete = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QString m_shownState;
};
