#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// One choice among chips, as radio buttons in a group: what a screen reader finds, where Tab stops
// and what the arrows do.
class TestChoiceGroup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    PChoiceGroup *m_group = nullptr;
    QList<PChip *> m_chips;
    QPushButton *m_before = nullptr;
    QPushButton *m_after = nullptr;

    // "Stars": All, 1 … 5 in a group between two buttons, shown and active.
    void build(int width = 600)
    {
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        m_before = new QPushButton(u"Save current filter"_s);
        column->addWidget(m_before);
        m_group = new PChoiceGroup;
        m_group->setAccessibleName(u"Stars"_s);
        m_chips.clear();
        for (const QString &text : {u"All"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}) {
            auto *chip = new PChip(text);
            m_group->addButton(chip);
            m_chips.append(chip);
        }
        column->addWidget(m_group);
        m_after = new QPushButton(u"Refresh"_s);
        column->addWidget(m_after);
        m_window->resize(width, 300);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

private Q_SLOTS:
    void cleanup() { m_window.reset(); }

    void screenReaderFindsRadioButtonsInANamedGroup()
    {
        build();
        m_group->setChosen(m_chips.at(3));
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(m_group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), u"Stars"_s);
        QCOMPARE(group->childCount(), 6);
        for (int i = 0; i < 6; ++i) {
            QAccessibleInterface *chip = group->child(i);
            QCOMPARE(chip->role(), QAccessible::RadioButton);
            QCOMPARE(chip->state().checked, i == 3);
        }
        QCOMPARE(group->child(3)->text(QAccessible::Name), u"3"_s);

        // Named by the label beside it whose buddy it is, where it has no name of its own.
        m_group->setAccessibleName(QString());
        auto *heading = new QLabel(u"Rating"_s, m_window.get());
        heading->setBuddy(m_group);
        QCOMPARE(group->text(QAccessible::Name), u"Rating"_s);
    }

    // Tab stops once in the group: at the chosen chip, or at the first while none is chosen.
    void tabStopsOnceAtTheChosenChip()
    {
        build();
        m_group->setChosen(m_chips.at(2));
        m_before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_after);
        QTest::keyClick(m_after, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(2));

        m_group->setChosen(nullptr);
        QVERIFY(!m_group->chosen());
        QVERIFY(std::none_of(m_chips.begin(), m_chips.end(), [](const PChip *chip) { return chip->isChecked(); }));
        m_before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(0));
    }

    // The arrows choose the next or previous chip in the group's order, round at the ends, also
    // where the rows wrap; the pick is told as a click; Space on the chosen one picks it again.
    void arrowsChooseInOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("one row") << 600;
        QTest::newRow("rows that wrap") << 120;
    }
    void arrowsChooseInOrder()
    {
        QFETCH(int, width);
        build(width);
        QList<int> picked;
        for (int i = 0; i < m_chips.size(); ++i)
            connect(m_chips.at(i), &QAbstractButton::clicked, this, [&picked, i] { picked.append(i); });
        m_group->setChosen(m_chips.at(0));
        m_chips.at(0)->setFocus(Qt::TabFocusReason);

        for (int expected : {1, 2, 3, 4, 5, 0}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), m_chips.at(expected));
            QCOMPARE(m_group->chosen(), m_chips.at(expected));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(m_group->chosen(), m_chips.at(5));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(m_group->chosen(), m_chips.at(4));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(m_group->chosen(), m_chips.at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(m_group->chosen(), m_chips.at(5));
        QCOMPARE(picked, (QList<int>{1, 2, 3, 4, 5, 0, 5, 4, 0, 5}));

        // Space on the chosen chip: picked again, still chosen (a radio button stays checked).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(picked.last(), 5);
        QCOMPARE(picked.size(), 11);
        QCOMPARE(m_group->chosen(), m_chips.at(5));
    }

    // The owner's pick, whichever way it comes, is told once: by a click, Space, an arrow, the
    // action assistive technology offers ("Toggle", which checks the button without a click),
    // click() and toggle() in code. What the screen shows from its state (setChosen) is no pick.
    void picksComeFromEveryWayIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("chip");
        QTest::addColumn<int>("picks");
        QTest::newRow("a click") << u"click"_s << 2 << 1;
        QTest::newRow("Space") << u"space"_s << 2 << 1;
        QTest::newRow("an arrow") << u"right"_s << 1 << 1;
        QTest::newRow("the accessible Toggle") << u"toggle action"_s << 2 << 1;
        QTest::newRow("click() in code") << u"click()"_s << 2 << 1;
        QTest::newRow("toggle() in code") << u"toggle()"_s << 2 << 1;
        QTest::newRow("a click on the chosen chip picks it again") << u"click"_s << 0 << 1;
        QTest::newRow("Toggle on the chosen chip leaves it chosen") << u"toggle action"_s << 0 << 0;
        QTest::newRow("setChosen from the screen's state") << u"setChosen"_s << 2 << 0;
    }
    void picksComeFromEveryWayIn()
    {
        QFETCH(QString, way);
        QFETCH(int, chip);
        QFETCH(int, picks);
        build();
        m_group->setChosen(m_chips.at(0));
        int ownActions = 0;
        PChip *extra = new PChip(u"6"_s);
        m_group->addButton(extra, [&ownActions] { ++ownActions; });
        QSignalSpy picked(m_group, &PChoiceGroup::picked);
        PChip *target = m_chips.at(chip);
        if (way == u"click"_s) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (way == u"space"_s) {
            target->setFocus(Qt::TabFocusReason);
            QTest::keyClick(target, Qt::Key_Space);
        } else if (way == u"right"_s) {
            m_chips.at(0)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(m_chips.at(0), Qt::Key_Right);
        } else if (way == u"toggle action"_s) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(target);
            // Qt offers a checkable button's "Toggle" (and "SetFocus"), no "Press".
            const QStringList actions = interface->actionInterface()->actionNames();
            QCOMPARE(actions.first(), QAccessibleActionInterface::toggleAction());
            QVERIFY(!actions.contains(QAccessibleActionInterface::pressAction()));
            interface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else if (way == u"click()"_s) {
            target->click();
        } else if (way == u"toggle()"_s) {
            target->toggle();
        } else if (way == u"setChosen"_s) {
            m_group->setChosen(target);
        }
        QCOMPARE(m_group->chosen(), target);
        QCOMPARE(picked.size(), picks);
        if (picks > 0)
            QCOMPARE(picked.first().first().value<QAbstractButton *>(), target);
        // Only a button's own action runs.
        QCOMPARE(ownActions, 0);
        extra->toggle();
        QCOMPARE(ownActions, 1);
        QCOMPARE(picked.size(), picks + 1);
    }

    // Tab stops at the chosen chip only where it shows and can be used, else at the first that
    // can; Home and End go to the first and the last that can.
    void stopAndEndsAmongUsableChips_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("home");
        QTest::addColumn<int>("end");
        QTest::newRow("all usable") << 3 << QList<int>{} << QList<int>{} << 3 << 0 << 5;
        QTest::newRow("the chosen chip hidden") << 3 << QList<int>{3} << QList<int>{} << 0 << 0 << 5;
        QTest::newRow("the chosen chip disabled") << 3 << QList<int>{} << QList<int>{3} << 0 << 0 << 5;
        QTest::newRow("the first hidden, none chosen") << -1 << QList<int>{0} << QList<int>{} << 1 << 1 << 5;
        QTest::newRow("the ends hidden and disabled") << 2 << QList<int>{0} << QList<int>{5, 4} << 2 << 1 << 3;
    }
    void stopAndEndsAmongUsableChips()
    {
        QFETCH(int, chosen);
        QFETCH(QList<int>, hidden);
        QFETCH(QList<int>, disabled);
        QFETCH(int, stop);
        QFETCH(int, home);
        QFETCH(int, end);
        build();
        for (int i : hidden)
            m_chips.at(i)->hide();
        for (int i : disabled)
            m_chips.at(i)->setEnabled(false);
        m_group->setChosen(chosen >= 0 ? m_chips.at(chosen) : nullptr);
        QCOMPARE(m_group->stop(), m_chips.at(stop));
        const auto stops = std::count_if(m_chips.begin(), m_chips.end(), [](const PChip *chip) {
            return chip->focusPolicy() & Qt::TabFocus;
        });
        QCOMPARE(stops, 1);
        m_before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(stop));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(end));
        QCOMPARE(m_group->chosen(), m_chips.at(end));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), m_chips.at(home));
        QCOMPARE(m_group->chosen(), m_chips.at(home));

        // The stop follows the chips that come back.
        for (PChip *chip : std::as_const(m_chips)) {
            chip->show();
            chip->setEnabled(true);
        }
        m_group->setChosen(m_chips.at(4));
        QCOMPARE(m_group->stop(), m_chips.at(4));
    }

    // A chip deleted with the part of the screen it was in leaves the group.
    void aDeletedChipLeaves()
    {
        build();
        m_group->setChosen(m_chips.at(1));
        delete m_chips.takeAt(1);
        QCOMPARE(m_group->buttons().size(), 5);
        QCOMPARE(m_group->stop(), m_chips.at(0));
        m_chips.at(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_chips.at(0), Qt::Key_Right);
        QCOMPARE(m_group->chosen(), m_chips.at(1));
    }

    // A hidden chip is passed over; a new order shows on screen and for the keys.
    void orderAndHiddenChips()
    {
        build();
        m_chips.at(2)->hide();
        m_group->setChosen(m_chips.at(1));
        m_chips.at(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(m_group->chosen(), m_chips.at(3));

        m_group->setOrder({m_chips.at(5), m_chips.at(4)});
        QCOMPARE(m_group->buttons().first(), m_chips.at(5));
        QCOMPARE(m_group->buttons().at(1), m_chips.at(4));
        QCOMPARE(m_group->buttons().size(), 6);
        m_group->setChosen(m_chips.at(5));
        m_chips.at(5)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(m_group->chosen(), m_chips.at(4));
        m_window->layout()->activate();
        QCoreApplication::processEvents();
        QVERIFY(m_chips.at(5)->x() < m_chips.at(4)->x());

        m_group->removeButton(m_chips.at(4));
        QCOMPARE(m_group->buttons().size(), 5);
        QVERIFY(!m_group->buttons().contains(m_chips.at(4)));
    }
};

P_TEST_MAIN(TestChoiceGroup)
#include "test_choice_group.moc"
