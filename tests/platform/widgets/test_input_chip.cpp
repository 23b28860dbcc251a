#include "platform/widgets/input_chip.h"
#include "platform/widgets/spinner.h"
#include "support/test_main.h"

#include <QAbstractButton>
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
};

P_TEST_MAIN(TestInputChip)
#include "test_input_chip.moc"
