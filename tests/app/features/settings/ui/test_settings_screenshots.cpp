// Every settings page in the running application, light and dark, on windows 360 (the narrowest
// the host allows), 800 and 1280 pixels wide, and in two of the longest translations on the
// narrowest window: a screenshot of each for the eye (<build>/screenshots/settings/), and checks
// that no text is cut, no two texts overlap and nothing needs horizontal scrolling.

#include "support/app_run.h"
#include "support/build_paths.h"

#include "app/providers/app_update_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/ui/design/theme_mode.h"
#include "platform/widgets/spinner.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

using namespace PAppRunTest;

namespace {

struct PageCase
{
    QString route;
    QString name;       // file name part
    QString objectName; // the page widget
};

const QList<PageCase> &pageCases()
{
    static const QList<PageCase> cases{
        {QStringLiteral("/settings"), QStringLiteral("settings"), QStringLiteral("settingsPage")},
        {QStringLiteral("/settings/restaurants"), QStringLiteral("restaurants"), QStringLiteral("settingsRestaurantsPage")},
        {QStringLiteral("/settings/notifications"), QStringLiteral("notifications"),
         QStringLiteral("settingsNotificationsPage")},
        {QStringLiteral("/settings/preferences"), QStringLiteral("preferences"), QStringLiteral("settingsPreferencesPage")},
        {QStringLiteral("/settings/account"), QStringLiteral("account"), QStringLiteral("settingsAccountPage")},
        {QStringLiteral("/settings/help"), QStringLiteral("help"), QStringLiteral("settingsHelpPage")},
        {QStringLiteral("/settings/help/app-info"), QStringLiteral("app-info"), QStringLiteral("settingsAppInfoPage")},
        {QStringLiteral("/settings/debug"), QStringLiteral("debug"), QStringLiteral("settingsDebugPage")},
    };
    return cases;
}

constexpr int windowHeight = 820;

// The running build as the host reports it: older than the newest public release of the demo data,
// so the app information page offers the update.
class FakeVersionInfoPlugin : public PVersionInfoPlugin
{
public:
    QCoro::Task<Info> info() override
    {
        Info info{QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), QStringLiteral("1")};
        co_return info;
    }
};

} // namespace

class TestSettingsScreenshots : public QObject
{
    Q_OBJECT

    PFakeBackend m_backend;
    Device m_device;
    std::unique_ptr<AppRun> m_run;
    QDir m_out;

    QWidget *visiblePage() const
    {
        QWidget *page = nullptr;
        for (PSettingsScaffold *scaffold : m_run->window->findChildren<PSettingsScaffold *>()) {
            if (scaffold->isVisible())
                page = scaffold->parentWidget();
        }
        return page;
    }

    bool hasVisibleSpinner(const QWidget *root) const
    {
        const auto spinners = root->findChildren<PSpinner *>();
        return std::any_of(spinners.begin(), spinners.end(), [](const PSpinner *spinner) { return spinner->isVisible(); });
    }

private slots:
    void initTestCase()
    {
        m_backend.seedDemo();
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName),
                                                   std::make_shared<FakeVersionInfoPlugin>());
        m_run = std::make_unique<AppRun>(m_backend, m_device, 1280, windowHeight);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), 10000);
        m_run->signIn(demoEmail, demoPassword);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->shell() && m_run->currentRestaurant(), 15000);
        m_out = QDir(PBuildPaths::buildDirectory() + QStringLiteral("/screenshots/settings"));
        QVERIFY(m_out.mkpath(QStringLiteral(".")));
    }

    void cleanupTestCase()
    {
        m_run.reset();
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName));
    }

    void pageLaysOutCleanly_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("file");
        // Each page is opened, then, while it stays on screen, its theme is switched (as the owner
        // does it from the preferences page) and the window widened: every page meets both switches
        // and the breakpoint. 360 pixels is the narrowest window the host allows.
        for (const PageCase &page : pageCases()) {
            for (const int width : {360, 800, 1280}) {
                for (const bool dark : {false, true}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(page.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    QTest::newRow(qPrintable(name)) << page.route << page.objectName << QStringLiteral("en-US") << dark
                                                    << width << name + QStringLiteral(".png");
                }
            }
        }
        // German, narrow and wide.
        for (const PageCase &page : pageCases()) {
            for (const int width : {400, 1280}) {
                const QString name = QStringLiteral("%1-de-DE-%2").arg(page.name).arg(width);
                QTest::newRow(qPrintable(name)) << page.route << page.objectName << QStringLiteral("de-DE") << false << width
                                                << QStringLiteral("languages/") + name + QStringLiteral(".png");
            }
        }
        // The longest translations on the narrowest window: the account buttons in Spanish, the
        // language name and the summary schedule in Brazilian Portuguese.
        for (const QString &language : {QStringLiteral("es-ES"), QStringLiteral("pt-BR")}) {
            for (const PageCase &page : pageCases()) {
                const QString name = QStringLiteral("%1-%2-360").arg(page.name, language);
                QTest::newRow(qPrintable(name)) << page.route << page.objectName << language << false << 360
                                                << QStringLiteral("languages/") + name + QStringLiteral(".png");
            }
        }
    }

    void pageLaysOutCleanly()
    {
        QFETCH(QString, route);
        QFETCH(QString, pageName);
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, file);

        m_run->setLanguage(language);
        if (m_run->window->size() != QSize(width, windowHeight))
            m_run->window->resize(width, windowHeight);
        if (m_run->location() != route) {
            m_run->container->read(routerProvider)->go(route);
            QTRY_COMPARE(m_run->location(), route);
        }
        QTRY_VERIFY(visiblePage() && visiblePage()->objectName() == pageName);
        QWidget *page = visiblePage();
        m_run->setTheme(dark ? ThemeMode::Dark : ThemeMode::Light);

        // Settled: the settings row, the restaurant list and the version are there, and no
        // section still spins.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).hasValue(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(restaurantListProvider).hasValue(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!hasVisibleSpinner(page), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(appUpdateAvailabilityProvider).isLoading(), 10000);
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
        QCOMPARE(m_run->window->size(), QSize(width, windowHeight));

        const QString path = m_out.filePath(file);
        QVERIFY(QFileInfo(path).dir().mkpath(QStringLiteral(".")));
        QVERIFY2(m_run->window->grab().save(path), qPrintable(path));
        P_VERIFY_LAYOUT(m_run->window.get());
    }
};

P_TEST_MAIN(TestSettingsScreenshots)
#include "test_settings_screenshots.moc"
