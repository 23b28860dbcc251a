/*
 * Tests PQrMatrix, the QR module grid: the alignment-pattern centres for each version, the version
 * encode picks for a given data length and error-correction level, the byte limit at version 40
 * level H, and the role queries for single modules. Each data-driven slot is paired with its _data
 * function, and every check reads the matrix only through its public queries.
 */
#include "platform/errors/exceptions.h"
#include "platform/qr/qr_matrix.h"
#include "support/test_main.h"

#include <QTest>

class TestQrMatrix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alignmentCentresFollowTheStandardTable_data();
    void alignmentCentresFollowTheStandardTable();
    void versionGrowsWithDataAndLevel_data();
    void versionGrowsWithDataAndLevel();
    void capacityLimitAtLevelH();
    void rolesOfModules();
    void alignmentPatternsAreRingAroundCentre();
};

void TestQrMatrix::alignmentCentresFollowTheStandardTable_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QList<int>>("centres");
    // Version 1 has no alignment patterns, so its list is empty.
    QTest::newRow("1") << 1 << QList<int>{};
    // Every list starts at 6, the timing row and column, and ends at size − 7: version 2 is 25
    // modules wide and ends at 18.
    QTest::newRow("2") << 2 << QList<int>{6, 18};
    QTest::newRow("7") << 7 << QList<int>{6, 22, 38};
    QTest::newRow("15") << 15 << QList<int>{6, 26, 48, 70};
    QTest::newRow("32") << 32 << QList<int>{6, 34, 60, 86, 112, 138};
    // Version 36's first gap, 6 to 24, is shorter than the others, which are 26.
    QTest::newRow("36") << 36 << QList<int>{6, 24, 50, 76, 102, 128, 154};
    QTest::newRow("40") << 40 << QList<int>{6, 30, 58, 86, 114, 142, 170};
}

void TestQrMatrix::alignmentCentresFollowTheStandardTable()
{
    QFETCH(int, version);
    QFETCH(QList<int>, centres);
    QCOMPARE(PQrMatrix::alignmentCentres(version), centres);
}

void TestQrMatrix::versionGrowsWithDataAndLevel_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<PQrErrorCorrection>("level");
    QTest::addColumn<int>("version");
    // Byte-mode capacities: version 1 holds 14 bytes at M and 7 at H; version 8 holds 84 at H.
    QTest::newRow("14 bytes at M") << QByteArray(14, 'a') << PQrErrorCorrection::medium << 1;
    // One byte past version 1's capacity at M moves up one version.
    QTest::newRow("15 bytes at M") << QByteArray(15, 'a') << PQrErrorCorrection::medium << 2;
    QTest::newRow("7 bytes at H") << QByteArray(7, 'a') << PQrErrorCorrection::high << 1;
    QTest::newRow("8 bytes at H") << QByteArray(8, 'a') << PQrErrorCorrection::high << 2;
    QTest::newRow("84 bytes at H") << QByteArray(84, 'a') << PQrErrorCorrection::high << 8;
}

void TestQrMatrix::versionGrowsWithDataAndLevel()
{
    QFETCH(QByteArray, data);
    QFETCH(PQrErrorCorrection, level);
    QFETCH(int, version);
    const PQrMatrix matrix = PQrMatrix::encode(data, level);
    QCOMPARE(matrix.version(), version);
    // Each version adds 4 modules per side: version 1 is 21 wide, version 8 is 49.
    QCOMPARE(matrix.size(), 17 + 4 * version);
    QCOMPARE(matrix.errorCorrection(), level);
}

void TestQrMatrix::capacityLimitAtLevelH()
{
    const PQrMatrix largest = PQrMatrix::encode(QByteArray(1273, 'x'), PQrErrorCorrection::high);
    QCOMPARE(largest.version(), 40);
    QCOMPARE(largest.size(), 177);
    // 1274 bytes exceeds what version 40 holds at H, so encode throws PArgumentError.
    QVERIFY_THROWS_EXCEPTION(PArgumentError, PQrMatrix::encode(QByteArray(1274, 'x'), PQrErrorCorrection::high));
}

void TestQrMatrix::rolesOfModules()
{
    const PQrMatrix matrix = PQrMatrix::encode(QByteArrayLiteral("https://parlivo.example/feedback/abc"),
                                               PQrErrorCorrection::high);
    const int n = matrix.size();
    // Finder patterns with their separators in three corners; the fourth corner is data.
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - 8, 0), QPoint(0, n - 8)}) {
        // The 8 × 8 block is the 7 × 7 finder plus its one-module separator, so isFinder covers
        // the separator too.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                QVERIFY(matrix.isFinder(corner.x() + x, corner.y() + y));
        }
    }
    QVERIFY(!matrix.isFinder(n - 1, n - 1));
    // Finder: dark outer ring, light ring, dark 3 × 3 centre.
    QVERIFY(matrix.isDark(0, 0) && matrix.isDark(6, 6) && !matrix.isDark(1, 1) && matrix.isDark(3, 3));
    // (7, 7) is the separator's corner: light although it counts as finder.
    QVERIFY(!matrix.isDark(7, 7));
    // Timing patterns between the finders alternate, starting dark.
    for (int i = 8; i < n - 8; ++i) {
        // Where an alignment pattern crosses row 6 its modules are not timing, so both checks skip
        // them.
        if (matrix.isAlignment(i, 6))
            continue;
        QVERIFY(matrix.isTiming(i, 6));
        QVERIFY(matrix.isTiming(6, i));
        // Dark at even indices: 8 is dark, 9 light.
        QCOMPARE(matrix.isDark(i, 6), i % 2 == 0);
        QCOMPARE(matrix.isDark(6, i), i % 2 == 0);
    }
    // (10, 10) lies in the data area.
    QVERIFY(!matrix.isTiming(10, 10));
    // Outside the matrix nothing is set.
    QVERIFY(!matrix.isDark(-1, 0) && !matrix.isDark(n, 0) && !matrix.isFinder(0, n));
}

void TestQrMatrix::alignmentPatternsAreRingAroundCentre()
{
    // Five bytes at M fit version 1, which has no alignment patterns.
    QVERIFY(PQrMatrix::encode(QByteArrayLiteral("short"), PQrErrorCorrection::medium).alignmentPatterns().isEmpty());

    // Version 7 at H: six alignment patterns (nine centres less the three beside the finders).
    const PQrMatrix matrix = PQrMatrix::encode(QByteArray(60, 'q'), PQrErrorCorrection::high);
    QCOMPARE(matrix.version(), 7);
    const QList<QRect> patterns = matrix.alignmentPatterns();
    QCOMPARE(patterns.size(), 6);
    // The rect's width and height are 4 while the pattern covers the five modules from left to
    // left + 4, as the loop below reads: the first is centred at (22, 6) and covers columns 20–24,
    // rows 4–8.
    QCOMPARE(patterns.first(), QRect(20, 4, 4, 4));
    for (const QRect &pattern : patterns) {
        QCOMPARE(pattern.width(), 4);
        QCOMPARE(pattern.height(), 4);
        for (int dy = 0; dy <= 4; ++dy) {
            for (int dx = 0; dx <= 4; ++dx) {
                const int x = pattern.left() + dx;
                const int y = pattern.top() + dy;
                QVERIFY(matrix.isAlignment(x, y));
                QVERIFY(!matrix.isTiming(x, y));
                // The outer ring and the centre are dark and the ring between is light: 17 of the
                // 25 modules.
                const bool ring = dx == 0 || dy == 0 || dx == 4 || dy == 4;
                const bool centre = dx == 2 && dy == 2;
                QCOMPARE(matrix.isDark(x, y), ring || centre);
            }
        }
    }
}

P_TEST_GUILESS_MAIN(TestQrMatrix)
#include "test_qr_matrix.moc"
