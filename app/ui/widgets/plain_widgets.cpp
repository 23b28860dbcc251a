#include "app/ui/widgets/plain_widgets.h"

#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/reading_order.h"

#include <QLabel>
#include <QScrollArea>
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

QScrollArea *scrollColumn(QWidget *content, QWidget *parent, ScrollBackground background)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (background == ScrollBackground::page) {
        scroll->viewport()->setAutoFillBackground(false);
        if (content)
            content->setAutoFillBackground(false);
    }
    if (content)
        scroll->setWidget(content);
    return scroll;
}

void retire(QWidget *widget)
{
    if (!widget)
        return;
    // A part that goes with the keyboard focus in it would hand it, as it hides, to the window's
    // next control (the sidebar's first entry, the app bar): it stays where the part was.
    QWidget *parent = widget->parentWidget();
    if (parent && !widget->isWindow() && widget->isAncestorOf(widget->window()->focusWidget())) {
        QWidget *beside = PReadingOrder::stopBeside(parent, widget);
        (beside ? beside : parent)->setFocus(Qt::OtherFocusReason);
    }
    widget->hide();
    widget->deleteLater();
}

} // namespace PPlainWidgets
