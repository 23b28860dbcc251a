#pragma once

#include "platform/state/notifier.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

// Opens the application at the page an incoming link names. On build it handles the link the
// application was launched with (once the event loop has turned, so the first frame is drawn) and
// then every link the deep-link plug-in reports, for as long as its provider lives. Each link
// becomes a route (routeFromIncomingLink) that replaces the current location through
// appLinkNavigationProvider; the router's redirect decides whether the user may stay.
//
// Only links of the application's scheme and web links on the web portal's or the backend's origin
// (appLinkWebOriginsProvider) are followed, and none longer than maxIncomingLinkLength or with more
// than maxIncomingLinkParameters parameters (checked before the link is parsed); others are refused
// with a warning that does not quote them.
//
// A link whose route equals the last accepted one is skipped until the forget delay
// (appLinkForgetDelayProvider, 2 s) after that accepted link has passed; skipped duplicates do not
// extend it. Failures are only logged, with their type name and never the link itself, and never
// stop later links. The state carries no value.
class AppLinkNotifier : public Notifier<std::monostate>
{
public:
    static constexpr std::chrono::milliseconds defaultForgetDelay{2000};

    AppLinkNotifier();
    ~AppLinkNotifier() override;

    std::monostate build() override;

private:
    void initialize();
    void handleInitialLink();
    void handleIncomingLink(const QString &link);
    void restartForgetTimer(std::chrono::milliseconds delay);
    void cancelSubscriptionAndTimer();

    // Receiver of the link subscription and of the scheduled calls: they end with the notifier.
    QObject m_context;
    QMetaObject::Connection m_linkSubscription;
    std::optional<QString> m_lastHandledRoute;
    std::unique_ptr<QTimer> m_forgetTimer;
};
