/*
 * Table-driven checks of AppUpdateAvailability for a running release 1.2.0 build 15. Each row
 * pairs a platform string with an optional latest release and expects the three derived flags, and
 * a separate test covers the accessors and equality.
 */
#include "app/data/app_update_availability.h"
#include "support/test_main.h"

#include <QTest>

// Registering std::optional<AppVersionInfo> as a metatype lets addColumn and QFETCH carry it.
Q_DECLARE_METATYPE(std::optional<AppVersionInfo>)

class TestAppUpdateAvailability : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void getters_data();
    void getters();
    void fieldsAndEquality();
};

void TestAppUpdateAvailability::getters_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<std::optional<AppVersionInfo>>("latest");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("desktopUpdater");
    QTest::addColumn<bool>("banner");

    // Against 1.2.0 build 15, 1.2 build 16 is newer because the versions are equal and the build
    // is higher. 1.1.9 is not newer, despite build 99.
    const std::optional<AppVersionInfo> newer = AppVersionInfo(QStringLiteral("1.2"), 16);
    const std::optional<AppVersionInfo> older = AppVersionInfo(QStringLiteral("1.1.9"), 99);
    const std::optional<AppVersionInfo> unknown;

    // macos and windows use the desktop updater and show no banner, while linux and web show the
    // banner instead.
    QTest::newRow("macos, newer") << "macos" << newer << true << true << false;
    QTest::newRow("windows, newer") << "windows" << newer << true << true << false;
    QTest::newRow("linux, newer") << "linux" << newer << true << false << true;
    QTest::newRow("web, newer") << "web" << newer << true << false << true;
    QTest::newRow("linux, older") << "linux" << older << false << false << false;
    QTest::newRow("linux, unknown") << "linux" << unknown << false << false << false;
    // The desktop-updater flag follows the platform alone, even when no latest release is known.
    QTest::newRow("macos, unknown") << "macos" << unknown << false << true << false;
    // Platform matching is case-sensitive: MacOS is handled like linux, with a banner rather than
    // the updater.
    QTest::newRow("platform name is exact") << "MacOS" << newer << true << false << true;
}

void TestAppUpdateAvailability::getters()
{
    QFETCH(QString, platform);
    QFETCH(std::optional<AppVersionInfo>, latest);
    QFETCH(bool, available);
    QFETCH(bool, desktopUpdater);
    QFETCH(bool, banner);
    const AppUpdateAvailability availability(platform, QStringLiteral("1.2.0"), 15, latest);
    QCOMPARE(availability.isUpdateAvailable(), available);
    QCOMPARE(availability.usesDesktopAutoUpdater(), desktopUpdater);
    QCOMPARE(availability.showsDashboardBanner(), banner);
}

void TestAppUpdateAvailability::fieldsAndEquality()
{
    const AppUpdateAvailability a(QStringLiteral("macos"), QStringLiteral("1.2.0"), 15,
                                  AppVersionInfo(QStringLiteral("1.3.0"), 20));
    QCOMPARE(a.platform(), QStringLiteral("macos"));
    QCOMPARE(a.currentVersion(), QStringLiteral("1.2.0"));
    QCOMPARE(a.currentBuildNumber(), 15);
    QCOMPARE(a.latest(), std::optional<AppVersionInfo>(AppVersionInfo(QStringLiteral("1.3.0"), 20)));
    QCOMPARE(a, AppUpdateAvailability(QStringLiteral("macos"), QStringLiteral("1.2.0"), 15,
                                      AppVersionInfo(QStringLiteral("1.3.0"), 20)));
    // A missing latest release or a different build number each breaks equality.
    QVERIFY(a != AppUpdateAvailability(QStringLiteral("macos"), QStringLiteral("1.2.0"), 15, std::nullopt));
    QVERIFY(a != AppUpdateAvailability(QStringLiteral("macos"), QStringLiteral("1.2.0"), 16,
                                       AppVersionInfo(QStringLiteral("1.3.0"), 20)));
}

P_TEST_GUILESS_MAIN(TestAppUpdateAvailability)
#include "test_app_update_availability.moc"
