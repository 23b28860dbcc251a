#pragma once

// Shared set-up of the settings page tests: the fake backend and its data source for the whole
// executable, owners with restaurants, a container per test, a window of a chosen width and a
// navigation stand-in.

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"

#include "support/find_required.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace PSettingsPagesTest {

// A settings page or part in a window, over a container without a backend.
class Screen
{
protected:
    PTestContainer m_container;
    PTestWindow m_window;
    PRecordingNavigation m_navigation;

    static void applyLightTheme() { PTestContainer::design()->apply(false); }
    void closeScreen()
    {
        m_window.reset();
        m_navigation = PRecordingNavigation();
        PLocalizationScope::clear();
    }
};

struct Fixture
{
    PTestLog log;
    std::optional<PTestBackend> backend;
    std::unique_ptr<PTestContainer> app;
    PTestWindow window;
    PRecordingNavigation navigation;

    void initTestCase()
    {
        PTestContainer::design()->apply(false);
        backend.emplace(log.logger);
    }
    void init()
    {
        backend->reset();
        log.clear();
    }
    void cleanup()
    {
        window.reset();
        app.reset();
        navigation = PRecordingNavigation();
        backend->signOut();
        PLocalizationScope::clear();
    }
    void cleanupTestCase() { backend.reset(); }

    // Signs a new owner in (with the metadata "name" when given) and creates restaurants of these
    // names in this order; the one at `selectedIndex`, when given, is stored as the selection.
    QList<RestaurantModel> createOwnerWith(const QStringList &names, std::optional<int> selectedIndex = std::nullopt,
                                           std::optional<QString> displayName = std::nullopt)
    {
        QJsonObject metadata;
        if (displayName)
            metadata.insert(QStringLiteral("name"), *displayName);
        if (backend->signInNewOwner(QStringLiteral("settings"), metadata).isEmpty())
            return {};
        return backend->addRestaurants(names, selectedIndex);
    }

    // A container over the backend with the authentication state held as given.
    ProviderContainer &open(std::vector<ProviderOverride> extra = {}, PAuthState state = PAuthState::authenticated)
    {
        app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = backend->supabase(), .authState = state, .overrides = std::move(extra)}, &log);
        return app->get();
    }

    QStringList errors() const { return app->toasts().errors(); }
};

} // namespace PSettingsPagesTest
