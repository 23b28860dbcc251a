/*
 * Checks PTapArea, a QAbstractButton that acts as one button over its laid-out content. Clicks on
 * content that ignores the mouse still emit clicked, and the size hints follow its layout. The set
 * corner radius is capped to the area's size when used. A hover overlay darkens the background
 * only while enabled. Accessibility reports a button, or a check box when checkable, named by the
 * visible texts of its labels. Each test uses the area as its own top-level window and reads
 * painted pixels back through grab().
 */
#include "app/ui/widgets/tap_area.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestTapArea : public QObject
{
    Q_OBJECT

private slots:
    // The whole area is the button, labels inside included.
    void clickOnContentTaps()
    {
        PTapArea area;
        auto *layout = new QHBoxLayout(&area);
        // The margins must show up in the area's hints, which are compared with the layout's
        // below.
        layout->setContentsMargins(10, 10, 10, 10);
        auto *label = new QLabel(QStringLiteral("Row"), &area);
        // Mouse-transparent, so the click at the label's centre lands on the area itself.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(area.sizeHint(), layout->sizeHint());
        QCOMPARE(area.minimumSizeHint(), layout->minimumSize());

        QSignalSpy clicked(&area, &QAbstractButton::clicked);
        // label->geometry() is in the area's coordinates, so its centre is a point inside the area
        // over the label.
        QTest::mouseClick(&area, Qt::LeftButton, {}, label->geometry().center());
        QCOMPARE(clicked.count(), 1);

        // A disabled area takes the same click without emitting, so the count stays at 1.
        area.setEnabled(false);
        QTest::mouseClick(&area, Qt::LeftButton, {}, label->geometry().center());
        QCOMPARE(clicked.count(), 1);
    }

    // Traced on the 100×40 area used below: half the short side is 20, so 40 is capped to 20, a
    // negative radius means fully rounded (20), and 0 stays square.
    void cornerRadius_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("effective");
        QTest::newRow("set") << 8.0 << 8.0;
        QTest::newRow("capped at half the short side") << 40.0 << 20.0;
        QTest::newRow("negative rounds fully") << -1.0 << 20.0;
        QTest::newRow("square") << 0.0 << 0.0;
    }

    void cornerRadius()
    {
        QFETCH(qreal, radius);
        QFETCH(qreal, effective);
        PTapArea area;
        area.resize(100, 40);
        area.setCornerRadius(radius);
        // The stored radius reads back as set (−1 stays −1); only the effective one is capped.
        QCOMPARE(area.cornerRadius(), radius);
        QCOMPARE(area.effectiveCornerRadius(), effective);
    }

    // The overlay darkens the background under the pointer, but not while the area is disabled.
    void hoverOverlayOnlyWhileEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void hoverOverlayOnlyWhileEnabled()
    {
        QFETCH(bool, enabled);
        // Pixel (50, 20) is the centre of the 100×40 area; before any hover it must be the plain
        // background.
        const QColor background(Qt::white);
        PTapArea area;
        area.resize(100, 40);
        area.setBackground(background);
        area.setOverlayColor(Qt::black);
        area.setEnabled(enabled);
        QCOMPARE(area.grab().toImage().pixelColor(50, 20), background);

        // The enter event is sent directly, with its local, scene and global positions all at the
        // centre, so no real pointer is needed.
        QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
        QApplication::sendEvent(&area, &enter);
        const QColor hovered = area.grab().toImage().pixelColor(50, 20);
        // Only darker is required, not an exact overlay colour; the failure message prints the
        // colour found.
        if (enabled)
            QVERIFY2(hovered.lightness() < background.lightness(), qPrintable(hovered.name()));
        else
            QCOMPARE(hovered, background);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&area, &leave);
        // After the leave event the overlay is gone, whether or not the area was enabled.
        QCOMPARE(area.grab().toImage().pixelColor(50, 20), background);
    }

    // A screen reader finds a button named by the texts the area shows (a name of its own wins), a
    // check box where it is checkable, and presses it as a click does.
    void screenReaderSeesAButtonNamedByItsTexts()
    {
        // Four labels: two with text, one hidden, one with no text. The expected name "Trattoria,
        // Restaurant" shows that hidden and empty labels are skipped and that shown texts are
        // joined with ", ".
        PTapArea area;
        auto *layout = new QVBoxLayout(&area);
        auto *name = new QLabel(QStringLiteral("Trattoria"), &area);
        auto *caption = new QLabel(QStringLiteral("Restaurant"), &area);
        auto *hidden = new QLabel(QStringLiteral("Hidden"), &area);
        auto *icon = new QLabel(&area);
        layout->addWidget(name);
        layout->addWidget(caption);
        layout->addWidget(hidden);
        layout->addWidget(icon);
        hidden->hide();
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&area);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Trattoria, Restaurant"));
        // A label read by its own name (a cut text by its whole one).
        name->setAccessibleName(QStringLiteral("Trattoria da Mario"));
        // The label's accessible name replaces its shown text in the area's name.
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Trattoria da Mario, Restaurant"));
        caption->hide();
        // With the caption hidden, the name is the first label alone, with no trailing separator.
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Trattoria da Mario"));
        // The marks that isolate an outside text on screen are not part of the name.
        name->setAccessibleName(QStringLiteral("\u2068Trattoria\u2069 \u2068da Mario\u2069"));
        // The U+2068 and U+2069 marks are dropped, and the words between them are kept with their
        // space.
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Trattoria da Mario"));
        // A name set on the area itself replaces the one built from its labels.
        area.setAccessibleName(QStringLiteral("Switch restaurant"));
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch restaurant"));

        QSignalSpy clicked(&area, &QAbstractButton::clicked);
        QAccessibleActionInterface *actions = button->actionInterface();
        QVERIFY(actions);
        // The first action is press; doing it emits clicked once, as a click would.
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        QVERIFY(button->state().focusable);

        // Making the area checkable turns the role into a check box and its first action into
        // toggle; toggling checks it and the state reports it.
        area.setCheckable(true);
        QCOMPARE(button->role(), QAccessible::CheckBox);
        QVERIFY(button->state().checkable);
        QVERIFY(!button->state().checked);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::toggleAction());
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(area.isChecked());
        QVERIFY(button->state().checked);

        // The earlier toggle also emitted clicked (count 2). A toggle while disabled changes
        // nothing: still checked, count still 2.
        area.setEnabled(false);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(area.isChecked());
        QCOMPARE(clicked.count(), 2);
    }
};

P_TEST_MAIN(TestTapArea)
#include "test_tap_area.moc"
