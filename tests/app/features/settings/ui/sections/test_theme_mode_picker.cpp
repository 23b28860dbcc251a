#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/design/colors.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHash>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(QList<Qt::Key>)

using namespace Qt::Literals::StringLiterals;

class TestThemeModePicker : public QObject
{
    Q_OBJECT

    // A picker on screen, with the keyboard, that shows `current` and records the modes it asks
    // for; the arrows' picks wait `delay`.
    struct Shown
    {
        explicit Shown(ThemeMode current, std::chrono::milliseconds delay = std::chrono::milliseconds(10))
        {
            picker = new PThemeModePicker(&window);
            other = new QPushButton(QStringLiteral("Other"), &window);
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(picker);
            layout->addWidget(other);
            picker->setLabels({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
            picker->setMode(current);
            picker->setSettleDelay(delay);
            picker->setChangeAction([this](ThemeMode mode) { calls << mode; });
            window.resize(420, 120);
            window.show();
            window.activateWindow();
            picker->setFocus(Qt::TabFocusReason);
        }
        QWidget window;
        PThemeModePicker *picker = nullptr;
        QPushButton *other = nullptr;
        QList<ThemeMode> calls;
    };

    static void clickSegment(PThemeModePicker &picker, int index)
    {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(index).center());
    }

    // The segment painted as the chosen one, -1 if none or more than one.
    static int paintedChoice(PThemeModePicker &picker)
    {
        const QImage image = picker.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        int painted = -1;
        for (int i = 0; i < 3; ++i) {
            // Beside the label, clear of the outline's round end.
            const QRect segment = picker.segmentRect(i);
            const QPoint at(qRound((segment.left() + 12) * ratio), qRound(segment.center().y() * ratio));
            if (image.pixelColor(at) == PColors::primarySoft(&picker)) {
                if (painted >= 0)
                    return -1;
                painted = i;
            }
        }
        return painted;
    }

private slots:
    void segmentsInOrder()
    {
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::System), 0);
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::Light), 1);
        QCOMPARE(PThemeModePicker::indexOf(ThemeMode::Dark), 2);
    }

    // A click on another segment shows it and asks for its mode at once; on the selected one it
    // asks for nothing. The picker's mode stays the one given until it is given another.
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
        PThemeModePicker &picker = *shown.picker;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        clickSegment(picker, segment);
        QCOMPARE(shown.calls, asked);
        QCOMPARE(picker.currentIndex(), segment);
        QCOMPARE(picker.mode(), current);
    }

    // Appearance is a group of choices like the others: the arrows go round at its ends, and the
    // segment they reach shows at once, its mode asked for once they rest; a screen reader's press
    // of a segment picks it as a click does, at once.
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
        PThemeModePicker &picker = *shown.picker;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const QHash<QString, Qt::Key> keys{{QStringLiteral("right"), Qt::Key_Right}, {QStringLiteral("left"), Qt::Key_Left},
                                           {QStringLiteral("down"), Qt::Key_Down}, {QStringLiteral("end"), Qt::Key_End},
                                           {QStringLiteral("home"), Qt::Key_Home}};
        const int target = asked.isEmpty() ? PThemeModePicker::indexOf(current) : PThemeModePicker::indexOf(asked.first());
        if (keys.contains(way)) {
            QTest::keyClick(&picker, keys.value(way));
            // Shown, and told, with the key; asked for once the keys rest.
            QCOMPARE(picker.currentIndex(), target);
            QVERIFY(QAccessible::queryAccessibleInterface(&picker)->child(target)->state().checked);
            QCOMPARE(shown.calls, QList<ThemeMode>());
            QTRY_VERIFY(!picker.isPickWaiting());
        } else {
            QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(&picker)->child(2);
            QCOMPARE(segment->text(QAccessible::Name), QStringLiteral("Dark"));
            segment->actionInterface()->doAction(way == QStringLiteral("press") ? QAccessibleActionInterface::pressAction()
                                                                               : QAccessibleActionInterface::toggleAction());
        }
        QCOMPARE(shown.calls, asked);
        QCOMPARE(picker.currentIndex(), target);
        QCOMPARE(picker.mode(), current);
    }

    // Arrows pressed faster than the delay ask once, for where they rest, and nothing when they
    // rest on the mode the picker stands for; each segment shows as its key comes. The keyboard
    // leaving the picker, or the picker hiding, asks at once; a mode given meanwhile does not
    // take the pick back.
    void arrowsAskOnceWhereTheyRest_data()
    {
        QTest::addColumn<ThemeMode>("current");
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QList<ThemeMode>>("asked");
        const QList<Qt::Key> rightRight{Qt::Key_Right, Qt::Key_Right};
        QTest::newRow("Right, Right from light: system, once the keys rest")
            << ThemeMode::Light << rightRight << QList<int>{2, 0} << u"rest"_s << QList<ThemeMode>{ThemeMode::System};
        QTest::newRow("Right, Left from light: back on light, nothing")
            << ThemeMode::Light << QList<Qt::Key>{Qt::Key_Right, Qt::Key_Left} << QList<int>{2, 1} << u"leave"_s << QList<ThemeMode>{};
        QTest::newRow("Tab away asks at once")
            << ThemeMode::Light << QList<Qt::Key>{Qt::Key_Right} << QList<int>{2} << u"leave"_s << QList<ThemeMode>{ThemeMode::Dark};
        QTest::newRow("hidden, it asks at once")
            << ThemeMode::Light << QList<Qt::Key>{Qt::Key_Left} << QList<int>{0} << u"hide"_s << QList<ThemeMode>{ThemeMode::System};
        QTest::newRow("given light meanwhile, the pick stays")
            << ThemeMode::System << rightRight << QList<int>{1, 2} << u"given"_s << QList<ThemeMode>{ThemeMode::Dark};
    }
    void arrowsAskOnceWhereTheyRest()
    {
        QFETCH(ThemeMode, current);
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(QList<int>, shown);
        QFETCH(QString, then);
        QFETCH(QList<ThemeMode>, asked);
        // Rows that do not rest wait longer than any of them runs.
        Shown on(current, then == u"rest"_s ? std::chrono::milliseconds(10) : std::chrono::hours(1));
        PThemeModePicker &picker = *on.picker;
        QVERIFY(QTest::qWaitForWindowActive(&on.window));
        QCOMPARE(QApplication::focusWidget(), &picker);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QTest::keyClick(&picker, keys.at(i));
            QCOMPARE(picker.currentIndex(), shown.at(i));
            QCOMPARE(paintedChoice(picker), shown.at(i));
        }
        QCOMPARE(on.calls, QList<ThemeMode>());
        if (then == u"rest"_s) {
            QTRY_VERIFY(!picker.isPickWaiting());
        } else if (then == u"leave"_s) {
            on.other->setFocus(Qt::TabFocusReason);
        } else if (then == u"hide"_s) {
            picker.hide();
        } else {
            picker.setMode(ThemeMode::Light);
            QCOMPARE(picker.currentIndex(), shown.last());
            on.other->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(!picker.isPickWaiting());
        QCOMPARE(on.calls, asked);
        QCOMPARE(picker.currentIndex(), shown.last());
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
