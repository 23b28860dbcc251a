/*
 * Checks PVersionComparator on pairs of version strings and on text it must reject. compare
 * returns an optional int that is empty for unreadable input; each data row runs in both orders,
 * so swapping arguments must negate the result, and isNewer must agree with a positive compare.
 * Rows cover dotted numeric parts with missing parts counting as zero, pre-release suffixes that
 * sort before the release, and build metadata after a plus sign that is ignored.
 */
#include "platform/updater/version_comparator.h"
#include "support/test_main.h"

#include <QTest>

class TestVersionComparator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compare_data();
    void compare();
    void notAVersion_data();
    void notAVersion();
};

void TestVersionComparator::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
    QTest::newRow("second number decides") << "1.3.0" << "1.2.9" << 1;
    // Parts compare as numbers: 10 beats 9 although the string 1.10 sorts before 1.9.
    QTest::newRow("numeric, not alphabetical") << "1.10" << "1.9" << 1;
    QTest::newRow("numeric, not alphabetical, reversed") << "1.9" << "1.10" << -1;
    QTest::newRow("missing number counts as zero") << "1.0" << "1.0.0" << 0;
    QTest::newRow("single number") << "2" << "1.99.99" << 1;
    QTest::newRow("trailing zero components") << "1.2.0.0" << "1.2" << 0;
    QTest::newRow("extra non-zero component") << "1.2.0.1" << "1.2" << 1;
    QTest::newRow("leading zeros") << "01.002" << "1.2" << 0;
    QTest::newRow("build numbers") << "100" << "99" << 1;
    // The last parts differ by one past the 64-bit range and must still compare by value.
    QTest::newRow("numbers beyond 64 bits") << "1.99999999999999999999999" << "1.99999999999999999999998" << 1;
    QTest::newRow("surrounding blanks") << " 1.2 " << "1.2" << 0;
    // A suffix after the numeric parts marks a pre-release, which sorts before the same version
    // without one; 2.0rc1 shows the suffix need not start with a dash.
    QTest::newRow("pre-release before release") << "1.0.0-beta" << "1.0.0" << -1;
    QTest::newRow("release after pre-release") << "2.0" << "2.0rc1" << 1;
    QTest::newRow("pre-release of a newer version") << "1.0.1-beta" << "1.0.0" << 1;
    QTest::newRow("pre-release words alphabetical") << "1.0-alpha" << "1.0-beta" << -1;
    // Inside a suffix, digits compare numerically (10 above 9), words alphabetically and without
    // regard to case, and dots between parts make no difference.
    QTest::newRow("pre-release numbers numeric") << "1.0-beta10" << "1.0-beta9" << 1;
    QTest::newRow("pre-release separators do not matter") << "1.0-beta.2" << "1.0-beta2" << 0;
    QTest::newRow("pre-release words ignore case") << "1.0-RC1" << "1.0-rc1" << 0;
    QTest::newRow("pre-release fewer parts first") << "1.0-beta" << "1.0-beta.1" << -1;
    // A numeric pre-release part sorts before a word part.
    QTest::newRow("pre-release number before word") << "1.0-1" << "1.0-beta" << -1;
    // Everything after a plus sign is dropped before comparing, also when equal pre-release parts
    // come before it.
    QTest::newRow("build metadata ignored") << "1.4.0+42" << "1.4.0" << 0;
    QTest::newRow("build metadata ignored after pre-release") << "1.4.0-rc1+7" << "1.4.0-rc1+9" << 0;
}

void TestVersionComparator::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const auto forward = PVersionComparator::compare(a, b);
    const auto backward = PVersionComparator::compare(b, a);
    QVERIFY(forward.has_value());
    QVERIFY(backward.has_value());
    QCOMPARE(*forward, expected);
    QCOMPARE(*backward, -expected);
    // isNewer(a, b) is true exactly when compare(a, b) is positive.
    QCOMPARE(PVersionComparator::isNewer(a, b), expected > 0);
}

void TestVersionComparator::notAVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("word") << "beta";
    // A leading letter such as v makes the text unreadable, as does a dot with no number before
    // it.
    QTest::newRow("prefixed") << "v1.2";
    QTest::newRow("dot first") << ".1";
}

void TestVersionComparator::notAVersion()
{
    QFETCH(QString, text);
    QVERIFY(!PVersionComparator::isVersion(text));
    QVERIFY(!PVersionComparator::compare(text, QStringLiteral("1.0")).has_value());
    QVERIFY(!PVersionComparator::compare(QStringLiteral("1.0"), text).has_value());
    // Something that cannot be read is never offered as newer, nor taken as older.
    QVERIFY(!PVersionComparator::isNewer(text, QStringLiteral("1.0")));
    QVERIFY(!PVersionComparator::isNewer(QStringLiteral("1.0"), text));
}

P_TEST_GUILESS_MAIN(TestVersionComparator)
#include "test_version_comparator.moc"
