#include "platform/widgets/flow_layout.h"
#include "support/test_main.h"

#include <QTest>

namespace {

QWidget *box(int width, int height)
{
    auto *w = new QWidget;
    w->setFixedSize(width, height);
    return w;
}

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void wrapsIntoRows()
    {
        QWidget host;
        auto *flow = new PFlowLayout(&host, 8, 6);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            items << box(100, 30);
            flow->addWidget(items.last());
        }
        // Three fit on a 330-wide row (100 + 8 + 100 + 8 + 100 = 316).
        host.resize(330, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(items[0]->pos(), QPoint(0, 0));
        QCOMPARE(items[1]->pos(), QPoint(108, 0));
        QCOMPARE(items[2]->pos(), QPoint(216, 0));
        QCOMPARE(items[3]->pos(), QPoint(0, 36));
        QCOMPARE(items[4]->pos(), QPoint(108, 36));
        QCOMPARE(flow->heightForWidth(330), 66);
        QCOMPARE(flow->heightForWidth(1000), 30);
        QCOMPARE(flow->heightForWidth(100), 5 * 30 + 4 * 6);
    }

    void sizeHintIsOneRow()
    {
        QWidget host;
        auto *flow = new PFlowLayout(&host, 10, 10);
        flow->addWidget(box(50, 20));
        flow->addWidget(box(70, 40));
        QCOMPARE(flow->sizeHint(), QSize(130, 40));
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->count(), 2);
        QLayoutItem *first = flow->takeAt(0);
        QCOMPARE(flow->count(), 1);
        QCOMPARE(flow->sizeHint(), QSize(70, 40));
        delete first->widget();
        delete first;
    }

    void hiddenItemsTakeNoRoom()
    {
        QWidget host;
        auto *flow = new PFlowLayout(&host, 8, 8);
        auto *a = box(100, 30);
        auto *b = box(100, 30);
        auto *c = box(100, 30);
        flow->addWidget(a);
        flow->addWidget(b);
        flow->addWidget(c);
        b->hide();
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(c->pos(), QPoint(108, 0));
    }

    void rightToLeftStartsAtTheRight()
    {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *flow = new PFlowLayout(&host, 8, 8);
        auto *a = box(100, 30);
        flow->addWidget(a);
        host.resize(300, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(a->geometry().right(), 299);
    }
};

P_TEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
