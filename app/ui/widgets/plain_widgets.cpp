#include "app/ui/widgets/plain_widgets.h"

#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/reading_order.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

namespace {

// Qt's scroll area measures its content for its scroll bars when the content's layout asks, and
// also at once on every style change: a theme change, which styles every widget anew one after
// the other, had each column measure all it holds (every text laid out) in the middle of it, the
// columns of hidden pages too. This one measures after a style change once the styling is over
// (a posted layout request, which Qt merges), and a hidden one when it shows again.
class ScrollColumn : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
            m_measure = true;
            if (isVisible())
                QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
            // All that QScrollArea does with it but the measuring.
            return QAbstractScrollArea::event(event);
        case QEvent::LayoutRequest:
            m_measure = false;
            break;
        case QEvent::Show:
            if (m_measure) {
                QEvent request(QEvent::LayoutRequest);
                QScrollArea::event(&request);
                m_measure = false;
            }
            break;
        default:
            break;
        }
        return QScrollArea::event(event);
    }

private:
    bool m_measure = false;
};

} // namespace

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
    auto *scroll = new ScrollColumn(parent);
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
