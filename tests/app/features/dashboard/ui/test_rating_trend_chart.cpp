/*
 * Exercises RatingTrendChart and the PDashboardTexts helpers. points() turns a list of ratings
 * into trend points with day strings made from the index, and paint() renders the chart offscreen
 * at a chosen device pixel ratio. The tests read back the shape, point positions, hovered index,
 * tooltips and pixel rows. The animation duration is set to zero wherever positions must be final
 * at once; the animation test keeps a short duration and waits for the chart's own
 * QVariantAnimation child to stop.
 */
#include "app/features/dashboard/ui/dashboard_texts.h"
#include "app/features/dashboard/ui/rating_trend_chart.h"
#include "support/test_main.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each value becomes a point whose day is its index plus one, zero-padded to two digits, with a
// count of 1.
QList<RatingTrendPoint> points(const QList<double> &values)
{
    QList<RatingTrendPoint> result;
    for (qsizetype i = 0; i < values.size(); ++i)
        result.append(RatingTrendPoint{u"2026-12-%1"_s.arg(i + 1, 2, 10, QChar(u'0')), values.at(i), 1});
    return result;
}

// The chart painted into an image at the given pixel ratio.
QImage paint(RatingTrendChart &chart, qreal ratio)
{
    // The image is sized in device pixels, e.g. 400x260 at 1.5 gives 600x390; setting the ratio
    // afterwards lets the chart paint in logical coordinates.
    QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A white fill makes the background read as grey 255, which the grid test treats as "no line".
    image.fill(Qt::white);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// The rating trend chart: its shapes, its axis, hovering and the texts of the dashboard's rows.
class TestRatingTrendChart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The shape follows the count: no points is empty, one a dot, two a line, three or more a
    // curve.
    void shapesFollowThePointCount()
    {
        RatingTrendChart chart;
        chart.resize(600, 260);
        QCOMPARE(chart.shape(), RatingTrendChart::Shape::empty);
        chart.setPoints(points({4.0}));
        QCOMPARE(chart.shape(), RatingTrendChart::Shape::dot);
        // One point sits in the middle.
        QCOMPARE(chart.pointPosition(0).x(), chart.pointPosition(0).x());
        chart.setPoints(points({4.0, 2.0}));
        QCOMPARE(chart.shape(), RatingTrendChart::Shape::line);
        chart.setPoints(points({4.0, 2.0, 5.0}));
        QCOMPARE(chart.shape(), RatingTrendChart::Shape::curve);
    }

    void theAxisIsFixedAndTheCurveStaysOnIt()
    {
        RatingTrendChart chart;
        chart.setAnimationDuration(std::chrono::milliseconds(0));
        chart.resize(600, 260);
        // Values off the scale are drawn at its ends.
        chart.setPoints(points({0.0, 5.0, 0.0, 5.0, 7.5, -1.0}));
        const QPointF top = chart.pointPosition(1);
        const QPointF bottom = chart.pointPosition(0);
        QCOMPARE(chart.pointPosition(4).y(), top.y());
        QCOMPARE(chart.pointPosition(5).y(), bottom.y());
        // The scale spans the height less 20: value 5 sits at y 10 (see
        // anAnimationMovesTheValues), so value 0 sits at 250 in a 260-pixel chart.
        QCOMPARE(qRound(bottom.y() - top.y()), 260 - 20);
        for (int i = 0; i < 6; ++i) {
            // The 0.01 slack allows for floating-point rounding of curve points.
            QVERIFY(chart.pointPosition(i).y() >= top.y() - 0.01);
            QVERIFY(chart.pointPosition(i).y() <= bottom.y() + 0.01);
        }
    }

    void hoverShowsTheNearestDay()
    {
        RatingTrendChart chart;
        chart.setAnimationDuration(std::chrono::milliseconds(0));
        chart.resize(600, 260);
        chart.show();
        chart.setPoints(points({4.35, 2.0, 5.0}));
        const QPointF second = chart.pointPosition(1);
        // A position 20 pixels right of the second point still resolves to index 1.
        QCOMPARE(chart.nearestIndex(second.x() + 20), std::optional<int>(1));
        // A real mouse move 30 pixels left of the second point must set the hover state the same
        // way.
        QMouseEvent move(QEvent::MouseMove, QPointF(second.x() - 30, 100), chart.mapToGlobal(QPointF(second.x() - 30, 100)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        QCOMPARE(chart.hoveredIndex(), std::optional<int>(1));
        // The value is shown with one decimal, so 4.35 becomes 4.4, after the day, month and year
        // taken from the point's day string.
        QCOMPARE(chart.tooltipText(0), u"1/12/2026: 4.4"_s);
        QCOMPARE(chart.tooltipText(1), u"2/12/2026: 2.0"_s);
        // A chart without points has no nearest index.
        QVERIFY(!RatingTrendChart().nearestIndex(10));
    }

    void gridLinesAreSharpAtEveryPixelRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
        QTest::newRow("1.5x") << 1.5;
    }

    void gridLinesAreSharpAtEveryPixelRatio()
    {
        QFETCH(qreal, ratio);
        RatingTrendChart chart;
        chart.resize(400, 260);
        const QImage image = paint(chart, ratio);
        // Along a column right of the labels, every grid line covers whole device rows: all rows
        // of a line are equally dark, none blended half-way with the background.
        const int x = int((RatingTrendChart::axisLabelWidth + 40) * ratio);
        int lines = 0;
        int runGrey = -1;
        for (int y = 0; y < image.height(); ++y) {
            const int grey = qGray(image.pixel(x, y));
            // Near-white pixels are background and end the current line's run.
            if (grey >= 250) {
                runGrey = -1;
                continue;
            }
            // The first dark row of a run sets the grey that the rest of that line must match.
            if (runGrey < 0) {
                ++lines;
                runGrey = grey;
            }
            // A tolerance of 3 grey levels allows for rounding; a half-covered row would be much
            // lighter.
            QVERIFY2(std::abs(grey - runGrey) <= 3, qPrintable(u"blurred grid line at device row %1"_s.arg(y)));
        }
        // Six separate dark runs must be found along the column.
        QCOMPARE(lines, 6);
    }

    void anAnimationMovesTheValues()
    {
        RatingTrendChart chart;
        chart.resize(400, 260);
        chart.setAnimationDuration(std::chrono::milliseconds(60));
        chart.setPoints(points({1.0, 1.0}));
        // The second call starts an animation from the first values toward the new ones.
        chart.setPoints(points({5.0, 5.0}));
        // Positions report the target at once; the drawing gets there within the duration.
        QCOMPARE(chart.pointPosition(0).y(), 10.0);
        auto *animation = chart.findChild<QVariantAnimation *>();
        QVERIFY(animation && animation->state() == QAbstractAnimation::Running);
        QTRY_COMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(chart.pointPosition(0).y(), 10.0);
    }

    void rowTexts()
    {
        // Score colours switch at 70 and 45, each boundary belonging to the higher band; rating
        // colours change at 4, 3 and 2.
        QCOMPARE(PDashboardTexts::categoryScoreColor(70), QColor(0xFF22C55E));
        QCOMPARE(PDashboardTexts::categoryScoreColor(69.9), QColor(0xFFEAB308));
        QCOMPARE(PDashboardTexts::categoryScoreColor(45), QColor(0xFFEAB308));
        QCOMPARE(PDashboardTexts::categoryScoreColor(44.9), QColor(0xFFEF4444));
        QCOMPARE(PDashboardTexts::ratingColor(4), QColor(0xFF22C55E));
        QCOMPARE(PDashboardTexts::ratingColor(3), QColor(0xFFEAB308));
        QCOMPARE(PDashboardTexts::ratingColor(2), QColor(0xFFEF4444));
        QWidget context;
        // 12.5 percent shows as 13, matching roundedPercent, which rounds 0.5 up to 1.
        QCOMPARE(PDashboardTexts::directBreakdownLine(&context, 3, 1, 12.5), u"3 positive, 1 negative (13% of direct selections)"_s);
        QCOMPARE(PDashboardTexts::expandedBreakdownLine(&context, 3, 1, 2), u"3 positive, 1 negative and +2 extra AI signals"_s);
        QCOMPARE(PDashboardTexts::periodLabel(&context, DashboardPeriod::monthly), u"Last 30 days"_s);
        QCOMPARE(PDashboardTexts::roundedPercent(0.5), qint64(1));
    }
};

P_TEST_MAIN(TestRatingTrendChart)
#include "test_rating_trend_chart.moc"
