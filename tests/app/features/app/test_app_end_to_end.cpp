// The whole application against the local backend: the root with its router, the account pages,
// the shell and the restaurant switcher, as a user drives them.

#include "app/features/app/ui/parlivo_app.h"
#include "app/features/app/ui/router.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/app/ui/desktop_sidebar.h"
#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/features/restaurant/ui/restaurant_tap_area.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/features/settings/data/settings_repository_providers.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"
#include "platform/router/declarative_router.h"

#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/task_settle.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString demoEmail = QStringLiteral("demo@parlivo.test");
const QString demoPassword = QStringLiteral("parlivo-demo");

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
    AppRun(const PDevServerLauncher &server, const Device &device, int width = 1280)
    {
        logger = std::make_shared<ParlivoLogger>(false);
        if (qEnvironmentVariableIsSet("PARLIVO_E2E_LOG"))
            logger->addSink([](const ParlivoLogger::Entry &entry) { qInfo().noquote() << entry.message << entry.errorText; });
        PPluginRegistry::instance().registerPlugin(QStringLiteral("deep_links"), device.deepLinks);

        PSupabaseDataSource::Options options;
        options.backendUrl = server.url();
        options.anonKey = server.anonKey();
        options.secureStorage = device.keychain;
        options.preferences = device.preferences;
        options.deepLinks = device.deepLinks;
        supabase = std::make_shared<PSupabaseDataSource>(options);
        const auto initialized = PTaskSettle::settle(supabase->initialize(logger));
        if (initialized.error)
            qWarning("data source did not initialise");
        prefs = std::make_shared<PSharedPrefsDataSource>(device.preferences);
        PTaskSettle::settle(prefs->initialize(logger));
        design = std::make_shared<PDesign>();
        design->initialize(logger);

        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            loggerProvider.overrideWithValue(logger),
            designProvider.overrideWithValue(design),
            connectionProvider.overrideWithValue(nullptr),
            sharedPrefsDataSourceProvider.overrideWithValue(prefs),
            supabaseDataSourceProvider.overrideWithValue(supabase),
        });
        setAppContainer(container.get());

        window = std::make_unique<QWidget>();
        window->resize(width, 820);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new ParlivoApp(*container, window.get());
        layout->addWidget(app);
        window->show();
    }

    ~AppRun()
    {
        window.reset();
        container.reset();
        setAppContainer(nullptr);
        PTaskSettle::settle(supabase->dispose());
        PPluginRegistry::instance().unregisterPlugin(QStringLiteral("deep_links"));
    }

    PDeclarativeRouter &router() { return container->read(routerProvider)->router(); }
    QString location() { return router().currentLocation(); }
    ShellPage *shell() { return window->findChild<ShellPage *>(); }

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
        const auto row = PTaskSettle::settle(container->read(settingsRepositoryProvider)->getUserSettings(*userId));
        if (row.error || !row.value || !*row.value)
            return std::nullopt;
        return (**row.value).selectedRestaurantId();
    }

    void signIn(const QString &email, const QString &password)
    {
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("loginEmailField"));
        auto *passwordField = window->findChild<QLineEdit *>(QStringLiteral("loginPasswordField"));
        QVERIFY(field && passwordField);
        QTest::keyClicks(field, email);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loginSubmitButton")), Qt::LeftButton);
    }

    ParlivoLoggerPtr logger;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::shared_ptr<PSharedPrefsDataSource> prefs;
    std::shared_ptr<PDesign> design;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ParlivoApp *app = nullptr;
};

} // namespace

class TestAppEndToEnd : public QObject
{
    Q_OBJECT

    PDevServerLauncher m_server{PDevServerLauncher::Options{/*demo*/ true, /*autoConfirm*/ false, {}}};
    Device m_device;

    static RestaurantSwitcher *visibleSwitcher(QWidget *root)
    {
        for (RestaurantSwitcher *switcher : root->findChildren<RestaurantSwitcher *>()) {
            if (switcher->isVisible())
                return switcher;
        }
        return nullptr;
    }

    static RestaurantSwitcherSheet *openSheet(RestaurantSwitcher *switcher)
    {
        QTest::mouseClick(switcher->findChild<PRestaurantTapArea *>(QStringLiteral("restaurantSwitcherPill")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        return switcher->sheet();
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    // The runs share one device and one demo owner, in this order.
    void signInLandsOnTheDashboardOfTheStoredRestaurant()
    {
        AppRun run(m_server, m_device);
        QTRY_COMPARE(run.location(), QStringLiteral("/login"));
        run.signIn(demoEmail, demoPassword);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/"), 15000);
        QTRY_VERIFY(run.shell());
        QCOMPARE(run.shell()->selectedIndex(), 0);
        QVERIFY(run.window->findChild<QWidget *>(QStringLiteral("dashboardPage"))->isVisible());

        // The current restaurant is the one the settings row names (or the first one when none).
        QTRY_VERIFY(run.currentRestaurant());
        QTRY_VERIFY(run.shell()->sidebar()->isShowingRestaurantSwitcher());
    }

    void theChosenRestaurantIsStillCurrentAfterARestart()
    {
        QString chosen;
        {
            AppRun run(m_server, m_device);
            QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
            const QString before = run.currentRestaurant()->id();
            QTRY_VERIFY(visibleSwitcher(run.window.get()));
            RestaurantSwitcherSheet *sheet = openSheet(visibleSwitcher(run.window.get()));
            QVERIFY(sheet);
            PRestaurantTapArea *other = nullptr;
            for (PRestaurantTapArea *row : sheet->findChildren<PRestaurantTapArea *>(QStringLiteral("restaurantSwitcherSheetRow"))) {
                if (row->property("restaurantId").toString() != before)
                    other = row;
            }
            QVERIFY2(other, "the demo owner has two restaurants");
            chosen = other->property("restaurantId").toString();
            QTest::mouseClick(other, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(run.currentRestaurant()->id(), chosen, 10000);
            // The choice is shown at once; quit only once the backend holds it too.
            QTRY_COMPARE_WITH_TIMEOUT(run.storedSelection(), std::optional<QString>(chosen), 10000);
        }
        AppRun restarted(m_server, m_device);
        // The session comes back from the keychain, so the user lands in the shell again.
        QTRY_VERIFY_WITH_TIMEOUT(restarted.shell() && restarted.currentRestaurant(), 15000);
        QCOMPARE(restarted.currentRestaurant()->id(), chosen);
    }

    void addARestaurantFromTheSwitcher()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
        QTRY_VERIFY(visibleSwitcher(run.window.get()));
        RestaurantSwitcherSheet *sheet = openSheet(visibleSwitcher(run.window.get()));
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<PRestaurantTapArea *>(QStringLiteral("restaurantSwitcherSheetAdd")),
                          Qt::LeftButton);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = run.window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"))));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField")),
                         QStringLiteral("Harbour Kitchen"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addRestaurantConfirm")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run.currentRestaurant()->name(), QStringLiteral("Harbour Kitchen"), 10000);
        const auto list = run.container->read(restaurantListProvider);
        QVERIFY(list.hasValue());
        QCOMPARE(list.value()->size(), 3);
        QCOMPARE(run.location(), QStringLiteral("/"));
    }

    void navigationFollowsTheWindowWidth()
    {
        AppRun run(m_server, m_device, 959);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell(), 15000);
        QVERIFY(run.shell()->bottomBar()->isVisible());
        QVERIFY(!run.shell()->sidebar()->isVisible());
        run.window->resize(960, 820);
        QTRY_VERIFY(run.shell()->sidebar()->isVisible());
        QVERIFY(!run.shell()->bottomBar()->isVisible());
    }

    void aLinkOpensItsPageInTheRunningApplication()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
        m_device.deepLinks->handleLink(QStringLiteral("parlivo://settings/account"));
        QTRY_COMPARE(run.location(), QStringLiteral("/settings/account"));
        QCOMPARE(run.shell()->selectedIndex(), 4);
        m_device.deepLinks->handleLink(QStringLiteral("PARLIVO://feedback?category=food"));
        QTRY_COMPARE(run.location(), QStringLiteral("/feedback?category=food"));
    }

    void signingOutLeadsToTheLoginPage()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell(), 15000);
        PTaskSettle::settle(run.container->notifier(authNotifierProvider).signOut());
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
    }
};

QTEST_MAIN(TestAppEndToEnd)
#include "test_app_end_to_end.moc"
