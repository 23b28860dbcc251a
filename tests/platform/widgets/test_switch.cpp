/*
 * Checks PSwitch, a checkable button whose thumb position goes from 0 when unchecked to 1 when
 * checked. It covers the default 200 ms slide, toggling by click and by Space, a timed slide while
 * shown, a snap to the end while never shown, and the track and thumb colours it paints. Tests
 * that read position or pixels right after a change set the duration to 0, so no animation is
 * still running.
 */
#include "platform/widgets/switch.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestSwitch : public QObject
{
    Q_OBJECT

private slots:
    void defaultAnimationDurationIsPinned()
    {
        QCOMPARE(PSwitch::defaultAnimationDuration(), 200ms);
        PSwitch s;
        QCOMPARE(s.animationDuration(), 200ms);
    }

    void clickToggles()
    {
        PSwitch s;
        s.setAnimationDuration(0ms);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QSignalSpy toggled(&s, &QAbstractButton::toggled);
        QVERIFY(!s.isChecked());
        QCOMPARE(s.position(), 0.0);
        QTest::mouseClick(&s, Qt::LeftButton);
        QVERIFY(s.isChecked());
        QCOMPARE(s.position(), 1.0);
        QTest::keyClick(&s, Qt::Key_Space);
        QVERIFY(!s.isChecked());
        // One toggled signal comes from the click and one from Space.
        QCOMPARE(toggled.size(), 2);
    }

    void thumbSlides()
    {
        PSwitch s;
        s.setAnimationDuration(40ms);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.setChecked(true);
        // With 40 ms to run, the thumb is still moving right after setChecked; QTRY_COMPARE polls
        // until it reaches 1.
        QVERIFY(s.position() < 1.0);
        QTRY_COMPARE(s.position(), 1.0);
    }

    void hiddenSwitchSnaps()
    {
        PSwitch s;
        s.setChecked(true);
        QCOMPARE(s.position(), 1.0);
    }

    void paintsTrackColours()
    {
        PSwitch s;
        s.setAnimationDuration(0ms);
        s.setTrackColor(QColor(0xDC, 0xE3, 0xEE));
        s.setSelectedTrackColor(QColor(0xE8, 0xF0, 0xFF));
        s.setSelectedThumbColor(QColor(0x11, 0x52, 0xD4));
        s.setChecked(true);
        s.resize(s.sizeHint());
        const QImage image = s.grab().toImage();
        // The thumb sits at the right end, the track shows at the left.
        const QPoint centre = s.rect().center();
        // Exact colour match: 10 px right of centre lies on the thumb, and 12 px left lies on the
        // track it leaves uncovered.
        QCOMPARE(image.pixelColor(centre.x() + 10, centre.y()).rgb(), QColor(0x11, 0x52, 0xD4).rgb());
        QCOMPARE(image.pixelColor(centre.x() - 12, centre.y()).rgb(), QColor(0xE8, 0xF0, 0xFF).rgb());
    }
};

P_TEST_MAIN(TestSwitch)
#include "test_switch.moc"
