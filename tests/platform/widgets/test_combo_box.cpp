#include "platform/widgets/combo_box.h"
#include "support/accessibility_recorder.h"
#include "support/side_by_side.h"
#include "support/test_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a row does to both combo boxes before they are compared.
struct ComboSetUp
{
    std::function<void(QComboBox &)> apply;
};

// A combo box of the weekdays, on Tuesday.
void fillWeekdays(QComboBox &combo)
{
    combo.addItems({u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s});
    combo.setCurrentIndex(1);
}

// Such a combo box alone in `window`, shown; null when the window does not show.
PComboBox *shownWeekdays(QWidget &window)
{
    auto *combo = new PComboBox(&window);
    fillWeekdays(*combo);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? combo : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(ComboSetUp)

// The combo box answers a screen reader as Qt's own does, asked the same of both side by side, and
// gives its value as a text besides (what Orca reads a combo box's value from); a new value while
// it has the keyboard and its list is closed puts a reader's focus on the value's item.
class TestComboBox : public QObject
{
    Q_OBJECT

private slots:
    void answersAsAComboBoxDoes_data()
    {
        QTest::addColumn<ComboSetUp>("setUp");
        QTest::newRow("a value") << ComboSetUp{[](QComboBox &) {}};
        QTest::newRow("nothing chosen") << ComboSetUp{[](QComboBox &c) { c.setCurrentIndex(-1); }};
        QTest::newRow("a name of its own") << ComboSetUp{[](QComboBox &c) { c.setAccessibleName(u"Weekday"_s); }};
        QTest::newRow("a description") << ComboSetUp{[](QComboBox &c) { c.setAccessibleDescription(u"Of the summary"_s); }};
        QTest::newRow("a tool tip") << ComboSetUp{[](QComboBox &c) { c.setToolTip(u"The summary's day"_s); }};
        QTest::newRow("disabled") << ComboSetUp{[](QComboBox &c) { c.setEnabled(false); }};
        QTest::newRow("hidden") << ComboSetUp{[](QComboBox &c) { c.hide(); }};
        QTest::newRow("editable") << ComboSetUp{[](QComboBox &c) {
            c.setEditable(true);
            c.lineEdit()->setText(u"Someday"_s);
        }};
    }
    void answersAsAComboBoxDoes()
    {
        QFETCH(ComboSetUp, setUp);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *elsewhere = new QLineEdit(&window); // holds the keyboard while neither combo box has it
        column->addWidget(elsewhere);
        auto *label = new QLabel(u"Weekday"_s, &window);
        auto *stock = new QComboBox(&window);
        auto *ours = new PComboBox(&window);
        fillWeekdays(*stock);
        fillWeekdays(*ours);
        label->setBuddy(ours);
        auto *stockLabel = new QLabel(u"Weekday"_s, &window);
        stockLabel->setBuddy(stock);
        for (QWidget *widget : std::initializer_list<QWidget *>{stockLabel, stock, label, ours})
            column->addWidget(widget);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        setUp.apply(*stock);
        setUp.apply(*ours);

        QAccessibleInterface *expected = QAccessible::queryAccessibleInterface(stock);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(ours);
        QVERIFY(PSideBySide::sameRoleAndTexts(read, expected));
        QCOMPARE(read->state(), expected->state());
        // And with the keyboard, each in turn (where it can take it).
        const auto withTheKeyboard = [](QComboBox *combo) {
            combo->setFocus();
            return QAccessible::queryAccessibleInterface(combo)->state();
        };
        QCOMPARE(withTheKeyboard(ours), withTheKeyboard(stock));
        elsewhere->setFocus();
        QCOMPARE(read->rect().size(), expected->rect().size());
        QCOMPARE(read->childCount(), expected->childCount());
        for (int i = 0; i < expected->childCount(); ++i) {
            QCOMPARE(read->child(i)->role(), expected->child(i)->role());
            QCOMPARE(read->indexOfChild(read->child(i)), i);
            QCOMPARE(read->child(i)->parent()->object(), ours);
        }
        QCOMPARE(read->child(0)->object(), ours->view());
        QCOMPARE(read->indexOfChild(expected->child(0)), -1);
        QCOMPARE(bool(read->focusChild()), bool(expected->focusChild()));
        // Named by its label, as the stock one.
        const auto labelledBy = [](QAccessibleInterface *interface) {
            QStringList names;
            for (const auto &[other, relation] : interface->relations(QAccessible::Label))
                names.append(other->text(QAccessible::Name));
            return names;
        };
        QCOMPARE(labelledBy(read), labelledBy(expected));
        QCOMPARE(labelledBy(read), QStringList{u"Weekday"_s});

        QAccessibleActionInterface *actions = read->actionInterface();
        QAccessibleActionInterface *expectedActions = expected->actionInterface();
        QVERIFY(PSideBySide::sameActions(actions, expectedActions, &QAccessibleActionInterface::localizedActionDescription));

        // The value as a text, which the stock one lacks.
        QVERIFY(!expected->textInterface());
        QAccessibleTextInterface *text = read->textInterface();
        QVERIFY(text);
        const QString value = expected->text(QAccessible::Value);
        QCOMPARE(text->characterCount(), value.size());
        QCOMPARE(text->text(0, text->characterCount()), value);
        QCOMPARE(text->text(0, -1), value);
        QCOMPARE(text->selectionCount(), 0);
    }

    // The press action opens the list and closes it again, as the stock one's does.
    void thePressActionOpensTheList()
    {
        QWidget window;
        PComboBox *combo = shownWeekdays(window);
        QVERIFY(combo);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(combo);
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(read->state().expanded);
        read->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!combo->view()->isVisible());
        QVERIFY(!read->state().expanded);
    }

    // Where each character of the value stands, and which stands at a point.
    void theValueSTextIsWhereItShows()
    {
        QWidget window;
        PComboBox *combo = shownWeekdays(window);
        QVERIFY(combo);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(combo)->textInterface();
        const QRect whole = QRect(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        QRect previous;
        for (int offset = 0; offset < text->characterCount(); ++offset) {
            const QRect character = text->characterRect(offset);
            QVERIFY(whole.contains(character));
            QVERIFY(character.width() > 0);
            if (offset > 0)
                QVERIFY(character.left() > previous.left());
            QCOMPARE(text->offsetAtPoint(character.center()), offset);
            previous = character;
        }
        QCOMPARE(text->characterRect(text->characterCount()), QRect());
        QCOMPARE(text->offsetAtPoint(whole.bottomRight() + QPoint(10, 10)), -1);
    }

    // A new value while the combo box has the keyboard and its list is closed: a reader's focus
    // goes to the value's item (which names it), after Qt's own word of the change. Not so for a
    // value set while the keyboard is elsewhere, nor while the list is open (it tells its current
    // item itself).
    void aNewValueTakesAReaderToItsItem_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<QString>("heard"); // the item a reader's focus goes to; none: empty
        QTest::newRow("with the keyboard") << true << false << u"Wednesday"_s;
        QTest::newRow("without the keyboard") << false << false << QString();
        QTest::newRow("with the list open") << true << true << QString();
    }
    void aNewValueTakesAReaderToItsItem()
    {
        QFETCH(bool, focused);
        QFETCH(bool, listOpen);
        QFETCH(QString, heard);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *combo = new PComboBox(&window);
        row->addWidget(other);
        row->addWidget(combo);
        fillWeekdays(*combo);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? static_cast<QWidget *>(combo) : other)->setFocus();
        QTRY_VERIFY((focused ? static_cast<QWidget *>(combo) : other)->hasFocus());
        if (listOpen) {
            combo->showPopup();
            QTRY_VERIFY(combo->view()->isVisible());
        }
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        combo->setCurrentIndex(2);

        const auto focusedItems = [&told] {
            QStringList names;
            for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::Focus)) {
                if (QAccessibleInterface *item = QAccessible::accessibleInterface(event.part))
                    names.append(item->text(QAccessible::Name));
            }
            return names;
        };
        if (heard.isEmpty()) {
            // A fixed wait: the events the change posted run, and no item takes a reader's focus.
            QTest::qWait(100);
            QCOMPARE(focusedItems(), QStringList());
        } else {
            QTRY_COMPARE(focusedItems(), QStringList{heard});
        }
        if (!heard.isEmpty()) {
            // After Qt's own word of the new value, so the reader hears the value last.
            const std::vector<PAccessibilityRecorder::Told> all = told.all();
            const auto valueChange = std::find_if(all.begin(), all.end(), [](const auto &event) {
                return event.type == QAccessible::ValueChanged;
            });
            const auto focus = std::find_if(all.begin(), all.end(), [](const auto &event) {
                return event.type == QAccessible::Focus;
            });
            QVERIFY(valueChange != all.end());
            QVERIFY(valueChange < focus);
            QAccessibleInterface *item = QAccessible::accessibleInterface(focus->part);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->parent()->object(), combo->view());
        }
        if (listOpen)
            combo->hidePopup();
    }
};

P_TEST_MAIN(TestComboBox)
#include "test_combo_box.moc"
