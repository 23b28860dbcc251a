#include "sections_test_support.h"

#include "app/features/settings/ui/sections/settings_appearance_card.h"
#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/locale/localization_scope.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QScopeGuard>

using namespace PSectionsTest;

class TestSettingsAppearanceCard : public QObject
{
    Q_OBJECT

    void start()
    {
        m_plugin = std::make_shared<PFakePreferencesPlugin>();
        m_prefs = PTestContainer::makePrefs(m_log.logger, m_plugin);
        open();
    }

    // A container over the same preferences (a restart) with the card shown; the arrows' picks
    // wait 10 ms.
    void open()
    {
        // The card reaches only the device's preferences, no backend.
        m_world.app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.prefs = m_prefs,
                                  .overrides = {themeModePickDelayProvider.overrideWithValue(std::chrono::milliseconds(10))}},
            &m_log);
        m_card = std::make_unique<PSettingsAppearanceCard>(m_world.container());
        m_world.render = [this] { m_card->setState(m_world.container().read(themeModeNotifierProvider)); };
        m_world.listen(false);
        m_world.render();
        m_card->resize(600, 200);
        m_card->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_card.get()));
        m_log.clear();
    }

    void clickSegment(ThemeMode mode)
    {
        PThemeModePicker *picker = m_card->picker();
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(PThemeModePicker::indexOf(mode)).center());
    }

private slots:
    void cleanup()
    {
        m_card.reset();
        m_world.close();
    }

    void showsTheThreeModes()
    {
        start();
        QCOMPARE(m_card->title(), QStringLiteral("Appearance"));
        QCOMPARE(m_card->subtitle(), std::nullopt);
        QCOMPARE(m_card->picker()->label(0), QStringLiteral("System"));
        QCOMPARE(m_card->picker()->label(1), QStringLiteral("Light"));
        QCOMPARE(m_card->picker()->label(2), QStringLiteral("Dark"));
        QCOMPARE(m_card->picker()->mode(), ThemeMode::System);
    }

    // Dark is stored on the device and shown; a restart starts dark.
    void switchesToDark()
    {
        start();
        clickSegment(ThemeMode::Dark);
        QTRY_COMPARE(m_card->picker()->mode(), ThemeMode::Dark);
        QCOMPARE(m_world.container().read(themeModeNotifierProvider), ThemeMode::Dark);
        QCOMPARE(m_plugin->values.value(QStringLiteral("app_theme_mode")).toString(), QStringLiteral("dark"));

        m_card.reset();
        m_world.close();
        open();
        QCOMPARE(m_card->picker()->mode(), ThemeMode::Dark);
        QVERIFY(m_world.app->toasts().errors().isEmpty());
    }

    // A screen reader finds the appearance as a group of three radio buttons, the current mode
    // checked; pressing Dark through it switches as a click does; the names follow the language.
    void screenReaderSeesAndPressesTheModes()
    {
        start();
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(m_card->picker());
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Appearance"));
        QCOMPARE(group->childCount(), 3);
        const QStringList names{QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(group->child(i)->role(), QAccessible::RadioButton);
            QCOMPARE(group->child(i)->text(QAccessible::Name), names.at(i));
            QCOMPARE(bool(group->child(i)->state().checked), i == 0);
        }
        group->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_card->picker()->mode(), ThemeMode::Dark);
        QVERIFY(group->child(2)->state().checked);
        QVERIFY(!group->child(0)->state().checked);

        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US")); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"));
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Erscheinungsbild"));
        QCOMPARE(group->child(2)->text(QAccessible::Name), QStringLiteral("Dunkel"));
    }

    void selectedSegmentChangesNothing()
    {
        start();
        m_card->setState(ThemeMode::Light);
        clickSegment(ThemeMode::Light);
        QTest::qWait(20); // a fixed wait: nothing is stored in it
        QCOMPARE(m_world.container().read(themeModeNotifierProvider), ThemeMode::System);
        QVERIFY(!m_plugin->values.contains(QStringLiteral("app_theme_mode")));
    }

    // The mode is not stored: the toast shows the fallback, and the mode stays and shows again.
    void failedWriteShowsTheToast()
    {
        start();
        m_plugin->failWrites = true;
        clickSegment(ThemeMode::Light);
        QTRY_COMPARE(m_world.app->toasts().errors(),
                     QStringList{QStringLiteral("We could not update the appearance right now.")});
        QCOMPARE(m_world.container().read(themeModeNotifierProvider), ThemeMode::System);
        QCOMPARE(m_card->picker()->mode(), ThemeMode::System);
        QCOMPARE(m_card->picker()->currentIndex(), PThemeModePicker::indexOf(ThemeMode::System));
    }

    // The arrows show each mode as they reach it and store one, where they rest: the theme changes
    // once, not at every step.
    void arrowsStoreTheModeWhereTheyRest()
    {
        start();
        QList<ThemeMode> stored;
        const ProviderSubscription changes =
            m_world.container().listen(themeModeNotifierProvider, [&stored](const ThemeMode &mode) { stored.append(mode); });
        PThemeModePicker *picker = m_card->picker();
        m_card->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Right);
        QCOMPARE(picker->currentIndex(), PThemeModePicker::indexOf(ThemeMode::Light));
        QTest::keyClick(picker, Qt::Key_Right);
        QCOMPARE(picker->currentIndex(), PThemeModePicker::indexOf(ThemeMode::Dark));
        QCOMPARE(stored, QList<ThemeMode>());
        QTRY_COMPARE(stored, QList<ThemeMode>{ThemeMode::Dark});
        QCOMPARE(m_plugin->values.value(QStringLiteral("app_theme_mode")).toString(), QStringLiteral("dark"));
        QCOMPARE(picker->mode(), ThemeMode::Dark);
        QCOMPARE(picker->currentIndex(), PThemeModePicker::indexOf(ThemeMode::Dark));
    }

    // The application waits half a second after an arrow for the next one.
    void thePickDelayIsHalfASecond()
    {
        PTestContainer app;
        QCOMPARE(app.read(themeModePickDelayProvider), std::chrono::milliseconds(500));
        QCOMPARE(PThemeModePicker::defaultSettleDelay, std::chrono::milliseconds(500));
    }

    // Not held back by a pending settings write: the card has no such input at all, and it never
    // waits for the settings row.
    void worksWithoutTheSettingsRow()
    {
        start();
        QVERIFY(!m_world.container().exists(settingsNotifierProvider));
        clickSegment(ThemeMode::Light);
        QTRY_COMPARE(m_card->picker()->mode(), ThemeMode::Light);
    }

private:
    PTestLog m_log;
    std::shared_ptr<PFakePreferencesPlugin> m_plugin;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    World m_world;
    std::unique_ptr<PSettingsAppearanceCard> m_card;
};

P_TEST_MAIN(TestSettingsAppearanceCard)
#include "test_settings_appearance_card.moc"
