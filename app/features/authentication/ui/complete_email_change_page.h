#pragma once

#include "platform/router/route_page.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class PAuthFrame;
class PAuthStatusView;
class PNavigation;

// The page of the link sent to the new address ("/complete-email-change?token=..."). It completes
// the change on its own, once, right after it is first shown, and offers no retry. A later link
// with another token completes that one the same way; the outcome of the old one is not shown.
//
// Object names: "emailChangeCompleteProgress", "emailChangeCompleteIcon",
// "emailChangeCompleteMessage", "emailChangeCompleteButton".
class PCompleteEmailChangePage : public QWidget, public PRoutePage
{
    Q_OBJECT

public:
    PCompleteEmailChangePage(ProviderContainer &container, PNavigation &navigation, QUrl location = {},
                             QWidget *parent = nullptr);
    ~PCompleteEmailChangePage() override;

    bool isProcessing() const { return m_processing; }
    bool hasSucceeded() const { return m_succeeded; }
    std::optional<QString> errorText() const { return m_error; }
    PAuthFrame *frame() const { return m_frame; }
    void setRouteState(const PRouteState &state) override;

    void render();

protected:
    void changeEvent(QEvent *event) override;

private:
    void start();
    QCoro::Task<void> complete(QString token, QString languageTag);
    void back();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    QUrl m_location;
    bool m_started = false;
    bool m_processing = true;
    bool m_succeeded = false;
    std::optional<QString> m_error;

    PAuthFrame *m_frame = nullptr;
    PAuthStatusView *m_status = nullptr;
};
