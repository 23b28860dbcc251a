/*
 * Checks PSpinner: it animates only while shown, its size hint equals its diameter (36 by default,
 * with a stroke width of 4), and it paints in the colour it is given. Its static arcAt maps a
 * point in a cycle to an arc's start and span. arcAt is tested without a widget, so its result
 * depends only on the argument.
 */
#include "platform/widgets/spinner.h"
#include "support/test_main.h"

#include <QTest>

class TestSpinner : public QObject
{
    Q_OBJECT

private slots:
    void animatesOnlyWhileVisible()
    {
        PSpinner spinner;
        QVERIFY(!spinner.isAnimating());
        spinner.show();
        // Animation is checked only after the window is exposed, since show() alone may not have
        // mapped it yet.
        QVERIFY(QTest::qWaitForWindowExposed(&spinner));
        QVERIFY(spinner.isAnimating());
        spinner.hide();
        QVERIFY(!spinner.isAnimating());
    }

    void sizeFollowsDiameter()
    {
        PSpinner spinner;
        QCOMPARE(spinner.sizeHint(), QSize(36, 36));
        QCOMPARE(spinner.strokeWidth(), 4.0);
        spinner.setDiameter(20);
        QCOMPARE(spinner.sizeHint(), QSize(20, 20));
    }

    void arcGrowsShrinksAndTurns()
    {
        const auto [start0, span0] = PSpinner::arcAt(0);
        const auto [startHalf, spanHalf] = PSpinner::arcAt(666);
        const auto [startCycle, spanCycle] = PSpinner::arcAt(1333);
        // Clockwise arcs (negative spans), short at the start of a cycle, long halfway.
        QVERIFY(span0 < 0);
        QVERIFY(qAbs(span0) < 20);
        QVERIFY(qAbs(spanHalf) > 200);
        QVERIFY(qAbs(spanCycle) < 20);
        QVERIFY(startCycle != start0);
        Q_UNUSED(startHalf);
        // No jump across the end of a cycle.
        const auto [before, spanBefore] = PSpinner::arcAt(1332);
        // std::remainder folds the difference into -180..180, so a start of 359 just before the
        // cycle's end and 1 at its end gives -2, which passes.
        QVERIFY(qAbs(std::remainder(before - startCycle, 360.0)) < 3.0);
        Q_UNUSED(spanBefore);
    }

    void paintsInItsColour()
    {
        PSpinner spinner;
        spinner.setColor(QColor(255, 0, 0));
        spinner.resize(36, 36);
        const QImage image = spinner.grab().toImage();
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Thresholds instead of exact red, because antialiased edge pixels blend with the
                // background; one near-pure red pixel is enough.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    red = true;
            }
        }
        QVERIFY(red);
    }
};

P_TEST_MAIN(TestSpinner)
#include "test_spinner.moc"
