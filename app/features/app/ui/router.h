#pragma once

#include "app/features/authentication/domain/auth_state.h"
#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/ui/navigation.h"
#include "app/utils/parlivo_logger.h"
#include "platform/state/async_value.h"

#include <QString>

#include <memory>
#include <optional>

class PDeclarativeRouter;
class PRouterRefreshNotifier;
struct PRouteState;

// The application's router: the table of every page, the initial location and the redirect that
// keeps the user on a page fitting the authentication state and the current restaurant. It re-runs
// the redirect whenever either of them changes. One exists for the life of the container
// (routerProvider); it reads the container through appContainer().
class PRouter : public PNavigation
{
public:
    explicit PRouter(ParlivoLoggerPtr logger);
    ~PRouter() override;

    // The declarative router behind it; its view() is the widget that shows the pages.
    PDeclarativeRouter &router() const { return *m_router; }

    void go(const QString &location) override;
    void push(const QString &location) override;
    QCoro::Task<QVariant> pushForResult(QString location) override;
    QCoro::Task<QVariant> pushPageForResult(QWidget *page) override;
    void pop() override;
    void pop(const QVariant &result) override;
    bool canPop() const override;

private:
    std::unique_ptr<PDeclarativeRouter> createRouter();
    std::optional<QString> redirect(const PRouteState &state) const;

    ParlivoLoggerPtr m_logger;
    std::unique_ptr<PRouterRefreshNotifier> m_refreshNotifier;
    std::unique_ptr<PDeclarativeRouter> m_router;
};

// Where the user belongs, given the authentication state, the location's path and the state of
// the current restaurant; none to stay. Pure: the router's redirect applies it on every navigation.
std::optional<QString> redirectForAppState(PAuthState authState, const QString &location,
                                           const AsyncValue<std::optional<RestaurantModel>> &restaurant);
