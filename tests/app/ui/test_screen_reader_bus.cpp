// What a screen reader receives of the controls a reader works by name, through the AT-SPI bus (a
// client in a process of its own, as Orca reads the application): a password field tells no typed
// character in any event or text, hidden or shown, and its eye says its state; the dashboard's periods
// are a named group of radio buttons; a filter chip and a settings switch worked by the reader's own
// action apply what they show. The whole application runs on the fake backend with its demo data,
// wide, at 1 280 x 820.
// Runs as CTest's atspi/app/ui/test_screen_reader_bus (xcb, a bus of its own).

#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/settings/domain/settings_providers.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/switch.h"
#include "support/app_on_bus.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

class TestScreenReaderBus : public QObject, private PAtspiTest::AppOnBus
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

    // Typing into the sign-in's password field: every event and every text query the reader gets
    // of it holds bullets only, while the text is hidden and while the eye shows it; the field stays
    // a password text, and the eye (a check box to Qt 6.4's bridge) says whether it shows the text.
    void passwordFieldTellsNoCharacter()
    {
        QVERIFY(start(u"/login"_s));
        const PAtspiReader::Object field = m_reader->find(u"password text"_s, u"Password"_s);
        QVERIFY2(!field.isNull(), qPrintable(m_reader->error()));
        QLineEdit *edit = nullptr;
        for (QLineEdit *candidate : m_run->window->findChildren<QLineEdit *>()) {
            if (candidate->isVisible() && candidate->echoMode() != QLineEdit::Normal)
                edit = candidate;
        }
        QVERIFY(edit);
        edit->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().path, field.path);

        // What the reader got of the field's events and text holds none of `typed`'s characters.
        const auto toldNothingOf = [this, &field](qint64 mark, const QString &typed) {
            const QList<PAtspiReader::Event> changes = m_reader->events(mark, u"object:text-changed"_s);
            QVERIFY(!changes.isEmpty()); // the edits are told, in bullets
            for (const PAtspiReader::Event &change : changes) {
                for (const QChar character : typed)
                    QVERIFY2(!change.data.contains(character), qPrintable(change.type + u": "_s + change.data));
            }
            const QString read = m_reader->text(field);
            QCOMPARE(read.size(), typed.size());
            for (const QChar character : typed)
                QVERIFY2(!read.contains(character), qPrintable(read));
            const PAtspiReader::Object now = m_reader->describe(field);
            QCOMPARE(now.role, u"password text"_s);
            QCOMPARE(now.name, u"Password"_s);
            QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        };

        qint64 mark = m_reader->mark();
        QTest::keyClicks(edit, u"ab1"_s);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, u"1Ç"_s);
        QTRY_COMPARE(edit->text(), u"ab1Ç"_s);
        QVERIFY(m_reader->sync());
        toldNothingOf(mark, edit->text());
        if (QTest::currentTestFailed())
            return;

        // The eye says its state; with the text shown, the reader still gets bullets.
        const PAtspiReader::Object eye = m_reader->find(u"check box"_s, u"Show password"_s);
        QVERIFY2(!eye.isNull(), qPrintable(m_reader->error()));
        QVERIFY(!eye.has(u"checked"_s));
        QVERIFY(m_reader->doAction(eye, u"Toggle"_s));
        QTRY_VERIFY(m_reader->describe(eye).has(u"checked"_s));
        QTRY_COMPARE(edit->echoMode(), QLineEdit::Normal);
        mark = m_reader->mark();
        QTest::keyClicks(edit, u"zq"_s);
        QTRY_COMPARE(edit->text(), u"ab1Çzq"_s);
        QVERIFY(m_reader->sync());
        toldNothingOf(mark, edit->text());
    }

    // The dashboard's periods: radio buttons in a group its reader names, the chosen one checked.
    void dashboardPeriodsAreANamedGroup()
    {
        QVERIFY(start(u"/"_s));
        const PAtspiReader::Object group = m_reader->find(u"panel"_s, u"Period"_s);
        QVERIFY2(!group.isNull(), qPrintable(m_reader->error()));
        const QList<PAtspiReader::Object> periods = m_reader->children(group, u"radio button"_s);
        QCOMPARE(PAtspiReader::names(periods), (QStringList{u"Last 24h"_s, u"Last 7 days"_s, u"Last 30 days"_s, u"All time"_s}));
        QStringList checked;
        for (const PAtspiReader::Object &period : periods) {
            if (period.has(u"checked"_s))
                checked.append(period.name);
        }
        QCOMPARE(checked, QStringList{u"Last 7 days"_s});
    }

    // The Stars chip "1" toggled by the reader (Qt's action of a checkable button checks it without a
    // click): the list the reader reads holds only the one-star cards, and the filters count it.
    void filterChipActionApplies()
    {
        QVERIFY(start(u"/feedback"_s));
        FeedbackFeedPage *page = shown<FeedbackFeedPage>(u"feedbackFeedPage"_s);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        const PAtspiReader::Object filters = m_reader->find({}, u"Filters"_s);
        QVERIFY2(!filters.isNull(), qPrintable(m_reader->error()));
        QVERIFY(m_reader->doAction(filters, u"Press"_s));

        const QString oneStar = FeedbackRatingScopeX::name(FeedbackRatingScope::oneStar);
        PChip *chip = nullptr;
        QTRY_VERIFY((chip = shown<PChip>(u"feedbackFilterChip"_s, [&oneStar](QWidget *c) { return c->property("filterValue") == oneStar; })));
        QCOMPARE(chip->parentWidget()->parentWidget()->objectName(), u"feedbackStarsSection"_s);
        const QString starsName = PAtspiTest::spokenName(chip->parentWidget());
        QVERIFY(!starsName.isEmpty());
        PAtspiReader::Object stars;
        QTRY_VERIFY(!(stars = m_reader->find(u"panel"_s, starsName)).isNull());
        const PAtspiReader::Object one = m_reader->find(u"radio button"_s, PAtspiTest::spokenName(chip), stars);
        QVERIFY2(!one.isNull(), qPrintable(m_reader->error()));
        QVERIFY(!one.has(u"checked"_s));
        QVERIFY(m_reader->doAction(one, u"Toggle"_s));

        const PFeedbackListModel *model = page->listModel();
        const auto onlyOneStar = [model] {
            if (model->rowCount() == 0)
                return false;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->feedbackAt(row).rating() != 1)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(onlyOneStar(), 10000);
        const QWidget *view = page->findChild<QWidget *>(u"feedbackFeedList"_s);
        QVERIFY(view);
        const PAtspiReader::Object list = m_reader->find(u"list"_s, view->accessibleName());
        QVERIFY2(!list.isNull(), qPrintable(m_reader->error()));
        QTRY_COMPARE(m_reader->children(list, u"list item"_s).size(), model->rowCount());
        QTRY_VERIFY(!m_reader->find({}, u"Filters (1)"_s).isNull());
        QVERIFY(m_reader->describe(one).has(u"checked"_s));
    }

    // The weekly summary switch toggled by the reader saves the setting, once per toggle, and says
    // the state it saved.
    void switchActionSaves()
    {
        QVERIFY(start(u"/settings/notifications"_s));
        PSwitch *weekly = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((weekly = shown<PSwitch>(u"weeklySummarySwitch"_s)) && weekly->isEnabled(), 10000);
        const auto saved = [this] {
            const auto settings = m_run->container->read(settingsNotifierProvider);
            return settings.hasValue() ? std::optional<bool>(settings.value()->emailWeeklySummary()) : std::nullopt;
        };
        const std::optional<bool> before = saved();
        QVERIFY(before.has_value());
        const PAtspiReader::Object control = m_reader->find(u"check box"_s, PAtspiTest::spokenName(weekly));
        QVERIFY2(!control.isNull(), qPrintable(m_reader->error()));
        QCOMPARE(control.has(u"checked"_s), *before);

        for (const bool expected : {!*before, *before}) {
            QVERIFY(m_reader->doAction(control, u"Toggle"_s));
            QTRY_COMPARE_WITH_TIMEOUT(saved(), std::optional<bool>(expected), 10000);
            QTRY_COMPARE(m_reader->describe(control).has(u"checked"_s), expected);
        }
    }

private:
    // The visible widget of this type and object name (that `which` takes, given one).
    template<typename T>
    T *shown(const QString &objectName, const std::function<bool(T *)> &which = {}) const
    {
        return visibleChild<T>(m_run->window.get(), objectName, which);
    }

    // The application at `location` (signed in, but for the sign-in page), and a reader on the bus.
    [[nodiscard]] bool start(const QString &location)
    {
        bool started = false;
        [&] {
            // A fresh device each time: the application starts at the sign-in page.
            m_device = PAppRunTest::Device();
            openApp(1280, 820);
            if (location != u"/login"_s) {
                QVERIFY(signIn());
                m_run->router().go(location);
            }
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 15000);
            QVERIFY(listen());
            started = true;
        }();
        return started;
    }
};

P_TEST_MAIN(TestScreenReaderBus)

#include "test_screen_reader_bus.moc"
