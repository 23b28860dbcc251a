#include "platform/widgets/input_chip.h"
#include "platform/widgets/spinner.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestInputChip : public QObject
{
    Q_OBJECT

private slots:
    // The chip and its close mark are two targets: a click on one never counts for the other.
    void clicksReachTheirOwnTarget()
    {
        PInputChip chip(QStringLiteral("Terrace, weekends"));
        chip.resize(chip.sizeHint());
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QSignalSpy clicked(&chip, &QAbstractButton::clicked);
        QSignalSpy deleteRequested(&chip, &PInputChip::deleteRequested);

        QAbstractButton *close = chip.deleteButton();
        QVERIFY(close->isVisible());
        QVERIFY(chip.rect().contains(close->geometry()));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(deleteRequested.size(), 1);
        QCOMPARE(clicked.size(), 0);

        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.height(), chip.height() / 2));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(deleteRequested.size(), 1);
    }

    // The label keeps its room: the close mark adds width instead of covering text.
    void closeMarkAddsItsOwnRoom()
    {
        const QString label = QStringLiteral("Filter 12");
        PChip plain(label);
        PInputChip chip(label);
        QCOMPARE(chip.sizeHint().width(), plain.sizeHint().width() + chip.deleteIconSize() + 4);
        chip.resize(chip.sizeHint());
        QVERIFY(chip.deleteButton()->geometry().left() > plain.sizeHint().width() - 2 * plain.horizontalPadding() - 16);

        chip.setDeletable(false);
        QCOMPARE(chip.sizeHint().width(), plain.sizeHint().width());
        chip.show();
        QVERIFY(!chip.deleteButton()->isVisible());
    }

    // While the deletion runs the spinner stands in for the close mark and nothing is asked twice.
    void busyChipAsksNothing()
    {
        PInputChip chip(QStringLiteral("Design 1"));
        chip.resize(chip.sizeHint());
        chip.show();
        QSignalSpy deleteRequested(&chip, &PInputChip::deleteRequested);
        auto *spinner = chip.findChild<PSpinner *>(QStringLiteral("inputChipBusy"));
        QVERIFY(spinner);
        QVERIFY(!spinner->isVisible());

        chip.setBusy(true);
        QVERIFY(spinner->isVisible());
        QVERIFY(!chip.deleteButton()->isVisible());
        chip.deleteButton()->click();
        QCOMPARE(deleteRequested.size(), 0);

        chip.setBusy(false);
        QVERIFY(!spinner->isVisible());
        chip.deleteButton()->click();
        QCOMPARE(deleteRequested.size(), 1);
    }

    // The close mark is named by its tool tip, and a screen reader hears of the name only when it
    // changes (a screen sets it at each render).
    void theCloseMarksNameIsToldOnlyWhenItChanges()
    {
        PAccessibilityRecorder recorder;
        if (!recorder.isOn())
            QSKIP("no accessibility on this platform");
        PInputChip chip(QStringLiteral("Design 1"));
        chip.setDeleteToolTip(QStringLiteral("Delete design"));
        QCOMPARE(chip.deleteButton()->toolTip(), QStringLiteral("Delete design"));
        QCOMPARE(QAccessible::queryAccessibleInterface(chip.deleteButton())->text(QAccessible::Name), QStringLiteral("Delete design"));
        recorder.clear();
        chip.setDeleteToolTip(QStringLiteral("Delete design"));
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(0));
        chip.setDeleteToolTip(QStringLiteral("Design löschen"));
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(1));
    }

    // The keyboard on the close mark when the deletion starts stays with the chip, in a window
    // that is active and in one that is not (a question asked before had the keyboard): Qt would
    // hand it to the next control of its own focus chain, wherever that is.
    void theKeyboardOnTheCloseMarkStaysWithTheChip_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("active window") << true;
        QTest::newRow("another window active") << false;
    }
    void theKeyboardOnTheCloseMarkStaysWithTheChip()
    {
        QFETCH(bool, active);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *chip = new PInputChip(QStringLiteral("Design 1"));
        auto *next = new QPushButton(QStringLiteral("Next"));
        layout->addWidget(chip);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chip->deleteButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), chip->deleteButton());
        QWidget other;
        if (!active) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }

        chip->setBusy(true);
        QVERIFY(!chip->deleteButton()->isVisible());
        QCOMPARE(window.focusWidget(), chip);
        if (active)
            QCOMPARE(QApplication::focusWidget(), chip);
    }
};

P_TEST_MAIN(TestInputChip)
#include "test_input_chip.moc"
