/*
 * Checks the notifications section. It covers loading and error states, how stored values appear
 * in switches and value rows, how a pending write disables controls but keeps keyboard focus, and
 * which keys each control writes. Backend tests go through start(), which signs in a new owner and
 * opens the fixture over preferences kept in m_prefs for the whole case. It then wires the world's
 * render to pass the settings value and pending flag to setState. The other tests call setState by
 * hand over a bare container. init resets the time-zone plugin to Europe/Vienna, so the zone in
 * schedule writes is known.
 */
#include "sections_test_support.h"

#include "app/features/settings/ui/sections/critical_threshold_dialog.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/features/settings/ui/sections/settings_notifications_section.h"
#include "app/features/settings/ui/sections/settings_value_row.h"
#include "app/features/settings/ui/sections/time_picker_dialog.h"
#include "app/features/settings/ui/sections/weekly_summary_schedule_dialog.h"
#include "platform/widgets/spinner.h"
#include "platform/widgets/switch.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include <tuple>

using namespace PSectionsTest;

class TestSettingsNotificationsSection : public QObject
{
    Q_OBJECT

    PSwitch *switchNamed(const char *name) const { return m_section->findChild<PSwitch *>(QLatin1String(name)); }
    // Looked up by object name on each call, so the pointer stays right after the section is
    // rebuilt in the restart test.
    PSettingsValueRow *row(const char *name) const { return m_section->findChild<PSettingsValueRow *>(QLatin1String(name)); }

    // A signed-in owner, the settings row loaded and the section shown with it.
    void start()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("notify")).isEmpty());
        // Passing m_prefs keeps the device preferences shared with a later reopen in the same
        // test.
        m_fx.open(m_prefs);
        m_section = std::make_unique<PSettingsNotificationsSection>(m_fx.world.container());
        // render is what the world calls to push state; here it hands the current settings value
        // and pending flag to the section.
        m_fx.world.render = [this] { m_section->setState(m_fx.world.settingsValue(), m_fx.world.mutationPending()); };
        m_fx.world.listen();
        m_fx.world.render();
        m_section->resize(600, 700);
        m_section->show();
        // settle waits for the first load. The log and the fake's requests are cleared afterwards,
        // so later checks see only the writes the test itself caused.
        QVERIFY(m_fx.world.settle());
        m_fx.log.clear();
        m_fx.fake().clearRequests();
    }

    // Picks weekday and time in the open schedule dialog and saves it.
    void saveSchedule(int weekdayIndex, QTime time)
    {
        // Drives the real dialog: the weekday combo by index, then the time row, which opens a
        // separate time picker whose confirm closes it. Save is clicked only after timePicker()
        // reports the picker gone.
        auto *dialog = openDialog<PWeeklySummaryScheduleDialog>(m_section.get());
        QVERIFY(dialog);
        // The tests pass index 4 for friday, so the combo follows weekdays() order.
        dialog->findChild<QComboBox *>(QStringLiteral("weeklySummaryWeekdayField"))->setCurrentIndex(weekdayIndex);
        click(dialog->findChild<QAbstractButton *>(QStringLiteral("weeklySummaryTimeRow")));
        PTimePickerDialog *picker = dialog->timePicker();
        QVERIFY(picker);
        picker->field()->setTime(time);
        click(picker->findChild<QPushButton *>(QStringLiteral("timePickerConfirm")));
        QTRY_VERIFY(!dialog->timePicker());
        click(dialog->findChild<QPushButton *>(QStringLiteral("weeklySummaryScheduleSave")));
    }

private slots:
    void initTestCase()
    {
        m_fx.initTestCase();
        // Made once for the case, so a container reopened inside a test reads what the earlier one
        // stored.
        m_prefs = PTestContainer::makePrefs(m_fx.log.logger);
        m_zone = registerTimeZone();
    }

    void init()
    {
        m_fx.init();
        // Reset before each test because scheduleWritesWeekdayTimeAndZone switches it to
        // America/Chicago.
        m_zone->zone = QStringLiteral("Europe/Vienna");
    }

    void cleanup()
    {
        m_section.reset();
        m_fx.world.close();
        // Clears any locale left by a test, so each test starts with the default texts.
        PLocalizationScope::clear();
    }

    void cleanupTestCase()
    {
        m_fx.cleanupTestCase();
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName));
    }

    // Loading: a progress indicator; failed: one line with the user text; no controls either time.
    void loadingAndErrorReplaceTheContent()
    {
        ProviderContainer container;
        PSettingsNotificationsSection section(container);
        section.show();
        QCOMPARE(section.title(), QStringLiteral("Notifications"));
        QCOMPARE(section.subtitle(), std::nullopt);
        QVERIFY(section.findChild<PSpinner *>()->isVisible());
        QVERIFY(!section.findChild<PSwitch *>(QStringLiteral("newsletterSwitch"))->isVisible());

        // A timeout whose message must not reach the screen; the line instead shows some non-empty
        // user text.
        section.setState(AsyncValue<UserSettings>::error(PTimeoutException(QStringLiteral("Loading settings timed out"))),
                         false);
        QVERIFY(!section.findChild<PSpinner *>()->isVisible());
        auto *error = section.findChild<QLabel *>(QStringLiteral("settingsSectionError"));
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        QVERIFY(error->text() != QStringLiteral("Loading settings timed out"));
        QVERIFY(!section.findChild<PSwitch *>(QStringLiteral("newsletterSwitch"))->isVisible());
    }

    void showsTheRowsValues()
    {
        ProviderContainer container;
        PSettingsNotificationsSection section(container);
        // 1110 minutes after midnight is 18 × 60 + 30, so the schedule reads Friday, 18:30.
        const UserSettings settings = UserSettings(QStringLiteral("user"), PUtcTimestamp())
                                          .withNewsletterSubscribed(true)
                                          .withEmailWeeklySummary(false)
                                          .withEmailCriticalAlerts(true)
                                          .withWeeklySummaryWeekday(QStringLiteral("friday"))
                                          .withWeeklySummaryTimeMinutes(1110)
                                          .withCriticalRatingThreshold(9);
        section.setState(AsyncValue<UserSettings>::data(settings), false);
        section.show();
        QVERIFY(section.findChild<PSwitch *>(QStringLiteral("newsletterSwitch"))->isChecked());
        QVERIFY(!section.findChild<PSwitch *>(QStringLiteral("weeklySummarySwitch"))->isChecked());
        QVERIFY(section.findChild<PSwitch *>(QStringLiteral("criticalAlertsSwitch"))->isChecked());
        auto *schedule = section.findChild<PSettingsValueRow *>(QStringLiteral("weeklySummaryScheduleRow"));
        QCOMPARE(schedule->title(), QStringLiteral("Summary schedule"));
        QCOMPARE(schedule->valueText(), QStringLiteral("Friday, 18:30"));
        auto *threshold = section.findChild<PSettingsValueRow *>(QStringLiteral("criticalThresholdRow"));
        QCOMPARE(threshold->title(), QStringLiteral("Alert when rating is"));
        // A stored threshold outside 1 … 5 is shown as it is.
        QCOMPARE(threshold->valueText(), QStringLiteral("<= 9 stars"));
        // A screen reader hears each row's value after its title (the button's description), the
        // threshold in words: how a voice says "<=" depends on its punctuation level.
        for (const auto &[shown, title, value] : {std::tuple{schedule, QStringLiteral("Summary schedule"), QStringLiteral("Friday, 18:30")},
                                                  std::tuple{threshold, QStringLiteral("Alert when rating is"), QStringLiteral("9 stars or fewer")}}) {
            // The loop checks both value rows: each is a Button to a screen reader, with its title
            // as name and its value as description.
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(shown);
            QCOMPARE(read->role(), QAccessible::Button);
            QCOMPARE(read->text(QAccessible::Name), title);
            QCOMPARE(read->text(QAccessible::Description), value);
        }
    }

    // A row that arrives while the section is on screen shows its switches where they belong at
    // once; the thumbs do not slide over from off.
    void arrivingValuesStandWithoutSliding()
    {
        ProviderContainer container;
        PSettingsNotificationsSection section(container);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        const UserSettings settings = UserSettings(QStringLiteral("user"), PUtcTimestamp()).withNewsletterSubscribed(true);
        section.setState(AsyncValue<UserSettings>::data(settings), false);
        auto *newsletter = section.findChild<PSwitch *>(QStringLiteral("newsletterSwitch"));
        QVERIFY(newsletter->isVisible());
        // A position of exactly 1.0 right after setState means the thumb is placed at on at once;
        // a thumb still sliding would be short of 1.0.
        QCOMPARE(newsletter->position(), 1.0);
    }

    // The control the keyboard is on when a write starts keeps the keyboard (disabled, Qt would
    // hand it on to the navigation, and a screen reader would say that); it starts nothing while
    // the write runs, and the others are disabled as always.
    void pendingKeepsTheKeyboardWhereItIs_data()
    {
        // One case focuses a switch and one a value row, since both kinds must keep the keyboard.
        QTest::addColumn<QString>("focused");
        QTest::newRow("a switch") << "weeklySummarySwitch";
        QTest::newRow("a row") << "criticalThresholdRow";
    }

    void pendingKeepsTheKeyboardWhereItIs()
    {
        QFETCH(QString, focused);
        ProviderContainer container;
        PSettingsNotificationsSection section(container);
        const auto settings = AsyncValue<UserSettings>::data(UserSettings(QStringLiteral("user"), PUtcTimestamp()));
        section.setState(settings, false);
        section.show();
        section.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&section));
        auto *control = section.findChild<QAbstractButton *>(focused);
        // Focus is given with TabFocusReason, as when a keyboard user tabs onto it.
        control->setFocus(Qt::TabFocusReason);
        const bool checked = control->isChecked();
        // Only the pending flag changes; the same settings value is passed again.
        section.setState(settings, true);
        QCOMPARE(QApplication::focusWidget(), control);
        // The focused control stays enabled so Qt does not move focus, yet Space must neither
        // toggle it nor open the threshold dialog.
        QVERIFY(control->isEnabled());
        QTest::keyClick(control, Qt::Key_Space);
        PTestWait::settleEvents();
        QCOMPARE(openDialogCount<PCriticalThresholdDialog>(&section), 0);
        // Every control except the focused one is disabled while pending; the focused one is
        // skipped by object name.
        for (const char *name : {"newsletterSwitch", "weeklySummarySwitch", "criticalAlertsSwitch", "weeklySummaryScheduleRow",
                                 "criticalThresholdRow"}) {
            if (QLatin1String(name) != focused)
                QVERIFY2(!section.findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
        }
        QCOMPARE(control->isChecked(), checked);
        section.setState(settings, false);
        // After the write ends, focus is still on the same control and the others are enabled
        // again.
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("newsletterSwitch"))->isEnabled());
    }

    // While a write is pending nothing can start another one.
    void pendingDisablesEveryControl()
    {
        ProviderContainer container;
        PSettingsNotificationsSection section(container);
        // Pending is set before the first show, so the controls never start out enabled.
        section.setState(AsyncValue<UserSettings>::data(UserSettings(QStringLiteral("user"), PUtcTimestamp())), true);
        section.show();
        for (const char *name : {"newsletterSwitch", "weeklySummarySwitch", "criticalAlertsSwitch"})
            QVERIFY2(!section.findChild<PSwitch *>(QLatin1String(name))->isEnabled(), name);
        for (const char *name : {"weeklySummaryScheduleRow", "criticalThresholdRow"}) {
            auto *tapped = section.findChild<PSettingsValueRow *>(QLatin1String(name));
            QVERIFY(!tapped->isEnabled());
            // Clicks on the disabled rows must open nothing. Counting every QDialog covers the
            // schedule and threshold dialogs alike.
            QTest::mouseClick(tapped, Qt::LeftButton, {}, tapped->rect().center());
        }
        // Queued events run first, so a dialog opened late would still be counted.
        PTestWait::settleEvents();
        QCOMPARE(openDialogCount<QDialog>(&section), 0);

        section.setState(AsyncValue<UserSettings>::data(UserSettings(QStringLiteral("user"), PUtcTimestamp())), false);
        QVERIFY(section.findChild<PSwitch *>(QStringLiteral("newsletterSwitch"))->isEnabled());
        QVERIFY(section.findChild<PSettingsValueRow *>(QStringLiteral("criticalThresholdRow"))->isEnabled());
    }

    // Each switch writes its one key; the switch shows the new value once the notifier has it.
    void switchWritesOneKey_data()
    {
        // Each switch maps to the one column name its write must carry.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("column");
        QTest::newRow("newsletter") << "newsletterSwitch" << "newsletter_subscribed";
        QTest::newRow("weekly summary") << "weeklySummarySwitch" << "email_weekly_summary";
        QTest::newRow("critical alerts") << "criticalAlertsSwitch" << "email_critical_alerts";
    }

    void switchWritesOneKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, column);
        start();
        PSwitch *control = m_section->findChild<PSwitch *>(name);
        QVERIFY(control);
        // The stored value decides the expected write: the flipped value of before.
        const bool before = control->isChecked();
        click(control);
        // The write raises the pending flag, which disables the switches; the one clicked keeps
        // the keyboard focus and stays as it is.
        QTRY_VERIFY(m_fx.world.mutationPending());
        for (PSwitch *other : m_section->findChildren<PSwitch *>()) {
            if (other != control)
                QVERIFY(!other->isEnabled());
        }
        // Compared through the switch's window, since the clicked switch must still hold focus
        // while it is disabled for the others.
        QCOMPARE(control->window()->focusWidget(), static_cast<QWidget *>(control));
        QVERIFY(m_fx.world.settle());
        QTRY_VERIFY(control->isEnabled());
        // Exactly one request, holding only the flipped value under this switch's column.
        QCOMPARE(m_fx.settingsWrites(), (QList<QJsonObject>{QJsonObject{{column, !before}}}));
        // The switch shows the new value only once the notifier has it, which settle and the
        // re-enable wait ensure.
        QCOMPARE(control->isChecked(), !before);
        QVERIFY(m_fx.toasts().errors().isEmpty());
    }

    // A schedule change writes weekday, minutes and the device's zone together.
    void scheduleWritesWeekdayTimeAndZone()
    {
        start();
        // Changed after start, so the zone written is the one the device reports at save time, not
        // at load.
        m_zone->zone = QStringLiteral("America/Chicago");
        click(row("weeklySummaryScheduleRow"));
        // Index 4 gives friday, and 18:30 gives 18 × 60 + 30 = 1110 minutes.
        saveSchedule(4, QTime(18, 30));
        QTRY_COMPARE(m_fx.settingsWrites().size(), 1);
        QVERIFY(m_fx.world.settle());
        const QJsonObject written = m_fx.settingsWrites().constFirst();
        QCOMPARE(written.value(QStringLiteral("weekly_summary_weekday")).toString(), QStringLiteral("friday"));
        QCOMPARE(written.value(QStringLiteral("weekly_summary_time_minutes")).toInt(), 1110);
        QCOMPARE(written.value(QStringLiteral("timezone")).toString(), QStringLiteral("America/Chicago"));
        // Exactly three keys: weekday, minutes and zone, nothing else from the row.
        QCOMPARE(written.size(), 3);
        QTRY_COMPARE(row("weeklySummaryScheduleRow")->valueText(), QStringLiteral("Friday, 18:30"));
        // The zone is also held in the row the world keeps, not only sent.
        QCOMPARE(m_fx.world.settingsValue().value()->timezone(), QStringLiteral("America/Chicago"));
    }

    // Only the time changes: the weekday goes along unchanged.
    void changingOnlyTheTimeKeepsTheWeekday()
    {
        start();
        // Whatever weekday the fresh owner's row holds; its index in weekdays() selects that same
        // day in the combo.
        const QString weekday = m_fx.world.settingsValue().value()->weeklySummaryWeekday();
        click(row("weeklySummaryScheduleRow"));
        // QTime(0, 0) is written as 0 minutes.
        saveSchedule(PWeeklySummaryScheduleDialog::weekdays().indexOf(weekday), QTime(0, 0));
        QTRY_COMPARE(m_fx.settingsWrites().size(), 1);
        const QJsonObject written = m_fx.settingsWrites().constFirst();
        QCOMPARE(written.value(QStringLiteral("weekly_summary_weekday")).toString(), weekday);
        QCOMPARE(written.value(QStringLiteral("weekly_summary_time_minutes")).toInt(), 0);
        // The Vienna zone set in init goes along even though only the time changed.
        QCOMPARE(written.value(QStringLiteral("timezone")).toString(), QStringLiteral("Europe/Vienna"));
    }

    // Saving what is stored writes nothing, not even the zone; so does Cancel.
    void unchangedOrCancelledScheduleWritesNothing()
    {
        start();
        click(row("weeklySummaryScheduleRow"));
        auto *dialog = openDialog<PWeeklySummaryScheduleDialog>(m_section.get());
        QVERIFY(dialog);
        // Save with nothing changed must close the dialog without a request.
        click(dialog->findChild<QPushButton *>(QStringLiteral("weeklySummaryScheduleSave")));
        QTRY_COMPARE(openDialogCount<PWeeklySummaryScheduleDialog>(m_section.get()), 0);

        click(row("weeklySummaryScheduleRow"));
        dialog = openDialog<PWeeklySummaryScheduleDialog>(m_section.get());
        QVERIFY(dialog);
        // A real change, index 6, is made before Cancel, so the test shows that Cancel discards a
        // change rather than having nothing to discard.
        dialog->findChild<QComboBox *>(QStringLiteral("weeklySummaryWeekdayField"))->setCurrentIndex(6);
        click(dialog->findChild<QPushButton *>(QStringLiteral("weeklySummaryScheduleCancel")));
        QTRY_COMPARE(openDialogCount<PWeeklySummaryScheduleDialog>(m_section.get()), 0);
        QTest::qWait(50); // a fixed wait: nothing is written in it
        QVERIFY(m_fx.settingsWrites().isEmpty());
        // No write was started, so the pending flag was never raised.
        QVERIFY(!m_fx.world.mutationPending());
    }

    void thresholdWritesTheChosenValue()
    {
        start();
        const int stored = m_fx.world.settingsValue().value()->criticalRatingThreshold();
        // Takes 4 unless 4 is stored, then 3, so the choice always differs from the stored value.
        const int chosen = stored == 4 ? 3 : 4;
        click(row("criticalThresholdRow"));
        auto *dialog = openDialog<PCriticalThresholdDialog>(m_section.get());
        QVERIFY(dialog);
        // Rows are indexed from zero while thresholds start at 1: threshold n is row n − 1, so a
        // stored 3 is row 2.
        QVERIFY(dialog->rows().at(stored - 1)->isSelected());
        click(dialog->rows().at(chosen - 1));
        QTRY_COMPARE(m_fx.settingsWrites().size(), 1);
        QVERIFY(m_fx.world.settle());
        // Only the threshold key is written, with the chosen integer.
        QCOMPARE(m_fx.settingsWrites().constFirst(), (QJsonObject{{QStringLiteral("critical_rating_threshold"), chosen}}));
        // The row shows the value with "<=" while its accessible description says it in words, for
        // example "3 stars or fewer".
        QTRY_COMPARE(row("criticalThresholdRow")->valueText(), QStringLiteral("<= %1 stars").arg(chosen));
        QCOMPARE(QAccessible::queryAccessibleInterface(row("criticalThresholdRow"))->text(QAccessible::Description),
                 QStringLiteral("%1 stars or fewer").arg(chosen));
    }

    void sameThresholdWritesNothing()
    {
        start();
        const int stored = m_fx.world.settingsValue().value()->criticalRatingThreshold();
        click(row("criticalThresholdRow"));
        auto *dialog = openDialog<PCriticalThresholdDialog>(m_section.get());
        QVERIFY(dialog);
        // Clicking the row already selected closes the dialog without a request.
        click(dialog->rows().at(stored - 1));
        QTRY_COMPARE(openDialogCount<PCriticalThresholdDialog>(m_section.get()), 0);
        QTest::qWait(50); // a fixed wait: nothing is written in it
        QVERIFY(m_fx.settingsWrites().isEmpty());
    }

    // A section closed while its dialog is open does nothing afterwards.
    void sectionClosedWithTheDialogOpenWritesNothing()
    {
        start();
        click(row("criticalThresholdRow"));
        QVERIFY(openDialog<PCriticalThresholdDialog>(m_section.get()));
        // The section is destroyed while its dialog is still open; nothing may be written
        // afterwards.
        m_section.reset();
        QTest::qWait(50); // a fixed wait: nothing is written in it
        QVERIFY(m_fx.settingsWrites().isEmpty());
    }

    // Restart: a new container reads the schedule saved through the section.
    void savedScheduleSurvivesARestart()
    {
        start();
        click(row("weeklySummaryScheduleRow"));
        saveSchedule(4, QTime(18, 30));
        QTRY_COMPARE(m_fx.settingsWrites().size(), 1);
        QVERIFY(m_fx.world.settle());

        // Section and world are torn down, then reopened over the same m_prefs, so what follows
        // comes from a fresh container.
        m_section.reset();
        m_fx.world.close();
        m_fx.open(m_prefs);
        m_section = std::make_unique<PSettingsNotificationsSection>(m_fx.world.container());
        // start() is not reused because it would sign in a new owner; only the container and the
        // section are rebuilt here.
        m_fx.world.render = [this] { m_section->setState(m_fx.world.settingsValue(), m_fx.world.mutationPending()); };
        m_fx.world.listen();
        m_fx.world.render();
        m_section->show();
        QVERIFY(m_fx.world.settle());
        QCOMPARE(row("weeklySummaryScheduleRow")->valueText(), QStringLiteral("Friday, 18:30"));
        QCOMPARE(m_fx.world.settingsValue().value()->weeklySummaryWeekday(), QStringLiteral("friday"));
        QCOMPARE(m_fx.world.settingsValue().value()->weeklySummaryTimeMinutes(), 1110);

        click(row("weeklySummaryScheduleRow"));
        auto *dialog = openDialog<PWeeklySummaryScheduleDialog>(m_section.get());
        QVERIFY(dialog);
        // The reopened dialog is filled from the stored row: friday and 1110 minutes.
        QCOMPARE(dialog->selectedWeekday(), QStringLiteral("friday"));
        QCOMPARE(dialog->selectedTimeMinutes(), 1110);
        dialog->reject();
    }

    // A failed write shows the user text of the failure; the switch keeps the stored value.
    void failedWriteShowsTheToast()
    {
        start();
        PSwitch *control = switchNamed("newsletterSwitch");
        const bool before = control->isChecked();
        // Offline makes the write fail. The toast must be non-empty user text without an exception
        // name.
        m_fx.fake().goOffline();
        click(control);
        QTRY_COMPARE(m_fx.toasts().errors().size(), 1);
        const QString shown = m_fx.toasts().errors().constFirst();
        QVERIFY(!shown.isEmpty());
        QVERIFY(!shown.contains(QStringLiteral("Exception")));
        QTRY_VERIFY(!m_fx.world.mutationPending());
        // Once the pending flag drops, the switch is back at the value it had before the click.
        QCOMPARE(control->isChecked(), before);
    }

private:
    PSectionsTest::Fixture m_fx;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    // The test keeps this plugin so it can change the zone it reports, both in init and within a
    // test.
    std::shared_ptr<FixedTimeZonePlugin> m_zone;
    std::unique_ptr<PSettingsNotificationsSection> m_section;
};

P_TEST_MAIN(TestSettingsNotificationsSection)
#include "test_settings_notifications_section.moc"
