#include "app/features/settings/ui/sections/settings_toggle_tile.h"
#include "platform/widgets/switch.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>

class TestSettingsToggleTile : public QObject
{
    Q_OBJECT

private slots:
    void keyNamesTheSwitch()
    {
        PSettingsToggleTile tile;
        tile.setKey(QStringLiteral("newsletterSwitch"));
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
        tile.setValue(true);
        tile.show();
        QVERIFY(!tile.switchControl()->isEnabled());
        QVERIFY(tile.switchControl()->isChecked());
        int calls = 0;
        tile.setChangeAction([&calls](bool) { ++calls; });
        QVERIFY(tile.switchControl()->isEnabled());
        tile.setChangeAction({});
        QVERIFY(!tile.switchControl()->isEnabled());
        QTest::mouseClick(tile.switchControl(), Qt::LeftButton);
        QCOMPARE(calls, 0);
    }

    // A click asks for the new value; the switch shows only what it is given.
    void clickCallsTheActionWithTheNewValue_data()
    {
        QTest::addColumn<bool>("value");
        QTest::newRow("off to on") << false;
        QTest::newRow("on to off") << true;
    }

    void clickCallsTheActionWithTheNewValue()
    {
        QFETCH(bool, value);
        PSettingsToggleTile tile;
        tile.setValue(value);
        QList<bool> asked;
        tile.setChangeAction([&asked](bool next) { asked << next; });
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        PSwitch *control = tile.switchControl();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QCOMPARE(asked, QList<bool>{!value});
        QCOMPARE(control->isChecked(), value);
        QCOMPARE(tile.value(), value);
        tile.setValue(!value);
        QCOMPARE(control->isChecked(), !value);
        QCOMPARE(asked.size(), 1);
    }
};

P_TEST_MAIN(TestSettingsToggleTile)
#include "test_settings_toggle_tile.moc"
