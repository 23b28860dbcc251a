/*
 * Checks PChoiceKeys::target, which takes one key press and a described row and gives the index to
 * move to, or nothing where the key is not the row's. Each data row fills a Row with the count,
 * the current index, the direction, whether it goes round, which arrows it answers and which
 * indices can be chosen. The result is then compared with the expected index, an empty result read
 * as -2.
 */
#include "platform/widgets/choice_keys.h"
#include "support/test_main.h"

#include <QKeyEvent>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The one answer to the arrows, Home and End along a row of choices (a choice group's buttons,
// a segmented button's segments, a navigation bar's destinations).
class TestChoiceKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void movesAlongTheRow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("tabList"); // stops at the ends, leaves Up and Down to others
        QTest::addColumn<bool>("list"); // stops at the ends, leaves Left and Right to others
        QTest::addColumn<QList<int>>("unavailable");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // -2: not the row's key

        // An empty list: every index can be chosen.
        const QList<int> none;
        // Modifiers sit in an int column and are cast back to Qt::KeyboardModifiers where the
        // event is built.
        const int plain = Qt::NoModifier;
        QTest::newRow("Right: the next") << 4 << 1 << false << false << false << none << int(Qt::Key_Right) << plain << 2;
        QTest::newRow("Left: the previous") << 4 << 1 << false << false << false << none << int(Qt::Key_Left) << plain << 0;
        QTest::newRow("Right at the end goes round") << 4 << 3 << false << false << false << none << int(Qt::Key_Right) << plain << 0;
        QTest::newRow("Left at the start goes round") << 4 << 0 << false << false << false << none << int(Qt::Key_Left) << plain << 3;
        QTest::newRow("Down as Right, Up as Left") << 4 << 1 << false << false << false << none << int(Qt::Key_Down) << plain << 2;
        QTest::newRow("Up") << 4 << 0 << false << false << false << none << int(Qt::Key_Up) << plain << 3;
        // Right to left swaps only Left and Right; Up and Down keep their sense, as the next row
        // shows.
        QTest::newRow("right to left: Right to the previous") << 4 << 1 << true << false << false << none << int(Qt::Key_Right) << plain << 0;
        QTest::newRow("right to left: Left to the next") << 4 << 1 << true << false << false << none << int(Qt::Key_Left) << plain << 2;
        QTest::newRow("right to left: Down still to the next") << 4 << 1 << true << false << false << none << int(Qt::Key_Down) << plain << 2;
        QTest::newRow("Home: the first") << 4 << 2 << false << false << false << none << int(Qt::Key_Home) << plain << 0;
        QTest::newRow("End: the last") << 4 << 1 << false << false << false << none << int(Qt::Key_End) << plain << 3;
        // From 0, Right passes 1 and 2, which cannot be chosen, and lands on 3.
        QTest::newRow("passes over what cannot be chosen") << 5 << 0 << false << false << false << QList<int>{1, 2} << int(Qt::Key_Right) << plain << 3;
        // From 3, Right passes 4, goes round to 0, passes it too, and lands on 1.
        QTest::newRow("goes round past what cannot be chosen") << 5 << 3 << false << false << false << QList<int>{4, 0} << int(Qt::Key_Right) << plain << 1;
        QTest::newRow("Home: the first that can be chosen") << 4 << 3 << false << false << false << QList<int>{0} << int(Qt::Key_Home) << plain << 1;
        // End looks back from 3: 3 and 2 cannot be chosen, so 1.
        QTest::newRow("End: the last that can be chosen") << 4 << 0 << false << false << false << QList<int>{3, 2} << int(Qt::Key_End) << plain << 1;
        // Only 1 can be chosen, so the answer is the current index itself, not an empty one: the
        // key is still the row's.
        QTest::newRow("nothing else to choose: it stays") << 3 << 1 << false << false << false << QList<int>{0, 2} << int(Qt::Key_Right) << plain << 1;
        // A current of -1 stands for no choice yet.
        QTest::newRow("from nowhere, Right: the first") << 4 << -1 << false << false << false << none << int(Qt::Key_Right) << plain << 0;
        QTest::newRow("from nowhere, Left: the last") << 4 << -1 << false << false << false << none << int(Qt::Key_Left) << plain << 3;
        // The keypad modifier leaves an arrow the row's; Control, in the next row, takes it away.
        QTest::newRow("keypad arrows") << 4 << 1 << false << false << false << none << int(Qt::Key_Right) << int(Qt::KeypadModifier) << 2;
        QTest::newRow("with Ctrl: not the row's") << 4 << 1 << false << false << false << none << int(Qt::Key_Right) << int(Qt::ControlModifier) << -2;
        QTest::newRow("another key") << 4 << 1 << false << false << false << none << int(Qt::Key_A) << plain << -2;
        // A tab list does not go round, so at an end the target is the current index, not -2.
        QTest::newRow("tab list: Right at the end stays") << 4 << 3 << false << true << false << none << int(Qt::Key_Right) << plain << 3;
        QTest::newRow("tab list: Left at the start stays") << 4 << 0 << false << true << false << none << int(Qt::Key_Left) << plain << 0;
        QTest::newRow("tab list: Down is not its key") << 4 << 1 << false << true << false << none << int(Qt::Key_Down) << plain << -2;
        QTest::newRow("tab list: End") << 4 << 0 << false << true << false << none << int(Qt::Key_End) << plain << 3;
        QTest::newRow("list: Down") << 4 << 1 << false << false << true << none << int(Qt::Key_Down) << plain << 2;
        QTest::newRow("list: Up at the start stays") << 4 << 0 << false << false << true << none << int(Qt::Key_Up) << plain << 0;
        QTest::newRow("list: Right is not its key") << 4 << 1 << false << false << true << none << int(Qt::Key_Right) << plain << -2;
        QTest::newRow("list: Home") << 4 << 2 << false << false << true << none << int(Qt::Key_Home) << plain << 0;
    }
    void movesAlongTheRow()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, tabList);
        QFETCH(bool, list);
        QFETCH(QList<int>, unavailable);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);

        PChoiceKeys::Row row;
        row.count = count;
        row.current = current;
        row.direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        // Only a row that is neither a tab list nor a list goes round at the ends.
        row.wraps = !tabList && !list;
        // A tab list answers Left and Right only, a list Up and Down only, any other row both.
        row.arrows = tabList ? Qt::Orientations(Qt::Horizontal) : list ? Qt::Orientations(Qt::Vertical) : (Qt::Horizontal | Qt::Vertical);
        const QSet<int> away(unavailable.cbegin(), unavailable.cend());
        // The predicate holds the set by reference; both live to the end of this function, past
        // the call to target.
        row.available = [&away](int index) { return !away.contains(index); };
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        const std::optional<int> target = PChoiceKeys::target(event, row);
        // No target becomes -2, so one int column holds both the index moved to and the key that
        // is not the row's.
        QCOMPARE(target.value_or(-2), expected);
    }
};

P_TEST_MAIN(TestChoiceKeys)
#include "test_choice_keys.moc"
