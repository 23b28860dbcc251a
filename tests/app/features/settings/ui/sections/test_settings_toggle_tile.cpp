/*
 * Checks PSettingsToggleTile. The key names the inner PSwitch, the texts land in its title and
 * subtitle labels, and the switch is enabled only while a change action is set. Every way of
 * turning the switch calls that action once with the opposite value. The switch still shows the
 * value the tile was given until setValue() supplies a new one, which calls nothing.
 */
#include "app/features/settings/ui/sections/settings_toggle_tile.h"
#include "platform/widgets/switch.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestSettingsToggleTile : public QObject
{
    Q_OBJECT

private slots:
    void keyNamesTheSwitch()
    {
        PSettingsToggleTile tile;
        tile.setKey(QStringLiteral("newsletterSwitch"));
        // setKey() becomes the switch's object name, so findChild() with the key returns the same
        // switch, and nullopt leaves the name empty.
        QCOMPARE(tile.findChild<PSwitch *>(QStringLiteral("newsletterSwitch")), tile.switchControl());
        tile.setKey(std::nullopt);
        QVERIFY(tile.switchControl()->objectName().isEmpty());
    }

    void showsTexts()
    {
        PSettingsToggleTile tile;
        tile.setTitle(QStringLiteral("Product newsletter"));
        tile.setSubtitle(QStringLiteral("Get news"));
        QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("settingsToggleTileTitle"))->text(),
                 QStringLiteral("Product newsletter"));
        QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("settingsToggleTileSubtitle"))->text(),
                 QStringLiteral("Get news"));
    }

    void withoutActionTheSwitchIsDisabled()
    {
        PSettingsToggleTile tile;
        // A value can be set without an action, in which case the switch shows checked but
        // disabled.
        tile.setValue(true);
        tile.show();
        QVERIFY(!tile.switchControl()->isEnabled());
        QVERIFY(tile.switchControl()->isChecked());
        int calls = 0;
        tile.setChangeAction([&calls](bool) { ++calls; });
        QVERIFY(tile.switchControl()->isEnabled());
        // An empty function counts as no action, so the switch is disabled again.
        tile.setChangeAction({});
        QVERIFY(!tile.switchControl()->isEnabled());
        // A click on the disabled switch reaches no action, so the count stays at zero.
        QTest::mouseClick(tile.switchControl(), Qt::LeftButton);
        QCOMPARE(calls, 0);
    }

    // Every way of turning the switch asks once for the new value, and the switch keeps showing the
    // value the tile was given until the screen gives it another: a click, Space, the action assistive
    // technology offers ("Toggle", which turns it without a click), toggle() in code. The value
    // the screen gives the tile asks nothing.
    void everyWayInAsksOnce_data()
    {
        // way picks the input path and value is the starting value; Space is only tried from off
        // and toggle() only from on.
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("value");
        QTest::newRow("a click, off to on") << u"click"_s << false;
        QTest::newRow("a click, on to off") << u"click"_s << true;
        QTest::newRow("Space") << u"space"_s << false;
        QTest::newRow("the accessible Toggle, off to on") << u"toggle action"_s << false;
        QTest::newRow("the accessible Toggle, on to off") << u"toggle action"_s << true;
        QTest::newRow("toggle() in code") << u"toggle()"_s << true;
    }
    void everyWayInAsksOnce()
    {
        QFETCH(QString, way);
        QFETCH(bool, value);
        PSettingsToggleTile tile;
        tile.setValue(value);
        QList<bool> asked;
        tile.setChangeAction([&asked](bool next) { asked << next; });
        tile.show();
        // Waits for exposure so the click and the focus go to a mapped widget.
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        PSwitch *control = tile.switchControl();
        if (way == u"click"_s) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        } else if (way == u"space"_s) {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Space);
        } else if (way == u"toggle action"_s) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(control);
            // The switch is expected to present itself as a checkbox whose first action is Toggle
            // before that action is invoked.
            QCOMPARE(interface->role(), QAccessible::CheckBox);
            QCOMPARE(interface->actionInterface()->actionNames().first(), QAccessibleActionInterface::toggleAction());
            interface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            control->toggle();
        }
        // There must be exactly one request, for the opposite value; starting from false, asked is
        // {true}.
        QCOMPARE(asked, QList<bool>{!value});
        // The switch and the tile still hold the old value, because the tile does not apply the
        // request itself.
        QCOMPARE(control->isChecked(), value);
        QCOMPARE(tile.value(), value);
        // A value from the screen flips the switch without a second request, so asked keeps one
        // entry.
        tile.setValue(!value);
        QCOMPARE(control->isChecked(), !value);
        QCOMPARE(asked.size(), 1);
    }
};

P_TEST_MAIN(TestSettingsToggleTile)
#include "test_settings_toggle_tile.moc"
