/*
 * Checks PZoomPanView's scale limits and its input handling: the scale is held between 0.5 and 6,
 * transformChanged fires for each setScale, a wheel notch zooms around the pointer, and dragging
 * or panBy shifts the transform only up to a bound.
 */
#include "platform/widgets/zoom_pan_view.h"
#include "support/test_main.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

class TestZoomPanView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaleStaysWithinItsLimits()
    {
        PZoomPanView view;
        view.resize(400, 300);
        QSignalSpy changed(&view, &PZoomPanView::transformChanged);
        // Asked for 10, the scale stops at 6; asked for 0.1, it stops at 0.5.
        view.setScale(10);
        QCOMPARE(view.scale(), 6.0);
        view.setScale(0.1);
        QCOMPARE(view.scale(), 0.5);
        // Already at 0.5, zooming out further leaves the scale where it is.
        view.zoomBy(0.5, QPointF(200, 150));
        QCOMPARE(view.scale(), 0.5);
        view.setScale(1.0);
        QVERIFY(view.transform().isIdentity());
        // Three emissions for four calls: one per setScale, none for the zoomBy that changed
        // nothing.
        QCOMPARE(changed.count(), 3);
    }

    // A wheel notch (100 px) zooms by e^(1/6) around the pointer; dragging pans, but never more
    // than the overscroll beyond an edge.
    void wheelAndDrag()
    {
        PZoomPanView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // An angle delta of 120, one notch, at the view's centre.
        QWheelEvent wheel(QPointF(200, 150), view.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QVERIFY(std::abs(view.scale() - std::exp(100.0 / 600.0)) < 1e-9);
        // The point under the pointer stays where it was.
        QVERIFY((view.transform().map(QPointF(200, 150)) - QPointF(200, 150)).manhattanLength() < 1e-6);

        view.setScale(1.0);
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&view, QPoint(150, 120));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 120));
        // Dragging from (100, 100) to (150, 120) shifts the content by (50, 20).
        QCOMPARE(view.transform().dx(), 50.0);
        QCOMPARE(view.transform().dy(), 20.0);
        view.panBy(QPointF(1000, 0));
        // From dx 50, a push of 1000 stops at 240 at scale 1 in a 400 px wide view.
        QCOMPARE(view.transform().dx(), 240.0);
    }
};

P_TEST_MAIN(TestZoomPanView)
#include "test_zoom_pan_view.moc"
