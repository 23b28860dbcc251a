/*
 * Checks an icon widget placed inside a line edit by comparing it with a field of the same size
 * that holds a leading action: the same icon rectangle, the same caret position and the icon's
 * pixels actually painted. Further tests check that it recentres when the field grows, and that it
 * takes neither clicks nor focus and is not a button to assistive technology.
 */
#include "platform/widgets/line_edit_icon.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A plain red 20 by 20 icon, so the painted centre pixel can be compared with red exactly.
QIcon redSquare()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Where the field draws its caret: where its text starts.
QRect caret(const QLineEdit &field)
{
    return field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

} // namespace

// The picture at the start of a field: where a leading action's icon would be, the text moved
// aside as for one, and no button for a screen reader or the pointer.
class TestLineEditIcon : public QObject
{
    Q_OBJECT

private slots:
    // Two heights check the vertical placement, and the right-to-left row checks that the icon
    // follows the action in a mirrored field.
    void sitsWhereALeadingActionWould_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("46 px") << 46 << false;
        QTest::newRow("30 px") << 30 << false;
        QTest::newRow("46 px, right to left") << 46 << true;
    }

    void sitsWhereALeadingActionWould()
    {
        QFETCH(int, height);
        QFETCH(bool, rightToLeft);
        // One factory builds both fields, so they differ only in the action or the icon;
        // unique_ptr deletes each top-level field at the end.
        const auto field = [&] {
            auto edit = std::make_unique<QLineEdit>();
            edit->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            edit->setFixedSize(240, height);
            return edit;
        };
        std::unique_ptr<QLineEdit> withAction = field();
        withAction->addAction(redSquare(), QLineEdit::LeadingPosition);
        std::unique_ptr<QLineEdit> withIcon = field();
        auto *icon = new PLineEditIcon(withIcon.get());
        icon->setIcon(redSquare());
        withAction->show();
        withIcon->show();
        QVERIFY(QTest::qWaitForWindowExposed(withAction.get()));
        QVERIFY(QTest::qWaitForWindowExposed(withIcon.get()));

        // The field shows its action through a QToolButton child, and that button's geometry is
        // what the icon must match.
        auto *button = withAction->findChild<QToolButton *>();
        QVERIFY(button);
        QCOMPARE(icon->geometry(), button->geometry());
        // Equal carets mean the icon leaves the text the same room as the action does, both with
        // the field empty and with text in it.
        QCOMPARE(caret(*withIcon), caret(*withAction));
        withAction->setText(QStringLiteral("owner@example.com"));
        withIcon->setText(QStringLiteral("owner@example.com"));
        QCOMPARE(caret(*withIcon), caret(*withAction));

        // The picture is painted, in its place.
        const QImage shown = withIcon->grab().toImage();
        // Sampling the grabbed field at the icon's centre shows the icon is really drawn, not only
        // placed.
        QCOMPARE(shown.pixelColor(icon->geometry().center()), QColor(Qt::red));
    }

    void followsTheFieldsSize()
    {
        QLineEdit field;
        field.resize(240, 46);
        auto *icon = new PLineEditIcon(&field);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.resize(240, 80);
        // QTRY_COMPARE waits, since the icon may move only after the field's resize has been
        // handled.
        QTRY_COMPARE(icon->geometry().center().y(), field.rect().center().y());
    }

    void isNoButton()
    {
        QLineEdit field;
        field.setAccessibleName(QStringLiteral("Email"));
        auto *icon = new PLineEditIcon(&field);
        icon->setIcon(redSquare());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(field.findChildren<QAbstractButton *>().isEmpty());
        QVERIFY(icon->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(icon->focusPolicy(), Qt::NoFocus);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&field);
        // No accessible child of the field may report the Button role, so a screen reader finds
        // only the field.
        for (int i = 0; i < read->childCount(); ++i)
            QVERIFY(read->child(i)->role() != QAccessible::Button);
    }
};

P_TEST_MAIN(TestLineEditIcon)
#include "test_line_edit_icon.moc"
