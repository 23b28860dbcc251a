#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QTest>

Q_DECLARE_METATYPE(ThemeMode)

using namespace Qt::Literals::StringLiterals;

class TestThemeModePicker : public QObject
{
    Q_OBJECT

    // A picker on screen that shows `current` and records the modes it asks for.
    struct Shown
    {
        explicit Shown(ThemeMode current)
        {
            picker.setLabels({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
            picker.setMode(current);
            picker.setChangeAction([this](ThemeMode mode) { calls << mode; });
            picker.resize(420, PThemeModePicker::height_);
            picker.show();
        }
        PThemeModePicker picker;
        QList<ThemeMode> calls;
    };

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
        Shown shown(current);
        PThemeModePicker &picker = shown.picker;
        const QList<ThemeMode> &calls = shown.calls;
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        clickSegment(picker, segment);
        QCOMPARE(calls, asked);
        QCOMPARE(picker.mode(), current);
    }

    // Appearance is a group of choices like the others: the arrows go round at its ends; and a
    // screen reader's press of a segment picks it as a click does.
    void keysAndTheAccessibleActionPick_data()
    {
        QTest::addColumn<ThemeMode>("current");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QList<ThemeMode>>("asked");
        QTest::newRow("Right from dark goes round to system") << ThemeMode::Dark << u"right"_s << QList<ThemeMode>{ThemeMode::System};
        QTest::newRow("Left from system goes round to dark") << ThemeMode::System << u"left"_s << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("Down from light to dark") << ThemeMode::Light << u"down"_s << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("End from system to dark") << ThemeMode::System << u"end"_s << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("Home on system asks nothing") << ThemeMode::System << u"home"_s << QList<ThemeMode>{};
        QTest::newRow("a screen reader presses dark") << ThemeMode::Light << u"press"_s << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("a screen reader toggles dark") << ThemeMode::Light << u"toggle"_s << QList<ThemeMode>{ThemeMode::Dark};
    }
    void keysAndTheAccessibleActionPick()
    {
        QFETCH(ThemeMode, current);
        QFETCH(QString, way);
        QFETCH(QList<ThemeMode>, asked);
        Shown shown(current);
        PThemeModePicker &picker = shown.picker;
        const QList<ThemeMode> &calls = shown.calls;
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const QHash<QString, Qt::Key> keys{{QStringLiteral("right"), Qt::Key_Right}, {QStringLiteral("left"), Qt::Key_Left},
                                           {QStringLiteral("down"), Qt::Key_Down}, {QStringLiteral("end"), Qt::Key_End},
                                           {QStringLiteral("home"), Qt::Key_Home}};
        if (keys.contains(way)) {
            QTest::keyClick(&picker, keys.value(way));
        } else {
            QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(&picker)->child(2);
            QCOMPARE(segment->text(QAccessible::Name), QStringLiteral("Dark"));
            segment->actionInterface()->doAction(way == QStringLiteral("press") ? QAccessibleActionInterface::pressAction()
                                                                               : QAccessibleActionInterface::toggleAction());
        }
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
