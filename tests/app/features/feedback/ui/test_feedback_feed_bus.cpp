// What a screen reader receives of the feedback feed through the AT-SPI bus (a client in a process of
// its own, as Orca reads the application): after the first page, Refresh, a deletion, a further page,
// another filter and a new feedback at the top, the list items it finds are the cards shown, in order and by what
// they say; every row that came was told of where it lies and every one that went as gone, in
// signals the client library reads (none dropped for a signature it cannot read); a new feedback at
// the top leaves the reader on the card it was on. The whole application runs on the fake backend
// with its demo data (260 rows of Trattoria Aurora), wide, at 1 280 x 820.
// Runs as CTest's atspi/app/features/feedback/ui/test_feedback_feed_bus (xcb, a bus of its own).

#include "app/features/feedback/domain/feedback_filters_notifier.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/ui/widgets/confirm_dialog.h"

#include "support/app_on_bus.h"
#include "support/test_main.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What each card shown says to a screen reader, in order.
QStringList cardNames(const PFeedbackFeedView *view)
{
    QStringList names;
    for (int row = 0; row < view->cardCount(); ++row)
        names.append(view->cardSpokenText(row));
    return names;
}

} // namespace

class TestFeedbackFeedBus : public QObject, private PAtspiTest::AppOnBus
{
    Q_OBJECT

public:
    // The ages on the cards are local times: Berlin's, as the other feed tests have them.
    static void initMain()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_backend.seedDemo();
    }

    void cleanup() { closeApp(); }

    // After each change of the list the reader finds the cards shown, and heard each row that came
    // where it lies and each one that went (of those it had met): what Refresh, a deletion, a
    // further page and another filter (a list of its own: every card goes, every new one comes)
    // change, each after the first page.
    void theReaderFindsTheCardsShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("twoPages"); // a further page loaded before the change
        QTest::newRow("the first page") << u"none"_s << false;
        QTest::newRow("a further page") << u"more"_s << false;
        QTest::newRow("Refresh, one page loaded") << u"refresh"_s << false;
        QTest::newRow("Refresh back to the first page") << u"refresh"_s << true;
        QTest::newRow("a deletion") << u"delete"_s << false;
        QTest::newRow("a deletion, two pages loaded") << u"delete"_s << true;
        QTest::newRow("another filter: a list of its own") << u"filter"_s << false;
    }
    void theReaderFindsTheCardsShown()
    {
        QFETCH(QString, change);
        QFETCH(bool, twoPages);
        FeedbackFeedPage *page = openFeed();
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        if (twoPages) {
            QVERIFY(loadMore(page));
            QTRY_COMPARE(view->cardCount(), 40);
        }
        // Back at the top, where the header's Refresh is: the end of the cards is far.
        view->verticalScrollBar()->setValue(0);
        const PAtspiReader::Object list = m_reader->find(u"list"_s, view->accessibleName());
        QVERIFY2(!list.isNull(), qPrintable(m_reader->error()));
        QTRY_COMPARE(PAtspiReader::names(m_reader->children(list, u"list item"_s)), cardNames(view));
        const QList<PAtspiReader::Object> before = m_reader->children(list, u"list item"_s);
        const qint64 mark = m_reader->mark();
        QVERIFY(mark >= 0);

        QStringList gone; // the ids of the rows that go
        const QStringList idsBefore = ids(model);
        if (change == u"more"_s) {
            QVERIFY(loadMore(page));
        } else if (change == u"refresh"_s) {
            const int requests = feedRequests();
            page->findChild<QPushButton *>(u"feedbackRefreshButton"_s)->click();
            QTRY_VERIFY(feedRequests() > requests);
            QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackNotifierProvider).isLoading(), 10000);
        } else if (change == u"delete"_s) {
            QVERIFY(deleteSelected(page));
        } else if (change == u"filter"_s) {
            m_run->container->notifier(feedbackFiltersNotifierProvider).setRating(FeedbackRatingScope::fiveStars);
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0 && model->feedbackAt(0).rating() == 5 && !view->status(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackNotifierProvider).isLoading(), 10000);
        // The page shows the new state as it renders, a turn of the event loop after the state came.
        if (change == u"more"_s)
            QTRY_COMPARE(view->cardCount(), 40);
        else if (change == u"refresh"_s)
            QTRY_COMPARE(view->cardCount(), 20);
        const QStringList idsAfter = ids(model);
        for (const QString &id : idsBefore) {
            if (!idsAfter.contains(id))
                gone.append(id);
        }
        if (change == u"delete"_s || change == u"filter"_s)
            QVERIFY(!gone.isEmpty());

        QVERIFY(m_reader->sync());
        const QList<PAtspiReader::Object> items = m_reader->children(list, u"list item"_s);
        QCOMPARE(PAtspiReader::names(items), cardNames(view));
        QStringList itemPaths;
        for (const PAtspiReader::Object &item : items)
            itemPaths.append(item.path);

        // Each row that came was told of at its own index, as the client reads that index now.
        QStringList added;
        for (const PAtspiReader::Event &event : m_reader->events(mark, u"object:children-changed:add"_s)) {
            QCOMPARE(event.source, list.path);
            const PAtspiReader::Object item = m_reader->describe(event.data);
            QCOMPARE(item.index, event.detail1);
            QVERIFY2(itemPaths.contains(event.data), qPrintable(item.name));
            added.append(event.data);
        }
        // Another filter shows the spinner meanwhile: every card went, and the new list's all came,
        // the rows of both lists too.
        const bool replaced = change == u"filter"_s;
        QStringList expectedAdded;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (replaced || !idsBefore.contains(model->feedbackAt(row).id()))
                expectedAdded.append(itemPaths.at(row));
        }
        QCOMPARE(added, expectedAdded);

        // Each item the reader held of a row that went was told of as gone; the others stay.
        QStringList removed;
        for (const PAtspiReader::Event &event : m_reader->events(mark, u"object:children-changed:remove"_s)) {
            QCOMPARE(event.source, list.path);
            QVERIFY(!itemPaths.contains(event.data));
            removed.append(event.data);
        }
        QStringList expectedRemoved;
        for (int row = 0; row < before.size(); ++row) {
            if (replaced || gone.contains(idsBefore.at(row)))
                expectedRemoved.append(before.at(row).path);
            else
                QCOMPARE(itemPaths.at(idsAfter.indexOf(idsBefore.at(row))), before.at(row).path);
        }
        // The runs go from the last (their signals carry no index).
        std::sort(removed.begin(), removed.end());
        std::sort(expectedRemoved.begin(), expectedRemoved.end());
        QCOMPARE(removed, expectedRemoved);

        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

    // A feedback that arrives at the top (a guest's, after Refresh) is told of as an item that came
    // at the top: the reader stays on the card the keyboard is on, as the same item, and hears no
    // other focus.
    void aNewFeedbackAtTheTopKeepsTheReadersPlace()
    {
        FeedbackFeedPage *page = openFeed();
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        const PAtspiReader::Object list = m_reader->find(u"list"_s, view->accessibleName());
        QVERIFY2(!list.isNull(), qPrintable(m_reader->error()));

        // The keyboard on the fourth card, as the arrows bring it there.
        view->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), view);
        // With a reader listening, Qt's bridge hands each key to the AT-SPI registry first and
        // delivers it once the registry answers: the keys take effect a moment later.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(m_run->window->windowHandle(), Qt::Key_Down);
        QTRY_COMPARE(view->currentRow(), 3);
        const QString current = model->feedbackAt(3).id();
        const QString spoken = view->cardSpokenText(3);
        QTRY_COMPARE(m_reader->focus().name, spoken);
        const PAtspiReader::Object focused = m_reader->focus();
        QCOMPARE(focused.role, u"list item"_s);
        QTRY_COMPARE(PAtspiReader::names(m_reader->children(list, u"list item"_s)), cardNames(view));
        const qint64 mark = m_reader->mark();

        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).hasValue(), 10000);
        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        QVERIFY(!tables.isEmpty());
        const QString comment = u"Came back for the tiramisu"_s;
        QVERIFY(!m_backend.guestFeedback(tables.first().qrCodeToken(), 4, comment).isEmpty());
        page->findChild<QPushButton *>(u"feedbackRefreshButton"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->feedbackAt(0).comment() == comment, 10000);
        QCOMPARE(model->feedbackAt(view->currentRow()).id(), current);
        QCOMPARE(view->currentRow(), 4);

        QVERIFY(m_reader->sync());
        QCOMPARE(m_reader->focus().path, focused.path);
        QCOMPARE(m_reader->describe(focused).name, spoken);
        QVERIFY(m_reader->describe(focused).has(u"focused"_s));
        QCOMPARE(m_reader->describe(focused).index, m_reader->describe(list).childCount - view->cardCount() + 4);
        QCOMPARE(m_reader->events(mark, u"focus:"_s).size(), 0);
        const QList<PAtspiReader::Event> added = m_reader->events(mark, u"object:children-changed:add"_s);
        QCOMPARE(added.size(), 1);
        const PAtspiReader::Object first = m_reader->describe(added.first().data);
        QCOMPARE(first.name, view->cardSpokenText(0));
        QCOMPARE(first.index, added.first().detail1);
        QCOMPARE(PAtspiReader::names(m_reader->children(list, u"list item"_s)), cardNames(view));
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

private:
    // The feed, wide, its first page shown, and a reader on the bus.
    FeedbackFeedPage *openFeed()
    {
        openApp(1280, 820);
        FeedbackFeedPage *page = nullptr;
        [&] {
            // The device keeps the session: the sign-in page comes only the first time.
            if (!m_signedIn) {
                m_signedIn = true;
                QVERIFY(signIn());
            }
            QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
            m_run->router().go(u"/feedback"_s);
            QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(page->listView()->cardCount() == 20, 10000);
            QVERIFY(listen());
        }();
        return QTest::currentTestFailed() ? nullptr : page;
    }

    // Scrolls to the end until a further page is shown.
    [[nodiscard]] bool loadMore(FeedbackFeedPage *page)
    {
        PFeedbackFeedView *view = page->listView();
        const int before = view->cardCount();
        // At the end only until the page comes: the end of a longer list is no longer near.
        return QTest::qWaitFor([&] {
            if (view->cardCount() > before)
                return true;
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            return false;
        }, 15000);
    }

    // Deletes the feedback the pane shows, as its owner does: Delete, then confirm.
    [[nodiscard]] bool deleteSelected(FeedbackFeedPage *page)
    {
        bool done = false;
        [&] {
            PFeedbackDetailView *detail = nullptr;
            QTRY_VERIFY((detail = visibleChild<PFeedbackDetailView>(page->detailPane())));
            const QString id = detail->feedback().id();
            detail->findChild<QToolButton *>(u"feedbackDetailDelete"_s)->click();
            PConfirmDialog *confirm = nullptr;
            QTRY_VERIFY((confirm = visibleChild<PConfirmDialog>(page)));
            confirm->confirmButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowOf(id) < 0, 10000);
            // The page drops the row at once; the list it shows then is the reloaded one.
            QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackNotifierProvider).isLoading()
                                         && ids(page->listModel()) == ids(*m_run->container->read(feedbackNotifierProvider).value()),
                                     10000);
            done = true;
        }();
        return done;
    }

    static QStringList ids(const PFeedbackListModel *model)
    {
        QStringList found;
        for (int row = 0; row < model->rowCount(); ++row)
            found.append(model->feedbackAt(row).id());
        return found;
    }
    static QStringList ids(const QList<FeedbackModel> &rows)
    {
        QStringList found;
        for (const FeedbackModel &row : rows)
            found.append(row.id());
        return found;
    }

    int feedRequests() const { return m_backend.requestCount("POST", u"/rest/v1/rpc/feedback_feed_page"_s); }

    bool m_signedIn = false;
};

P_TEST_MAIN(TestFeedbackFeedBus)

#include "test_feedback_feed_bus.moc"
