#pragma once

// Shared set-up of the settings page tests: the local backend with one data source per test
// executable, owners with restaurants, a provider container per test, a window of a chosen width
// and a navigation stand-in.

#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/backend/auth_client.h"

#include "app/features/restaurant/restaurant_test_support.h"
#include "support/devserver_launcher.h"
#include "support/recording_navigation.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace PSettingsPagesTest {

using namespace std::chrono_literals;

// The toasts shown, from the toast service's log lines ("[UI] error: ...").
inline QStringList toasts(const PRestaurantTest::LogCapture &log, const QString &kind)
{
    QStringList result;
    const QString prefix = QStringLiteral("[UI] ") + kind + QStringLiteral(": ");
    for (const ParlivoLogger::Entry &entry : log.entries) {
        if (entry.message.startsWith(prefix))
            result << entry.message.mid(prefix.size());
    }
    return result;
}

// A window of the given width holding one page.
struct Window
{
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();

    template<typename Page>
    Page *show(Page *page, int width, int height = 900)
    {
        auto *layout = new QVBoxLayout(widget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        widget->resize(width, height);
        widget->show();
        QCoreApplication::processEvents();
        return page;
    }
};

// The backend and what every container of a test executable shares.
struct Backend
{
    PDesign design;
    PRestaurantTest::LogCapture log;
    std::unique_ptr<PDevServerLauncher> server;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::shared_ptr<PSharedPrefsDataSource> prefs;
    std::unique_ptr<PRestaurantRepository> restaurants;
    std::unique_ptr<PSettingsRepository> settings;

    bool start(QString *error)
    {
        design.initialize(log.logger);
        design.apply(false);
        server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        if (!server->start()) {
            *error = server->errorString();
            return false;
        }
        supabase = PRestaurantTest::makeDataSource(server->url(), server->anonKey(),
                                                   std::make_shared<PFakeSecureStoragePlugin>(), log.logger);
        prefs = PRestaurantTest::makePrefs(log.logger);
        restaurants = std::make_unique<PRestaurantRepository>(supabase, log.logger);
        settings = std::make_unique<PSettingsRepository>(supabase, prefs, log.logger, nullptr);
        return true;
    }

    void stop()
    {
        restaurants.reset();
        settings.reset();
        if (supabase)
            PTaskSettle::settle(supabase->dispose());
        supabase.reset();
        if (server)
            server->stop();
    }

    // Signs a new owner in (with the metadata "name" when given) and creates restaurants of these
    // names in this order; the one at `selectedIndex`, when given, is stored as the selection.
    QList<RestaurantModel> createOwnerWith(const QStringList &names, std::optional<int> selectedIndex = std::nullopt,
                                           std::optional<QString> displayName = std::nullopt)
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("settings"));
        if (server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        if (PTaskSettle::settle(supabase->auth().signInWithPassword(email, QStringLiteral("secret-123"))).error)
            return {};
        if (displayName) {
            PAuthClient::UserAttributes attributes;
            attributes.data = QJsonObject{{QStringLiteral("name"), *displayName}};
            if (PTaskSettle::settle(supabase->auth().updateUser(attributes)).error)
                return {};
        }
        QList<RestaurantModel> list;
        for (const QString &name : names) {
            const auto created = PTaskSettle::settle(restaurants->createRestaurant(name));
            if (created.error)
                return {};
            list.append(*created.value);
        }
        if (selectedIndex) {
            const QJsonObject fields{{"selected_restaurant_id", list.at(*selectedIndex).id()}};
            if (PTaskSettle::settle(settings->updateSettings(*supabase->currentUserId(), fields)).error)
                return {};
        }
        return list;
    }

    // The restaurants as the backend has them now.
    QList<RestaurantModel> storedRestaurants()
    {
        const auto listed = PTaskSettle::settle(restaurants->listRestaurants());
        return listed.error ? QList<RestaurantModel>() : *listed.value;
    }

    std::optional<QString> storedSelection()
    {
        const auto row = PTaskSettle::settle(settings->getUserSettings(*supabase->currentUserId()));
        if (row.error || !*row.value)
            return std::nullopt;
        return (*row.value)->selectedRestaurantId();
    }

    // A container with the backend, a signed-in authentication state, quick retries and a toast
    // service that keeps its toasts on screen.
    std::unique_ptr<ProviderContainer> makeContainer(std::vector<ProviderOverride> extra = {},
                                                     PAuthState state = PAuthState::authenticated)
    {
        auto overrides = PRestaurantTest::baseOverrides(log.logger, supabase, prefs, state);
        auto toast = std::make_shared<PMessageToast>(
            log.logger, PToast::Timing{std::chrono::milliseconds(60000), std::chrono::milliseconds(0)});
        overrides.push_back(messageToastProvider.overrideWithValue(toast));
        for (ProviderOverride &override : extra)
            overrides.push_back(std::move(override));
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        return std::make_unique<ProviderContainer>(overrides, options);
    }

    void signOut() { PTaskSettle::settle(supabase->auth().signOut(PAuthClient::SignOutScope::Local)); }
};

} // namespace PSettingsPagesTest
