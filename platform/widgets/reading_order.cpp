#include "platform/widgets/reading_order.h"

#include <QFocusEvent>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

// Set on a page that holds the focus until it shows where reading it starts.
constexpr char landingPending[] = "pReadingOrderLandingPending";
// Set on a page's title (markTitle).
constexpr char pageTitle[] = "pReadingOrderTitle";
// Set on a widget a scroll area scrolls from beside it (setScrolledBy).
constexpr char scrolledByArea[] = "pReadingOrderScrolledBy";

// Shown, or to show once its window does (the first page, built before the window shows).
bool showing(const QWidget *widget)
{
    return widget->isVisibleTo(widget->window());
}

// The widgets a layout holds, directly or in layouts inside it, in the order it shows them.
void appendLaidOut(const QLayout *layout, const QWidget *owner, QList<QWidget *> &out)
{
    QList<int> indexes;
    for (int i = 0; i < layout->count(); ++i)
        indexes.append(i);
    if (const auto *grid = qobject_cast<const QGridLayout *>(layout)) {
        // Row by row, each row from its first column.
        const auto cell = [grid](int index) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            return std::pair{row, column};
        };
        std::stable_sort(indexes.begin(), indexes.end(), [&cell](int a, int b) { return cell(a) < cell(b); });
    } else if (const auto *box = qobject_cast<const QBoxLayout *>(layout)) {
        if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
            std::reverse(indexes.begin(), indexes.end());
    }
    for (int index : std::as_const(indexes)) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget()) {
            if (widget->parentWidget() == owner)
                out.append(widget);
        } else if (const QLayout *inner = item->layout()) {
            appendLaidOut(inner, owner, out);
        }
    }
}

void collect(QWidget *widget, const QWidget *keep, QList<QWidget *> &out)
{
    const auto *scrollArea = qobject_cast<const QAbstractScrollArea *>(widget);
    const bool selfAfterChildren = scrollArea && widget->focusPolicy() != Qt::NoFocus;
    if (!selfAfterChildren)
        out.append(widget);

    QList<QWidget *> children;
    if (const QLayout *layout = widget->layout())
        appendLaidOut(layout, widget, children);
    // Children the widget places itself (a grid of cards, a field's buttons) read from the top,
    // each row from its start.
    QList<QWidget *> placed;
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !children.contains(child))
            placed.append(child);
    }
    const bool rightToLeft = widget->layoutDirection() == Qt::RightToLeft;
    std::stable_sort(placed.begin(), placed.end(), [rightToLeft](const QWidget *a, const QWidget *b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return rightToLeft ? a->x() > b->x() : a->x() < b->x();
    });
    children.append(placed);
    for (QWidget *child : std::as_const(children)) {
        if (child->isWindow())
            continue;
        // A hidden part holds no stop; it is walked only to find where `keep` stands.
        if (child->isHidden() && !(keep && (child == keep || child->isAncestorOf(keep))))
            continue;
        collect(child, keep, out);
    }

    if (selfAfterChildren)
        out.append(widget);
}

// What reading starts with when no control comes first: the page's title, when it shows.
bool isTitle(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    return label && widget->property(pageTitle).toBool() && showing(widget) && !label->text().trimmed().isEmpty();
}

void scrollIntoView(QWidget *target)
{
    for (QWidget *parent = target->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent)) {
            if (area->widget() && area->widget()->isAncestorOf(target))
                area->ensureWidgetVisible(target);
        }
    }
}

} // namespace

namespace PReadingOrder {

QList<QWidget *> widgets(QWidget *root, const QWidget *keep)
{
    QList<QWidget *> out;
    if (root)
        collect(root, keep, out);
    return out;
}

bool isStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && showing(widget)
           && widget->isEnabled();
}

QWidget *nextStop(QWidget *root, const QWidget *from, bool forward)
{
    const QList<QWidget *> order = widgets(root, from);
    const qsizetype count = order.size();
    if (count == 0)
        return nullptr;
    qsizetype position = from ? order.indexOf(const_cast<QWidget *>(from)) : -1;
    if (position < 0)
        position = forward ? -1 : count;
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype index = ((position + (forward ? step : -step)) % count + count) % count;
        QWidget *candidate = order.at(index);
        if (candidate != from && isStop(candidate))
            return candidate;
    }
    return nullptr;
}

QWidget *stopBeside(QWidget *root, const QWidget *part)
{
    const QList<QWidget *> order = widgets(root, part);
    const qsizetype position = order.indexOf(const_cast<QWidget *>(part));
    if (position < 0)
        return nullptr;
    // Neither the part nor anything in it, wherever the order puts it (a list that takes the focus
    // comes after the header it holds), nor a widget that holds the part (it goes with the part's
    // page, or it is a list whose items the part was).
    const auto outside = [part](const QWidget *widget) {
        return widget != part && !part->isAncestorOf(widget) && !widget->isAncestorOf(part);
    };
    for (qsizetype i = position + 1; i < order.size(); ++i) {
        if (outside(order.at(i)) && isStop(order.at(i)))
            return order.at(i);
    }
    for (qsizetype i = position - 1; i >= 0; --i) {
        if (outside(order.at(i)) && isStop(order.at(i)))
            return order.at(i);
    }
    return nullptr;
}

void setScrolledBy(QWidget *widget, QAbstractScrollArea *area)
{
    // The widget goes with its area (a header the list owns): no pointer outlives it.
    widget->setProperty(scrolledByArea, QVariant::fromValue(static_cast<QObject *>(area)));
}

QAbstractScrollArea *scrolledBy(const QWidget *widget)
{
    return qobject_cast<QAbstractScrollArea *>(widget->property(scrolledByArea).value<QObject *>());
}

void markTitle(QWidget *title)
{
    title->setProperty(pageTitle, true);
}

QWidget *landing(QWidget *page)
{
    for (QWidget *widget : widgets(page)) {
        if (widget != page && (isStop(widget) || isTitle(widget)))
            return widget;
    }
    return nullptr;
}

bool holdsFocus(const QWidget *page)
{
    const QWidget *focused = page->window()->focusWidget();
    return !focused || focused == page || page->isAncestorOf(focused);
}

bool withTheWindow(const QFocusEvent *event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

void focus(QWidget *target, bool forward)
{
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    scrollIntoView(target);
}

void landFocus(QWidget *page)
{
    if (!page)
        return;
    if (QWidget *target = landing(page)) {
        page->setProperty(landingPending, QVariant());
        target->setFocus(Qt::OtherFocusReason);
        scrollIntoView(target);
        return;
    }
    page->setProperty(landingPending, true);
    page->setFocus(Qt::OtherFocusReason);
}

void settleLanding(QWidget *screen)
{
    // The window's focus, also while another window is active (the page is built before its
    // window shows).
    QWidget *waiting = screen ? screen->window()->focusWidget() : nullptr;
    if (!waiting || !screen || !waiting->property(landingPending).toBool())
        return;
    if (waiting != screen && !waiting->isAncestorOf(screen))
        return;
    landFocus(waiting);
}

} // namespace PReadingOrder
