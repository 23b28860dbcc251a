#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "support/test_main.h"

#include <QAccessible>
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
