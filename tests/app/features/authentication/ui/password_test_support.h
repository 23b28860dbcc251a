#pragma once

// The password fields of the application, on the pages that hold them, and the ways of editing
// one, for the tests that ask every one of them the same.

#include "auth_page_fixture.h"

#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/authentication/ui/register_page.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace PPasswordTest {

struct PasswordField
{
    const char *row; // the test row's name
    QString page; // for open()
    QString objectName; // of the line edit
};

// Sign-in, sign-up (the password and its confirmation), and the new password of a reset or a
// change (the password and its confirmation).
inline QList<PasswordField> passwordFields()
{
    return {{"sign-in", QStringLiteral("login"), QStringLiteral("loginPasswordField")},
            {"sign-up password", QStringLiteral("register"), QStringLiteral("registerPasswordField")},
            {"sign-up confirmation", QStringLiteral("register"), QStringLiteral("registerConfirmPasswordField")},
            {"new password", QStringLiteral("reset"), QStringLiteral("passwordResetNewPasswordField")},
            {"new password again", QStringLiteral("reset"), QStringLiteral("passwordResetConfirmPasswordField")}};
}

// Shows `page` ("login", "register" or "reset": the new password's form, signed in as after a
// reset link or from the settings) as a window of its own, in `shown`. Fails the test on the way
// when it cannot.
inline void open(PAuthUiTest::Fixture &fx, const QString &page, std::unique_ptr<QWidget> &shown)
{
    if (page == QLatin1String("login")) {
        shown = std::make_unique<PLoginPage>(fx.container(), fx.navigation);
    } else if (page == QLatin1String("register")) {
        shown = std::make_unique<PRegisterPage>(fx.container(), fx.navigation);
    } else {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("fields"));
        fx.fake().createOwner(email);
        QVERIFY(fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(fx.state()), ::toString(PAuthState::authenticated));
        shown = std::make_unique<PPasswordResetPage>(fx.container(), fx.navigation, PPasswordResetMode::update,
                                                     PAuthUiTest::location(QStringLiteral("/password-reset/update")));
    }
    shown->resize(1280, 900);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    PTestWait::settleEvents();
}

// Runs one step of an edit on `field`; false for a step it does not know: "type:abc" (keys),
// "key:Undo" (Backspace, Delete, CtrlBackspace, SelectAll, Cut, Undo, Redo), "paste:abc" (the
// clipboard, then the paste key), "commit:abc" (an input method), "set:abc", "clear", "menu:Paste:abc"
// (the context menu's action, with the clipboard's text), "middle:abc" (the middle button, with the
// system's selection), "drop:abc", "slot:insert:abc" (a QLineEdit slot: insert, paste, cut, del,
// backspace, setText, clear, undo, redo), "a11y:replace:1:3:abc" (assistive technology's editing:
// insert, delete, replace, value).
inline bool edit(QLineEdit *field, const QString &step)
{
    const QString kind = step.section(QLatin1Char(':'), 0, 0);
    const QString what = step.section(QLatin1Char(':'), 1, 1);
    const QString rest = step.section(QLatin1Char(':'), 2);
    const QString argument = step.section(QLatin1Char(':'), 1);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
    const QPoint end(field->width() - 4, field->height() / 2);
    if (kind == QLatin1String("type")) {
        QTest::keyClicks(field, argument);
    } else if (kind == QLatin1String("key")) {
        static const QHash<QString, QKeySequence> keys{
            {QStringLiteral("Backspace"), QKeySequence(Qt::Key_Backspace)},
            {QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete)},
            {QStringLiteral("CtrlBackspace"), QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
            {QStringLiteral("SelectAll"), QKeySequence(QKeySequence::SelectAll)},
            {QStringLiteral("Cut"), QKeySequence(QKeySequence::Cut)},
            {QStringLiteral("Undo"), QKeySequence(QKeySequence::Undo)},
            {QStringLiteral("Redo"), QKeySequence(QKeySequence::Redo)},
        };
        if (!keys.contains(argument))
            return false;
        QTest::keySequence(field, keys.value(argument));
    } else if (kind == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(argument);
        QTest::keySequence(field, QKeySequence::Paste);
    } else if (kind == QLatin1String("commit")) {
        QInputMethodEvent commit;
        commit.setCommitString(argument);
        QApplication::sendEvent(field, &commit);
    } else if (kind == QLatin1String("set")) {
        field->setText(argument);
    } else if (kind == QLatin1String("clear")) {
        field->clear();
    } else if (kind == QLatin1String("menu")) {
        // The context menu's action, picked as the owner picks it (it runs after the menu's event).
        if (!rest.isEmpty())
            QGuiApplication::clipboard()->setText(rest);
        QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        QAction *picked = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')).startsWith(what))
                picked = action;
        }
        if (!picked || !picked->isEnabled())
            return false;
        menu->setActiveAction(picked);
        QTest::keyClick(menu, Qt::Key_Return);
    } else if (kind == QLatin1String("middle")) {
        QGuiApplication::clipboard()->setText(argument, QClipboard::Selection);
        QTest::mouseClick(field, Qt::MiddleButton, {}, end);
    } else if (kind == QLatin1String("drop")) {
        // Dragged in from another window (the drop goes where the drag entered).
        QMimeData dropped;
        dropped.setText(argument);
        QDragEnterEvent enter(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
    } else if (kind == QLatin1String("slot")) {
        // QLineEdit's own functions (through a QLineEdit *: none of them is virtual).
        if (what == QLatin1String("paste"))
            QGuiApplication::clipboard()->setText(rest);
        if (what == QLatin1String("insert"))
            field->insert(rest);
        else if (what == QLatin1String("paste"))
            field->paste();
        else if (what == QLatin1String("cut"))
            field->cut();
        else if (what == QLatin1String("del"))
            field->del();
        else if (what == QLatin1String("backspace"))
            field->backspace();
        else if (what == QLatin1String("setText"))
            field->setText(rest);
        else if (what == QLatin1String("clear"))
            field->clear();
        else if (what == QLatin1String("undo"))
            field->undo();
        else if (what == QLatin1String("redo"))
            field->redo();
        else
            return false;
    } else if (kind == QLatin1String("a11y")) {
        // Assistive technology's editing (voice control, a desktop tool), as Qt's bridge calls it.
        QAccessibleEditableTextInterface *editable = read ? read->editableTextInterface() : nullptr;
        const QStringList parts = rest.split(QLatin1Char(':'));
        if (!editable)
            return false;
        if (what == QLatin1String("insert") && parts.size() == 2)
            editable->insertText(parts.at(0).toInt(), parts.at(1));
        else if (what == QLatin1String("delete") && parts.size() == 2)
            editable->deleteText(parts.at(0).toInt(), parts.at(1).toInt());
        else if (what == QLatin1String("replace") && parts.size() == 3)
            editable->replaceText(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2));
        else if (what == QLatin1String("value"))
            read->setText(QAccessible::Value, rest);
        else
            return false;
    } else {
        return false;
    }
    return true;
}

} // namespace PPasswordTest
