#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "support/test_main.h"

#include <QTest>

Q_DECLARE_METATYPE(ThemeMode)

class TestThemeModePicker : public QObject
{
    Q_OBJECT

    static void clickSegment(PThemeModePicker &picker, int index)
    {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(index).center());
    }

private slots:
    void segmentsInOrder()
    {
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::System), 0);
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::Light), 1);
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::Dark), 2);
    }

    // Picking another segment asks for its mode; the selected one asks for nothing; the picker
    // keeps showing the mode it was given.
    void pickCallsTheActionForAnotherMode_data()
    {
        QTest::addColumn<ThemeMode>("current");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QList<ThemeMode>>("asked");
        QTest::newRow("system to dark") << ThemeMode::System << 2 << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("dark to light") << ThemeMode::Dark << 1 << QList<ThemeMode>{ThemeMode::Light};
        QTest::newRow("light to system") << ThemeMode::Light << 0 << QList<ThemeMode>{ThemeMode::System};
        QTest::newRow("the selected one") << ThemeMode::Light << 1 << QList<ThemeMode>{};
    }

    void pickCallsTheActionForAnotherMode()
    {
        QFETCH(ThemeMode, current);
        QFETCH(int, segment);
        QFETCH(QList<ThemeMode>, asked);
        PThemeModePicker picker;
        picker.setLabels({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
        picker.setMode(current);
        QList<ThemeMode> calls;
        picker.setChangeAction([&calls](ThemeMode mode) { calls << mode; });
        picker.resize(420, PThemeModePicker::height_);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        clickSegment(picker, segment);
        QCOMPARE(calls, asked);
        QCOMPARE(picker.mode(), current);
    }

    void labelScale_data()
    {
        QTest::addColumn<qreal>("natural");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("fits") << 80.0 << 120.0 << 1.0;
        QTest::newRow("exactly") << 80.0 << 80.0 << 1.0;
        QTest::newRow("half") << 80.0 << 40.0 << 0.5;
        QTest::newRow("no room") << 80.0 << -4.0 << 0.0;
        QTest::newRow("nothing to draw") << 0.0 << 10.0 << 1.0;
    }

    void labelScale()
    {
        QFETCH(qreal, natural);
        QFETCH(qreal, available);
        QFETCH(qreal, scale);
        QCOMPARE(PThemeModePicker::labelScale(natural, available), scale);
    }

    // Too narrow for the labels: they shrink, the picker does not grow.
    void narrowPickerShrinksTheLabels()
    {
        QWidget host;
        auto *picker = new PThemeModePicker(&host);
        picker->setLabels({QStringLiteral("Systemeinstellung"), QStringLiteral("Hell"), QStringLiteral("Dunkel")});
        picker->setGeometry(0, 0, 150, PThemeModePicker::height_);
        host.resize(150, 60);
        host.show();
        QVERIFY(picker->labelScaleOf(0) < 1.0);
        QVERIFY(picker->labelScaleOf(0) > 0.0);
        QCOMPARE(picker->height(), PThemeModePicker::height_);
        picker->setGeometry(0, 0, 900, PThemeModePicker::height_);
        QCOMPARE(picker->labelScaleOf(0), 1.0);
        QVERIFY(picker->minimumSizeHint().width() < 150);
    }
};

P_TEST_MAIN(TestThemeModePicker)
#include "test_theme_mode_picker.moc"
