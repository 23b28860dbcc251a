/*
 * Offers helpers for router tests: a restaurant model builder, three notifiers that return fixed
 * values, and RouterHarness, which wires them together with the feature bindings into a container.
 * The harness constructor builds the container, registers it as the application container, puts
 * the router's view into a shown window and waits for events. Its accessors read the router back
 * out of that container, so they are only valid while the harness lives.
 */
#pragma once

// A provider container in which the router can run without a backend: the authentication state
// and the restaurant chain are fixed by the test and can be changed while it runs.

#include "support/fake_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include "app/features/app/ui/feature_bindings.h"
#include "app/features/app/ui/router.h"
#include "app/features/app/ui/router_provider.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/async/shared_future.h"
#include "platform/router/declarative_router.h"

#include <QVBoxLayout>

namespace PRouterTest {

// Builds the model from the fake backend's row shape, always with owner owner-1.
inline RestaurantModel restaurant(const QString &id, const QString &name)
{
    return RestaurantModel::fromJson(PFakeBackend::restaurantRow(id, QStringLiteral("owner-1"), name));
}

// The current restaurant as the test sets it, available once `gate` has completed (at once
// without a gate).
class FixedRestaurantNotifier : public RestaurantNotifier
{
public:
    FixedRestaurantNotifier(std::optional<RestaurantModel> value, PSharedFuture<void> gate)
        : m_value(std::move(value))
        , m_gate(std::move(gate))
    {
    }
    QCoro::Task<std::optional<RestaurantModel>> build() override
    {
        // The value is copied before any suspension, so the coroutine returns what the notifier
        // held when the build began.
        auto copy = m_value;
        // A default gate is invalid, so the build then completes without waiting.
        if (m_gate.isValid())
            co_await m_gate;
        co_return copy;
    }

private:
    std::optional<RestaurantModel> m_value;
    PSharedFuture<void> m_gate;
};

class FixedRestaurantListNotifier : public RestaurantListNotifier
{
public:
    explicit FixedRestaurantListNotifier(QList<RestaurantModel> value)
        : m_value(std::move(value))
    {
    }
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        auto copy = m_value;
        co_return copy;
    }

private:
    QList<RestaurantModel> m_value;
};

class FixedSelectedIdNotifier : public SelectedRestaurantIdNotifier
{
public:
    explicit FixedSelectedIdNotifier(std::optional<QString> value)
        : m_value(std::move(value))
    {
    }
    QCoro::Task<std::optional<QString>> build() override
    {
        auto copy = m_value;
        co_return copy;
    }

private:
    std::optional<QString> m_value;
};

// One container per test, registered as the application's container while it lives, with a
// window that holds the router's view at a chosen width.
struct RouterHarness
{
    // Its logger feeds both the logger provider and the message toast.
    PTestLog log;
    std::unique_ptr<ProviderContainer> container;
    QWidget window;

    RouterHarness(PAuthState auth, std::optional<RestaurantModel> current, int width = 1200,
                  PSharedFuture<void> restaurantGate = {})
    {
        // The list holds just the current restaurant, or is empty when there is none, which
        // matches the selected id set below.
        QList<RestaurantModel> list;
        if (current)
            list << *current;
        std::vector<ProviderOverride> overrides{
            loggerProvider.overrideWithValue(log.logger),
            authNotifierProvider.overrideWith([auth] { return std::make_unique<PTestAuthNotifier>(auth); }),
            restaurantNotifierProvider.overrideWith(
                [current, restaurantGate] { return std::make_unique<FixedRestaurantNotifier>(current, restaurantGate); }),
            restaurantListProvider.overrideWith([list] { return std::make_unique<FixedRestaurantListNotifier>(list); }),
            selectedRestaurantIdProvider.overrideWith([current] {
                return std::make_unique<FixedSelectedIdNotifier>(current ? std::optional<QString>(current->id())
                                                                         : std::nullopt);
            }),
            messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(log.logger)),
        };
        // Feature bindings are appended after the test's own overrides.
        for (ProviderOverride &binding : featureBindings())
            overrides.push_back(std::move(binding));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // Registered as the application container before the router is first read below.
        setAppContainer(container.get());
        // The chosen width is applied before the window is shown; the height is always 800.
        window.resize(width, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router().router().view());
        window.show();
        // Settling here lets a test read location() right after construction.
        settle();
    }

    ~RouterHarness()
    {
        // Teardown runs in reverse: the window is hidden, the container is destroyed while still
        // registered, and only then is the registration cleared.
        window.hide();
        container.reset();
        setAppContainer(nullptr);
    }

    PRouter &router() { return *container->read(routerProvider); }
    PDeclarativeRouter &declarative() { return router().router(); }
    QString location() { return declarative().currentLocation(); }
    QWidget *page() { return declarative().currentPage(); }

    // Lets the restaurant chain settle and the router follow.
    static void settle() { PTestWait::settleEvents(); }

    void go(const QString &location)
    {
        // Settling after go() lets the test read where the router ended up.
        declarative().go(location);
        settle();
    }
};

} // namespace PRouterTest
