#include "platform/widgets/disclosure_button.h"
#include "support/accessibility_recorder.h"
#include "support/side_by_side.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a row does to both buttons before they are compared.
struct DisclosureSetUp
{
    std::function<void(QPushButton &)> apply;
};

} // namespace

Q_DECLARE_METATYPE(DisclosureSetUp)

// A disclosure button is a push button to a screen reader in every way Qt's own is, asked the same
// of both side by side, and says besides that it opens something and whether that is open; a
// change of it is told as a state change.
class TestDisclosureButton : public QObject
{
    Q_OBJECT

private slots:
    void answersAsAPushButtonDoes_data()
    {
        QTest::addColumn<DisclosureSetUp>("setUp");
        QTest::newRow("a text") << DisclosureSetUp{[](QPushButton &) {}};
        QTest::newRow("a mnemonic") << DisclosureSetUp{[](QPushButton &b) { b.setText(u"&Filters"_s); }};
        QTest::newRow("an ampersand of the text") << DisclosureSetUp{[](QPushButton &b) {
            b.setText(u"Food && drinks"_s);
        }};
        QTest::newRow("a name of its own") << DisclosureSetUp{[](QPushButton &b) {
            b.setAccessibleName(u"Show the filters"_s);
        }};
        QTest::newRow("a tool tip") << DisclosureSetUp{[](QPushButton &b) { b.setToolTip(u"Filter the feed"_s); }};
        QTest::newRow("a description") << DisclosureSetUp{[](QPushButton &b) {
            b.setAccessibleDescription(u"2 active"_s);
        }};
        QTest::newRow("the default button") << DisclosureSetUp{[](QPushButton &b) { b.setDefault(true); }};
        QTest::newRow("a shortcut") << DisclosureSetUp{[](QPushButton &b) {
            b.setShortcut(QKeySequence(u"Ctrl+F"_s));
        }};
        QTest::newRow("held down") << DisclosureSetUp{[](QPushButton &b) { b.setDown(true); }};
        QTest::newRow("disabled") << DisclosureSetUp{[](QPushButton &b) { b.setEnabled(false); }};
        QTest::newRow("no focus") << DisclosureSetUp{[](QPushButton &b) { b.setFocusPolicy(Qt::NoFocus); }};
        QTest::newRow("hidden") << DisclosureSetUp{[](QPushButton &b) { b.hide(); }};
    }
    void answersAsAPushButtonDoes()
    {
        QFETCH(DisclosureSetUp, setUp);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *elsewhere = new QLineEdit(&window); // holds the keyboard while neither button has it
        auto *stock = new QPushButton(u"Filters"_s, &window);
        auto *ours = new PDisclosureButton(u"Filters"_s, &window);
        row->addWidget(elsewhere);
        row->addWidget(stock);
        row->addWidget(ours);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        setUp.apply(*stock);
        setUp.apply(*ours);

        QAccessibleInterface *expected = QAccessible::queryAccessibleInterface(stock);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(ours);
        QVERIFY(PSideBySide::sameRoleAndTexts(read, expected));
        // The same states, and the state of what it opens besides.
        QAccessible::State state = read->state();
        QVERIFY(state.expandable);
        QVERIFY(state.collapsed);
        QVERIFY(!state.expanded);
        state.expandable = false;
        state.collapsed = false;
        QCOMPARE(state, expected->state());
        // And with the keyboard, each in turn (where it can take it).
        const auto withTheKeyboard = [](QPushButton *button) {
            button->setFocus();
            QAccessible::State state = QAccessible::queryAccessibleInterface(button)->state();
            state.expandable = state.collapsed = false;
            return state;
        };
        QCOMPARE(withTheKeyboard(ours), withTheKeyboard(stock));
        elsewhere->setFocus();
        QCOMPARE(read->childCount(), expected->childCount());
        QCOMPARE(read->rect().size(), expected->rect().size());
        QCOMPARE(read->relations().size(), expected->relations().size());
        QCOMPARE(read->parent()->object(), expected->parent()->object());

        QAccessibleActionInterface *actions = read->actionInterface();
        QAccessibleActionInterface *expectedActions = expected->actionInterface();
        QVERIFY(actions);
        QVERIFY(PSideBySide::sameActions(actions, expectedActions, &QAccessibleActionInterface::localizedActionName));

        // A reader's Press clicks both alike (once the button shows the press).
        if (expectedActions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
            stock->setDown(false);
            ours->setDown(false);
            QSignalSpy stockClicked(stock, &QPushButton::clicked);
            QSignalSpy clicked(ours, &QPushButton::clicked);
            expectedActions->doAction(QAccessibleActionInterface::pressAction());
            actions->doAction(QAccessibleActionInterface::pressAction());
            QTRY_COMPARE(stockClicked.size(), 1);
            QTRY_COMPARE(clicked.size(), 1);
        }
    }

    // Whether what it opens is open: its state, told to assistive technology once per change,
    // as the expanded and the collapsed state changing together.
    void saysWhetherItIsOpen()
    {
        QWidget window;
        auto *button = new PDisclosureButton(u"Filters"_s, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button);
        const auto changes = [&told, button] {
            int count = 0;
            for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::StateChanged)) {
                if (event.object == button && event.changed.expanded && event.changed.collapsed)
                    ++count;
            }
            return count;
        };

        QVERIFY(!button->isExpanded());
        button->setExpanded(true);
        QVERIFY(button->isExpanded());
        QVERIFY(read->state().expanded);
        QVERIFY(!read->state().collapsed);
        QCOMPARE(changes(), 1);
        button->setExpanded(true); // no change: nothing told
        QCOMPARE(changes(), 1);
        button->setExpanded(false);
        QVERIFY(!read->state().expanded);
        QVERIFY(read->state().collapsed);
        QCOMPARE(changes(), 2);
        // A click is the owner's to act on: the button itself does not open.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isExpanded());
        QCOMPARE(changes(), 2);
    }
};

P_TEST_MAIN(TestDisclosureButton)
#include "test_disclosure_button.moc"
