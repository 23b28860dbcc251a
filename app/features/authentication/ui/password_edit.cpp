#include "app/features/authentication/ui/password_edit.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/password_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace {

// The field as assistive technology sees it: a password text (whatever the screen shows) whose
// text is the bullets, with the cursor and the selection where they are.
class PasswordEditAccessible : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface
{
public:
    explicit PasswordEditAccessible(PPasswordEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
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
        const QString text = QAccessibleWidget::text(type);
        // As Qt's own line edit: without a description, the placeholder describes the field.
        if (type == QAccessible::Description && text.isEmpty())
            return edit()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text type, const QString &text) override
    {
        if (type == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(type, text);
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
        const int length = characterCount();
        if (endOffset == -1)
            endOffset = length;
        startOffset = qBound(0, startOffset, length);
        endOffset = qBound(0, endOffset, length);
        if (startOffset >= endOffset)
            return {};
        return QString(endOffset - startOffset, edit()->maskCharacter());
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return item(Side::Before, offset, boundaryType, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return item(Side::After, offset, boundaryType, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return item(Side::At, offset, boundaryType, startOffset, endOffset);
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

    // One run of no attributes over the whole text.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset)
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Editing as typing does: through the line control, so the validator, the maximum length and
    // undo apply, the form hears an edit, and the change is told (in bullets) where it happened.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        PPasswordEdit *field = edit();
        if (field->isReadOnly() || !field->isEnabled())
            return;
        if (endOffset == -1)
            endOffset = characterCount();
        if (startOffset < 0 || startOffset > endOffset || endOffset > characterCount())
            return;
        if (startOffset == endOffset && text.isEmpty())
            return;
        field->setSelection(startOffset, endOffset - startOffset);
        if (text.isEmpty())
            field->del();
        else
            field->insert(text);
    }

private:
    enum class Side { Before, At, After };

    PPasswordEdit *edit() const { return static_cast<PPasswordEdit *>(widget()); }

    // The item of the kind `boundary` at, before or after `offset` (-2: the cursor, -1: the end).
    // A character is one bullet. Bullets are characters of no word or sentence, so a word, a
    // sentence, a line and a paragraph are the whole text (as Ctrl+arrows move the cursor over
    // hidden text): a reader learns nothing of where the text's words end, and nothing walks it.
    QString item(Side side, int offset, QAccessible::TextBoundaryType boundary, int *startOffset, int *endOffset) const
    {
        *startOffset = *endOffset = -1;
        const int length = characterCount();
        if (offset == -2)
            offset = cursorPosition();
        else if (offset == -1)
            offset = length;
        if (length == 0 || offset < 0 || offset > length)
            return {};
        int start = 0;
        int end = length;
        if (boundary == QAccessible::CharBoundary) {
            start = side == Side::Before ? offset - 1 : side == Side::After ? offset + 1 : offset;
            end = start + 1;
            if (start < 0 || end > length)
                return {};
        } else if (side != Side::At) {
            return {};
        }
        *startOffset = start;
        *endOffset = end;
        return QString(end - start, edit()->maskCharacter());
    }
};

} // namespace

PPasswordEdit::PPasswordEdit(QWidget *parent)
    : QLineEdit(parent)
{
    PAccessibleFactory::install<PPasswordEdit, PasswordEditAccessible>();
    PPasswordText::install();
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textChanged, this, [this] { ++m_changes; });
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &PPasswordEdit::noteSelection);
}

PPasswordEdit::~PPasswordEdit()
{
    releaseSelection();
}

QChar PPasswordEdit::maskCharacter() const
{
    return PPasswordText::bullet(this);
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

void PPasswordEdit::setTextShown(bool shown)
{
    setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    if (!shown)
        releaseSelection();
}

void PPasswordEdit::releaseSelection()
{
    if (!m_selection)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == m_selection)
        clipboard->clear(QClipboard::Selection);
    m_selection = nullptr;
}

void PPasswordEdit::noteSelection()
{
    // Qt's line control puts the selected text of a shown field on the system's selection as the
    // mouse button comes up and after keys; it is this field's when it is what the field selects.
    if (echoMode() != QLineEdit::Normal || !hasSelectedText())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsSelection())
        return;
    const QMimeData *selection = clipboard->mimeData(QClipboard::Selection);
    if (selection && selection->text() == selectedText())
        m_selection = selection;
}

void PPasswordEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        tellUndoing([this, event] { QLineEdit::keyPressEvent(event); });
    else
        QLineEdit::keyPressEvent(event);
}

void PPasswordEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's Undo and Redo, told as the keys are.
    for (QAction *action : menu->actions()) {
        const bool undoes = action->text().startsWith(QLineEdit::tr("&Undo"));
        if (!undoes && !action->text().startsWith(QLineEdit::tr("&Redo")))
            continue;
        disconnect(action, nullptr, this, nullptr);
        connect(action, &QAction::triggered, this, [this, undoes] {
            tellUndoing([this, undoes] {
                if (undoes)
                    undo();
                else
                    redo();
            });
        });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void PPasswordEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    releaseSelection();
}

template<typename Edit>
void PPasswordEdit::tellUndoing(Edit &&edit)
{
    const int changes = m_changes;
    const int before = int(text().size());
    const QPointer<PPasswordEdit> alive(this);
    edit();
    if (!alive || m_changes == changes || !QAccessible::isActive())
        return;
    // The whole text replaced: how the undone steps moved the characters is the line control's.
    QAccessibleTextUpdateEvent told(this, 0, QString(before, maskCharacter()), maskedText());
    told.setCursorPosition(cursorPosition());
    QAccessible::updateAccessibility(&told);
}
