// What a screen reader receives of the controls a reader works by name, through the AT-SPI bus (a
// client in a process of its own, as Orca reads the application): a password field tells no typed
// character in any event or text, hidden or shown, and its eye says its state; the dashboard's periods
// are a named group of radio buttons. The whole application runs on the fake backend with its demo
// data, wide, at 1 280 x 820.
// Runs as CTest's atspi/app/ui/test_screen_reader_bus (xcb, a bus of its own).

#include "support/app_run.h"
#include "support/atspi_reader.h"
#include "support/fake_backend.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestScreenReaderBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_backend.seedDemo();
    }

    void cleanup()
    {
        m_reader.reset();
        m_run.reset();
    }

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

private:
    // The application at `location` (signed in, but for the sign-in page), and a reader on the bus.
    [[nodiscard]] bool start(const QString &location)
    {
        bool started = false;
        [&] {
            // A fresh device each time: the application starts at the sign-in page.
            m_device = PAppRunTest::Device();
            m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_device, 1280, 820);
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
            if (location != u"/login"_s) {
                m_run->signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
                QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
                m_run->router().go(location);
            }
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 15000);
            m_run->window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
            m_reader = std::make_unique<PAtspiReader>();
            QVERIFY2(m_reader->start(), qPrintable(m_reader->error()));
            started = true;
        }();
        return started;
    }

    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    std::unique_ptr<PAtspiReader> m_reader;
};

P_TEST_MAIN(TestScreenReaderBus)

#include "test_screen_reader_bus.moc"
