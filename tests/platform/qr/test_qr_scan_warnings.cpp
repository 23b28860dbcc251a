/*
 * Tests the QR scan rules: PQrContrast::minimumContrastRatio over foreground colours against a
 * background, PQrScanRules::warnings built from a logo scale and that ratio, and the fixed
 * messages and names of the two warning codes. The rows pin each threshold at its edge: a logo
 * scale of 0.20 passes and 0.21 warns, a ratio of about 3.03 passes and 2.99 warns.
 */
#include "platform/qr/qr_scan_warnings.h"
#include "support/test_main.h"

#include <QTest>

#include <limits>

class TestQrScanWarnings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrastRatios_data();
    void contrastRatios();
    void warnings_data();
    void warnings();
    void messagesAndNames();
};

void TestQrScanWarnings::contrastRatios_data()
{
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    // Ratios run from 1, for one colour on itself, to 21, for black on white.
    QTest::newRow("black on white") << QList<QColor>{Qt::black} << QColor(Qt::white) << 21.0;
    QTest::newRow("white on white") << QList<QColor>{Qt::white} << QColor(Qt::white) << 1.0;
    QTest::newRow("#999999 on white") << QList<QColor>{QColor(0xFF999999)} << QColor(Qt::white) << 2.848;
    // Alpha is dropped: fully transparent black against nearly transparent white still gives 21.
    QTest::newRow("alpha is ignored") << QList<QColor>{QColor::fromRgba(0x00000000u)} << QColor::fromRgba(0x10FFFFFFu) << 21.0;
    // The weakest colour of a gradient decides.
    QTest::newRow("smooth brand gradient")
        << QList<QColor>{QColor(0xFF155EEF), QColor(0xFF0EA5E9)} << QColor(0xFFF7FAFF) << 2.65;
    // An empty colour list gives 0.0 rather than a ratio.
    QTest::newRow("nothing to judge") << QList<QColor>{} << QColor(Qt::white) << 0.0;
}

void TestQrScanWarnings::contrastRatios()
{
    QFETCH(QList<QColor>, colors);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    // Compared within 0.01; on failure the actual ratio is printed.
    QVERIFY2(std::abs(PQrContrast::minimumContrastRatio(colors, background) - ratio) < 0.01,
             qPrintable(QString::number(PQrContrast::minimumContrastRatio(colors, background))));
}

void TestQrScanWarnings::warnings_data()
{
    QTest::addColumn<double>("logoScale");
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QStringList>("codes");
    const QList<QColor> black{Qt::black};
    QTest::newRow("none") << 0.0 << black << QColor(Qt::white) << QStringList{};
    // 0.20 itself is allowed; only a larger scale warns.
    QTest::newRow("logo at the limit") << 0.20 << black << QColor(Qt::white) << QStringList{};
    QTest::newRow("logo over the limit")
        << 0.21 << black << QColor(Qt::white) << QStringList{QStringLiteral("PQrScanWarningCode.logoTooLarge")};
    // 3.0 itself is enough: #949494 on white is about 3.03, #959595 about 2.99.
    QTest::newRow("contrast just enough") << 0.0 << QList<QColor>{QColor(0xFF949494)} << QColor(Qt::white)
                                          << QStringList{};
    QTest::newRow("contrast just too low") << 0.0 << QList<QColor>{QColor(0xFF959595)} << QColor(Qt::white)
                                           << QStringList{QStringLiteral("PQrScanWarningCode.lowContrast")};
    // The gradient's weaker colour gives about 2.65, so both warnings come, the logo's before the
    // contrast's.
    QTest::newRow("both, logo first")
        << 0.25 << QList<QColor>{QColor(0xFF155EEF), QColor(0xFF0EA5E9)} << QColor(0xFFF7FAFF)
        << QStringList{QStringLiteral("PQrScanWarningCode.logoTooLarge"), QStringLiteral("PQrScanWarningCode.lowContrast")};
    // A NaN scale gives no logo warning.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << black << QColor(Qt::white)
                                  << QStringList{};
}

void TestQrScanWarnings::warnings()
{
    QFETCH(double, logoScale);
    QFETCH(QList<QColor>, colors);
    QFETCH(QColor, background);
    QFETCH(QStringList, codes);
    QStringList actual;
    // Codes are compared by their names, so a failing comparison shows readable lists.
    for (const PQrScanWarning &warning : PQrScanRules::warnings(logoScale, colors, background))
        actual.append(toString(warning.code));
    QCOMPARE(actual, codes);
}

void TestQrScanWarnings::messagesAndNames()
{
    // The messages are fixed English text that the test pins word for word.
    QCOMPARE(PQrScanWarning::logoTooLarge().message,
             QStringLiteral("Center logo should stay at or below 20% of the QR width."));
    QCOMPARE(PQrScanWarning::lowContrast().message, QStringLiteral("QR foreground and background contrast is low."));
    QCOMPARE(toString(PQrScanWarningCode::logoTooLarge), QStringLiteral("PQrScanWarningCode.logoTooLarge"));
    QCOMPARE(toString(PQrScanWarningCode::lowContrast), QStringLiteral("PQrScanWarningCode.lowContrast"));
}

P_TEST_GUILESS_MAIN(TestQrScanWarnings)
#include "test_qr_scan_warnings.moc"
