#include "app/ui/widgets/keyboard_dismiss_scope.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

PKeyboardDismissScope::PKeyboardDismissScope(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("keyboardDismissScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Clicks land on whichever widget is under the pointer, at any depth: watch them all here.
    qApp->installEventFilter(this);
}

PKeyboardDismissScope::~PKeyboardDismissScope()
{
    qApp->removeEventFilter(this);
}

bool PKeyboardDismissScope::isTextInput(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

void PKeyboardDismissScope::dismissUnless(const QWidget *target)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    // The field may be the focus proxy of a composite (a spin box's or combo box's line edit).
    QWidget *field = focused;
    while (field && !isTextInput(field) && field != this)
        field = field->parentWidget();
    if (!field || field == this)
        return;
    if (target == field || field->isAncestorOf(target))
        return;
    field->clearFocus();
}

bool PKeyboardDismissScope::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::Wheel)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || !isAncestorOf(target))
        return false;
    if (type == QEvent::MouseButtonPress) {
        dismissUnless(target);
    } else {
        // A touch pad drags the view it scrolls; a mouse wheel does not.
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollUpdate)
            dismissUnless(target);
    }
    return false;
}
