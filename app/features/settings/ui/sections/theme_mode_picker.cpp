/*
 * Draws a three-segment theme mode picker on top of the platform segmented button and delays the
 * change action for key navigation. Every activation from the base class goes to pick(). A key
 * press sets m_byArrows while the base class handles it, so a pick made during a key press only
 * stores the mode in m_waiting and restarts a single-shot timer, while any other pick cancels the
 * wait and asks at once. settle() runs on the timer, on certain focus losses and on hiding, and
 * hands a waiting mode to ask(), which skips the mode already stood for. paintEvent shrinks a
 * segment's icon and label together when they do not fit.
 */
#include "app/features/settings/ui/sections/theme_mode_picker.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "platform/widgets/reading_order.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

constexpr int iconSize = 18;
constexpr int iconGap = 8;
constexpr int segmentPadding = 12;
constexpr int labelPixelSize = 14;

// Maps a segment index to its icon; any index other than 0 or 1 gets the moon, matching the order
// of modes.
PAppIcons::Kind iconOf(int index)
{
    switch (index) {
    case 0:
        return PAppIcons::Kind::Computer;
    case 1:
        return PAppIcons::Kind::Sun;
    default:
        return PAppIcons::Kind::Moon;
    }
}

} // namespace

PThemeModePicker::PThemeModePicker(QWidget *parent)
    : PSegmentedButton(parent)
{
    setObjectName(QStringLiteral("themeModePicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont labelFont = font();
    labelFont.setPixelSize(labelPixelSize);
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    // Three empty segments reserve the slots; setLabels fills in their text later.
    setSegments({QString(), QString(), QString()});
    // Selects the segment of the initial System mode before any setMode call.
    setCurrentIndex(indexOf(m_mode));
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(defaultSettleDelay);
    // When the timer runs out, the waiting pick goes to the change action.
    connect(m_settle, &QTimer::timeout, this, &PThemeModePicker::settle);
    // Every segment activation the base class reports goes through pick().
    connect(this, &PSegmentedButton::activated, this, &PThemeModePicker::pick);
}

void PThemeModePicker::setSettleDelay(std::chrono::milliseconds delay)
{
    m_settle->setInterval(delay);
}

void PThemeModePicker::setMode(ThemeMode mode)
{
    m_mode = mode;
    // Setting a mode also resets what the picker stands for, so a later pick of that same mode
    // asks for nothing.
    m_standsFor = mode;
    // A pick that waits stays shown.
    if (!m_waiting)
        setCurrentIndex(indexOf(mode));
}

void PThemeModePicker::setLabels(const QStringList &labels)
{
    // labels.value(i) gives an empty string past the end of the list, so with fewer than three
    // labels the remaining segments stay blank.
    for (int i = 0; i < 3; ++i)
        setSegmentText(i, labels.value(i));
}

QString PThemeModePicker::label(int index) const
{
    return segmentText(index);
}

void PThemeModePicker::setChangeAction(ChangeAction action)
{
    m_action = std::move(action);
}

int PThemeModePicker::indexOf(ThemeMode mode)
{
    const auto it = std::find(modes.begin(), modes.end(), mode);
    // A mode that is not in the list falls back to segment 0, the System segment.
    return it == modes.end() ? 0 : static_cast<int>(it - modes.begin());
}

qreal PThemeModePicker::labelScale(qreal naturalWidth, qreal availableWidth)
{
    // No shrinking when the content fits or has no width, which also keeps the division below from
    // dividing by zero.
    if (naturalWidth <= 0 || availableWidth >= naturalWidth)
        return 1.0;
    // Example: content 120 wide in 90 available gives 0.75; a negative available width is clamped
    // to 0, giving a factor of 0.
    return std::max<qreal>(0.0, availableWidth) / naturalWidth;
}

qreal PThemeModePicker::naturalContentWidth(int index) const
{
    // Icon, gap and label text in the current font, before any scaling.
    return iconSize + iconGap + fontMetrics().horizontalAdvance(label(index));
}

qreal PThemeModePicker::labelScaleOf(int index) const
{
    // The available width is the segment minus padding on both sides, so a 100-pixel segment
    // leaves 76.
    return labelScale(naturalContentWidth(index), segmentRect(index).width() - 2 * segmentPadding);
}

QSize PThemeModePicker::sizeHint() const
{
    qreal widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, naturalContentWidth(i));
    // Three equal segments sized for the widest content, so at the hint width no label needs
    // shrinking.
    return {static_cast<int>(3 * (widest + 2 * segmentPadding)), height_};
}

QSize PThemeModePicker::minimumSizeHint() const
{
    // Only the padding of the three segments, 72 pixels; below the natural width the labels are
    // scaled down.
    return {3 * 2 * segmentPadding, height_};
}

void PThemeModePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height gives fully rounded ends.
    const qreal radius = outline.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);

    // The segment checked: an arrow's pick shows at once, while the theme waits for the arrows to rest.
    const int selected = currentIndex();
    const QColor border = PColors::border(this);
    painter.save();
    // Clipping to the rounded shape keeps the square segment fills inside the rounded ends.
    painter.setClipPath(shape);
    for (int i = 0; i < 3; ++i) {
        const QRect segment = segmentRect(i);
        painter.fillRect(segment, i == selected ? PColors::primarySoft(this) : PColors::cardSurface(this));

        const QColor foreground = i == selected ? PColors::primary(this) : PColors::textSecondary(this);
        const qreal scale = labelScaleOf(i);
        const qreal contentWidth = naturalContentWidth(i);
        painter.save();
        // Drawing around the segment centre lets one scale shrink the icon and text together while
        // they stay centred.
        painter.translate(QRectF(segment).center());
        painter.scale(scale, scale);
        // The content starts half its natural width left of the centre, so the icon and label are
        // centred as a unit.
        const QRectF icon(-contentWidth / 2, -iconSize / 2.0, iconSize, iconSize);
        PAppIcons::paint(painter, iconOf(i), icon, foreground);
        painter.setPen(foreground);
        painter.setFont(font());
        // The text box starts after the icon and gap and takes the rest of the natural width; it
        // spans the full height so AlignVCenter centres the text.
        const QRectF text(icon.right() + iconGap, -height() / 2.0, contentWidth - iconSize - iconGap, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label(i));
        painter.restore();
    }
    painter.restore();

    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // Dividers sit at the left edge of segments 1 and 2, offset half a pixel for a sharp line.
    for (int i = 1; i < 3; ++i) {
        const qreal x = segmentRect(i).left() + 0.5;
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    // Drawn last, so the focus ring lies over the fills and the border.
    paintFocusRing(painter, PColors::primarySoft(this), PColors::primary(this));
}

void PThemeModePicker::keyPressEvent(QKeyEvent *event)
{
    // Set only while the base class handles the key and restored afterwards, so picks made during
    // the key press count as key picks and later clicks do not.
    const QScopedValueRollback<bool> arrows(m_byArrows, true);
    PSegmentedButton::keyPressEvent(event);
}

void PThemeModePicker::focusOutEvent(QFocusEvent *event)
{
    PSegmentedButton::focusOutEvent(event);
    // Not for a menu or another window that takes the keyboard for a moment.
    if (!PReadingOrder::withTheWindow(event))
        settle();
}

void PThemeModePicker::hideEvent(QHideEvent *event)
{
    PSegmentedButton::hideEvent(event);
    // A hidden picker hands on a waiting pick at once instead of leaving it to the timer.
    settle();
}

void PThemeModePicker::pick(int index)
{
    // Out-of-range indices are ignored, so modes is never read past its end.
    if (index < 0 || index >= 3)
        return;
    const ThemeMode picked = modes[static_cast<std::size_t>(index)];
    if (m_byArrows) {
        // Each further key pick replaces the waiting mode and restarts the timer, so only the last
        // pick is asked for once the delay passes.
        m_waiting = picked;
        m_settle->start();
        return;
    }
    // A direct pick drops any waiting key pick, so the older pick cannot be asked for later.
    m_settle->stop();
    m_waiting.reset();
    ask(picked);
}

void PThemeModePicker::settle()
{
    m_settle->stop();
    // exchange empties m_waiting before ask runs, so a settle reached again from inside the action
    // finds nothing to hand on.
    if (const std::optional<ThemeMode> waiting = std::exchange(m_waiting, std::nullopt))
        ask(*waiting);
}

void PThemeModePicker::ask(ThemeMode mode)
{
    // Without an action nothing happens, and m_standsFor stays as it was.
    if (mode == m_standsFor || !m_action)
        return;
    // Updated before the call, so a repeated pick of the same mode during or after the action is
    // skipped.
    m_standsFor = mode;
    // The action is copied before it is called, so it can replace itself through setChangeAction
    // while it runs without destroying the function being executed.
    const ChangeAction action = m_action;
    action(mode);
}
