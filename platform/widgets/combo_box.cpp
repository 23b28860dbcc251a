#include "platform/widgets/combo_box.h"

#include "platform/widgets/accessible_factory.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// What Qt tells of a combo box (its list as the child, the line edit of an editable one as the
// second; on X11 the current text as the name, a label's relation naming it), and the current text
// as a text a reader reads as the value.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ComboBoxAccessible(PComboBox *comboBox)
        : QAccessibleWidget(comboBox, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->isEditable())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == comboBox()->view())
            return 0;
        if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (comboBox()->isEditable() && comboBox()->lineEdit()->rect().contains(x, y))
            return child(1);
        return nullptr;
    }

    // An editable combo box's line edit has the focus for a reader (the combo box is its focus
    // proxy).
    QAccessibleInterface *focusChild() const override { return comboBox()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text type) const override
    {
        QString text;
        if (type == QAccessible::Name || type == QAccessible::Value)
            text = value();
        else if (type == QAccessible::Accelerator)
            text = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        return text.isEmpty() ? QAccessibleWidget::text(type) : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = comboBox()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString &actionName) const override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return {};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != showMenuAction() && actionName != pressAction())
            return;
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The value as a read-only text without a caret or a selection.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = value();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(value().size()); }

    QRect characterRect(int offset) const override
    {
        const QString all = value();
        if (offset < 0 || offset >= all.size())
            return {};
        const QFontMetrics metrics(comboBox()->font());
        const QRect field = textField();
        const int left = field.left() + metrics.horizontalAdvance(all.left(offset));
        const QRect rect(left, field.top() + (field.height() - metrics.height()) / 2,
                         metrics.horizontalAdvance(all.mid(offset, 1)), metrics.height());
        return QRect(comboBox()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = comboBox()->mapFromGlobal(point);
        const QRect field = textField();
        if (!field.contains(local))
            return -1;
        const QString all = value();
        const QFontMetrics metrics(comboBox()->font());
        for (int offset = 0; offset < all.size(); ++offset) {
            if (local.x() < field.left() + metrics.horizontalAdvance(all.left(offset + 1)))
                return offset;
        }
        return -1;
    }

    void scrollToSubstring(int, int) override {}

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset < 0 || offset > characterCount() ? -1 : offset;
        if (*startOffset >= 0) {
            *startOffset = 0;
            *endOffset = characterCount();
        }
        return {};
    }

private:
    PComboBox *comboBox() const { return static_cast<PComboBox *>(widget()); }

    QString value() const
    {
        return comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    }

    // Where the combo box shows its text, in its own coordinates.
    QRect textField() const
    {
        QStyleOptionComboBox option;
        option.initFrom(comboBox());
        option.editable = comboBox()->isEditable();
        option.currentText = comboBox()->currentText();
        return comboBox()->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, comboBox());
    }
};

} // namespace

PComboBox::PComboBox(QWidget *parent)
    : QComboBox(parent)
{
    PAccessibleFactory::install<PComboBox, ComboBoxAccessible>();
    // A new value while the list is closed: the item of the value takes a reader's focus, so the
    // value is said (the list, while open, has the focus and says its current item itself). After
    // Qt's own word of the change (a new name and a selection change of the combo box, which Orca
    // takes for no news from a combo box without a selection interface) and whatever else the
    // change brings about (the focus back from a closed list), so the value is said last.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        // A change the owner made here (a value set while the keyboard is elsewhere says nothing).
        if (QAccessible::isActive() && hasFocus())
            QMetaObject::invokeMethod(this, [this] { tellCurrentItem(); }, Qt::QueuedConnection);
    });
}

void PComboBox::tellCurrentItem()
{
    if (currentIndex() < 0 || !hasFocus() || view()->isVisible() || !QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view());
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *item = table ? table->cellAt(currentIndex(), modelColumn()) : nullptr;
    if (!item)
        return;
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}
