// What a screen reader receives, through the AT-SPI bus (a client in a process of its own, as Orca
// reads the application), of controls whose state changes under the owner's keys: the summary
// schedule's weekday and time say their values as they take the focus and as they change; the
// feed's Filters button and the designer's section headers say that they open a section, whether it
// is open, and the change; a menu opened from the keyboard puts the reader on its first item; the
// feed's list holds its items and nothing else; Refresh and a deletion say what became of them as a
// notification, the last word the reader hears. The whole application runs on the fake backend with
// its demo data, at 1 280 x 820 (and narrow where the layout changes what is heard), and the keys
// go through Qt's bridge as a person's do.
// Runs as CTest's atspi/app/ui/test_heard_changes_bus (xcb, a bus of its own).

#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/settings/ui/sections/settings_value_row.h"
#include "app/features/settings/ui/sections/time_picker_dialog.h"
#include "app/features/settings/ui/sections/weekly_summary_schedule_dialog.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/disclosure_button.h"
#include "support/app_on_bus.h"
#include "support/test_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

class TestHeardChangesBus : public QObject, private PAtspiTest::AppOnBus
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_backend.seedDemo();
    }

    void cleanup() { closeApp(); }

    // The summary schedule's dialog: the weekday, a combo box, gives its value as its text when it
    // takes the focus, and Down puts the reader on the new day's item (what Orca says at once); the
    // time row says the time after its name, and a time picked is told as its new description, as
    // is the schedule row's new value once saved.
    void theScheduleSaysItsWeekdayAndTime()
    {
        QVERIFY(start(u"/settings/notifications"_s));
        PSettingsValueRow *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shown<PSettingsValueRow>(u"weeklySummaryScheduleRow"_s)) && row->isEnabled(), 10000);
        row->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(row));
        QVERIFY(pressKey(Qt::Key_Space));
        PWeeklySummaryScheduleDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_run->root()->findChild<PWeeklySummaryScheduleDialog *>()) && dialog->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *weekday = dialog->findChild<QComboBox *>(u"weeklySummaryWeekdayField"_s);
        QVERIFY(weekday);
        weekday->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().role, u"combo box"_s);
        const PAtspiReader::Object combo = m_reader->focus();
        QCOMPARE(m_reader->text(combo), weekday->currentText());
        QVERIFY(!weekday->currentText().isEmpty());

        // Down: the next day, told as the reader's focus on its item, and the combo box's new text.
        const int before = weekday->currentIndex();
        const QString next = weekday->itemText((before + 1) % weekday->count());
        qint64 mark = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Down, dialog));
        QTRY_COMPARE(weekday->currentText(), next);
        QTRY_COMPARE(m_reader->focus().name, next);
        QCOMPARE(m_reader->focus().role, u"list item"_s);
        QCOMPARE(m_reader->text(combo), next);
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());

        // The time row: named by its title, the time its description.
        auto *timeRow = dialog->findChild<QAbstractButton *>(u"weeklySummaryTimeRow"_s);
        auto *timeValue = dialog->findChild<QLabel *>(u"weeklySummaryTimeValue"_s);
        QVERIFY(timeRow && timeValue);
        QVERIFY(pressKey(Qt::Key_Tab, dialog));
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(timeRow));
        const PAtspiReader::Object time = m_reader->focus();
        QCOMPARE(time.description, timeValue->text());

        // Up in the picker, an hour later; Enter takes it: the row's new description is told.
        QVERIFY(pressKey(Qt::Key_Space, dialog));
        QPointer<PTimePickerDialog> picker;
        QTRY_VERIFY_WITH_TIMEOUT((picker = dialog->timePicker()) && picker->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowActive(picker));
        auto *field = picker->findChild<QTimeEdit *>(u"timePickerField"_s);
        QTRY_VERIFY(field->hasFocus());
        const QTime picked = field->time().addSecs(3600);
        field->setCurrentSection(QDateTimeEdit::HourSection);
        const QString oldTime = timeValue->text();
        mark = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Up, picker));
        QTRY_COMPARE(field->time(), picked);
        QVERIFY(pressKey(Qt::Key_Return, picker));
        QTRY_VERIFY(!picker || !picker->isVisible());
        QTRY_VERIFY(timeValue->text() != oldTime);
        const QString newTime = timeValue->text();
        QVERIFY2(newTime.contains(picked.toString(u"HH"_s)), qPrintable(newTime));
        // A window manager gives the keyboard back to the dialog; the tests' X server has none.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(m_reader->focus().path, time.path);
        QVERIFY(m_reader->sync());
        QCOMPARE(m_reader->describe(time).description, newTime);
        QVERIFY(toldDescription(mark, time.path, newTime));

        // Saved: the schedule row says its new value.
        const PAtspiReader::Object scheduleRow = m_reader->find(u"push button"_s, PAtspiTest::spokenName(row));
        QVERIFY2(!scheduleRow.isNull(), qPrintable(m_reader->error()));
        mark = m_reader->mark();
        dialog->findChild<QAbstractButton *>(u"weeklySummaryScheduleSave"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(row->valueText().contains(next) && row->valueText().contains(newTime), 10000);
        QVERIFY(m_reader->sync());
        QCOMPARE(m_reader->describe(scheduleRow).description, row->valueText());
        QVERIFY(toldDescription(mark, scheduleRow.path, row->valueText()));
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

    // The feed's Filters button opens the filter panel: expandable and collapsed, Space opens the
    // panel and the reader hears it expanded, Space again collapsed; the keyboard stays on it.
    void theFilterButtonSaysWhetherThePanelIsOpen()
    {
        QVERIFY(start(u"/feedback"_s));
        PDisclosureButton *toggle = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((toggle = shown<PDisclosureButton>(u"feedbackFiltersToggle"_s)), 10000);
        toggle->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(toggle));
        QVERIFY(opensAndCloses(toggle, [toggle] { return toggle->isExpanded(); }));
    }

    // The designer's section headers, each: expandable and collapsed, Space opens the section and
    // the reader hears it expanded, Space again collapsed. The designer is opened as its owner
    // opens it with the keys: Space on "Export all QR codes", whose menu starts on its first item,
    // then Enter.
    void theDesignerSectionsSayWhetherTheyAreOpen()
    {
        QVERIFY(start(u"/qr-codes"_s));
        QToolButton *exportAll = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((exportAll = shown<QToolButton>(u"qrExportAllButton"_s)) && exportAll->isEnabled(), 10000);
        exportAll->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(exportAll));
        const std::optional<PAtspiReader::Object> first = openMenu(Qt::Key_Return);
        QVERIFY2(first, "the menu did not start on an item");
        QCOMPARE(first->name, exportAll->menu()->actions().constFirst()->text());
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"qrDesignerPage"_s), 10000);
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));

        const QList<PCollapsibleSection *> sections = shown<QWidget>(u"qrDesignerPage"_s)->findChildren<PCollapsibleSection *>();
        QStringList headers;
        for (PCollapsibleSection *section : sections) {
            if (!section->isVisible())
                continue;
            headers.append(section->title());
            // Folded at first, as the designer opens.
            if (section->isExpanded())
                section->setExpanded(false);
            section->header()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(section->header()));
            QVERIFY2(opensAndCloses(section->header(), [section] { return section->isExpanded(); }), qPrintable(section->title()));
        }
        QCOMPARE(headers.size(), 4); // Templates, Frame, QR Code, Text
    }

    // A QR card's actions: Space opens the menu on its first item, which the reader hears as its
    // focus at once; Escape takes it back to the button.
    void aCardsMenuStartsOnItsFirstItem()
    {
        QVERIFY(start(u"/qr-codes"_s));
        QToolButton *actions = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((actions = shown<QToolButton>(u"tableQrCardMenuButton"_s)), 10000);
        actions->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(actions));
        const PAtspiReader::Object button = m_reader->focus();
        const qint64 mark = m_reader->mark();
        const std::optional<PAtspiReader::Object> first = openMenu(Qt::Key_Escape);
        QVERIFY2(first, "the menu did not start on an item");
        QCOMPARE(first->name, actions->menu()->actions().constFirst()->text());
        QCOMPARE(first->role, u"menu item"_s);
        QTRY_COMPARE(m_reader->focus().path, button.path);
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
    }

    // The feed's list holds its cards and nothing else (no viewport, no scroll bars); Refresh says
    // what it brought as a notification: nothing new, then the one feedback a guest left meanwhile.
    void theFeedSaysWhatRefreshBrought()
    {
        QVERIFY(start(u"/feedback"_s));
        FeedbackFeedPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shown<FeedbackFeedPage>(u"feedbackFeedPage"_s)) && page->listView()->cardCount() == 20, 10000);
        const PAtspiReader::Object list = m_reader->find(u"list"_s, page->listView()->accessibleName());
        QVERIFY2(!list.isNull(), qPrintable(m_reader->error()));
        QTRY_COMPARE(m_reader->children(list, u"list item"_s).size(), 20);
        QCOMPARE(m_reader->children(list).size(), 20);
        QCOMPARE(m_reader->describe(list).childCount, 20);

        auto *refresh = page->findChild<QPushButton *>(u"feedbackRefreshButton"_s);
        QVERIFY(refresh);
        refresh->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(refresh));
        qint64 mark = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Space));
        QTRY_VERIFY_WITH_TIMEOUT(notified(mark, u"No new feedback"_s) > 0, 10000);

        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).hasValue(), 10000);
        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        QVERIFY(!tables.isEmpty());
        QVERIFY(!m_backend.guestFeedback(tables.first().qrCodeToken(), 5, u"The best tiramisu in town"_s).isEmpty());
        mark = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Space));
        QTRY_VERIFY_WITH_TIMEOUT(notified(mark, u"1 new feedback"_s) > 0, 10000);
        QTRY_COMPARE(m_reader->children(list, u"list item"_s).size(), 20);
        QCOMPARE(m_reader->children(list).size(), 20);
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
    }

    // A feedback deleted, in the wide layout from the pane beside the list and in the narrow one
    // from its own page: a notification says so, as a deleted table or summary is said, and the
    // reader hears where the keyboard landed after it (a focus told before it would be cut off).
    void aDeletedFeedbackIsSaid_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 400;
    }
    void aDeletedFeedbackIsSaid()
    {
        QFETCH(int, width);
        QVERIFY(start(u"/feedback"_s, width));
        FeedbackFeedPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shown<FeedbackFeedPage>(u"feedbackFeedPage"_s)) && page->listView()->cardCount() == 20, 10000);
        // The second card, opened with the keys.
        page->listView()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().role, u"list item"_s);
        QVERIFY(pressKey(Qt::Key_Down));
        QTRY_COMPARE(page->listView()->currentRow(), 1);
        QVERIFY(pressKey(Qt::Key_Return));
        QToolButton *remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = width > 600 ? visibleChild<QToolButton>(page->detailPane(), u"feedbackDetailDelete"_s)
                                                      : shown<QToolButton>(u"feedbackDetailPageDelete"_s)),
                                 10000);
        remove->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(remove));
        const qint64 mark = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Space));
        PConfirmDialog *confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((confirm = m_run->root()->findChild<PConfirmDialog *>()) && confirm->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowActive(confirm));
        confirm->confirmButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, PAtspiTest::spokenName(confirm->confirmButton()));
        const qint64 confirmed = m_reader->mark();
        QVERIFY(pressKey(Qt::Key_Space, confirm));
        qint64 said = 0;
        QTRY_VERIFY_WITH_TIMEOUT((said = notified(mark, u"Feedback deleted"_s)) > 0, 10000);
        // Until it is said, the reader is taken nowhere new (but back to the button pressed).
        for (const PAtspiReader::Event &focus : m_reader->events(confirmed, u"focus:"_s)) {
            if (focus.seq < said)
                QCOMPARE(focus.sourceName, PAtspiTest::spokenName(remove));
        }
        // A window manager gives the keyboard back to the window; the tests' X server has none.
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        QTRY_COMPARE(page->listView()->cardCount(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(m_reader->focus().role == u"list item"_s && m_reader->focus().name == page->listView()->cardSpokenText(page->listView()->currentRow()), 10000);
        const QList<PAtspiReader::Event> focused = m_reader->events(mark, u"focus:"_s);
        QVERIFY(!focused.isEmpty());
        QVERIFY2(focused.last().seq > said, qPrintable(focused.last().sourceName));
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
    }

private:
    // The visible widget of this type and object name (that `which` takes, given one).
    template<typename T>
    T *shown(const QString &objectName, const std::function<bool(T *)> &which = {}) const
    {
        return visibleChild<T>(m_run->root(), objectName, which);
    }

    // A key pressed in the active window (`window` when given), as a person presses it: Qt's bridge
    // hands it to the AT-SPI registry first and delivers it when the registry answers.
    [[nodiscard]] static bool pressKey(Qt::Key key, QWidget *window = nullptr)
    {
        QWidget *target = window ? window : QApplication::activeWindow();
        if (!target || !target->windowHandle())
            return false;
        QTest::keyClick(target->windowHandle(), key);
        return true;
    }

    // Whether the reader heard, after `mark`, the description of the object at `path` become `text`.
    bool toldDescription(qint64 mark, const QString &path, const QString &text)
    {
        for (const PAtspiReader::Event &event : m_reader->events(mark, u"object:property-change:accessible-description"_s)) {
            if (event.source == path && event.data == text)
                return true;
        }
        return false;
    }

    // The sequence number of the event that showed a notification named `text` after `mark` (as
    // Orca speaks a notification that shows); 0 when none did.
    qint64 notified(qint64 mark, const QString &text)
    {
        for (const PAtspiReader::Event &event : m_reader->events(mark, u"object:state-changed:showing"_s)) {
            if (event.detail1 != 1)
                continue;
            const PAtspiReader::Object shown = m_reader->describe(event.source);
            if (shown.role == u"notification"_s && shown.name == text)
                return event.seq;
        }
        return 0;
    }

    // The focused disclosure button, as the reader finds it: expandable and collapsed; Space opens
    // what it opens and the reader hears it expanded, Space closes it and the reader hears it
    // collapsed, each once, the keyboard staying on the button.
    [[nodiscard]] bool opensAndCloses(QWidget *button, const std::function<bool()> &isOpen)
    {
        bool done = false;
        [&] {
            const PAtspiReader::Object read = m_reader->focus();
            QCOMPARE(read.role, u"push button"_s);
            QVERIFY(read.has(u"expandable"_s));
            QVERIFY(read.has(u"collapsed"_s));
            QVERIFY(!read.has(u"expanded"_s));
            for (const bool open : {true, false}) {
                const qint64 mark = m_reader->mark();
                QVERIFY(pressKey(Qt::Key_Space));
                QTRY_COMPARE(isOpen(), open);
                QVERIFY(m_reader->sync());
                QStringList told;
                for (const PAtspiReader::Event &event : m_reader->events(mark, u"object:state-changed:expanded"_s)) {
                    if (event.source == read.path)
                        told.append(QString::number(event.detail1));
                }
                QCOMPARE(told, QStringList{open ? u"1"_s : u"0"_s});
                const PAtspiReader::Object now = m_reader->describe(read);
                QCOMPARE(now.has(u"expanded"_s), open);
                QCOMPARE(now.has(u"collapsed"_s), !open);
                QCOMPARE(m_reader->focus().path, read.path);
                QVERIFY(button->hasFocus());
                QCOMPARE(m_reader->clientWarnings(mark), QStringList());
            }
            done = true;
        }();
        return done;
    }

    // Space on the focused menu button; once its menu shows (it runs an event loop of its own),
    // what the reader's focus is on then, and `closeKey` pressed in it. Nothing when no menu showed
    // or the reader's focus stayed off its items.
    std::optional<PAtspiReader::Object> openMenu(Qt::Key closeKey)
    {
        std::optional<PAtspiReader::Object> heard;
        bool looked = false;
        std::function<void()> look;
        look = [&] {
            QTimer::singleShot(10, m_run->root(), [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu) {
                    look();
                    return;
                }
                if (QTest::qWaitFor([&] { return m_reader->focus().role == u"menu item"_s; }, 5000))
                    heard = m_reader->focus();
                looked = true;
                // Closed with the key where an item is current; else it would stay open.
                if (heard && menu->activeAction())
                    QTest::keyClick(menu, closeKey);
                else
                    menu->close();
            });
        };
        look();
        if (!pressKey(Qt::Key_Space))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return looked; }, 15000))
            return std::nullopt;
        return heard;
    }

    // The application at `location` (signed in), `width` wide, and a reader on the bus.
    [[nodiscard]] bool start(const QString &location, int width = 1280)
    {
        bool started = false;
        [&] {
            m_device = PAppRunTest::Device();
            openApp(width, 820);
            QVERIFY(signIn());
            m_run->router().go(location);
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 15000);
            QVERIFY(listen());
            started = true;
        }();
        return started;
    }
};

P_TEST_MAIN(TestHeardChangesBus)

#include "test_heard_changes_bus.moc"
