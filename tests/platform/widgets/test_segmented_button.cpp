#include "platform/widgets/segmented_button.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestSegmentedButton : public QObject
{
    Q_OBJECT

private slots:
    void clickSelectsSegment()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")});
        segments.resize(360, 40);
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        QSignalSpy changed(&segments, &PSegmentedButton::currentIndexChanged);
        QSignalSpy activated(&segments, &PSegmentedButton::activated);
        QCOMPARE(segments.currentIndex(), -1);
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        QCOMPARE(segments.currentIndex(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(activated.size(), 1);
        // Again on the selected one: activated, no change.
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(activated.size(), 2);
    }

    void segmentsShareTheWidth()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("Longer"), QStringLiteral("C")});
        segments.resize(300, 40);
        QCOMPARE(segments.segmentRect(0), QRect(0, 0, 100, 40));
        QCOMPARE(segments.segmentRect(2), QRect(200, 0, 100, 40));
        QCOMPARE(segments.segmentRect(3), QRect());
        segments.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(segments.segmentRect(0), QRect(200, 0, 100, 40));
    }

    // A selected segment too narrow for its check mark and its whole text shows the whole text
    // without the mark (as the designer's "Unten" at 400 px); only text that does not fit the
    // segment at all is cut.
    void theSelectedTextGoesBeforeTheCheckMark_data()
    {
        QTest::addColumn<int>("spare"); // pixels per segment beyond the widest text and its padding
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for both") << 40 << true << true;
        QTest::newRow("room for the text") << 10 << false << true;
        QTest::newRow("room for neither") << -12 << false << false;
    }

    void theSelectedTextGoesBeforeTheCheckMark()
    {
        QFETCH(int, spare);
        QFETCH(bool, check);
        QFETCH(bool, whole);
        const QStringList texts{QStringLiteral("Oben"), QStringLiteral("Unten"), QStringLiteral("Links"), QStringLiteral("Rechts")};
        PSegmentedButton segments;
        segments.setSegments(texts);
        const QFontMetrics metrics(segments.font());
        int widest = 0;
        int selected = 0;
        for (int i = 0; i < texts.size(); ++i) {
            if (metrics.horizontalAdvance(texts.at(i)) > widest) {
                widest = metrics.horizontalAdvance(texts.at(i));
                selected = i;
            }
        }
        segments.setCurrentIndex(selected);
        segments.resize(4 * (widest + 24 + spare), 40);
        QCOMPARE(segments.showsCheckMark(selected), check);
        QVERIFY(!segments.showsCheckMark((selected + 1) % 4));
        for (int i = 0; i < texts.size(); ++i) {
            if (whole)
                QCOMPARE(segments.shownText(i), texts.at(i));
            else
                QVERIFY(segments.shownText(i).endsWith(QChar(0x2026)) || segments.shownText(i) == texts.at(i));
        }
        if (!whole)
            QVERIFY(segments.shownText(selected).endsWith(QChar(0x2026)));
    }

    // The segments are radio buttons of one group: the arrows go round at the ends, as every group
    // of choices does; Up and Down as Left and Right; Home and End to the ends.
    void arrowKeysMoveSelection()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        segments.show();
        QSignalSpy activated(&segments, &PSegmentedButton::activated);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 0);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 1);
        QTest::keyClick(&segments, Qt::Key_End);
        QCOMPARE(segments.currentIndex(), 2);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 0);
        QTest::keyClick(&segments, Qt::Key_Left);
        QCOMPARE(segments.currentIndex(), 2);
        QTest::keyClick(&segments, Qt::Key_Up);
        QCOMPARE(segments.currentIndex(), 1);
        QTest::keyClick(&segments, Qt::Key_Down);
        QCOMPARE(segments.currentIndex(), 2);
        QTest::keyClick(&segments, Qt::Key_Home);
        QCOMPARE(segments.currentIndex(), 0);
        // Each move is the owner's pick; a key with a modifier is not the group's.
        QCOMPARE(activated.size(), 8);
        QTest::keyClick(&segments, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(segments.currentIndex(), 0);
        QCOMPARE(activated.size(), 8);

        // Right to left: Right goes to the previous segment.
        segments.setLayoutDirection(Qt::RightToLeft);
        QTest::keyClick(&segments, Qt::Key_Right);
        QCOMPARE(segments.currentIndex(), 2);
    }

    void outOfRangeIsIgnored()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B")});
        segments.setCurrentIndex(5);
        QCOMPARE(segments.currentIndex(), -1);
        segments.setCurrentIndex(1);
        QSignalSpy changed(&segments, &PSegmentedButton::currentIndexChanged);
        segments.setSegments({QStringLiteral("Only")});
        QCOMPARE(segments.currentIndex(), -1);
        QCOMPARE(changed.size(), 1);
    }

    void paintsSelectedBackground()
    {
        PSegmentedButton segments;
        segments.setSegments({QStringLiteral("A"), QStringLiteral("B")});
        segments.setSelectedBackground(QColor(0xE8, 0xF0, 0xFF));
        segments.setCurrentIndex(1);
        segments.resize(200, 40);
        const QImage image = segments.grab().toImage();
        QCOMPARE(image.pixelColor(110, 6).rgb(), QColor(0xE8, 0xF0, 0xFF).rgb());
        QVERIFY(image.pixelColor(60, 6).rgb() != QColor(0xE8, 0xF0, 0xFF).rgb());
    }

    // A screen reader finds a group of radio buttons, one per segment with its whole text, the
    // selected one checked, each where the segment is drawn.
    void screenReaderSeesEachSegment()
    {
        PSegmentedButton segments;
        segments.setSegments({u"System"_s, u"Light"_s, u"Dark"_s});
        segments.resize(360, 40);
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(&segments);
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->childCount(), 3);
        QVERIFY(group->text(QAccessible::Name).isEmpty());
        // Without a name of its own the group is named after its selected segment, as a tab bar.
        segments.setCurrentIndex(1);
        QCOMPARE(group->text(QAccessible::Name), u"Light"_s);
        segments.setAccessibleName(u"Appearance"_s);
        QCOMPARE(group->text(QAccessible::Name), u"Appearance"_s);

        const QStringList names{u"System"_s, u"Light"_s, u"Dark"_s};
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface *segment = group->child(i);
            QVERIFY(segment);
            QCOMPARE(segment->role(), QAccessible::RadioButton);
            QCOMPARE(segment->text(QAccessible::Name), names.at(i));
            QVERIFY(segment->state().checkable);
            QCOMPARE(bool(segment->state().checked), i == 1);
            QCOMPARE(segment->rect(), QRect(segments.mapToGlobal(segments.segmentRect(i).topLeft()), segments.segmentRect(i).size()));
            QCOMPARE(segment->parent(), group);
            QCOMPARE(group->indexOfChild(segment), i);
            QCOMPARE(group->child(i), segment); // one interface per segment
            QCOMPARE(group->childAt(segment->rect().center().x(), segment->rect().center().y()), segment);
        }
        QVERIFY(!group->child(3));

        // A segment too narrow for its text is still named by all of it.
        segments.resize(90, 40);
        QVERIFY(segments.shownText(0) != u"System"_s);
        QCOMPARE(group->child(0)->text(QAccessible::Name), u"System"_s);

        // The names follow the texts (a new language), and a segment gone is no longer there.
        segments.setSegmentText(2, u"Dunkel"_s);
        QCOMPARE(group->child(2)->text(QAccessible::Name), u"Dunkel"_s);
        QAccessibleInterface *third = group->child(2);
        segments.setSegments({u"System"_s, u"Hell"_s});
        QCOMPARE(group->childCount(), 2);
        QVERIFY(!third->isValid());
    }

    // The press (and toggle) action of a segment picks it, as a click does; a disabled button
    // offers none.
    void screenReaderPressesASegment_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::newRow("press") << false;
        QTest::newRow("toggle") << true;
    }

    void screenReaderPressesASegment()
    {
        QFETCH(bool, toggle);
        PSegmentedButton segments;
        segments.setSegments({u"Top"_s, u"Bottom"_s, u"Left"_s, u"Right"_s});
        segments.setCurrentIndex(0);
        segments.resize(400, 40);
        QSignalSpy activated(&segments, &PSegmentedButton::activated);
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(&segments);
        QAccessibleActionInterface *actions = group->child(2)->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList({QAccessibleActionInterface::pressAction(),
                                                      QAccessibleActionInterface::toggleAction()}));
        const QString action = toggle ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction();
        actions->doAction(action);
        QCOMPARE(segments.currentIndex(), 2);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), 2);
        QVERIFY(group->child(2)->state().checked);
        QVERIFY(!group->child(0)->state().checked);
        // The selected one again: picked again, as a click on it is.
        actions->doAction(action);
        QCOMPARE(activated.size(), 2);

        segments.setEnabled(false);
        QVERIFY(actions->actionNames().isEmpty());
        QVERIFY(group->child(1)->state().disabled);
        group->child(1)->actionInterface()->doAction(action);
        QCOMPARE(segments.currentIndex(), 2);
        QCOMPARE(activated.size(), 2);
    }

    // The segments are the stops a screen reader finds; the group around them takes no focus of
    // its own, and the focused segment is the group's focused child.
    void onlyTheSegmentsTakeTheFocus()
    {
        PSegmentedButton segments;
        segments.setSegments({u"System"_s, u"Light"_s, u"Dark"_s});
        segments.setCurrentIndex(1);
        segments.resize(360, 40);
        segments.show();
        segments.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&segments));
        segments.setFocus(Qt::TabFocusReason);
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(&segments);
        QVERIFY(!group->state().focusable);
        QVERIFY(!group->state().focused);
        QAccessibleInterface *focused = group->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), u"Light"_s);
        QVERIFY(focused->state().focusable);
        QVERIFY(focused->state().focused);
        QVERIFY(!group->child(0)->state().focused);
        segments.clearFocus();
        QVERIFY(!group->focusChild());
        QVERIFY(!group->child(1)->state().focused);
    }

    // A screen reader hears of a new selection, and the selected segment is where the focus is.
    void screenReaderHearsTheSelectionAndTheFocus()
    {
        PSegmentedButton segments;
        segments.setSegments({u"System"_s, u"Light"_s, u"Dark"_s});
        segments.setCurrentIndex(0);
        segments.resize(360, 40);
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        QApplication::setActiveWindow(&segments);
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());

        segments.setCurrentIndex(2);
        const auto changes = told.events(QAccessible::StateChanged);
        QCOMPARE(changes.size(), size_t(2));
        QCOMPARE(changes.at(0).child, 0);
        QCOMPARE(changes.at(1).child, 2);
        QVERIFY(changes.at(1).changed.checked);
        QCOMPARE(told.events(QAccessible::NameChanged).size(), size_t(1));

        segments.clearFocus();
        QTRY_VERIFY(!segments.hasFocus());
        told.clear();
        segments.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(segments.hasFocus());
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(&segments);
        QVERIFY(group->child(2)->state().focused);
        QVERIFY(!group->child(0)->state().focused);
        // The last word of the focus names the selected segment, after the widget's own.
        const auto lastFocus = [&told, &segments] {
            const auto focus = told.events(QAccessible::Focus);
            return focus.empty() || focus.back().object.data() != &segments ? -2 : focus.back().child;
        };
        QTRY_COMPARE(lastFocus(), 2);
        QCOMPARE(told.events(QAccessible::Focus).front().child, -1);

        told.clear();
        QTest::keyClick(&segments, Qt::Key_Left);
        QCOMPARE(segments.currentIndex(), 1);
        QTRY_COMPARE(lastFocus(), 1);
        QVERIFY(group->child(1)->state().focused);
    }
};

P_TEST_MAIN(TestSegmentedButton)
#include "test_segmented_button.moc"
