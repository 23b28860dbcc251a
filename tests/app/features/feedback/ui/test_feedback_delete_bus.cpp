// What a screen reader receives when the owner deletes the narrow feed's cards, one after the other,
// each from its own page (a client of the AT-SPI bus in a process of its own, as Orca reads the
// application): back on the list, the reader's focus is on the card in the deleted one's place, and
// after the last card on the page's title, where reading the page starts; no focus it hears names a
// deleted card. The whole application runs on the fake backend, narrow, at 400 x 740, for a
// restaurant with two feedbacks.
// Runs as CTest's atspi/app/features/feedback/ui/test_feedback_delete_bus (xcb, a bus of its own).

#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"

#include "support/app_on_bus.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestFeedbackDeleteBus : public QObject, private PAtspiTest::AppOnBus
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanup() { closeApp(); }

    void deletingEveryCardOfTheNarrowFeed()
    {
        const QString email = PFakeBackend::uniqueEmail(u"reader-delete"_s);
        const QString token = m_backend.createOwnerWithTable(email, u"secret-123"_s, u"Fjord"_s);
        QVERIFY(!m_backend.guestFeedback(token, 2, u"The soup came cold"_s).isEmpty());
        QVERIFY(!m_backend.guestFeedback(token, 5, u"A lovely evening"_s).isEmpty());
        openApp(400, 740);
        QVERIFY(signIn(email, u"secret-123"_s));
        m_run->router().go(u"/feedback"_s);
        FeedbackFeedPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())), 10000);
        PFeedbackFeedView *view = page->listView();
        QTRY_COMPARE_WITH_TIMEOUT(view->cardCount(), 2, 10000);
        QVERIFY(listen());

        for (int left = 2; left > 0; --left) {
            // The keyboard on the list, as Tab brings it there; Enter opens the card it is on.
            view->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(m_reader->focus().role, u"list item"_s);
            const int row = view->currentRow();
            const QString deleted = view->cardSpokenText(row);
            const QString other = left > 1 ? view->cardSpokenText(1 - row) : QString();
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(m_run->location().startsWith(u"/feedback/"_s), 10000);
            PAtspiReader::Object remove;
            QTRY_VERIFY(!(remove = m_reader->find(u"push button"_s, u"Delete feedback"_s)).isNull());
            QVERIFY(m_reader->doAction(remove, u"Press"_s));
            PAtspiReader::Object confirm;
            QTRY_VERIFY(!(confirm = m_reader->find(u"push button"_s, u"Delete"_s)).isNull());
            QVERIFY(m_reader->sync());
            const qint64 mark = m_reader->mark();
            QVERIFY(m_reader->doAction(confirm, u"Press"_s));
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/feedback"_s, 10000);
            // As a window manager gives the window under a closed dialog the keyboard again.
            m_run->window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
            QTRY_COMPARE_WITH_TIMEOUT(view->cardCount(), left - 1, 10000);

            QVERIFY(m_reader->sync());
            const PAtspiReader::Object focused = m_reader->focus();
            if (left > 1) {
                QCOMPARE(focused.role, u"list item"_s);
                QCOMPARE(focused.name, other);
            } else {
                // The page's title, where reading it starts: the list has no card left to hold it.
                QCOMPARE(focused.role, u"label"_s);
                QCOMPARE(focused.name, u"Feedback"_s);
            }
            QVERIFY(m_reader->describe(focused).has(u"focused"_s));
            for (const PAtspiReader::Event &event : m_reader->events(mark, u"focus:"_s))
                QVERIFY2(event.sourceName != deleted, qPrintable(event.sourceRole + u' ' + event.sourceName));
            QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        }
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }
};

P_TEST_MAIN(TestFeedbackDeleteBus)

#include "test_feedback_delete_bus.moc"
