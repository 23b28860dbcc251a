#include "app/app_startup.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/providers/core_providers.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "platform/errors/exceptions.h"
#include "support/test_container.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The services one part of the application declares and another provides: unbound they fail
// loudly, and the composition root binds them for start-up and for the tests' containers.
class TestFeatureBindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unboundSeamsFailWithTheirNames()
    {
        ProviderContainer container({loggerProvider.overrideWithValue(std::make_shared<ParlivoLogger>(false))});
        const auto failure = [&container](const auto &provider) -> QString {
            try {
                container.read(provider);
            } catch (const PUnsupportedError &error) {
                return error.message();
            }
            return u"no failure"_s;
        };
        QCOMPARE(failure(restaurantSelectionStoreProvider),
                 u"restaurantSelectionStoreProvider must be overridden at ProviderContainer creation"_s);
        QCOMPARE(failure(compactRestaurantSwitcherProvider),
                 u"compactRestaurantSwitcherProvider must be overridden at ProviderContainer creation"_s);
        // A bar without the switcher does not ask for it.
        PBrandedAppBarOptions withoutSwitcher;
        withoutSwitcher.showRestaurantSwitcher = false;
        PBrandedAppBar bar(container, u"Title"_s, withoutSwitcher);
        QVERIFY(bar.actions().isEmpty());
    }

    void startUpAndTheTestContainerBindThem()
    {
        std::vector<ProviderOverride> overrides = PAppStartup::bindings();
        overrides.push_back(loggerProvider.overrideWithValue(std::make_shared<ParlivoLogger>(false)));
        ProviderContainer started(std::move(overrides));
        QVERIFY(started.read(restaurantSelectionStoreProvider));
        QVERIFY(started.read(compactRestaurantSwitcherProvider));

        // The bar of a narrow page shows the restaurant feature's compact switcher first.
        PTestContainerOptions options;
        options.authState = PAuthState::unauthenticated;
        PTestContainer app(std::move(options));
        QVERIFY(app.read(restaurantSelectionStoreProvider));
        PBrandedAppBar bar(app, u"Title"_s, {});
        QCOMPARE(bar.actions().size(), 1);
        const auto *switcher = qobject_cast<RestaurantSwitcher *>(bar.actions().first());
        QVERIFY(switcher);
        QVERIFY(switcher->compact());
    }
};

P_TEST_MAIN(TestFeatureBindings)
#include "test_feature_bindings.moc"
