#include "app/ui/widgets/plain_widgets.h"

#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "platform/widgets/flow_layout.h"

#include <QLabel>
#include <QWidget>

namespace PPlainWidgets {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *nameLabel(const QString &name, int maxLines, QWidget *parent)
{
    auto *label = new PElidedLabel(maxLines, parent);
    label->setFullText(POutsideText::excerpt(name, POutsideText::nameLimit, 1));
    return label;
}

QWidget *flowBox(int spacing, QWidget *parent)
{
    auto *box = new QWidget(parent);
    new PFlowLayout(box, spacing, spacing);
    return box;
}

void retire(QWidget *widget)
{
    if (!widget)
        return;
    // A part that goes with the keyboard focus in it would hand it, as it hides, to the window's
    // next control (the sidebar's first entry, the app bar): it stays on the screen, with the
    // part's parent.
    QWidget *parent = widget->parentWidget();
    if (parent && !widget->isWindow() && widget->isAncestorOf(widget->window()->focusWidget()))
        parent->setFocus(Qt::OtherFocusReason);
    widget->hide();
    widget->deleteLater();
}

} // namespace PPlainWidgets
