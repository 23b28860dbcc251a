#pragma once

// Shared set-up of the settings section tests: the fake backend and its data source for the whole
// executable, a signed-in owner per test, a container whose settings, pending flag, theme mode and
// locale are handed to the sections the way the detail page and the application root do, and a
// time-zone plug-in that answers a fixed zone.

#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_url_launcher.h"
#include "support/find_required.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// PAuthState's own toString (a QString) hides QTest's; compare the text forms.
#define QCOMPARE_STATE(actual, expected) QCOMPARE(::toString(actual), ::toString(expected))

namespace PSectionsTest {

// The host's time zone as the tests want it.
class FixedTimeZonePlugin : public PTimeZonePlugin
{
public:
    QString zone = QStringLiteral("Europe/Vienna");
    QCoro::Task<QString> localTimeZoneName() override
    {
        const QString answer = zone;
        co_return answer;
    }
};

inline std::shared_ptr<FixedTimeZonePlugin> registerTimeZone()
{
    auto plugin = std::make_shared<FixedTimeZonePlugin>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName), plugin);
    return plugin;
}

inline std::shared_ptr<PFakeUrlLauncher> registerUrlLauncher()
{
    auto plugin = std::make_shared<PFakeUrlLauncher>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), plugin);
    return plugin;
}

// The dialog of the given type that is open over `owner`, once it is there.
template<typename Dialog>
Dialog *openDialog(QWidget *owner)
{
    Dialog *found = nullptr;
    const bool opened = QTest::qWaitFor([&] {
        for (Dialog *dialog : owner->findChildren<Dialog *>()) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    }, 2000);
    return opened ? found : nullptr;
}

template<typename Dialog>
int openDialogCount(QWidget *owner)
{
    int count = 0;
    for (Dialog *dialog : owner->findChildren<Dialog *>())
        count += dialog->isVisible() ? 1 : 0;
    return count;
}

inline void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// One test's world: a container whose state reaches the sections through `render`, called on
// every change of the settings row, the pending flag, the theme mode and the locale (the locale
// also becomes the one in scope, as the application root does).
struct World
{
    std::unique_ptr<PTestContainer> app;
    ProviderSubscription settings;
    ProviderSubscription pending;
    ProviderSubscription theme;
    ProviderSubscription locale;
    std::function<void()> render;

    ProviderContainer &container() { return app->get(); }

    // withSettings: also the settings row and the pending flag (which builds the settings notifier).
    void listen(bool withSettings = true)
    {
        const auto again = [this] {
            if (render)
                render();
        };
        if (withSettings) {
            settings =
                container().listen(settingsNotifierProvider, [again](const AsyncValue<UserSettings> &) { again(); });
            pending = container().listen(settingsMutationPendingProvider, [again](const bool &) { again(); });
        }
        theme = container().listen(themeModeNotifierProvider, [again](const ThemeMode &) { again(); });
        locale = container().listen(
            localeNotifierProvider, [](const PLocale &next) { PLocalizationScope::setLocale(next); }, true);
    }

    AsyncValue<UserSettings> settingsValue() { return container().read(settingsNotifierProvider); }
    bool mutationPending() { return container().read(settingsMutationPendingProvider); }

    // Waits until the row is loaded and no write is pending.
    bool settle()
    {
        return QTest::qWaitFor([this] { return settingsValue().kind() == AsyncValue<UserSettings>::Kind::Data && !mutationPending(); },
                               10000);
    }

    void close()
    {
        settings.close();
        pending.close();
        theme.close();
        locale.close();
        render = nullptr;
        app.reset();
    }
};

// One fake backend and data source for the executable, and the world of the running test.
struct Fixture
{
    PTestLog log;
    std::optional<PTestBackend> backend;
    World world;

    void initTestCase() { backend.emplace(log.logger); }
    void init()
    {
        backend->reset();
        log.clear();
    }
    void cleanupTestCase()
    {
        if (backend)
            backend->signOut();
        backend.reset();
    }

    // A new container over the backend (and these device preferences, fresh ones when none).
    void open(std::shared_ptr<PSharedPrefsDataSource> prefs = {})
    {
        world.app = std::make_unique<PTestContainer>(PTestContainerOptions{.supabase = backend->supabase(), .prefs = prefs}, &log);
    }

    PFakeBackend &fake() { return backend->fake(); }
    PRecordingToast &toasts() { return world.app->toasts(); }
    // The columns of every settings write since the last clearRequests().
    QList<QJsonObject> settingsWrites() { return fake().writes(QStringLiteral("user_settings")); }
};

} // namespace PSectionsTest
