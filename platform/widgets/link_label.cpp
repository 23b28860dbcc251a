#include "platform/widgets/link_label.h"

PLinkLabel::PLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

bool PLinkLabel::focusNextPrevChild(bool next)
{
    // QLabel moves from link to link and hands the focus on after the last one; from a link at
    // the very start of the text it finds that same link again on the way back.
    const int before = hasSelectedText() ? selectionStart() : -1;
    const QString selected = selectedText();
    const bool moved = QLabel::focusNextPrevChild(next);
    if (hasFocus() && hasSelectedText() && selectionStart() == before && selectedText() == selected)
        return QFrame::focusNextPrevChild(next);
    return moved;
}
