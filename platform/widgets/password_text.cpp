/*
 * Filters every accessibility update of the process through maskPasswordText, which decides for
 * each event whether it goes on unchanged, is dropped, or is rebuilt with bullets in place of its
 * characters. handOn then sends the result to the handler that stood before this one or, when
 * there was none, straight to the platform bridge. install and remove swap the handler in and out
 * and keep nextHandler, the only shared state, pointing at the predecessor. handOnInstead builds
 * each replacement on the same object or interface as the original.
 */
#include "platform/widgets/password_text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <type_traits>

namespace {

// The handler the password handler stands in front of; none: the platform's bridge.
QAccessible::UpdateHandler nextHandler = nullptr;

void handOn(QAccessibleEvent *event)
{
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // Where QAccessible::updateAccessibility sends an event when no handler is installed. Sending it
    // through updateAccessibility again would apply a table's model change to its interface twice.
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *bridge = integration->accessibility())
            bridge->notifyAccessibilityUpdate(event);
    }
}

// Hands on an event of `Event`'s type made of `arguments`, about what `original` is about.
template<typename Event, typename... Arguments>
void handOnInstead(QAccessibleEvent *original, Arguments &&...arguments)
{
    // The rebuilt event takes the original's cursor position rather than one worked out from its
    // own arguments, so the caret a screen reader reports stays where the edit left it; a value
    // change is no cursor event and skips that step.
    const auto send = [original](Event &told) {
        if constexpr (std::is_base_of_v<QAccessibleTextCursorEvent, Event>)
            told.setCursorPosition(static_cast<QAccessibleTextCursorEvent *>(original)->cursorPosition());
        handOn(&told);
    };
    // An event about an object is rebuilt on that object and keeps its child index; one made from
    // an interface alone is rebuilt on that same interface.
    if (QObject *object = original->object()) {
        Event told(object, std::forward<Arguments>(arguments)...);
        told.setChild(original->child());
        send(told);
    } else {
        Event told(original->accessibleInterface(), std::forward<Arguments>(arguments)...);
        send(told);
    }
}

bool mayCarryText(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated
           || type == QAccessible::ValueChanged;
}

void maskPasswordText(QAccessibleEvent *event)
{
    // Only these four types can carry characters, so every other event costs a single check.
    if (!mayCarryText(event->type())) {
        handOn(event);
        return;
    }
    QAccessibleInterface *read = event->accessibleInterface();
    if (!read || !read->state().passwordEdit) {
        handOn(event);
        return;
    }
    auto *field = qobject_cast<QWidget *>(read->object());
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field); lineEdit && lineEdit->echoMode() == QLineEdit::NoEcho)
        return;
    const QChar bullet = PPasswordText::bullet(field);
    // One bullet for each UTF-16 unit: "abc" becomes three bullets, and positions stay as they
    // were, so offsets still match the field.
    const auto bullets = [bullet](const QString &text) { return QString(text.size(), bullet); };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        // A failed cast means an event of this type that is not the subclass, with no text to
        // read, so it goes on as it is.
        if (const auto *inserted = dynamic_cast<const QAccessibleTextInsertEvent *>(event))
            handOnInstead<QAccessibleTextInsertEvent>(event, inserted->changePosition(), bullets(inserted->textInserted()));
        else
            handOn(event);
        break;
    }
    case QAccessible::TextRemoved: {
        if (const auto *removed = dynamic_cast<const QAccessibleTextRemoveEvent *>(event))
            handOnInstead<QAccessibleTextRemoveEvent>(event, removed->changePosition(), bullets(removed->textRemoved()));
        else
            handOn(event);
        break;
    }
    case QAccessible::TextUpdated: {
        if (const auto *updated = dynamic_cast<const QAccessibleTextUpdateEvent *>(event))
            handOnInstead<QAccessibleTextUpdateEvent>(event, updated->changePosition(), bullets(updated->textRemoved()),
                                                      bullets(updated->textInserted()));
        else
            handOn(event);
        break;
    }
    default: {
        // Told by its type, which a plain event of that type only pretends to be: read as what it is.
        const auto *changed = dynamic_cast<const QAccessibleValueChangeEvent *>(event);
        const QVariant value = changed ? changed->value() : QVariant();
        // Only a string is masked; a number, or the empty variant left when the cast failed, goes
        // on unchanged.
        if (value.typeId() == QMetaType::QString)
            handOnInstead<QAccessibleValueChangeEvent>(event, QVariant(bullets(value.toString())));
        else
            handOn(event);
        break;
    }
    }
}

} // namespace

QChar PPasswordText::bullet(const QWidget *field)
{
    if (!field)
        return QChar(char16_t(0x25CF));
    QStyleOptionFrame option;
    option.initFrom(field);
    // The style answers with the character's code as an int.
    return QChar(char16_t(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, field)));
}

void PPasswordText::install()
{
    // installUpdateHandler returns the handler it replaced. When that is this handler, install has
    // run before and nextHandler already holds the right predecessor, so it is kept rather than
    // pointed at this handler itself.
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&maskPasswordText);
    if (before != &maskPasswordText)
        nextHandler = before;
}

bool PPasswordText::remove()
{
    // Swapping in nextHandler is how the installed handler is read. When it was not this one,
    // another handler stands in front, and the swap is undone so that handler's chain stays as it
    // was.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nextHandler);
    if (installed == &maskPasswordText) {
        nextHandler = nullptr;
        return true;
    }
    QAccessible::installUpdateHandler(installed);
    return false;
}
