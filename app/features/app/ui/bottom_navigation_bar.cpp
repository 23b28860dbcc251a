/*
 * Draws the bar for narrow windows and handles its mouse, keyboard and focus. It keeps two
 * indices: the selected destination, which only setSelectedIndex changes, and the keyboard's
 * destination, which the arrow keys move through setFocusedIndex. A click, Space or Enter, and the
 * accessible press all go through click, which only calls onSelect; the owner then reports the new
 * selection back through setSelectedIndex. destinationRect gives the geometry used by painting,
 * hit testing and BottomNavigationAccessible, and metricsFor gives the look, applied by
 * setWindowWidth.
 */
#include "app/features/app/ui/bottom_navigation_bar.h"

#include "app/ui/design/colors.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"
#include "platform/widgets/choice_keys.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/focus_ring.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Height while labels are shown. The constructor starts at this height because it starts with
// metricsFor(600), which shows labels; setWindowWidth switches to barHeightIconsOnly when the
// labels are hidden.
constexpr int barHeightWithLabels = 80;
constexpr int barHeightIconsOnly = 64;
// The pill centred in each cell behind the icon; it is filled only for the selected destination,
// and the focus ring is drawn around it.
constexpr QSize indicatorSize(56, 32);

// The destinations as page tabs of one list.
class BottomNavigationAccessible : public PAccessibleParts
{
public:
    // Each answer is read live from the bar at the moment it is asked, so nothing here can fall
    // out of step with the bar.
    explicit BottomNavigationAccessible(PBottomNavigationBar *bar)
        : PAccessibleParts(bar, QAccessible::PageTabList, QAccessible::PageTab)
    {
    }

    int partCount() const override { return bar()->count(); }
    QString partName(int index) const override { return bar()->label(index); }
    QRect partRect(int index) const override { return bar()->destinationRect(index); }
    // While nothing is selected (index -1), no tab reports itself as current.
    bool isPartCurrent(int index) const override { return index == bar()->selectedIndex(); }
    int focusedPart() const override { return bar()->focusedIndex(); }
    // An assistive press takes the same path as a mouse click, so an index out of range does
    // nothing.
    void pressPart(int index) override { bar()->click(index); }

private:
    // The cast depends on this interface being installed only for PBottomNavigationBar, as the
    // constructor does.
    PBottomNavigationBar *bar() const { return static_cast<PBottomNavigationBar *>(widget()); }
};

} // namespace

// Three steps: below 380 the icons are 22 and the label size 10; from 380 to 599 the icons are 24
// and the labels stay hidden; from 600 the labels show at 12. For example, 420 gives {false, 24,
// 12}, so the label size is kept but not drawn.
PBottomNavigationBar::Metrics PBottomNavigationBar::metricsFor(int windowWidth)
{
    if (windowWidth < 380)
        return {false, 22, 10};
    if (windowWidth < 600)
        return {false, 24, 12};
    return {true, 24, 12};
}

// Nothing is selected or focused (-1) until the owner calls setSelectedIndex, and the look stays
// that of a 600-pixel window until setWindowWidth is called.
PBottomNavigationBar::PBottomNavigationBar(const QList<PShellTab> &tabs, std::function<void(int)> onSelect,
                                           QWidget *parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_onSelect(std::move(onSelect))
    , m_metrics(metricsFor(600))
{
    PAccessibleFactory::install<PBottomNavigationBar, BottomNavigationAccessible>();
    setObjectName(QStringLiteral("bottomNavigationBar"));
    setCursor(Qt::PointingHandCursor);
    // The bar takes focus only from Tab, so a mouse click does not move the keyboard onto it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeightWithLabels);
}

void PBottomNavigationBar::setSelectedIndex(int index)
{
    // Setting the same index again neither repaints nor announces.
    if (m_selected == index)
        return;
    const int previous = m_selected;
    // The index is not checked against the destinations; -1 clears the selection.
    m_selected = index;
    // The keyboard stays on the destination it opened.
    m_focused = index;
    update();
    // The announcement gets both the old and the new index, so assistive technology can update
    // both tabs.
    PAccessibleParts::announceCurrent(this, previous, m_selected);
}

void PBottomNavigationBar::setFocusedIndex(int index)
{
    // The index is clamped, so End or a large jump stops at the last destination (with 5
    // destinations, 7 becomes 4). Its only caller, keyPressEvent, returns first when count is 0,
    // so the range is never empty here.
    index = qBound(0, index, count() - 1);
    if (index == m_focused)
        return;
    m_focused = index;
    update();
    PAccessibleParts::announceFocus(this);
}

QString PBottomNavigationBar::label(int index) const
{
    // Out-of-range indices give an empty string. The label is looked up with the widget, and
    // changeEvent repaints on a language change.
    return index >= 0 && index < m_tabs.size() ? m_tabs.at(index).label(this) : QString();
}

void PBottomNavigationBar::click(int index)
{
    // Only the callback runs. The selection changes when the owner calls setSelectedIndex, and -1
    // from indexAt is ignored.
    if (index >= 0 && index < m_tabs.size() && m_onSelect)
        m_onSelect(index);
}

void PBottomNavigationBar::setWindowWidth(int width)
{
    const Metrics next = metricsFor(width);
    // Widths inside one step (say 420 and 500) give equal metrics, so neither the height nor the
    // painting changes.
    if (next == m_metrics)
        return;
    m_metrics = next;
    setFixedHeight(m_metrics.labelsShown ? barHeightWithLabels : barHeightIconsOnly);
    update();
}

QRect PBottomNavigationBar::destinationRect(int index) const
{
    if (m_tabs.isEmpty() || index < 0 || index >= m_tabs.size())
        return {};
    const int count = int(m_tabs.size());
    // Integer division spreads the rest over the cells, and each cell's right edge is the next
    // one's left edge, so the cells tile without gaps. With width 362 and 5 destinations the edges
    // are 0, 72, 144, 217, 289, 362.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

QSize PBottomNavigationBar::sizeHint() const
{
    // Only the width is a hint; the height is whatever fixed height the metrics last set.
    return {360, height()};
}

int PBottomNavigationBar::indexAt(const QPoint &point) const
{
    // Each cell spans the full height and no two overlap, so the first match is the only one;
    // points past the width give -1.
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (destinationRect(i).contains(point))
            return i;
    }
    return -1;
}

void PBottomNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), PColors::panelSurface(this));

    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QRect cell = destinationRect(i);
        const bool selected = i == m_selected;
        const QColor color = selected ? PColors::primary(this) : PColors::textSecondary(this);

        // The content is the pill plus, with labels, 4 pixels, one label and 4 pixels, centred
        // vertically. With labels at 12: 32 + 20 = 52, top = (80 − 52) / 2 = 14. Icons only: top =
        // (64 − 32) / 2 = 16.
        const int contentHeight = indicatorSize.height() + (m_metrics.labelsShown ? 4 + m_metrics.labelSize + 4 : 0);
        const int top = (height() - contentHeight) / 2;
        const QRect indicator(cell.center().x() - indicatorSize.width() / 2, top, indicatorSize.width(),
                              indicatorSize.height());
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(indicator), indicator.height() / 2.0, indicator.height() / 2.0);
            painter.fillPath(pill, PColors::primarySoft(this));
        }
        // The ring is drawn only while the bar has focus; focusOutEvent repaints to remove it.
        if (hasFocus() && i == m_focused) {
            // The keyboard's place: a ring around the destination's pill.
            const QRectF ring = QRectF(indicator).adjusted(-3.5, -3.5, 3.5, 3.5);
            PFocusRing::paint(painter, this, ring, ring.height() / 2.0, PColors::primary(this));
        }
        const int iconSize = m_metrics.iconSize;
        // The icon is centred on the pill, in the same colour as the label.
        painter.drawPixmap(indicator.center().x() - iconSize / 2 + 1, indicator.center().y() - iconSize / 2 + 1,
                           PAppIcons::pixmap(m_tabs.at(i).icon, iconSize, color, ratio));

        if (!m_metrics.labelsShown)
            continue;
        QFont font = this->font();
        font.setPixelSize(m_metrics.labelSize);
        font.setWeight(selected ? QFont::Bold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(color);
        // Line height 1.1 of the label size.
        const int lineHeight = qRound(m_metrics.labelSize * 1.1) + 2;
        // indicator.bottom() is top + 31, so the text starts at top + 36, which is exactly the
        // 4-pixel gap counted in contentHeight. It is inset 2 pixels on each side and elided to
        // fit.
        const QRect textRect(cell.left() + 2, indicator.bottom() + 5, cell.width() - 4, lineHeight);
        const QString text =
            QFontMetrics(font).elidedText(label(i), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void PBottomNavigationBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release opens a destination; a release outside every cell gives -1, which
    // click ignores.
    if (event->button() != Qt::LeftButton)
        return;
    click(indexAt(event->position().toPoint()));
}

void PBottomNavigationBar::keyPressEvent(QKeyEvent *event)
{
    // Without destinations every key goes to the base class.
    if (count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Before the keyboard has a place, it starts from the selected destination, or from the first
    // if nothing is selected.
    const int focused = m_focused >= 0 ? m_focused : qMax(0, m_selected);
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click(focused);
        return;
    default:
        break;
    }
    // A tab list: Left and Right (Home, End) move the keyboard and stop at the ends, as Qt's tab
    // bar does; Up and Down are left to others.
    PChoiceKeys::Row row;
    row.count = count();
    row.current = focused;
    row.direction = layoutDirection();
    row.wraps = false;
    row.arrows = Qt::Horizontal;
    // Keys this row does not handle (among them Up and Down) go to the base class, so parents
    // still see them.
    if (const std::optional<int> target = PChoiceKeys::target(*event, row))
        setFocusedIndex(*target);
    else
        QWidget::keyPressEvent(event);
}

void PBottomNavigationBar::focusInEvent(QFocusEvent *event)
{
    // Tab comes to the current destination, as to a tab bar's current tab. The window coming back
    // (another window was active, a dialog or a menu closed) leaves the keyboard where it was.
    if (!PReadingOrder::withTheWindow(event))
        m_focused = m_selected >= 0 ? m_selected : 0;
    else if (m_focused < 0 || m_focused >= count())
        m_focused = m_selected >= 0 ? m_selected : 0;
    QWidget::focusInEvent(event);
    update();
    // The focused part is announced after the repaint, with m_focused already settled.
    PAccessibleParts::announceFocus(this);
}

void PBottomNavigationBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PBottomNavigationBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Labels are looked up and colours read while painting, so a repaint is enough to follow a new
    // language or palette.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        update();
}
