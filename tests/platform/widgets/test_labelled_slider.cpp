/*
 * Checks a slider that maps whole positions 0 to steps onto a range of doubles, keeps a value set
 * between steps, signals only handle moves and shows the value in a label through a formatter.
 */
#include "platform/widgets/labelled_slider.h"
#include "support/test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class TestLabelledSlider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 0.5 to 1.0 in ten steps of 0.05: positions map to exact step values, a value between steps
    // is kept as it is, and only the user's moves are signalled.
    void fractionalSteps()
    {
        PLabelledSlider slider;
        slider.setObjectName(QStringLiteral("density"));
        slider.setRange(0.5, 1.0, 10);
        QCOMPARE(slider.slider()->maximum(), 10);
        // valueAt(3) = 0.5 + 3 * 0.05 = 0.65; positionOf clamps 0.2, below the range, to 0 and
        // rounds 0.74, which is 4.8 steps in, to 5.
        QCOMPARE(slider.valueAt(3), 0.65);
        QCOMPARE(slider.valueAt(10), 1.0);
        QCOMPARE(slider.positionOf(0.2), 0);
        QCOMPARE(slider.positionOf(0.74), 5);

        QSignalSpy changed(&slider, &PLabelledSlider::valueChanged);
        // 0.734 is 4.68 steps, so the handle goes to 5 while value() keeps 0.734; setting it from
        // code emits nothing and the label reads 0.73.
        slider.setValue(0.734);
        QCOMPARE(slider.value(), 0.734);
        QCOMPARE(slider.slider()->value(), 5);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(slider.valueWidget()->text(), QStringLiteral("0.73"));
        QCOMPARE(slider.valueWidget()->objectName(), QStringLiteral("densityValue"));

        slider.setFormatter([](double value) { return QString::number(std::lround(value * 100)) + QLatin1Char('%'); });
        slider.slider()->setValue(10);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toDouble(), 1.0);
        QCOMPARE(slider.valueWidget()->text(), QStringLiteral("100%"));
    }
};

P_TEST_MAIN(TestLabelledSlider)
#include "test_labelled_slider.moc"
