/*
 * Turns a link into a QR module image and paints it in whole device pixels. encode() builds a
 * one-bit image with one pixel per module. modulesOf() caches that image per link, for all
 * instances, including the null images of empty or failed links. paintEvent picks the largest
 * whole module size that leaves a quiet zone of at least two modules, then scales once per link
 * and size. It draws in device coordinates so no module is resampled.
 */
#include "app/features/qr_codes/ui/qr_code_preview.h"

#include "platform/errors/exceptions.h"
#include "platform/qr/qr_matrix.h"

#include <QCache>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Modules of white kept round the code at the least.
constexpr int kQuietModules = 2;

// Encoded links, on the UI thread only. A few thousand codes of some hundred bytes each.
QCache<QString, QImage> &moduleCache()
{
    // The capacity of 4000 counts entries, because insert uses the default cost of 1 per image.
    static QCache<QString, QImage> cache(4000);
    return cache;
}

QImage encode(const QString &link)
{
    if (link.isEmpty())
        return {};
    std::optional<PQrMatrix> encoded;
    try {
        encoded = PQrMatrix::encode(link.toUtf8(), PQrErrorCorrection::medium);
    } catch (const PArgumentError &) {
        // A link too long for a code: the preview stays white.
        return {};
    }
    const PQrMatrix &matrix = *encoded;
    const int n = matrix.size();
    // In the Mono colour table, index 0 is white and 1 is black. The image is filled white, then
    // each dark module is set to 1.
    QImage image(n, n, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (matrix.isDark(x, y))
                image.setPixel(x, y, 1);
        }
    }
    return image;
}

} // namespace

PQrCodePreview::PQrCodePreview(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the exposed area white itself, so Qt can skip clearing the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QString());
}

void PQrCodePreview::setLink(const QString &link)
{
    // Setting the same link again triggers no repaint.
    if (link == m_link)
        return;
    m_link = link;
    update();
}

QImage PQrCodePreview::modulesOf(const QString &link)
{
    QCache<QString, QImage> &cache = moduleCache();
    if (const QImage *cached = cache.object(link))
        return *cached;
    const QImage image = encode(link);
    // A null image is cached too, so an unencodable link is not encoded again on every paint.
    cache.insert(link, new QImage(image));
    return image;
}

QSize PQrCodePreview::sizeHint() const
{
    return {160, 160};
}

void PQrCodePreview::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QImage modules = modulesOf(m_link);
    if (modules.isNull())
        return;

    // Whole device pixels per module: the code is drawn in device pixels from a pixel-aligned corner.
    const qreal ratio = devicePixelRatioF();
    // Example: a 160 by 160 widget at ratio 2 gives side 320. For a 25-module code, 320 / (25 + 4)
    // gives a module of 11 and a code of 275 px. The corner then sits at (22, 22), leaving at
    // least two modules of white on each side.
    const int side = int(std::floor(std::min(width(), height()) * ratio));
    const int n = modules.width();
    const int module = side / (n + 2 * kQuietModules);
    // A widget too small for one device pixel per module shows only white.
    if (module < 1)
        return;
    const int code = module * n;
    const QPoint corner((int(std::floor(width() * ratio)) - code) / 2, (int(std::floor(height() * ratio)) - code) / 2);
    // The scaled image is rebuilt only when the link or the pixel size changes. FastTransformation
    // keeps the module edges hard, and RGB32 draws without conversion on each paint.
    if (m_scaledLink != m_link || m_scaledSide != code) {
        m_scaled = modules.scaled(code, code, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                       .convertToFormat(QImage::Format_RGB32);
        m_scaledLink = m_link;
        m_scaledSide = code;
    }
    painter.save();
    // The painter is reset and scaled by 1/ratio so the corner and image are in device pixels,
    // keeping the modules aligned to the pixel grid.
    painter.resetTransform();
    painter.scale(1.0 / ratio, 1.0 / ratio);
    painter.drawImage(corner, m_scaled);
    painter.restore();
}
