/*
 * Table tests of AppVersionInfo. They cover how fromJson tolerates loosely typed backend rows, and
 * how isNewerThan orders version strings and build numbers.
 */
#include "app/data/app_version_info.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

class TestAppVersionInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromJson_data();
    void fromJson();
    void versionOrder_data();
    void versionOrder();
    void isNewerThan_data();
    void isNewerThan();
};

void TestAppVersionInfo::fromJson_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("buildNumber");

    // build_number is accepted as an integer, an integral double or numeric text. Text that is not
    // a number, a fraction, a value beyond int, null or an absent field all give 0.
    QTest::newRow("full row") << QByteArray(R"({"platform":"macos","version":"1.4.0","build_number":42})")
                              << "1.4.0" << 42;
    QTest::newRow("integral double") << QByteArray(R"({"version":"1.4.0","build_number":42.0})") << "1.4.0" << 42;
    QTest::newRow("build number as text") << QByteArray(R"({"version":"1.2","build_number":"17"})") << "1.2" << 17;
    QTest::newRow("build number text not a number") << QByteArray(R"({"version":"1.2","build_number":"seventeen"})")
                                                   << "1.2" << 0;
    QTest::newRow("build number with a fraction") << QByteArray(R"({"version":"1.2","build_number":17.5})") << "1.2" << 0;
    QTest::newRow("build number beyond int") << QByteArray(R"({"version":"1.2","build_number":1e12})") << "1.2" << 0;
    QTest::newRow("build number null") << QByteArray(R"({"version":"1.2","build_number":null})") << "1.2" << 0;
    QTest::newRow("build number absent") << QByteArray(R"({"version":"1.2"})") << "1.2" << 0;
    // version falls back to an empty string when absent or null, and a number is taken as its
    // text, so 2 becomes "2".
    QTest::newRow("version absent") << QByteArray(R"({"build_number":3})") << "" << 3;
    QTest::newRow("version null") << QByteArray(R"({"version":null,"build_number":3})") << "" << 3;
    QTest::newRow("version as a number") << QByteArray(R"({"version":2,"build_number":3})") << "2" << 3;
    QTest::newRow("empty row") << QByteArray("{}") << "" << 0;
}

void TestAppVersionInfo::fromJson()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, version);
    QFETCH(int, buildNumber);
    const AppVersionInfo info = AppVersionInfo::fromJson(QJsonDocument::fromJson(row).object());
    QCOMPARE(info.version(), version);
    QCOMPARE(info.buildNumber(), buildNumber);
    // The parsed object must also compare equal to one built from the two expected fields.
    QCOMPARE(info, AppVersionInfo(version, buildNumber));
}

// Version order as seen through isNewerThan: with equal build numbers a release is newer exactly when
// its version is greater; with a higher build number exactly when its version is not smaller.
void TestAppVersionInfo::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    // order gives a relative to b: 1 newer, 0 the same, -1 older. Parts compare numerically, so
    // 1.10 follows 1.9, and a missing part counts as zero.
    QTest::newRow("equal") << "2.10.1" << "2.10.1" << 0;
    QTest::newRow("1.10 after 1.9") << "1.10" << "1.9" << 1;
    QTest::newRow("1.9 before 1.10") << "1.9" << "1.10" << -1;
    QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
    QTest::newRow("extra non-zero part") << "1.2.0.1" << "1.2" << 1;
    // Non-digits are skipped or act as separators, so v1.4.0 and 1_4_0 equal 1.4.0. The 2 in
    // -beta2, however, makes 1.4.0-beta2 newer than 1.4.0.
    QTest::newRow("letters ignored") << "v1.4.0" << "1.4.0" << 0;
    QTest::newRow("digits in a suffix count") << "1.4.0-beta2" << "1.4.0" << 1;
    QTest::newRow("separators ignored") << "1_4_0" << "1.4.0" << 0;
    QTest::newRow("leading zeros") << "1.04" << "1.4" << 0;
    // Twenty-digit parts exceed the 64-bit integer range, yet their order must still hold.
    QTest::newRow("long numbers") << "1.99999999999999999999" << "1.99999999999999999998" << 1;
    // A string without digits equals 0.0, and an empty one is older than 0.0.1.
    QTest::newRow("no digits is zero") << "beta" << "0.0" << 0;
    QTest::newRow("empty before any release") << "" << "0.0.1" << -1;
}

void TestAppVersionInfo::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // One order value yields three checks. Equal builds need a strictly greater version, a higher
    // build needs a version that is not smaller, and swapping the sides reverses the result. For
    // the equal row they give false, true, false.
    QCOMPARE(AppVersionInfo(a, 5).isNewerThan(5, b), order > 0);
    QCOMPARE(AppVersionInfo(a, 6).isNewerThan(5, b), order >= 0);
    QCOMPARE(AppVersionInfo(b, 5).isNewerThan(5, a), order < 0);
}

void TestAppVersionInfo::isNewerThan_data()
{
    QTest::addColumn<QString>("latestVersion");
    QTest::addColumn<int>("latestBuild");
    QTest::addColumn<QString>("runningVersion");
    QTest::addColumn<int>("runningBuild");
    QTest::addColumn<bool>("newer");

    // isNewerThan takes the running build before the running version.
    QTest::newRow("equal versions, higher build") << "1.2" << 16 << "1.2.0" << 15 << true;
    QTest::newRow("older version, much higher build") << "1.1.9" << 99 << "1.2.0" << 15 << false;
    // A greater version wins even with a lower build, as 1.3.0 build 1 against 1.2.0 build 15
    // shows. A lower build at the same version is not newer.
    QTest::newRow("newer version, lower build") << "1.3.0" << 1 << "1.2.0" << 15 << true;
    QTest::newRow("same version and build") << "1.2.0" << 15 << "1.2.0" << 15 << false;
    QTest::newRow("same version, lower build") << "1.2.0" << 14 << "1.2.0" << 15 << false;
    // A running build of 0 is beaten by any higher build at the same version.
    QTest::newRow("running build unknown (0)") << "1.2.0" << 1 << "1.2.0" << 0 << true;
}

void TestAppVersionInfo::isNewerThan()
{
    QFETCH(QString, latestVersion);
    QFETCH(int, latestBuild);
    QFETCH(QString, runningVersion);
    QFETCH(int, runningBuild);
    QFETCH(bool, newer);
    QCOMPARE(AppVersionInfo(latestVersion, latestBuild).isNewerThan(runningBuild, runningVersion), newer);
}

P_TEST_GUILESS_MAIN(TestAppVersionInfo)
#include "test_app_version_info.moc"
