/*
 * Defines the route table and the redirect rule that guards it. PRouter wraps a PDeclarativeRouter
 * built in createRouter: each page builder reads the application container when the page is built
 * and gets PRouter itself as its navigation. The declarative router's redirect hook is
 * PRouter::redirect, which reads the auth state and restaurant and leaves the decision to
 * redirectForAppState, which depends only on its three arguments. PRouterRefreshNotifier::changed
 * is its refresh signal. go, push, pop and the two result-returning pushes forward to the
 * declarative router.
 */
#include "app/features/app/ui/router.h"

#include "app/features/app/ui/router_refresh_notifier.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/settings/ui/account/complete_email_change_page.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/authentication/ui/register_page.h"
#include "app/features/settings/ui/account/verify_account_deletion_page.h"
#include "app/features/settings/ui/account/verify_email_change_page.h"
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/onboarding/ui/onboarding_page.h"
#include "app/features/qr_codes/ui/qr_management_page.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/ui/pages/settings_account_page.h"
#include "app/features/settings/ui/pages/settings_app_info_page.h"
#include "app/features/settings/ui/pages/settings_debug_page.h"
#include "app/features/settings/ui/pages/settings_help_page.h"
#include "app/features/settings/ui/pages/settings_notifications_page.h"
#include "app/features/settings/ui/pages/settings_page.h"
#include "app/features/settings/ui/pages/settings_preferences_page.h"
#include "app/features/settings/ui/pages/settings_restaurants_page.h"
#include "app/providers/core_providers.h"
#include "app/ui/widgets/window_width.h"
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/router/declarative_router.h"
#include "platform/router/shell_route.h"

using namespace Qt::StringLiterals;

namespace {

// Prefix matches, so "/email-change/abc" counts too. These routes are exempt from every redirect,
// whatever the auth state.
bool isAccountActionRoute(const QString &location)
{
    return location.startsWith(u"/verify-delete-account") || location.startsWith(u"/email-change")
        || location.startsWith(u"/complete-email-change");
}

// Exact matches except the password-reset prefix, which also covers "/password-reset/update";
// redirectForAppState therefore tests the update route separately.
bool isAuthRoute(const QString &location)
{
    return location == u"/login" || location == u"/register" || location.startsWith(u"/password-reset")
        || location == u"/verify-email";
}

// The one location allowed during password recovery.
const QString updateRoute = u"/password-reset/update"_s;

// Every page is built with the container of the process and the router as its navigation.
using PageFactory = std::function<QWidget *(ProviderContainer &, PNavigation &, const PRouteState &, const PBuildContext &)>;

template<typename Page>
PageFactory plain()
{
    // For pages built from container and navigation alone; the route state and build context are
    // ignored.
    return [](ProviderContainer &container, PNavigation &navigation, const PRouteState &, const PBuildContext &) {
        return new Page(container, navigation);
    };
}

} // namespace

// Checks run in order: account-action links, auth state, restaurant loading or error, then
// presence. For example, unauthenticated at "/settings" goes to "/login". Authenticated with no
// restaurant: at "/login" it goes to "/onboarding", at "/feedback" to "/onboarding", and at
// "/onboarding" it stays.
std::optional<QString> redirectForAppState(PAuthState authState, const QString &location,
                                           const AsyncValue<std::optional<RestaurantModel>> &restaurant)
{
    // Account-action links open in any auth state, signed in or not.
    if (isAccountActionRoute(location))
        return std::nullopt;
    const bool onAuthRoute = isAuthRoute(location);
    const bool onUpdateRoute = location == updateRoute;

    // Recovery pins the user to the update page and lets nothing else through.
    if (authState == PAuthState::passwordRecovery)
        return onUpdateRoute ? std::nullopt : std::optional<QString>(updateRoute);
    // Unauthenticated users may stay on any auth route, including "/password-reset/update";
    // everything else goes to "/login".
    if (authState == PAuthState::unauthenticated)
        return onAuthRoute ? std::nullopt : std::optional<QString>(u"/login"_s);
    // Any other auth state leaves the location as it is.
    if (authState != PAuthState::authenticated)
        return std::nullopt;

    // A reload that keeps an earlier value still counts as loading.
    if (restaurant.isLoading())
        return onAuthRoute && !onUpdateRoute ? std::optional<QString>(u"/"_s) : std::nullopt;
    // A failed lookup acts like loading: auth pages still go to "/", but nobody is sent to
    // onboarding because of it.
    if (restaurant.hasError())
        return onAuthRoute && !onUpdateRoute ? std::optional<QString>(u"/"_s) : std::nullopt;

    const bool hasRestaurant = restaurant.hasValue() && restaurant.value()->has_value();
    // A signed-in user leaves the auth pages, except the update route, for home or for onboarding.
    if (onAuthRoute && !onUpdateRoute)
        return hasRestaurant ? u"/"_s : u"/onboarding"_s;
    // Without a restaurant, every location outside the update route and the "/onboarding" prefix
    // goes to onboarding.
    if (!hasRestaurant && !onUpdateRoute && !location.startsWith(u"/onboarding"))
        return u"/onboarding"_s;
    return std::nullopt;
}

// Throws PStateError when the application container is not set. The refresh notifier is made
// before createRouter because createRouter connects the new router to it.
PRouter::PRouter(ParlivoLoggerPtr logger)
    : m_logger(std::move(logger))
{
    m_logger->d(u"PRouter: creating the router"_s);
    ProviderContainer *container = appContainer();
    if (!container)
        throw PStateError(u"The router needs the application container; start-up sets it first."_s);
    m_refreshNotifier = std::make_unique<PRouterRefreshNotifier>(*container);
    m_router = createRouter();
}

PRouter::~PRouter() = default;

void PRouter::go(const QString &location)
{
    m_router->go(location);
}

void PRouter::push(const QString &location)
{
    // The pushed page's result is not awaited here; pages that need it use router().push.
    PAsync::fireAndForget(m_router->push(location));
}

// The location is taken by value so it lives in the coroutine frame across the await; a pop
// without a result gives an empty QVariant.
QCoro::Task<QVariant> PRouter::pushForResult(QString location)
{
    auto pushed = m_router->push(location);
    const PDeclarativeRouter::Result result = co_await std::move(pushed);
    co_return result.value_or(QVariant());
}

QCoro::Task<QVariant> PRouter::pushPageForResult(QWidget *page)
{
    // An already-built page is placed above the shell pages instead of being looked up by
    // location.
    auto pushed = m_router->pushPage(page, PDeclarativeRouter::PagePlacement::aboveShells);
    const PDeclarativeRouter::Result result = co_await std::move(pushed);
    co_return result.value_or(QVariant());
}

void PRouter::pop()
{
    m_router->pop();
}

void PRouter::pop(const QVariant &result)
{
    m_router->pop(result);
}

bool PRouter::canPop() const
{
    return m_router->canPop();
}

std::unique_ptr<PDeclarativeRouter> PRouter::createRouter()
{
    // Wraps a factory into a route builder that reads the container when the page is built and
    // passes this router as the navigation.
    const auto page = [this](PageFactory factory) -> PRoute::Builder {
        return [this, factory = std::move(factory)](const PRouteState &state, const PBuildContext &context) -> QWidget * {
            return factory(*appContainer(), *this, state, context);
        };
    };

    const PageFactory feed = [](ProviderContainer &container, PNavigation &navigation, const PRouteState &state,
                                const PBuildContext &) {
        // Query parameters are read on demand through the lambda while fromQuery builds the link.
        return new FeedbackFeedPage(container, navigation,
                                    FeedbackFeedLink::fromQuery([&state](const QString &name) { return state.queryParameter(name); }));
    };
    // The detail routes choose their page by the width when a location is shown; a page on screen
    // stays when the width changes, and takes the next id of its route itself.
    const PageFactory feedbackDetail = [](ProviderContainer &container, PNavigation &navigation, const PRouteState &state,
                                          const PBuildContext &context) -> QWidget * {
        // A missing id becomes an empty string.
        const QString id = state.pathParameter(u"id"_s).value_or(QString());
        // Wide windows show the list page with the item selected; narrow windows show the detail
        // page alone.
        if (context.width() >= PWindowWidth::wideBreakpoint)
            return new FeedbackFeedPage(container, navigation, FeedbackFeedLink{.selectedFeedbackId = id});
        return new FeedbackDetailPage(container, navigation, id);
    };
    const PageFactory insights = [](ProviderContainer &container, PNavigation &navigation, const PRouteState &,
                                    const PBuildContext &) { return new AIInsightsPage(container, navigation, std::nullopt); };
    const PageFactory summaryDetail = [](ProviderContainer &container, PNavigation &navigation, const PRouteState &state,
                                         const PBuildContext &context) -> QWidget * {
        const QString id = state.pathParameter(u"id"_s).value_or(QString());
        if (context.width() >= PWindowWidth::wideBreakpoint)
            return new AIInsightsPage(container, navigation, id);
        return new SummaryDetailPage(container, navigation, id);
    };
    const PageFactory emailVerification = [](ProviderContainer &container, PNavigation &navigation,
                                             const PRouteState &state, const PBuildContext &) {
        return new PEmailVerificationPage(container, navigation, state.queryParameter(u"email"_s));
    };
    // Binds the mode once per route; the page also gets the full URI of the location.
    const auto passwordReset = [](PPasswordResetMode mode) -> PageFactory {
        return [mode](ProviderContainer &container, PNavigation &navigation, const PRouteState &state,
                      const PBuildContext &) { return new PPasswordResetPage(container, navigation, mode, state.uri); };
    };
    // A template lambda, called as withLocation.template operator()<Page>(), for pages that read
    // their own link from the URI.
    const auto withLocation = []<typename Page>() -> PageFactory {
        return [](ProviderContainer &container, PNavigation &navigation, const PRouteState &state, const PBuildContext &) {
            return new Page(container, navigation, state.uri);
        };
    };

    const PRoute::ShellBuilder shell = [this](QWidget *content, const PRouteState &state, const PBuildContext &) {
        // The shell wraps the matched child page and gets the current path.
        return new ShellPage(*appContainer(), *this, content, state.path);
    };

    // Child paths are relative to their parent, so "feedback" under "/" is "/feedback" and ":id"
    // under it is "/feedback/<id>". Only the two ":id" routes keep their page when the parameter
    // changes.
    QList<PRoute> routes{
        PRoute(u"/login"_s, page(plain<PLoginPage>())),
        PRoute(u"/register"_s, page(plain<PRegisterPage>())),
        PRoute(u"/password-reset"_s, page(passwordReset(PPasswordResetMode::request))),
        PRoute(u"/password-reset/update"_s, page(passwordReset(PPasswordResetMode::update))),
        PRoute(u"/verify-email"_s, page(emailVerification)),
        PRoute(u"/verify-delete-account"_s, page(withLocation.template operator()<PVerifyAccountDeletionPage>())),
        PRoute(u"/email-change"_s, page(withLocation.template operator()<PVerifyEmailChangePage>())),
        PRoute(u"/complete-email-change"_s, page(withLocation.template operator()<PCompleteEmailChangePage>())),
        PRoute(u"/onboarding"_s, page(plain<OnboardingPage>())),
        PShellRoute(shell,
                    {PRoute(u"/"_s, page(plain<DashboardPage>()),
                            {
                                PRoute(u"feedback"_s, page(feed),
                                       {PRoute(u":id"_s, page(feedbackDetail), {}, PRoute::KeepPageAcrossParameters)}),
                                PRoute(u"qr-codes"_s, page(plain<QRManagementPage>())),
                                PRoute(u"insights"_s, page(insights),
                                       {PRoute(u":id"_s, page(summaryDetail), {}, PRoute::KeepPageAcrossParameters)}),
                                PRoute(u"settings"_s, page(plain<SettingsPage>()),
                                       {
                                           PRoute(u"restaurants"_s, page(plain<SettingsRestaurantsPage>())),
                                           PRoute(u"notifications"_s, page(plain<SettingsNotificationsPage>())),
                                           PRoute(u"preferences"_s, page(plain<SettingsPreferencesPage>())),
                                           PRoute(u"account"_s, page(plain<SettingsAccountPage>())),
                                           PRoute(u"help"_s, page(plain<SettingsHelpPage>()),
                                                  {PRoute(u"app-info"_s, page(plain<SettingsAppInfoPage>()))}),
                                           PRoute(u"debug"_s, page(plain<SettingsDebugPage>())),
                                       }),
                            })}),
    };

    PDeclarativeRouter::Options options;
    options.routes = std::move(routes);
    // The router starts on "/login"; the redirect moves a signed-in user on from there.
    options.initialLocation = u"/login"_s;
    options.redirect = [this](const PRouteState &state) { return redirect(state); };
    options.log = [logger = m_logger](const QString &text) { logger->d(text); };
    auto router = std::make_unique<PDeclarativeRouter>(std::move(options));
    // A change signalled by the notifier makes the router check its location again through
    // redirect.
    router->setRefreshSignal(m_refreshNotifier.get(), &PRouterRefreshNotifier::changed);
    return router;
}

std::optional<QString> PRouter::redirect(const PRouteState &state) const
{
    const QString location = state.path;
    m_logger->d(u"PRouter.redirect: location="_s + location);
    ProviderContainer *container = appContainer();
    // Without a container yet, every location stays.
    if (!container) {
        m_logger->d(u"PRouter.redirect: no container yet, staying"_s);
        return std::nullopt;
    }
    const PAuthState authState = container->read(authNotifierProvider);
    const AsyncValue<std::optional<RestaurantModel>> restaurant = container->read(restaurantNotifierProvider);
    m_logger->d(u"PRouter.redirect: authState="_s + toString(authState));
    // The error is logged only when signed in, the one state in which redirectForAppState looks at
    // the restaurant.
    if (authState == PAuthState::authenticated && restaurant.hasError())
        m_logger->e(u"PRouter.redirect: restaurant lookup failed"_s, restaurant.error());

    const std::optional<QString> target = redirectForAppState(authState, location, restaurant);
    if (target)
        m_logger->d(u"PRouter.redirect: -> "_s + *target);
    else
        m_logger->d(u"PRouter.redirect: staying"_s);
    return target;
}
