/*
 * Draws a row of mutually exclusive segments inside one rounded outline and lets one of them be
 * picked by mouse, keyboard or assistive technology. Each segment gets an equal share of the
 * width. Every picking path (a release on the pressed segment, the arrow keys through PChoiceKeys,
 * pressPart from the accessible interface) ends in clickSegment, which sets the current index and
 * emits activated. setCurrentIndex alone changes and announces the selection without activated.
 * segmentRect is the single source of geometry for hit testing, painting, eliding and the
 * accessible parts; hover and press are kept as segment indexes that only steer painting.
 */
#include "platform/widgets/segmented_button.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"
#include "platform/widgets/choice_keys.h"
#include "platform/widgets/color_mix.h"
#include "platform/widgets/focus_ring.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Fixed widget height, padding on each side of a segment's content, and the check mark's box and
// its gap to the text.
constexpr int kHeight = 40;
constexpr int kPadding = 12;
constexpr int kCheckSize = 18;
constexpr int kCheckGap = 8;

// The segments as radio buttons of one group.
class SegmentedButtonAccessible : public PAccessibleParts
{
public:
    explicit SegmentedButtonAccessible(PSegmentedButton *button)
        : PAccessibleParts(button, QAccessible::Grouping, QAccessible::RadioButton)
    {
    }

    // Parts use the segments' logical indexes, and pressing one goes through clickSegment, so it
    // emits activated as a click does.
    int partCount() const override { return button()->count(); }
    QString partName(int index) const override { return button()->segmentText(index); }
    QRect partRect(int index) const override { return button()->segmentRect(index); }
    bool isPartCurrent(int index) const override { return index == button()->currentIndex(); }
    void pressPart(int index) override { button()->clickSegment(index); }

private:
    PSegmentedButton *button() const { return static_cast<PSegmentedButton *>(widget()); }
};

} // namespace

PSegmentedButton::PSegmentedButton(QWidget *parent)
    : QWidget(parent)
{
    // Registers the accessible interface for this widget type; constructing further buttons
    // repeats the call.
    PAccessibleFactory::install<PSegmentedButton, SegmentedButtonAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to match kHeight in the size hints.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PSegmentedButton::addSegment(const QString &text)
{
    m_segments.append(text);
    updateGeometry();
    update();
    // A new segment never changes the current one.
    return count() - 1;
}

void PSegmentedButton::setSegments(const QStringList &texts)
{
    m_segments = texts;
    // The current index survives when it is still in range, even if its text changed. Example:
    // current 3 with a new list of 2 becomes -1, announced and signalled.
    if (m_current >= count()) {
        const int previous = m_current;
        m_current = -1;
        PAccessibleParts::announceCurrent(this, previous, m_current);
        emit currentIndexChanged(m_current);
    }
    updateGeometry();
    update();
}

QString PSegmentedButton::segmentText(int index) const
{
    return m_segments.value(index);
}

void PSegmentedButton::setSegmentText(int index, const QString &text)
{
    if (index < 0 || index >= count())
        return;
    m_segments[index] = text;
    updateGeometry();
    update();
}

void PSegmentedButton::setCurrentIndex(int index)
{
    // -1 means no selection. Setting the index already current does nothing, so
    // currentIndexChanged fires only on a real change.
    if (index < -1 || index >= count() || index == m_current)
        return;
    const int previous = m_current;
    m_current = index;
    update();
    PAccessibleParts::announceCurrent(this, previous, m_current);
    emit currentIndexChanged(m_current);
}

void PSegmentedButton::setCheckMarks(bool shown)
{
    if (m_checkMarks == shown)
        return;
    m_checkMarks = shown;
    update();
}

void PSegmentedButton::setBorderColor(const QColor &color) { m_borderColor = color; update(); }
void PSegmentedButton::setForeground(const QColor &color) { m_foreground = color; update(); }
void PSegmentedButton::setSelectedBackground(const QColor &color) { m_selectedBackground = color; update(); }
void PSegmentedButton::setSelectedForeground(const QColor &color) { m_selectedForeground = color; update(); }

QRect PSegmentedButton::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int n = count();
    const int visual = layoutDirection() == Qt::RightToLeft ? n - 1 - index : index;
    // Each edge is computed from the whole width, so the widths differ by at most one and add up
    // exactly to it. Example: width 100 and 3 segments give edges 0, 33, 66, 100, so widths 33,
    // 33, 34. Right to left, index 0 is the rightmost.
    const int left = width() * visual / n;
    const int right = width() * (visual + 1) / n;
    return QRect(left, 0, right - left, height());
}

bool PSegmentedButton::showsCheckMark(int index) const
{
    if (!m_checkMarks || index != m_current || index < 0 || index >= count())
        return false;
    // The check mark gives way to the text: the colours still show the selection.
    const int room = segmentRect(index).width() - 2 * kPadding - kCheckSize - kCheckGap;
    // Example: a 100-pixel segment leaves 100 - 24 - 18 - 8 = 50 pixels, so the mark shows only
    // for text 50 pixels wide or less.
    return QFontMetrics(font()).horizontalAdvance(m_segments.at(index)) <= room;
}

QString PSegmentedButton::shownText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int room = segmentRect(index).width() - 2 * kPadding - (showsCheckMark(index) ? kCheckSize + kCheckGap : 0);
    // A segment narrower than its padding would give a negative room, so it is clamped to 0 and
    // the text elides away entirely.
    return QFontMetrics(font()).elidedText(m_segments.at(index), Qt::ElideRight, qMax(0, room));
}

int PSegmentedButton::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    // -1 for a point outside every segment, for example after the pointer has left the widget
    // while pressed.
    return -1;
}

QSize PSegmentedButton::sizeHint() const
{
    QFont bold = font();
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const QString &text : m_segments)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    // Every segment is sized for the widest text plus a check mark, so moving the selection never
    // needs more width. Example: widest text 60 gives 60 + 24 + 26 = 110 per segment, 330 for
    // three. With no segments, one segment's width.
    const int segment = widest + 2 * kPadding + kCheckSize + kCheckGap;
    return QSize(qMax(1, count()) * segment, kHeight);
}

QSize PSegmentedButton::minimumSizeHint() const
{
    return QSize(qMax(1, count()) * (2 * kPadding + kCheckSize), kHeight);
}

void PSegmentedButton::clickSegment(int index)
{
    if (index < 0 || index >= count())
        return;
    // setCurrentIndex ignores the segment that is already current, but activated is emitted on
    // every click, reselection included.
    setCurrentIndex(index);
    emit activated(index);
}

void PSegmentedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // -1 when the press falls outside every segment, which means no click can follow.
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void PSegmentedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int released = segmentAt(event->position().toPoint());
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    // Only a release over the same segment as the press counts as a click, so dragging off cancels
    // it.
    if (pressed >= 0 && pressed == released)
        clickSegment(released);
}

void PSegmentedButton::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = segmentAt(event->position().toPoint());
    // Repaints only when the pointer moves into another segment, not on every move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void PSegmentedButton::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void PSegmentedButton::keyPressEvent(QKeyEvent *event)
{
    // The segments are radio buttons of one group: the arrows choose the next or the previous one,
    // round at the ends, Home and End the first and the last.
    PChoiceKeys::Row row;
    row.count = count();
    row.current = m_current;
    row.direction = layoutDirection();
    // With no segments, every key goes to the base class. A key that PChoiceKeys does not claim
    // does too, so Tab and the other keys keep working.
    const std::optional<int> target = count() > 0 ? PChoiceKeys::target(*event, row) : std::nullopt;
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Moving by key is a click, so activated fires on every step.
    if (*target >= 0 && *target != m_current)
        clickSegment(*target);
}

void PSegmentedButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Assistive technology hears of the widget's focus first; the selected segment is the focus.
    PAccessibleParts::announceFocus(this);
}

void PSegmentedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // A colour left unset (invalid) falls back to the palette.
    const QColor border = m_borderColor.isValid() ? m_borderColor : pal.color(QPalette::Dark);
    const QColor fg = isEnabled() ? (m_foreground.isValid() ? m_foreground : pal.color(QPalette::ButtonText))
                                  : pal.color(QPalette::Disabled, QPalette::ButtonText);
    const QColor selectedBg = m_selectedBackground.isValid() ? m_selectedBackground : pal.color(QPalette::Highlight).lighter(170);
    const QColor selectedFg = m_selectedForeground.isValid() ? m_selectedForeground : pal.color(QPalette::Highlight);

    // Inset by half a pixel so the one-pixel outline lands on pixel centres.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = outer.height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(outer, radius, radius);
    // Clipping to the pill shape rounds off the fills of the first and the last segment.
    painter.setClipPath(shape);

    for (int i = 0; i < count(); ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = i == m_current;
        if (selected && isEnabled())
            painter.fillRect(segment, selectedBg);
        if (isEnabled() && (i == m_hovered || i == m_pressed))
            painter.fillRect(segment, PColorMix::scaledAlpha(selected ? selectedFg : fg, i == m_pressed ? 0.10 : 0.08));

        const QColor textColor = selected && isEnabled() ? selectedFg : fg;
        const QFontMetrics metrics(font());
        const bool check = showsCheckMark(i);
        const int checkWidth = check ? kCheckSize + kCheckGap : 0;
        const QString shown = shownText(i);
        const int contentWidth = checkWidth + metrics.horizontalAdvance(shown);
        // The check mark and the text together are centred in the segment; the text is then drawn
        // left-aligned from where the mark ends.
        qreal x = segment.left() + (segment.width() - contentWidth) / 2.0;
        if (check) {
            const QRectF check(x, segment.center().y() - kCheckSize / 2.0 + 0.5, kCheckSize, kCheckSize);
            QPainterPath mark;
            // The tick's three points are fractions of the 18-pixel box, so it scales with
            // kCheckSize.
            mark.moveTo(check.left() + check.width() * 0.2, check.top() + check.height() * 0.52);
            mark.lineTo(check.left() + check.width() * 0.42, check.top() + check.height() * 0.72);
            mark.lineTo(check.left() + check.width() * 0.8, check.top() + check.height() * 0.3);
            painter.setPen(QPen(textColor, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(mark);
            x += checkWidth;
        }
        painter.setPen(textColor);
        painter.drawText(QRectF(x, segment.top(), segment.right() - x, segment.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

    // Clipping is switched off before the outline so that its stroke is not cut at the curve.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(isEnabled() ? border : PColorMix::scaledAlpha(border, 0.4), 1.0));
    painter.drawRoundedRect(outer, radius, radius);
    for (int i = 1; i < count(); ++i) {
        // Uses the same edges as segmentRect, width * i / count, which hold for either layout
        // direction.
        const qreal x = width() * i / count() + 0.5;
        painter.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
    }
    const bool focusedSelected = m_current >= 0;
    // The ring is coloured against the selected fill when there is a selection, or against the
    // window otherwise.
    paintFocusRing(painter, focusedSelected ? selectedBg : pal.color(QPalette::Window), focusedSelected ? selectedFg : fg);
}

void PSegmentedButton::paintFocusRing(QPainter &painter, const QColor &surface, const QColor &text) const
{
    // With no selection, the ring marks the first segment; with no segments at all, focused >=
    // count holds and nothing is painted.
    const int focused = m_current >= 0 ? m_current : 0;
    if (!hasFocus() || focused >= count())
        return;
    // Inside the outline and the lines between the segments, over the segment's fill only.
    const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The segment's rectangle is narrowed by a pixel on each side so that the ring stays off the
    // dividers.
    PFocusRing::paintPart(painter, this, inside, inside.height() / 2.0, QRectF(segmentRect(focused)).adjusted(1, 0, -1, 0),
                          PFocusRing::colorOver(this, surface, text));
}
