#include "app/ui/widgets/text_field_focus.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

void PTextFieldFocus::install(QCoreApplication *application)
{
    if (!application || application->findChild<PTextFieldFocus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new PTextFieldFocus(application));
}

PTextFieldFocus::PTextFieldFocus(QObject *parent)
    : QObject(parent)
{
}

bool PTextFieldFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // A field with an input mask places its cursor on focus instead: Qt's own way stays.
    if (!edit || !edit->inputMask().isEmpty())
        return false;
    // The same focus-in without the Tab's reason: the field draws its focus and its cursor, and
    // selects nothing yet.
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(edit, &plain);
    const QPointer<QLineEdit> field(edit);
    QTimer::singleShot(0, edit, [field] {
        if (field && field->hasFocus() && !field->hasSelectedText())
            field->selectAll();
    });
    return true;
}
