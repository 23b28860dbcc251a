/*
 * Draws the application icon clipped to a rounded square and keeps the result in a cache. The
 * constructor and setters clamp size and radius to zero or more, and paintEvent asks rendered()
 * for the pixmap, which is rebuilt only when the pixel ratio, size or radius differ from those the
 * cache was made with.
 */
#include "app/ui/widgets/app_logo.h"

#include <QPainter>
#include <QImage>

const char *const PAppLogo::iconResource = ":/assets/app/app_icon.png";

PAppLogo::PAppLogo(int size, int cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_size(qMax(0, size))
    , m_radius(qMax(0, cornerRadius))
    , m_icon(QString::fromLatin1(iconResource))
{
    setObjectName(QStringLiteral("appLogo"));
    setFixedSize(m_size, m_size);
}

void PAppLogo::setLogoSize(int size)
{
    m_size = qMax(0, size);
    setFixedSize(m_size, m_size);
    update();
}

void PAppLogo::setCornerRadius(int radius)
{
    m_radius = qMax(0, radius);
    update();
}

QSize PAppLogo::sizeHint() const
{
    return QSize(m_size, m_size);
}

QSize PAppLogo::minimumSizeHint() const
{
    return sizeHint();
}

QPixmap PAppLogo::rendered() const
{
    const qreal ratio = devicePixelRatioF();
    if (!m_cache.isNull() && m_cacheRatio == ratio && m_cacheSize == m_size && m_cacheRadius == m_radius)
        return m_cache;
    // The image is in physical pixels, so a 48-unit logo at ratio 1.5 becomes 72 × 72, and the
    // radius is scaled the same way.
    const QSize pixels = (QSizeF(m_size, m_size) * ratio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The rounded square first, then the icon only where it is: edges stay smooth.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal radius = m_radius * ratio;
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
        // SourceIn keeps the icon only where the black square has coverage, so the corners take on
        // the square's antialiased alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.drawPixmap(QRect(QPoint(0, 0), pixels),
                           m_icon.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_cache = QPixmap::fromImage(image);
    // With the ratio set, the 72-pixel image drawn in paintEvent covers 48 logical units.
    m_cache.setDevicePixelRatio(ratio);
    m_cacheRatio = ratio;
    m_cacheSize = m_size;
    m_cacheRadius = m_radius;
    return m_cache;
}

void PAppLogo::paintEvent(QPaintEvent *)
{
    // Nothing is drawn when the resource failed to load or the size is zero.
    if (m_icon.isNull() || m_size <= 0)
        return;
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), rendered());
}
