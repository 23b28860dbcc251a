#include "app/features/settings/ui/sections/theme_mode_picker.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int iconSize = 18;
constexpr int iconGap = 8;
constexpr int segmentPadding = 12;
constexpr int labelPixelSize = 14;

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
    : QWidget(parent)
{
    setObjectName(QStringLiteral("themeModePicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont labelFont = font();
    labelFont.setPixelSize(labelPixelSize);
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
}

void PThemeModePicker::setMode(ThemeMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
}

void PThemeModePicker::setLabels(const QStringList &labels)
{
    for (int i = 0; i < 3; ++i)
        m_labels[i] = labels.value(i);
    updateGeometry();
    update();
}

QString PThemeModePicker::label(int index) const
{
    return m_labels.value(index);
}

void PThemeModePicker::setChangeAction(ChangeAction action)
{
    m_action = std::move(action);
}

int PThemeModePicker::indexOf(ThemeMode mode)
{
    const auto it = std::find(modes.begin(), modes.end(), mode);
    return it == modes.end() ? 0 : static_cast<int>(it - modes.begin());
}

QRect PThemeModePicker::segmentRect(int index) const
{
    const int left = width() * index / 3;
    const int right = width() * (index + 1) / 3;
    return QRect(left, 0, right - left, height());
}

qreal PThemeModePicker::labelScale(qreal naturalWidth, qreal availableWidth)
{
    if (naturalWidth <= 0 || availableWidth >= naturalWidth)
        return 1.0;
    return std::max<qreal>(0.0, availableWidth) / naturalWidth;
}

qreal PThemeModePicker::naturalContentWidth(int index) const
{
    return iconSize + iconGap + fontMetrics().horizontalAdvance(m_labels.value(index));
}

qreal PThemeModePicker::labelScaleOf(int index) const
{
    return labelScale(naturalContentWidth(index), segmentRect(index).width() - 2 * segmentPadding);
}

QSize PThemeModePicker::sizeHint() const
{
    qreal widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, naturalContentWidth(i));
    return {static_cast<int>(3 * (widest + 2 * segmentPadding)), height_};
}

QSize PThemeModePicker::minimumSizeHint() const
{
    return {3 * 2 * segmentPadding, height_};
}

void PThemeModePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = outline.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);

    const int selected = indexOf(m_mode);
    const QColor border = PColors::border(this);
    painter.save();
    painter.setClipPath(shape);
    for (int i = 0; i < 3; ++i) {
        const QRect segment = segmentRect(i);
        QColor background = i == selected ? PColors::primarySoft(this) : PColors::cardSurface(this);
        if (i == m_pressed)
            background = background.darker(106);
        painter.fillRect(segment, background);

        const QColor foreground = i == selected ? PColors::primary(this) : PColors::textSecondary(this);
        const qreal scale = labelScaleOf(i);
        const qreal contentWidth = naturalContentWidth(i);
        painter.save();
        painter.translate(QRectF(segment).center());
        painter.scale(scale, scale);
        const QRectF icon(-contentWidth / 2, -iconSize / 2.0, iconSize, iconSize);
        PAppIcons::paint(painter, iconOf(i), icon, foreground);
        painter.setPen(foreground);
        painter.setFont(font());
        const QRectF text(icon.right() + iconGap, -height() / 2.0, contentWidth - iconSize - iconGap, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_labels.value(i));
        painter.restore();
    }
    painter.restore();

    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    for (int i = 1; i < 3; ++i) {
        const qreal x = segmentRect(i).left() + 0.5;
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    if (hasFocus()) {
        painter.setPen(QPen(PColors::primary(this), 1.5));
        painter.drawPath(shape);
    }
}

int PThemeModePicker::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < 3; ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void PThemeModePicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void PThemeModePicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int released = segmentAt(event->position().toPoint());
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (released >= 0 && released == pressed)
        pick(released);
}

void PThemeModePicker::keyPressEvent(QKeyEvent *event)
{
    const int current = indexOf(m_mode);
    switch (event->key()) {
    case Qt::Key_Left:
        pick(std::max(0, current - 1));
        break;
    case Qt::Key_Right:
        pick(std::min(2, current + 1));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PThemeModePicker::pick(int index)
{
    if (index < 0 || index >= 3)
        return;
    const ThemeMode picked = modes[static_cast<std::size_t>(index)];
    if (picked == m_mode || !m_action)
        return;
    const ChangeAction action = m_action;
    action(picked);
}
