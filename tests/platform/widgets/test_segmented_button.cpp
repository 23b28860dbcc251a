#include "platform/widgets/segmented_button.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

class TestSegmentedButton : public QObject
{
    Q_OBJECT

private slots:
    void clickSelectsSegment()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")});
        segments.resize(360, 40);
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        QSignalSpy changed(&segments, &PSegmentedButton::currentIndexChanged);
        QSignalSpy activated(&segments, &PSegmentedButton::activated);
        QCOMPARE(segments.currentIndex(), -1);
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        QCOMPARE(segments.currentIndex(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(activated.size(), 1);
        // Again on the selected one: activated, no change.
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(activated.size(), 2);
    }

    void segmentsShareTheWidth()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("Longer"), QStringLiteral("C")});
        segments.resize(300, 40);
        QCOMPARE(segments.segmentRect(0), QRect(0, 0, 100, 40));
        QCOMPARE(segments.segmentRect(2), QRect(200, 0, 100, 40));
        QCOMPARE(segments.segmentRect(3), QRect());
        segments.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(segments.segmentRect(0), QRect(200, 0, 100, 40));
    }

    // A selected segment too narrow for its check mark and its whole text shows the whole text
    // without the mark (as the designer's "Unten" at 400 px); only text that does not fit the
    // segment at all is cut.
    void theSelectedTextGoesBeforeTheCheckMark_data()
    {
        QTest::addColumn<int>("spare"); // pixels per segment beyond the widest text and its padding
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for both") << 40 << true << true;
        QTest::newRow("room for the text") << 10 << false << true;
        QTest::newRow("room for neither") << -12 << false << false;
    }

    void theSelectedTextGoesBeforeTheCheckMark()
    {
        QFETCH(int, spare);
        QFETCH(bool, check);
        QFETCH(bool, whole);
        const QStringList texts{QStringLiteral("Oben"), QStringLiteral("Unten"), QStringLiteral("Links"), QStringLiteral("Rechts")};
        PSegmentedButton segments;
        segments.setSegments(texts);
        const QFontMetrics metrics(segments.font());
        int widest = 0;
        int selected = 0;
        for (int i = 0; i < texts.size(); ++i) {
            if (metrics.horizontalAdvance(texts.at(i)) > widest) {
                widest = metrics.horizontalAdvance(texts.at(i));
                selected = i;
            }
        }
        segments.setCurrentIndex(selected);
        segments.resize(4 * (widest + 24 + spare), 40);
        QCOMPARE(segments.showsCheckMark(selected), check);
        QVERIFY(!segments.showsCheckMark((selected + 1) % 4));
        for (int i = 0; i < texts.size(); ++i) {
            if (whole)
                QCOMPARE(segments.shownText(i), texts.at(i));
            else
                QVERIFY(segments.shownText(i).endsWith(QChar(0x2026)) || segments.shownText(i) == texts.at(i));
        }
        if (!whole)
            QVERIFY(segments.shownText(selected).endsWith(QChar(0x2026)));
    }

    void arrowKeysMoveSelection()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        segments.show();
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 0);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 1);
        QTest::keyClick(&segments, Qt::Key_End);
        QCOMPARE(segments.currentIndex(), 2);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 2);
        QTest::keyClick(&segments, Qt::Key_Left);
        QCOMPARE(segments.currentIndex(), 1);
    }

    void outOfRangeIsIgnored()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B")});
        segments.setCurrentIndex(5);
        QCOMPARE(segments.currentIndex(), -1);
        segments.setCurrentIndex(1);
        QSignalSpy changed(&segments, &PSegmentedButton::currentIndexChanged);
        segments.setSegments({QStringLiteral("Only")});
        QCOMPARE(segments.currentIndex(), -1);
        QCOMPARE(changed.size(), 1);
    }

    void paintsSelectedBackground()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B")});
        segments.setSelectedBackground(QColor(0xE8, 0xF0, 0xFF));
        segments.setCurrentIndex(1);
        segments.resize(200, 40);
        const QImage image = segments.grab().toImage();
        QCOMPARE(image.pixelColor(110, 6).rgb(), QColor(0xE8, 0xF0, 0xFF).rgb());
        QVERIFY(image.pixelColor(60, 6).rgb() != QColor(0xE8, 0xF0, 0xFF).rgb());
    }
};

P_TEST_MAIN(TestSegmentedButton)
#include "test_segmented_button.moc"
