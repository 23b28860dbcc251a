#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

FeedbackModel feedback(int number, int rating, const QString &comment)
{
    return FeedbackModel::fromJson(QJsonObject{{"id", u"f-%1"_s.arg(number)},
                                               {"restaurant_id", "r-1"},
                                               {"table_id", "t-1"},
                                               {"rating", rating},
                                               {"comment", comment},
                                               {"ip_hash", "abc"},
                                               {"tags", QJsonArray{"food"}},
                                               {"negative_tags", QJsonArray{"service"}},
                                               {"ai_analysis", QJsonValue::Null},
                                               {"created_at", "2026-03-01T09:05:07.123456+00:00"}});
}

// The list items among the view's children, in order.
QList<QAccessibleInterface *> cards(QAccessibleInterface *list)
{
    QList<QAccessibleInterface *> found;
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i) && list->child(i)->role() == QAccessible::ListItem)
            found.append(list->child(i));
    }
    return found;
}

// Feedback f-<number> for each number, with the comment "Comment number <number>".
QList<FeedbackModel> numberedFeedbacks(const QList<int> &numbers)
{
    QList<FeedbackModel> rows;
    for (int number : numbers)
        rows.append(feedback(number, 1 + number % 5, u"Comment number %1"_s.arg(number)));
    return rows;
}

// The numbers from `from` up to `to`, without `to`.
QList<int> feedbackNumbers(int from, int to)
{
    QList<int> list;
    for (int number = from; number < to; ++number)
        list.append(number);
    return list;
}

QList<int> withoutNumber(QList<int> list, int number)
{
    list.removeOne(number);
    return list;
}

// A feed view of the feedback `listed`, under a header `headerHeight` px high that ends with a
// button ("header-button"), shown in an active window.
struct ShownFeedView
{
    PFeedbackListModel model;
    PFeedbackFeedView view;
    QPointer<QPushButton> headerButton;

    explicit ShownFeedView(const QList<int> &listed, int headerHeight = 60, QSize size = QSize(600, 500))
    {
        model.setFeedbacks(numberedFeedbacks(listed));
        auto *header = new QWidget;
        auto *column = new QVBoxLayout(header);
        auto *title = new QLabel(u"Feedback Feed"_s);
        title->setFixedHeight(headerHeight - 40);
        column->addWidget(title);
        headerButton = new QPushButton(u"Filters"_s);
        headerButton->setObjectName(u"header-button"_s);
        column->addWidget(headerButton);
        view.setAccessibleName(u"Feedback"_s);
        view.setHeader(header);
        view.setModel(&model);
        view.resize(size);
    }

    [[nodiscard]] bool show()
    {
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view) && view.cardCount() == model.rowCount();
    }

    QString currentId() const
    {
        return view.currentRow() >= 0 ? model.feedbackAt(view.currentRow()).id() : QString();
    }

    // Whether the whole card of `row` shows in the viewport.
    bool cardShowsWhole(int row) const { return view.viewport()->rect().contains(view.cardRect(row)); }

    // Whether the ring of the keyboard's card is painted around `row`'s card: its left edge, half
    // way down, in the focus colour.
    bool ringAround(int row)
    {
        const QImage image = view.viewport()->grab().toImage();
        const QRect card = view.cardRect(row);
        const QColor edge = image.pixelColor(1, card.center().y());
        const QColor ring = PFeedbackCardStyle::of(&view).primary;
        return std::abs(edge.red() - ring.red()) + std::abs(edge.green() - ring.green()) + std::abs(edge.blue() - ring.blue()) < 24;
    }

    void keys(const QList<int> &pressed)
    {
        for (int key : pressed)
            QTest::keyClick(&view, Qt::Key(key));
    }
};

} // namespace

// What a screen reader finds of the feed: a list holding its header and one item per card, named
// by what the card shows, the selected feedback selected, each opened by its press action, the
// keyboard's card focused; what it hears as cards come and go. How the keyboard walks the cards
// and brings the header's controls into sight.
class TestFeedbackFeedView : public QObject
{
    Q_OBJECT

private slots:
    void screenReaderReadsAndOpensTheCards()
    {
        PFeedbackListModel model;
        QList<FeedbackModel> rows;
        for (int i = 0; i < 30; ++i)
            rows.append(feedback(i, 1 + i % 5, u"Comment number %1"_s.arg(i)));
        model.setFeedbacks(rows);
        model.setTables({TableModel(u"t-1"_s, u"r-1"_s, u"Table 7"_s, u"token"_s, PUtcTimestamp::now())});
        PFeedbackFeedView view;
        view.setAccessibleName(u"Feedback"_s);
        view.setHeader(new QLabel(u"Feedback Feed"_s));
        view.setModel(&model);
        view.setClock([] { return PUtcTimestamp::now(); });
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.cardCount(), 30);

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), u"Feedback"_s);
        QList<QAccessibleInterface *> items = cards(list);
        QCOMPARE(items.size(), 30);
        // The header (held by a view placed alone) stays in the tree, before the cards; nothing
        // else is there: no viewport, no scroll bars.
        QCOMPARE(list->childCount(), 31);
        QCOMPARE(list->child(0)->object(), view.header());
        QCOMPARE(list->indexOfChild(QAccessible::queryAccessibleInterface(view.viewport())), -1);
        QCOMPARE(list->indexOfChild(QAccessible::queryAccessibleInterface(view.verticalScrollBar())), -1);
        for (int row : {0, 3, 29}) {
            QAccessibleInterface *item = items.at(row);
            const QString name = item->text(QAccessible::Name);
            QVERIFY2(name.startsWith(u"%1 / 5, + Food, - Service, Table 7, Comment number %2, "_s.arg(1 + row % 5).arg(row)),
                     qPrintable(name));
            QVERIFY2(name.endsWith(view.cardAge(row)), qPrintable(name));
            QCOMPARE(item->parent(), list);
            QCOMPARE(list->indexOfChild(item), list->childCount() - 30 + row);
            QCOMPARE(item->rect(), QRect(view.viewport()->mapToGlobal(view.cardRect(row).topLeft()), view.cardRect(row).size()));
        }
        // A card scrolled out of sight is off screen; one in sight is found where it is.
        QVERIFY(items.at(29)->state().offscreen);
        QVERIFY(!items.at(0)->state().offscreen);
        const QPoint first = items.at(0)->rect().center();
        QCOMPARE(list->childAt(first.x(), first.y()), items.at(0));

        QVERIFY(!items.at(2)->state().selected);
        view.setSelectedId(u"f-2"_s);
        QVERIFY(items.at(2)->state().selectable);
        QVERIFY(items.at(2)->state().selected);
        QVERIFY(!items.at(0)->state().selected);

        QSignalSpy clicked(&view, &PFeedbackFeedView::cardClicked);
        QAccessibleActionInterface *press = items.at(3)->actionInterface();
        QVERIFY(press);
        QCOMPARE(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        press->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 3);

        // While a status shows instead of the cards, there are none to find (an item kept from
        // before is gone) and the list is no stop for Tab; they come back with the cards.
        const QAccessible::Id fourth = QAccessible::uniqueId(items.at(3));
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
        auto *status = new QLabel(u"Loading"_s);
        view.setStatus(status);
        QCOMPARE(cards(list).size(), 0);
        QVERIFY(!QAccessible::accessibleInterface(fourth));
        QCOMPARE(view.focusPolicy(), Qt::NoFocus);
        // The status is found in the viewport, beside the header.
        QCOMPARE(list->childCount(), 2);
        const int viewport = list->indexOfChild(QAccessible::queryAccessibleInterface(view.viewport()));
        QVERIFY(viewport >= 0);
        QCOMPARE(list->child(viewport)->object(), view.viewport());
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->parent()->object(), view.viewport());
        view.setStatus(nullptr);
        QCOMPARE(cards(list).size(), 30);
        QCOMPARE(list->childCount(), 31);
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
    }

    // The keyboard's card: Tab lands on the first card (none is selected), the arrows, Home and End
    // move it, never past the ends, and the list scrolls so that it shows.
    void keysMoveTheCurrentCard_data()
    {
        QTest::addColumn<QList<int>>("pressed");
        QTest::addColumn<int>("expected"); // a row; -1 for the last
        QTest::newRow("nothing") << QList<int>{} << 0;
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("down, down, up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1;
        QTest::newRow("up at the first") << QList<int>{Qt::Key_Up} << 0;
        QTest::newRow("end") << QList<int>{Qt::Key_End} << -1;
        QTest::newRow("down at the last") << QList<int>{Qt::Key_End, Qt::Key_Down} << -1;
        QTest::newRow("end, up") << QList<int>{Qt::Key_End, Qt::Key_Up} << 28;
        QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    }
    void keysMoveTheCurrentCard()
    {
        QFETCH(QList<int>, pressed);
        QFETCH(int, expected);
        ShownFeedView feed(feedbackNumbers(0, 30));
        QVERIFY(feed.show());
        QCOMPARE(feed.view.currentRow(), -1);
        feed.view.setFocus(Qt::TabFocusReason);
        QVERIFY(feed.view.hasFocus());
        feed.keys(pressed);
        const int row = expected < 0 ? 29 : expected;
        QCOMPARE(feed.view.currentRow(), row);
        QVERIFY2(feed.cardShowsWhole(row), qPrintable(u"card %1 lies at %2, scrolled to %3"_s.arg(row).arg(feed.view.cardRect(row).y()).arg(feed.view.verticalScrollBar()->value())));
        QVERIFY(feed.ringAround(row));
        // A screen reader hears of the card it is on as the list's focused item.
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(&feed.view)->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), feed.view.cardSpokenText(row));
        QVERIFY(focused->state().focused);
    }

    // Page Down goes a viewport's height down the column, to the card there; Page Up comes back.
    void pageKeysGoAViewportAtATime()
    {
        ShownFeedView feed(feedbackNumbers(0, 30));
        QVERIFY(feed.show());
        feed.view.setFocus(Qt::TabFocusReason);
        QScrollBar *bar = feed.view.verticalScrollBar();
        const auto columnTop = [&](int row) { return feed.view.cardRect(row).top() + bar->value(); };
        const int height = feed.view.viewport()->height();
        QTest::keyClick(&feed.view, Qt::Key_PageDown);
        const int row = feed.view.currentRow();
        QVERIFY2(row > 1, qPrintable(QString::number(row)));
        QVERIFY(columnTop(row) <= columnTop(0) + height);
        QVERIFY(columnTop(row + 1) > columnTop(0) + height);
        QVERIFY(feed.cardShowsWhole(row));
        QTest::keyClick(&feed.view, Qt::Key_PageUp);
        QCOMPARE(feed.view.currentRow(), 0);
        QVERIFY(feed.cardShowsWhole(0));
    }

    // Space and Enter open the keyboard's card as a click does, once.
    void keysOpenTheCurrentCard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
        QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("enter of the keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void keysOpenTheCurrentCard()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ShownFeedView feed(feedbackNumbers(0, 30));
        QVERIFY(feed.show());
        feed.view.setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(&feed.view, &PFeedbackFeedView::cardClicked);
        feed.keys({Qt::Key_Down, Qt::Key_Down});
        QCOMPARE(clicked.size(), 0);
        QTest::keyClick(&feed.view, Qt::Key(key), modifiers);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 2);
        QCOMPARE(feed.view.currentRow(), 2);
    }

    // When the list takes the focus, the keyboard lands on the card it was on where that shows,
    // else on the selected card where it shows, else on the first card that shows. While no card
    // shows (a tall header, such as the open filters, fills the viewport) it keeps its card.
    void focusLandsWhereTheOwnerLooks_data()
    {
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<int>("scrolledTo"); // the card at the top of the viewport; -1: the header
        QTest::addColumn<int>("before"); // the card the keyboard was on; -1: none
        QTest::addColumn<int>("headerHeight");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing selected") << -1 << 0 << -1 << 60 << 0;
        QTest::newRow("the selected card") << 2 << 0 << -1 << 60 << 2;
        QTest::newRow("the first that shows") << -1 << 10 << -1 << 60 << 10;
        QTest::newRow("the selected card out of sight") << 2 << 10 << -1 << 60 << 10;
        QTest::newRow("the card it was on") << 2 << 0 << 3 << 60 << 3;
        QTest::newRow("the card it was on out of sight") << 2 << 0 << 20 << 60 << 2;
        QTest::newRow("no card in sight: the card it was on") << 2 << -1 << 3 << 700 << 3;
        QTest::newRow("no card in sight: the selected card") << 2 << -1 << -1 << 700 << 2;
        QTest::newRow("no card in sight, none chosen") << -1 << -1 << -1 << 700 << 0;
    }
    void focusLandsWhereTheOwnerLooks()
    {
        QFETCH(int, selected);
        QFETCH(int, scrolledTo);
        QFETCH(int, before);
        QFETCH(int, headerHeight);
        QFETCH(int, expected);
        ShownFeedView feed(feedbackNumbers(0, 30), headerHeight);
        QVERIFY(feed.show());
        if (selected >= 0)
            feed.view.setSelectedId(u"f-%1"_s.arg(selected));
        if (before >= 0) {
            feed.view.setFocus(Qt::TabFocusReason);
            QTest::keyClick(&feed.view, Qt::Key_Home);
            for (int row = 0; row < before; ++row)
                QTest::keyClick(&feed.view, Qt::Key_Down);
            QCOMPARE(feed.view.currentRow(), before);
            feed.headerButton->setFocus(Qt::BacktabFocusReason);
            QTRY_VERIFY(feed.view.viewport()->rect().contains(
                QRect(feed.view.viewport()->mapFromGlobal(feed.headerButton->mapToGlobal(QPoint(0, 0))), feed.headerButton->size())));
        }
        QScrollBar *bar = feed.view.verticalScrollBar();
        bar->setValue(scrolledTo < 0 ? 0 : feed.view.cardRect(scrolledTo).top() + bar->value());
        if (scrolledTo < 0)
            QVERIFY(!feed.view.cardRect(0).intersects(feed.view.viewport()->rect()));
        feed.view.setFocus(Qt::TabFocusReason);
        QCOMPARE(feed.view.currentRow(), expected);
        QVERIFY(feed.cardShowsWhole(expected));
    }

    // The ring marks the keyboard's card while the keyboard works the list: not after a click (the
    // clicked card is the current one then), again after a key, not once the focus has gone.
    void theRingFollowsTheKeyboard()
    {
        ShownFeedView feed(feedbackNumbers(0, 30));
        QVERIFY(feed.show());
        feed.view.setFocus(Qt::TabFocusReason);
        QVERIFY(feed.ringAround(0));
        QVERIFY(!feed.ringAround(1));
        QTest::mouseClick(feed.view.viewport(), Qt::LeftButton, {}, feed.view.cardRect(1).center());
        QCOMPARE(feed.view.currentRow(), 1);
        QVERIFY(feed.view.hasFocus());
        QVERIFY(!feed.ringAround(1));
        QTest::keyClick(&feed.view, Qt::Key_Down);
        QVERIFY(feed.ringAround(2));
        QVERIFY(!feed.ringAround(1));
        feed.headerButton->setFocus(Qt::TabFocusReason);
        QVERIFY(!feed.ringAround(2));
    }

    // Rows that come, go or are replaced leave the keyboard on the same feedback while it is listed
    // (else on the card that took its place), a screen reader on that card, and the arrows go on
    // from there with the card in sight. The list held f-0 to f-29, the keyboard on f-12.
    void theCurrentCardStaysOnItsFeedback_data()
    {
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("expected"); // the feedback the keyboard is on afterwards
        QTest::newRow("a further page") << feedbackNumbers(0, 40) << 12;
        QTest::newRow("back to the first page") << feedbackNumbers(0, 20) << 12;
        QTest::newRow("a row before it deleted") << withoutNumber(feedbackNumbers(0, 30), 5) << 12;
        QTest::newRow("a new list that holds it") << QList<int>{50, 51, 12, 52} << 12;
        QTest::newRow("its row deleted") << withoutNumber(feedbackNumbers(0, 30), 12) << 13;
        QTest::newRow("its page dropped") << feedbackNumbers(0, 10) << 9;
    }
    void theCurrentCardStaysOnItsFeedback()
    {
        QFETCH(QList<int>, after);
        QFETCH(int, expected);
        ShownFeedView feed(feedbackNumbers(0, 30));
        QVERIFY(feed.show());
        feed.view.setFocus(Qt::TabFocusReason);
        for (int row = 0; row < 12; ++row)
            QTest::keyClick(&feed.view, Qt::Key_Down);
        QCOMPARE(feed.currentId(), u"f-12"_s);

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        feed.model.setFeedbacks(numberedFeedbacks(after));
        const QString id = u"f-%1"_s.arg(expected);
        QCOMPARE(feed.currentId(), id);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&feed.view);
        QAccessibleInterface *focused = list->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), feed.view.cardSpokenText(feed.view.currentRow()));

        QTest::keyClick(&feed.view, Qt::Key_Up);
        QTest::keyClick(&feed.view, Qt::Key_Down);
        QCOMPARE(feed.currentId(), id);
        QVERIFY(feed.cardShowsWhole(feed.view.currentRow()));
    }

    // What a screen reader hears as rows come, go or are replaced: each card that came as a child
    // that came, at its own index (what Qt 6.4's AT-SPI bridge reads as that index: the list's
    // child count as it is told), and each item it holds of a card that went as gone, nothing
    // else (no model change the bridge passes by, no reorder it sends in signals a reader's client
    // library drops); and that an item it holds goes on naming its own card, or is gone, never
    // naming another one. The list held f-0 to f-29, every card's item handed out.
    void assistiveTechnologyFollowsTheRows_data()
    {
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("replaced"); // a list of its own: every item goes, every card comes
        QTest::newRow("a further page") << feedbackNumbers(0, 40) << false;
        QTest::newRow("back to the first page") << feedbackNumbers(0, 20) << false;
        QTest::newRow("one row deleted") << withoutNumber(feedbackNumbers(0, 30), 5) << false;
        QTest::newRow("one row deleted, the next one after") << withoutNumber(feedbackNumbers(0, 31), 5) << false;
        QTest::newRow("a new first row") << QList<int>{99} + feedbackNumbers(0, 30) << false;
        QTest::newRow("new first rows, the last ones dropped") << QList<int>{98, 99} + feedbackNumbers(0, 20) << false;
        QTest::newRow("a new list") << feedbackNumbers(100, 110) << true;
    }
    void assistiveTechnologyFollowsTheRows()
    {
        QFETCH(QList<int>, after);
        QFETCH(bool, replaced);
        const QList<int> before = feedbackNumbers(0, 30);
        ShownFeedView feed(before);
        QVERIFY(feed.show());
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&feed.view);
        QList<QAccessible::Id> held;
        for (QAccessibleInterface *item : cards(list))
            held.append(QAccessible::uniqueId(item));
        QCOMPARE(held.size(), before.size());

        told.clear();
        feed.model.setFeedbacks(numberedFeedbacks(after));
        QCOMPARE(feed.view.cardCount(), after.size());
        const QList<QAccessibleInterface *> items = cards(list);
        QCOMPARE(items.size(), after.size());

        QCOMPARE(told.events(QAccessible::TableModelChanged).size(), size_t(0));
        QCOMPARE(told.events(QAccessible::ObjectReorder).size(), size_t(0));
        // Children that came: each new card, in order, told at its own index.
        QList<QAccessible::Id> created;
        for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::ObjectCreated)) {
            QAccessibleInterface *item = QAccessible::accessibleInterface(event.part);
            QVERIFY(item);
            QCOMPARE(event.parentChildCount, list->indexOfChild(item));
            created.append(event.part);
        }
        QList<QAccessible::Id> expectedCreated;
        for (qsizetype row = 0; row < after.size(); ++row) {
            if (replaced || !before.contains(after.at(row)))
                expectedCreated.append(QAccessible::uniqueId(items.at(row)));
        }
        QCOMPARE(created, expectedCreated);
        // Children that went: each item handed out of a card that went.
        QList<QAccessible::Id> destroyed;
        for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::ObjectDestroyed))
            destroyed.append(event.part);
        std::sort(destroyed.begin(), destroyed.end());
        QList<QAccessible::Id> expectedDestroyed;
        for (qsizetype row = 0; row < before.size(); ++row) {
            if (replaced || !after.contains(before.at(row)))
                expectedDestroyed.append(held.at(row));
        }
        std::sort(expectedDestroyed.begin(), expectedDestroyed.end());
        QCOMPARE(destroyed, expectedDestroyed);

        for (qsizetype row = 0; row < held.size(); ++row) {
            const qsizetype now = after.indexOf(before.at(row));
            QAccessibleInterface *item = QAccessible::accessibleInterface(held.at(row));
            const QString what = u"the item of f-%1"_s.arg(before.at(row));
            if (replaced || now < 0) {
                QVERIFY2(!item, qPrintable(what + u" is left, named "_s + (item ? item->text(QAccessible::Name) : QString())));
                continue;
            }
            QVERIFY2(item, qPrintable(what + u" is gone"_s));
            QCOMPARE(item->text(QAccessible::Name), feed.view.cardSpokenText(int(now)));
            QVERIFY(item->text(QAccessible::Name).contains(u"Comment number %1,"_s.arg(before.at(row))));
            QCOMPARE(list->indexOfChild(item), list->indexOfChild(items.at(now)));
            QCOMPARE(items.at(now), item);
        }
    }

    // A new table list renames the cards of that table: a screen reader hears it of each item it
    // holds, and reads the new name.
    void aRenamedTableRenamesTheItems()
    {
        ShownFeedView feed(feedbackNumbers(0, 5));
        QVERIFY(feed.show());
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&feed.view);
        const QList<QAccessibleInterface *> items = cards(list);
        QCOMPARE(items.size(), 5);
        QVERIFY(!items.at(0)->text(QAccessible::Name).contains(u"Terrace"_s));

        told.clear();
        feed.model.setTables({TableModel(u"t-1"_s, u"r-1"_s, u"Terrace"_s, u"token"_s, PUtcTimestamp::now())});
        QCOMPARE(told.events(QAccessible::TableModelChanged).size(), size_t(0));
        QList<int> renamed;
        for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::NameChanged))
            renamed.append(event.child);
        std::sort(renamed.begin(), renamed.end());
        QList<int> expected;
        for (QAccessibleInterface *item : items)
            expected.append(list->indexOfChild(item));
        QCOMPARE(renamed, expected);
        QVERIFY2(items.at(0)->text(QAccessible::Name).contains(u"Terrace"_s), qPrintable(items.at(0)->text(QAccessible::Name)));
    }

    // A control of the header that takes the keyboard focus while the column is scrolled down to
    // the cards comes into sight; one that shows already leaves the column where it is.
    void aFocusedHeaderControlComesIntoSight()
    {
        ShownFeedView feed(feedbackNumbers(0, 30), 300, QSize(600, 400));
        QVERIFY(feed.show());
        feed.view.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&feed.view, Qt::Key_End);
        QWidget *viewport = feed.view.viewport();
        QPushButton *button = feed.headerButton;
        const auto buttonShows = [&] {
            return viewport->rect().contains(QRect(viewport->mapFromGlobal(button->mapToGlobal(QPoint(0, 0))), button->size()));
        };
        QVERIFY(!buttonShows());
        button->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(buttonShows());

        QScrollBar *bar = feed.view.verticalScrollBar();
        bar->setValue(bar->value() - 20);
        QVERIFY(buttonShows());
        const int scrolled = bar->value();
        feed.view.setFocus(Qt::TabFocusReason);
        button->setFocus(Qt::BacktabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
    }
};

P_TEST_MAIN(TestFeedbackFeedView)
#include "test_feedback_feed_view.moc"
