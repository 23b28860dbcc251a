/*
 * Checks a layout that places items left to right and wraps to a new row when the next item would
 * pass the width, the first constructor number being the gap within a row and the second the gap
 * between rows, as the positions below show. Each test fills a host widget's layout with
 * fixed-size boxes or a wrapping label, then reads positions once the window is exposed or asks
 * heightForWidth and sizeHint directly. The last test nests several such layouts in a scrolling
 * column and checks them as the window width changes.
 */
#include "platform/widgets/flow_layout.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Makes a parentless widget that keeps exactly the given size; adding it to a layout gives it to
// the layout's widget, which then deletes it.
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
    // With 100-wide items and a gap of 8, each step along a row is 108; the fourth item would end
    // at 316 + 8 + 100 = 424 > 330, so it wraps to y = 30 + 6 = 36.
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
        // Two rows need 30 + 6 + 30 = 66; at 1000 all five fit in one row of 30; at 100 each item
        // stands alone, giving five rows and four gaps of 6.
        QCOMPARE(flow->heightForWidth(330), 66);
        QCOMPARE(flow->heightForWidth(1000), 30);
        QCOMPARE(flow->heightForWidth(100), 5 * 30 + 4 * 6);
    }

    // The size hint lays every item in one row: 50 + 10 + 70 = 130 wide and as high as the tallest
    // item, 40.
    void sizeHintIsOneRow()
    {
        QWidget host;
        auto *flow = new PFlowLayout(&host, 10, 10);
        flow->addWidget(box(50, 20));
        flow->addWidget(box(70, 40));
        QCOMPARE(flow->sizeHint(), QSize(130, 40));
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->count(), 2);
        // takeAt removes the item and hands it to the caller, so both the item and its widget are
        // deleted here; the hint then shrinks to the one box left.
        QLayoutItem *first = flow->takeAt(0);
        QCOMPARE(flow->count(), 1);
        QCOMPARE(flow->sizeHint(), QSize(70, 40));
        delete first->widget();
        delete first;
    }

    // The hidden middle box is skipped along with its gap, so the third box starts at 108, where
    // the second would have been.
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

    // In a right-to-left host the first item sits against the right edge: a 100-wide box in a
    // 300-wide host spans x 200 to 299, QRect's right() being the last pixel inside.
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

    // A wrapping label wider than the row is narrowed to it and gets the height its lines need
    // there; the next row starts below it.
    void anItemNarrowedToTheRowIsAsHighAsItsLines()
    {
        QWidget host;
        auto *flow = new PFlowLayout(&host, 8, 8);
        auto *label = new QLabel(QStringLiteral("A table name far longer than the row it has to share with others"));
        label->setWordWrap(true);
        flow->addWidget(label);
        QWidget *after = box(60, 20);
        flow->addWidget(after);
        host.resize(150, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(label->width(), 150);
        // This makes sure the text really wraps at 150, so the height check below tests more than
        // the label's unwrapped hint.
        QVERIFY(label->heightForWidth(150) > label->sizeHint().height());
        QCOMPARE(label->height(), label->heightForWidth(150));
        QCOMPARE(after->y(), label->height() + 8);
        // The layout's own answer agrees: the label's height, one gap of 8 and the 20-high box.
        QCOMPARE(flow->heightForWidth(150), label->height() + 8 + 20);
    }

    // Sections of chips under one another in a scrolling column, as a filter panel holds them:
    // at every width, and after the width changed back and forth, every chip lies inside its
    // section and the column scrolls to the last one.
    void sectionsOfRowsShowEveryItem()
    {
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea;
        scroll->setFocusPolicy(Qt::NoFocus); // as the screens' columns: the chips are the stops
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
        auto *column = new QWidget;
        auto *sections = new QVBoxLayout(column);
        sections->setSpacing(16);
        QList<QWidget *> flows;
        QList<QWidget *> chips;
        // Section s holds 4 + s chips of widths 70, 83, 96 and on (70 + 13 * i), so the sections
        // wrap into different numbers of rows at the same width.
        for (int s = 0; s < 5; ++s) {
            auto *section = new QWidget;
            auto *rows = new QVBoxLayout(section);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->addWidget(new QLabel(QStringLiteral("SECTION %1").arg(s)));
            auto *flowBox = new QWidget;
            auto *flow = new PFlowLayout(flowBox, 8, 8);
            for (int i = 0; i < 4 + s; ++i) {
                chips << box(70 + 13 * i, 32);
                flow->addWidget(chips.last());
            }
            rows->addWidget(flowBox);
            flows << flowBox;
            sections->addWidget(section);
        }
        sections->addStretch(1);
        scroll->setWidget(column);
        window.setMinimumSize(100, 100);
        // The widths go down and back up, so the checks also cover layouts redone after the width
        // grew again.
        for (const int width : {1280, 400, 320, 1280, 400}) {
            window.resize(width, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(PTestWindow::settled(&window));
            for (QWidget *chip : chips) {
                const QRect inColumn(chip->mapTo(column, QPoint(0, 0)), chip->size());
                // The width is the failure message, naming the pass that broke.
                QVERIFY2(chip->parentWidget()->rect().contains(chip->geometry()), qPrintable(QString::number(width)));
                QVERIFY(column->rect().contains(inColumn));
            }
            // Each flow box must be exactly as high as its layout needs at its width, neither cut
            // short nor padded.
            for (QWidget *flow : flows)
                QCOMPARE(flow->height(), flow->heightForWidth(flow->width()));
            // The last chip is reached by scrolling to the end.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // The last chip's rectangle, mapped into viewport coordinates, must lie wholly inside
            // the viewport once scrolled to the maximum.
            const QRect last(chips.last()->mapTo(scroll->viewport(), QPoint(0, 0)), chips.last()->size());
            QVERIFY(scroll->viewport()->rect().contains(last));
            P_VERIFY_LAYOUT(&window);
        }
    }
};

P_TEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
