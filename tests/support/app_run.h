#pragma once

// The whole application as start-up builds it: the container with its overridden providers, the
// root in a window, and the device whose keychain and preferences outlive one run. End-to-end tests
// run it against the local backend, screen tests against the fake backend.

#include "app/features/app/ui/feature_bindings.h"
#include "app/features/app/ui/parlivo_app.h"
#include "app/features/app/ui/router.h"
#include "app/features/app/ui/router_provider.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/settings_repository.h"
#include "app/providers/settings_repository_providers.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"
#include "platform/router/declarative_router.h"

#include "tests/support/devserver_launcher.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/find_required.h"
#include "tests/support/test_wait.h"
#include "tests/support/test_window.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace PAppRunTest {

inline const QString demoEmail = PFakeBackend::demoEmail();
inline const QString demoPassword = PFakeBackend::demoPassword();

// What survives a restart of the application: the keychain and the device preferences.
struct Device
{
    std::shared_ptr<PFakeSecureStoragePlugin> keychain = std::make_shared<PFakeSecureStoragePlugin>();
    std::shared_ptr<PFakePreferencesPlugin> preferences = std::make_shared<PFakePreferencesPlugin>();
    std::shared_ptr<PFakeDeepLinkPlugin> deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
};

// One run of the application: the container start-up would build, the root in a window.
class AppRun
{
public:
    AppRun(const PDevServerLauncher &server, const Device &device, int width = 1280, int height = 820)
        : AppRun(server.url(), server.anonKey(), device, width, height)
    {
    }

    AppRun(const PFakeBackend &backend, const Device &device, int width = 1280, int height = 820)
        : AppRun(backend.url(), backend.anonKey(), device, width, height)
    {
    }

    // overrides: more providers of the test's own, added to those start-up binds.
    AppRun(const QUrl &backendUrl, const QString &anonKey, const Device &device, int width = 1280, int height = 820,
           std::vector<ProviderOverride> overrides = {})
    {
        start(backendUrl, anonKey, device, std::move(overrides));
        window = std::make_unique<QWidget>();
        PTestWindow::limitMinimum(window.get(), width, height);
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new ParlivoApp(*container, window.get());
        layout->addWidget(app);
        window->show();
    }

    // The root as the central widget of `host`, a main window of the caller's (the host's own, in its
    // tests), which keeps its own size and is shown by the caller; `window` stays empty.
    AppRun(const PFakeBackend &backend, const Device &device, QMainWindow &host)
    {
        start(backend.url(), backend.anonKey(), device);
        app = new ParlivoApp(*container);
        m_hostedRoot = app;
        host.setCentralWidget(app);
    }

    ~AppRun()
    {
        window.reset();
        delete m_hostedRoot.data();
        container.reset();
        setAppContainer(nullptr);
        PTestWait::settle(supabase->dispose());
        PPluginRegistry::instance().unregisterPlugin(QStringLiteral("deep_links"));
    }

    AppRun(const AppRun &) = delete;
    AppRun &operator=(const AppRun &) = delete;

    // The window the application shows in: its own, or the caller's main window.
    QWidget *root() const { return window ? window.get() : app->window(); }

    PDeclarativeRouter &router() { return container->read(routerProvider)->router(); }
    QString location() { return router().currentLocation(); }
    ShellPage *shell() { return root()->findChild<ShellPage *>(); }

    std::optional<RestaurantModel> currentRestaurant()
    {
        const auto state = container->read(restaurantNotifierProvider);
        return state.hasValue() ? *state.value() : std::nullopt;
    }

    std::optional<QString> storedSelection()
    {
        const std::optional<QString> userId = supabase->currentUserId();
        if (!userId)
            return std::nullopt;
        const auto row = PTestWait::settle(container->read(settingsRepositoryProvider)->getUserSettings(*userId));
        if (row.error || !row.value || !*row.value)
            return std::nullopt;
        return (**row.value).selectedRestaurantId();
    }

    // Types the address and the password into the login page and submits it once they are in.
    void signIn(const QString &email, const QString &password)
    {
        P_FIND(field, QLineEdit, root(), "loginEmailField");
        P_FIND(passwordField, QLineEdit, root(), "loginPasswordField");
        P_FIND(submit, QPushButton, root(), "loginSubmitButton");
        QTest::keyClicks(field, email);
        QTest::keyClicks(passwordField, password);
        // While a screen reader listens to keys, Qt's bridge hands each one to it first and delivers
        // it when the reader answers: the fields are filled a moment later.
        QVERIFY(QTest::qWaitFor([&] { return field->text() == email && passwordField->text() == password; }, 10000));
        QTest::mouseClick(submit, Qt::LeftButton);
    }

    // Stores the theme as the appearance settings do and waits until the application shows it.
    void setTheme(ThemeMode mode)
    {
        if (container->read(themeModeNotifierProvider) == mode)
            return;
        const auto set = PTestWait::settle(container->notifier(themeModeNotifierProvider).setThemeMode(mode));
        QVERIFY2(!set.error, qPrintable(PErrors::text(set.error)));
        QTRY_COMPARE(PColors::isDark(app), mode == ThemeMode::Dark);
    }

    // Stores the interface language as the preferences page does and waits until it is applied.
    void setLanguage(const QString &tag)
    {
        if (PLocalization::localeTag(container->read(localeNotifierProvider)) == tag)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(container->read(settingsNotifierProvider).hasValue(), 10000);
        const auto set = PTestWait::settle(container->notifier(settingsNotifierProvider).updateLanguage(tag));
        QVERIFY2(!set.error, qPrintable(PErrors::text(set.error)));
        QTRY_COMPARE(PLocalization::localeTag(container->read(localeNotifierProvider)), tag);
    }

    ParlivoLoggerPtr logger;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::shared_ptr<PSharedPrefsDataSource> prefs;
    std::shared_ptr<PDesign> design;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ParlivoApp *app = nullptr;

private:
    // The container start-up would build, against this backend, on this device.
    void start(const QUrl &backendUrl, const QString &anonKey, const Device &device,
               std::vector<ProviderOverride> extra = {})
    {
        logger = std::make_shared<ParlivoLogger>(false);
        if (qEnvironmentVariableIsSet("PARLIVO_E2E_LOG"))
            logger->addSink([](const ParlivoLogger::Entry &entry) { qInfo().noquote() << entry.message << entry.errorText; });
        PPluginRegistry::instance().registerPlugin(QStringLiteral("deep_links"), device.deepLinks);

        PSupabaseDataSource::Options options;
        options.backendUrl = backendUrl;
        options.anonKey = anonKey;
        options.secureStorage = device.keychain;
        options.preferences = device.preferences;
        options.deepLinks = device.deepLinks;
        supabase = std::make_shared<PSupabaseDataSource>(options);
        const auto initialized = PTestWait::settle(supabase->initialize(logger));
        if (initialized.error)
            qWarning("data source did not initialise");
        prefs = std::make_shared<PSharedPrefsDataSource>(device.preferences);
        PTestWait::settle(prefs->initialize(logger));
        design = std::make_shared<PDesign>();
        design->initialize(logger);

        std::vector<ProviderOverride> overrides = featureBindings();
        overrides.push_back(loggerProvider.overrideWithValue(logger));
        overrides.push_back(designProvider.overrideWithValue(design));
        overrides.push_back(connectionProvider.overrideWithValue(nullptr));
        overrides.push_back(sharedPrefsDataSourceProvider.overrideWithValue(prefs));
        overrides.push_back(supabaseDataSourceProvider.overrideWithValue(supabase));
        for (ProviderOverride &override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        setAppContainer(container.get());
    }

    QPointer<QWidget> m_hostedRoot;
};

} // namespace PAppRunTest
