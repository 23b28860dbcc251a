/*
 * Adds a close mark and a busy spinner at the trailing end of a PChip. Both children share one
 * square, which placeTrailing recomputes whenever the size, deletable or busy state, icon size,
 * enabled state or palette changes. trailingWidth reserves the icon size plus a gap for the base
 * class's layout, and only while deletable. A click on the close mark emits deleteRequested only
 * when the chip is deletable and not busy.
 */
#include "platform/widgets/input_chip.h"

#include "platform/widgets/accessible_name.h"
#include "platform/widgets/color_mix.h"
#include "platform/widgets/focus_ring.h"
#include "platform/widgets/spinner.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace {

constexpr int kTrailingGap = 4; // between the label and the close mark

// The close mark: an X in the chip's label colour with a round hover highlight.
class PChipCloseButton : public QAbstractButton
{
public:
    // Tab focus only, so a click does not pull the keyboard onto the mark; WA_Hover makes entering
    // and leaving repaint it for the hover highlight.
    explicit PChipCloseButton(PChip *chip)
        : QAbstractButton(chip)
        , m_chip(chip)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read from the chip at every paint, so the X follows the chip's state.
        const QColor color = m_chip->effectiveLabelColor();
        // The half-pixel inset keeps the antialiased ellipse edge inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isEnabled() && (underMouse() || isDown())) {
            painter.setPen(Qt::NoPen);
            // A faint tint of the label colour, stronger while pressed than while hovered.
            painter.setBrush(PColorMix::scaledAlpha(color, isDown() ? 0.20 : 0.12));
            painter.drawEllipse(area);
        }
        if (hasFocus())
            PFocusRing::paint(painter, this, QRectF(rect()), width() / 2.0);
        // The X spans the middle 40%: an 18px mark gives area 17, inset 5.1, and a cross 6.8 wide
        // drawn with a 1.7px pen.
        const qreal inset = area.width() * 0.3;
        const QRectF cross = area.adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(color, qMax(1.5, area.width() / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }

private:
    PChip *m_chip;
};

} // namespace

PInputChip::PInputChip(QWidget *parent)
    : PChip(parent)
    , m_deleteButton(new PChipCloseButton(this))
    , m_spinner(new PSpinner(this))
{
    setShowCheckmark(false);
    m_deleteButton->setObjectName(QStringLiteral("inputChipDelete"));
    m_deleteButton->setAccessibleName(tr("Delete"));
    m_spinner->setObjectName(QStringLiteral("inputChipBusy"));
    m_spinner->setStrokeWidth(2.0);
    m_spinner->hide();
    // Checked again here, so programmatic or keyboard clicks while busy or not deletable emit
    // nothing.
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] {
        if (m_deletable && !m_busy)
            emit deleteRequested();
    });
    placeTrailing();
}

PInputChip::PInputChip(const QString &text, QWidget *parent)
    : PInputChip(parent)
{
    setText(text);
}

QAbstractButton *PInputChip::deleteButton() const
{
    return m_deleteButton;
}

void PInputChip::setDeletable(bool deletable)
{
    if (m_deletable == deletable)
        return;
    m_deletable = deletable;
    placeTrailing();
    updateGeometry();
    update();
}

void PInputChip::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // No updateGeometry here: the width reserved by trailingWidth does not depend on busy.
    placeTrailing();
}

void PInputChip::setDeleteToolTip(const QString &toolTip)
{
    PAccessibleName::setToolTip(m_deleteButton, toolTip);
}

void PInputChip::setDeleteIconSize(int size)
{
    // The floor of 8 keeps the spinner's diameter (size minus 4) at least 4.
    m_deleteIconSize = qMax(8, size);
    placeTrailing();
    updateGeometry();
    update();
}

int PInputChip::trailingWidth() const
{
    return m_deletable ? m_deleteIconSize + kTrailingGap : 0;
}

void PInputChip::placeTrailing()
{
    const QRect trailing = trailingRect();
    // The square is right-aligned in trailingRect and vertically centred in the chip's height.
    const QRect mark(trailing.right() + 1 - m_deleteIconSize, (height() - m_deleteIconSize) / 2,
                     m_deleteIconSize, m_deleteIconSize);
    m_deleteButton->setGeometry(mark);
    m_spinner->setDiameter(m_deleteIconSize - 4);
    m_spinner->setGeometry(mark);
    // The colour is refreshed here because changeEvent calls this on enabled and palette changes.
    m_spinner->setColor(effectiveLabelColor());
    const bool markShown = m_deletable && !m_busy;
    // The keyboard on the close mark as it goes (the deletion it asked for under way) stays with
    // the chip, where Qt would hand it to the next control of its focus chain.
    if (!markShown && window()->focusWidget() == m_deleteButton)
        setFocus(Qt::OtherFocusReason);
    m_deleteButton->setVisible(markShown);
    // A chip that is busy but not deletable shows neither the mark nor the spinner.
    m_spinner->setVisible(m_deletable && m_busy);
}

void PInputChip::resizeEvent(QResizeEvent *event)
{
    PChip::resizeEvent(event);
    placeTrailing();
}

void PInputChip::changeEvent(QEvent *event)
{
    PChip::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        placeTrailing();
}
