/*
 * Follows incoming links for the lifetime of its provider. build registers cleanup on dispose and
 * then handles the launch link, posted to the next event-loop turn, before subscribing to the
 * plug-in. Each link is bounded, parsed, checked against the allowed origins and turned into a
 * route. A route equal to the last accepted one is dropped until a single-shot timer clears it.
 * m_context receives the subscription, the timer and the posted call, so none of them runs after
 * the notifier is gone.
 */
#include "app/features/app/domain/app_link_notifier.h"

#include "app/features/app/domain/app_link_providers.h"
#include "app/features/app/domain/app_link_routes.h"
#include "app/providers/core_providers.h"
#include "app/utils/incoming_links.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

#include <QTimer>
#include <QUrl>

namespace {
// Builds "prefix (TypeName)", so the log shows only the error's type.
QString failureLine(const QString &prefix, const std::exception_ptr &failure)
{
    return prefix + QStringLiteral(" (") + PErrors::typeName(failure) + QLatin1Char(')');
}
} // namespace

AppLinkNotifier::AppLinkNotifier() = default;

AppLinkNotifier::~AppLinkNotifier()
{
    cancelSubscriptionAndTimer();
}

std::monostate AppLinkNotifier::build()
{
    const PAliveToken alive = aliveToken();
    // The token lets the dispose callback skip the cleanup once the notifier is no longer alive;
    // the destructor runs the same cleanup.
    ref().onDispose([this, alive] {
        if (alive)
            cancelSubscriptionAndTimer();
    });
    initialize();
    return {};
}

void AppLinkNotifier::initialize()
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    std::exception_ptr failure;
    try {
        // handleInitialLink catches its own errors, so a failure there does not stop the
        // subscription below.
        handleInitialLink();
        const std::shared_ptr<PDeepLinkPlugin> plugin = PPluginRegistry::instance().get<PDeepLinkPlugin>();
        m_linkSubscription = QObject::connect(plugin.get(), &PDeepLinkPlugin::linkReceived, &m_context,
                                              [this](const QString &link) { handleIncomingLink(link); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger->d(QStringLiteral("AppLinkNotifier: deep-link service could not be set up"));
        // Only the type: the error's text may quote a link.
        logger->e(failureLine(QStringLiteral("Failed to initialize the deep-link service"), failure), nullptr, {});
    }
}

void AppLinkNotifier::handleInitialLink()
{
    const Ref ref = this->ref();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PDeepLinkPlugin> plugin = PPluginRegistry::instance().get<PDeepLinkPlugin>();
        const std::optional<QString> link = plugin->initialLink();
        // When the app was not launched with a link, nothing is posted.
        if (!link)
            return;
        // After the first frame: the next turn of the event loop.
        QTimer::singleShot(0, &m_context, [this, link = *link] { handleIncomingLink(link); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        ref.read(loggerProvider)->e(failureLine(QStringLiteral("Failed to handle initial app link"), failure), nullptr, {});
}

void AppLinkNotifier::handleIncomingLink(const QString &link)
{
    const Ref ref = this->ref();
    // Declared outside the try: if reading the logger throws, it stays null and the failure goes
    // unlogged.
    ParlivoLoggerPtr logger;
    std::exception_ptr failure;
    try {
        logger = ref.read(loggerProvider);
        // Before anything reads it: splitting a huge link, or one of thousands of parameters,
        // would hold up the window.
        if (!isWithinIncomingLinkBounds(link)) {
            logger->w(QStringLiteral("Refused an app link of %1 characters that cannot be opened").arg(link.size()));
            return;
        }
        const QUrl uri(link);
        if (!uri.isValid())
            throw PFormatException(QStringLiteral("The app link is not a valid URI"));
        if (!isAcceptedIncomingLink(uri, ref.read(appLinkWebOriginsProvider))) {
            // Never the link itself: it may carry tokens.
            logger->w(QStringLiteral("Refused an app link that is neither ours nor from the web portal"));
            return;
        }
        const QString route = routeFromIncomingLink(uri);
        const QString logForm = appLinkPathForLogging(route);
        // Duplicates are compared by route, not raw text, so a custom-scheme link and a web link
        // that give the same route count as one. A skipped duplicate returns before the timer is
        // restarted.
        if (m_lastHandledRoute == route) {
            logger->d(QStringLiteral("Skipping duplicate app link: ") + logForm);
            return;
        }
        // The route is remembered and the timer restarted before navigating, so a navigation that
        // throws still suppresses an immediate repeat.
        m_lastHandledRoute = route;
        restartForgetTimer(ref.read(appLinkForgetDelayProvider));
        logger->d(QStringLiteral("Navigating from app link to ") + logForm);
        const AppLinkNavigation navigate = ref.read(appLinkNavigationProvider);
        navigate(route);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && logger)
        logger->e(failureLine(QStringLiteral("Failed to handle app link"), failure), nullptr, {});
}

void AppLinkNotifier::restartForgetTimer(std::chrono::milliseconds delay)
{
    // The timer is created on the first accepted link. Each later accepted link stops it and
    // starts it again, so the delay always counts from the latest accepted link.
    if (m_forgetTimer)
        m_forgetTimer->stop();
    else {
        m_forgetTimer = std::make_unique<QTimer>();
        m_forgetTimer->setSingleShot(true);
        QObject::connect(m_forgetTimer.get(), &QTimer::timeout, &m_context, [this] { m_lastHandledRoute.reset(); });
    }
    m_forgetTimer->start(delay);
}

void AppLinkNotifier::cancelSubscriptionAndTimer()
{
    if (m_linkSubscription)
        QObject::disconnect(m_linkSubscription);
    // Clearing the handle makes repeated calls from dispose and the destructor harmless.
    m_linkSubscription = {};
    if (m_forgetTimer)
        m_forgetTimer->stop();
}
