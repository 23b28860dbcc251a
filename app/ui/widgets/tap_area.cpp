/*
 * A clickable area that paints its own rounded background, a hover and press tint and a focus
 * ring, and takes its size from the layout of what it holds. Its accessible interface reports it
 * as a button or, when checkable, a check box, names it by its visible labels when no name was
 * set, and offers a press or toggle action that clicks it.
 */
#include "app/ui/widgets/tap_area.h"

#include "app/ui/outside_text.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/focus_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// A tap area as a button: without a name of its own it is named by the texts it shows, each as
// assistive technology reads it (a cut label with its whole text where the label says so).
class TapAreaAccessible : public QAccessibleWidget
{
public:
    explicit TapAreaAccessible(PTapArea *area)
        : QAccessibleWidget(area, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override { return area()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Pressed and checked are read from the button at each query, so assistive technology gets
        // the state as it is then.
        state.pressed = area()->isDown();
        if (area()->isCheckable()) {
            state.checkable = true;
            state.checked = area()->isChecked();
        }
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        // Only the name is built here, and only when no accessible name was set; every other text
        // and an explicit name come from the base class.
        if (type != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(type);
        QStringList texts;
        for (QLabel *label : widget()->findChildren<QLabel *>()) {
            // Labels hidden relative to the area and ones with empty spoken text are skipped;
            // labels reading "Table 4" and "Two guests" give "Table 4, Two guests".
            if (!label->isVisibleTo(widget()))
                continue;
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
            // Each label's text comes through its own accessible interface, so a cut label that
            // reports its whole text contributes that.
            const QString text = POutsideText::spoken(read ? read->text(QAccessible::Name) : QString());
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts.join(QStringLiteral(", "));
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press or toggle action is listed first and only while the area is enabled; a
        // disabled area lists just the base actions.
        if (widget()->isEnabled())
            names.prepend(area()->isCheckable() ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // Either action name clicks the area, whatever its role, and only while enabled; other
        // names go to the base class.
        if ((actionName == pressAction() || actionName == toggleAction()) && widget()->isEnabled())
            area()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    PTapArea *area() const { return static_cast<PTapArea *>(widget()); }
};

} // namespace

PTapArea::PTapArea(QWidget *parent)
    : QAbstractButton(parent)
{
    // Registers the accessible interface for PTapArea as an area is built, before assistive
    // technology asks for one.
    PAccessibleFactory::install<PTapArea, TapAreaAccessible>();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Buttons keep their preferred width by default; this one follows the row it stands in and
    // shrinks with what it holds.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PTapArea::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    update();
}

void PTapArea::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

qreal PTapArea::effectiveCornerRadius() const
{
    // A negative radius asks for fully round ends: for a 100 by 40 area half is 20, so -1 gives
    // 20, 30 is capped to 20 and 8 stays 8.
    const qreal half = std::min(width(), height()) / 2.0;
    return m_radius < 0 ? half : std::min(m_radius, half);
}

void PTapArea::setOverlayColor(const QColor &color)
{
    m_overlay = color;
    update();
}

QSize PTapArea::sizeHint() const
{
    // Without a layout the area asks for no space; with one it is as big as what it holds.
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize PTapArea::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void PTapArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = effectiveCornerRadius();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // An invalid colour paints no background, leaving only the tint and the focus ring.
    if (m_background.isValid())
        painter.fillPath(shape, m_background);
    if (isEnabled() && (m_hovered || isDown())) {
        QColor overlay = m_overlay;
        // The overlay colour's own alpha is replaced: 10 percent while pressed, 5 percent while
        // only hovered, none while disabled.
        overlay.setAlphaF(isDown() ? 0.10f : 0.05f);
        painter.fillPath(shape, overlay);
    }
    if (hasFocus())
        PFocusRing::paint(painter, this, QRectF(rect()), radius);
}

void PTapArea::enterEvent(QEnterEvent *event)
{
    // The hover flag is kept by hand from enter and leave events and read only in paintEvent, so
    // each change asks for a repaint.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PTapArea::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
