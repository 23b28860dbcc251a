#include "platform/widgets/focus_ring.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kRingWidth = 2;
} // namespace

PFocusRing::PFocusRing(QWidget *control)
    : QWidget(control->parentWidget())
    , m_control(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void PFocusRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PFocusRing::follow()
{
    if (!m_control)
        return;
    setGeometry(m_control->geometry());
    setVisible(m_control->isVisible() && m_control->hasFocus());
    raise();
}

bool PFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PFocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color.isValid() ? m_color : palette().color(QPalette::Highlight), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = qMin(ring.width(), ring.height()) / 2.0;
    painter.drawRoundedRect(ring, radius, radius);
}
