#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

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

} // namespace

// What a screen reader finds of the feed: a list holding its header and one item per card, named
// by what the card shows, the selected feedback selected, each opened by its press action.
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
        // The header stays in the tree, before the cards.
        QCOMPARE(list->child(0)->object(), view.viewport());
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

        // While a status shows instead of the cards, there are none to find.
        view.setStatus(new QLabel(u"Loading"_s));
        QCOMPARE(cards(list).size(), 0);
        QVERIFY(!items.at(3)->isValid());
    }
};

P_TEST_MAIN(TestFeedbackFeedView)
#include "test_feedback_feed_view.moc"
