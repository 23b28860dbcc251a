#include "app/features/authentication/ui/password_edit.h"

#include "platform/widgets/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The field as assistive technology sees it: a password text (whatever the screen shows) whose
// text is the bullets, with the cursor and the selection where they are.
class PasswordEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PasswordEditAccessible(PPasswordEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    // While the field edits its text, Qt drops what its line control tells (an event of an invalid
    // interface goes nowhere): the field tells the edit itself afterwards.
    bool isValid() const override { return QAccessibleWidget::isValid() && !edit()->isEditingQuietly(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return edit()->maskedText();
        return QAccessibleWidget::text(type);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset)
            return {};
        return edit()->maskedText().mid(startOffset, endOffset - startOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), boundaryType, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), boundaryType, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return QAccessibleTextInterface::textAtOffset(atCursor(offset), boundaryType, startOffset, endOffset);
    }

    int characterCount() const override { return int(edit()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QRect rect = edit()->characterRect(offset);
        if (rect.isEmpty())
            return {};
        return {edit()->mapToGlobal(rect.topLeft()), rect.size()};
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset)
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    PPasswordEdit *edit() const { return static_cast<PPasswordEdit *>(widget()); }
    // AT-SPI asks for the text at the cursor as offset -2.
    int atCursor(int offset) const { return offset == -2 ? edit()->cursorPosition() : offset; }
};

bool isTextEvent(const QKeyEvent *event)
{
    // Enter edits nothing: it submits the form, whose work (disabling the field while it is busy, a
    // page change) is told as it happens.
    return event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter;
}

} // namespace

PPasswordEdit::PPasswordEdit(QWidget *parent)
    : QLineEdit(parent)
{
    PAccessibleFactory::install<PPasswordEdit, PasswordEditAccessible>();
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_quiet > 0)
            m_edited = true;
    });
}

PPasswordEdit::~PPasswordEdit() = default;

QChar PPasswordEdit::maskCharacter() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return QChar(char16_t(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this)));
}

QString PPasswordEdit::maskedText() const
{
    return QString(text().size(), maskCharacter());
}

QRect PPasswordEdit::characterRect(int offset) const
{
    if (offset < 0 || offset >= text().size())
        return {};
    // Measured from the cursor's place: each character as one bullet, so that no width tells which
    // character it is (also while the text shows).
    const int advance = QFontMetrics(font()).horizontalAdvance(maskCharacter());
    const QRect cursor = cursorRect();
    const int x = cursor.center().x() + (offset - cursorPosition()) * advance;
    return {x, cursor.top(), advance, cursor.height()};
}

void PPasswordEdit::setText(const QString &text)
{
    editQuietly([this, &text] { QLineEdit::setText(text); });
}

void PPasswordEdit::clear()
{
    editQuietly([this] { QLineEdit::clear(); });
}

void PPasswordEdit::keyPressEvent(QKeyEvent *event)
{
    if (isTextEvent(event))
        editQuietly([this, event] { QLineEdit::keyPressEvent(event); });
    else
        QLineEdit::keyPressEvent(event);
}

void PPasswordEdit::inputMethodEvent(QInputMethodEvent *event)
{
    editQuietly([this, event] { QLineEdit::inputMethodEvent(event); });
}

void PPasswordEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the selection of another window.
    editQuietly([this, event] { QLineEdit::mouseReleaseEvent(event); });
}

void PPasswordEdit::dropEvent(QDropEvent *event)
{
    editQuietly([this, event] { QLineEdit::dropEvent(event); });
}

void PPasswordEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's actions (Paste, Delete, Undo) edit the text after this event, as one is chosen:
    // the field stays quiet while the menu is open, until the chosen action has run.
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    beginQuiet();
    connect(menu, &QMenu::aboutToHide, this,
            [this] { QMetaObject::invokeMethod(this, &PPasswordEdit::endQuiet, Qt::QueuedConnection); });
    menu->popup(event->globalPos());
    event->accept();
}

template<typename Edit>
void PPasswordEdit::editQuietly(Edit &&edit)
{
    const QPointer<PPasswordEdit> alive(this);
    beginQuiet();
    edit();
    if (alive)
        endQuiet();
}

void PPasswordEdit::beginQuiet()
{
    if (m_quiet++ > 0)
        return;
    m_before = snapshot();
    m_edited = false;
}

void PPasswordEdit::endQuiet()
{
    if (m_quiet == 0 || --m_quiet > 0)
        return;
    tellChange(m_before, m_edited);
}

PPasswordEdit::Snapshot PPasswordEdit::snapshot() const
{
    Snapshot shot;
    shot.length = int(text().size());
    shot.cursor = cursorPosition();
    if (hasSelectedText()) {
        shot.selectionStart = selectionStart();
        shot.selectionEnd = selectionEnd();
    }
    return shot;
}

void PPasswordEdit::tellChange(const Snapshot &before, bool edited)
{
    if (!QAccessible::isActive())
        return;
    const Snapshot after = snapshot();
    if (edited) {
        // The edit as the positions tell it: what was selected, or the characters between the
        // cursor's places, went, and the cursor stands after what came. An edit those do not
        // explain (a whole new text) is told as the whole text replaced.
        int at = 0;
        int removed = 0;
        int inserted = 0;
        if (before.selectionEnd > before.selectionStart) {
            at = before.selectionStart;
            removed = before.selectionEnd - before.selectionStart;
            inserted = after.length - before.length + removed;
        } else if (after.length >= before.length) {
            inserted = after.length - before.length;
            at = after.cursor - inserted;
        } else {
            removed = before.length - after.length;
            at = after.cursor;
        }
        const bool explained = at >= 0 && removed >= 0 && inserted >= 0 && at + removed <= before.length
                               && at + inserted == after.cursor && (removed > 0 || inserted > 0);
        if (!explained) {
            at = 0;
            removed = before.length;
            inserted = after.length;
        }
        const QChar mask = maskCharacter();
        if (removed > 0 && inserted > 0) {
            QAccessibleTextUpdateEvent event(this, at, QString(removed, mask), QString(inserted, mask));
            event.setCursorPosition(after.cursor);
            QAccessible::updateAccessibility(&event);
        } else if (removed > 0) {
            QAccessibleTextRemoveEvent event(this, at, QString(removed, mask));
            event.setCursorPosition(after.cursor);
            QAccessible::updateAccessibility(&event);
        } else if (inserted > 0) {
            QAccessibleTextInsertEvent event(this, at, QString(inserted, mask));
            event.setCursorPosition(after.cursor);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (after.selectionStart != before.selectionStart || after.selectionEnd != before.selectionEnd) {
        QAccessibleTextSelectionEvent event(this, after.selectionStart, after.selectionEnd);
        event.setCursorPosition(after.cursor);
        QAccessible::updateAccessibility(&event);
    }
    if (edited || after.cursor != before.cursor) {
        QAccessibleTextCursorEvent event(this, after.cursor);
        QAccessible::updateAccessibility(&event);
    }
}
