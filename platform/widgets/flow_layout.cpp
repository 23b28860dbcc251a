/*
 * Lays items out in rows that wrap at the available width, mirrored for a right-to-left parent.
 * The layout owns its items in m_items, deletes them in its destructor and invalidates on each
 * change so the parent asks for sizes again. arrange is the single placement routine:
 * heightForWidth runs it without applying to measure, and setGeometry runs it to place items.
 * sizeHint assumes every visible item on one row.
 */
#include "platform/widgets/flow_layout.h"

#include <QWidget>

PFlowLayout::PFlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

PFlowLayout::~PFlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void PFlowLayout::setHorizontalSpacing(int spacing)
{
    // A negative spacing clamps to zero.
    m_horizontalSpacing = qMax(0, spacing);
    invalidate();
}

void PFlowLayout::setVerticalSpacing(int spacing)
{
    m_verticalSpacing = qMax(0, spacing);
    invalidate();
}

void PFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int PFlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *PFlowLayout::itemAt(int index) const
{
    // QList::value gives null for an out-of-range index, which is what QLayout expects from
    // itemAt.
    return m_items.value(index);
}

QLayoutItem *PFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations PFlowLayout::expandingDirections() const
{
    return {};
}

bool PFlowLayout::hasHeightForWidth() const
{
    // The parent then asks heightForWidth once the width is known, which is how wrapped rows get
    // their height.
    return true;
}

int PFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize PFlowLayout::minimumSize() const
{
    QSize size;
    // The minimum is the widest and the tallest single minimum, since wrapping can put each item
    // on its own row.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize PFlowLayout::sizeHint() const
{
    // All items on one row.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++visible;
    }
    // Gaps come only between visible items: three items add two gaps.
    if (visible > 1)
        width += (visible - 1) * m_horizontalSpacing;
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void PFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int PFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // The hint is capped at the area width and raised to the minimum, which is itself capped,
        // so no item is wider than a row; a negative width counts as zero.
        QSize size = item->sizeHint().boundedTo(QSize(qMax(0, area.width()), QWIDGETSIZE_MAX));
        size = size.expandedTo(item->minimumSize().boundedTo(QSize(qMax(0, area.width()), QWIDGETSIZE_MAX)));
        // An item narrowed to the row (a wrapping name) is as high as its text at that width.
        if (item->hasHeightForWidth())
            size.setHeight(qMax(size.height(), item->heightForWidth(size.width())));
        // The first item of a row gets no leading gap.
        int next = x + (rowEmpty ? 0 : m_horizontalSpacing);
        // A row wraps only once it holds an item, so an over-wide item takes a row of its own. For
        // example, with width 100 and spacing 8, items 60 and 40 need 68 + 40 = 108, so the 40
        // starts the next row.
        if (!rowEmpty && next + size.width() > area.width()) {
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
            next = 0;
            rowEmpty = true;
        }
        if (apply) {
            // Right-to-left mirrors the offset from the right edge: with area x 0, width 100, next
            // 0 and size 30, left is 99 + 1 - 0 - 30 = 70.
            const int left = rightToLeft ? area.right() + 1 - next - size.width() : area.x() + next;
            item->setGeometry(QRect(QPoint(left, y), size));
        }
        x = next + size.width();
        rowHeight = qMax(rowHeight, size.height());
        rowEmpty = false;
    }
    // The height runs from rect's top: y already holds the top margin, so the result adds the rows
    // plus the bottom margin. No items gives just the two margins.
    return y + rowHeight - rect.y() + margins.bottom();
}
