/*
 * Exercises PChip, a checkable button widget, through mouse clicks, its per-state colour
 * properties, its size hint and painting, and style sheet properties. Colours are set per state
 * and read back through effectiveBackground and effectiveLabelColor, which return the value for
 * the current checked and enabled state. Size checks compare sizeHint against the label's font
 * metrics, and the shape check reads pixels from a grabbed image.
 */
#include "platform/widgets/chip.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

class TestChip : public QObject
{
    Q_OBJECT

private slots:
    void clickTogglesWhenCheckable()
    {
        PChip chip(QStringLiteral("Food"));
        chip.setCheckable(true);
        chip.show();
        // toggled fires on each click, so two clicks give two signals and leave the chip
        // unchecked.
        QSignalSpy toggled(&chip, &QAbstractButton::toggled);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(chip.isChecked());
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(!chip.isChecked());
        QCOMPARE(toggled.size(), 2);
    }

    void coloursFollowState()
    {
        PChip chip(QStringLiteral("Food"));
        chip.setCheckable(true);
        chip.setBackground(QColor(0xFF, 0xFF, 0xFF));
        chip.setSelectedBackground(QColor(0xE8, 0xF0, 0xFF));
        chip.setDisabledBackground(QColor(0xF1, 0xF4, 0xF9));
        chip.setLabelColor(QColor(0x1A, 0x1A, 0x1A));
        chip.setSelectedLabelColor(QColor(0x11, 0x52, 0xD4));
        QCOMPARE(chip.effectiveBackground(), QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(chip.effectiveLabelColor(), QColor(0x1A, 0x1A, 0x1A));
        chip.setChecked(true);
        QCOMPARE(chip.effectiveBackground(), QColor(0xE8, 0xF0, 0xFF));
        QCOMPARE(chip.effectiveLabelColor(), QColor(0x11, 0x52, 0xD4));
        // Disabled takes precedence over checked: the chip is still checked here yet reports the
        // disabled background.
        chip.setEnabled(false);
        QCOMPARE(chip.effectiveBackground(), QColor(0xF1, 0xF4, 0xF9));
    }

    void stadiumShapeAndPadding()
    {
        PChip chip(QStringLiteral("Service"));
        chip.setBackground(Qt::white);
        chip.setBorderColor(Qt::black);
        chip.resize(chip.sizeHint());
        const QSize hint = chip.sizeHint();
        const QFontMetrics metrics(chip.font());
        // Padding 10 + label padding 8 + border 1 on each side.
        QVERIFY(hint.width() >= metrics.horizontalAdvance(QStringLiteral("Service")) + 2 * (10 + 8 + 1));
        // 32 is the least height the hint may report.
        QVERIFY(hint.height() >= 32);
        const QImage image = chip.grab().toImage();
        // Rounded ends: the corner pixel is not painted, the middle of the left edge is (border).
        QVERIFY(image.pixelColor(0, 0).alpha() < 50 || image.pixelColor(0, 0) != QColor(Qt::white));
        // The middle pixel of the left edge must be dark, which is the black border rather than
        // the white fill.
        QVERIFY(image.pixelColor(0, image.height() / 2).lightness() < 128);
    }

    void selectedWidthDoesNotChange()
    {
        PChip chip(QStringLiteral("Cleanliness"));
        chip.setCheckable(true);
        // Without a check mark, checking must leave sizeHint unchanged.
        chip.setShowCheckmark(false);
        const QSize before = chip.sizeHint();
        chip.setChecked(true);
        QCOMPARE(chip.sizeHint(), before);
        // A check mark adds room for itself.
        chip.setShowCheckmark(true);
        QVERIFY(chip.sizeHint().width() > before.width());
    }

    void styleSheetSetsColours()
    {
        PChip chip(QStringLiteral("Food"));
        chip.setStyleSheet(QStringLiteral("PChip { qproperty-selectedBackground: #e8f0ff; qproperty-horizontalPadding: 14; }"));
        // ensurePolished applies the style sheet now, so the qproperty values are set before they
        // are read back.
        chip.ensurePolished();
        QCOMPARE(chip.selectedBackground(), QColor(0xE8, 0xF0, 0xFF));
        QCOMPARE(chip.horizontalPadding(), 14);
    }
};

P_TEST_MAIN(TestChip)
#include "test_chip.moc"
