/*
 * Paints a live preview of a QR export, either one card fitted to the widget or the first A4 sheet
 * of cards laid out on a grid. The preview is painted directly, or through a zoom-and-pan view
 * when built as interactive. setContent and setLogo store the input and rebuild two byte-string
 * keys. Painting then runs paintEvent (or the view's content painter) into paintContent, then
 * paintCard, then prepared(dpi). prepared(dpi) reuses the cached prepared card while its key
 * matches, and its renderer reuses one styled code image across sizes until the code key changes.
 * Control positions follow resizes and notice changes, and the zoom label and buttons follow the
 * view through syncZoom.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"

#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/qr_codes/ui/qr_card_box.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "platform/errors/exceptions.h"
#include "platform/qr/qr_matrix.h"
#include "platform/qr/styled_qr.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/zoom_pan_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Zoom limits, given to the view and applied again in setZoom; the enable thresholds in syncZoom
// (0.51 and 5.99) sit just inside them.
constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 6.0;
// Smallest width at which the styled code is drawn; smaller requests are served by scaling this
// image down.
constexpr int kCanonicalCodePx = 640;
// Counts only the renderer calls that actually ran PStyledQr::render, not the ones that reused or
// scaled the stored image; styledRenderCount reads it.
std::atomic<int> g_styledRenders{0};

enum class Glyph { zoomIn, zoomOut, reset, fullscreen, exitFullscreen };

// Draws the glyph on a 48 px pixmap that buttons show at 20 or 22 px. It adds a copy at 38%
// opacity as the Disabled mode, so a disabled zoom button looks faded.
QIcon glyphIcon(Glyph glyph, const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::zoomIn:
    case Glyph::zoomOut:
        p.drawEllipse(QPointF(20, 20), 11, 11);
        p.drawLine(QPointF(28, 28), QPointF(39, 39));
        // Magnifier circle and handle with a horizontal bar; zoomIn adds the vertical bar to make
        // a plus.
        p.drawLine(QPointF(14, 20), QPointF(26, 20));
        if (glyph == Glyph::zoomIn)
            p.drawLine(QPointF(20, 14), QPointF(20, 26));
        break;
    case Glyph::reset:
        // A square with two corner brackets outside it, top-left and bottom-right.
        p.drawRoundedRect(QRectF(12, 12, 24, 24), 3, 3);
        p.drawLine(QPointF(6, 16), QPointF(6, 6));
        p.drawLine(QPointF(6, 6), QPointF(16, 6));
        p.drawLine(QPointF(42, 32), QPointF(42, 42));
        p.drawLine(QPointF(42, 42), QPointF(32, 42));
        break;
    case Glyph::fullscreen:
        // Four corner brackets with their corners at the outer edge; exitFullscreen below draws
        // the same brackets with their corners turned inward.
        for (const auto &[a, b, c] : {std::tuple{QPointF(8, 18), QPointF(8, 8), QPointF(18, 8)},
                                      std::tuple{QPointF(30, 8), QPointF(40, 8), QPointF(40, 18)},
                                      std::tuple{QPointF(40, 30), QPointF(40, 40), QPointF(30, 40)},
                                      std::tuple{QPointF(18, 40), QPointF(8, 40), QPointF(8, 30)}})
            p.drawPolyline(QPolygonF{a, b, c});
        break;
    case Glyph::exitFullscreen:
        for (const auto &[a, b, c] : {std::tuple{QPointF(8, 18), QPointF(18, 18), QPointF(18, 8)},
                                      std::tuple{QPointF(30, 8), QPointF(30, 18), QPointF(40, 18)},
                                      std::tuple{QPointF(40, 30), QPointF(30, 30), QPointF(30, 40)},
                                      std::tuple{QPointF(18, 40), QPointF(18, 30), QPointF(8, 30)}})
            p.drawPolyline(QPolygonF{a, b, c});
        break;
    }
    // The painter is ended before the pixmap is copied into the icon and drawn onto the faded
    // copy.
    p.end();
    QIcon icon(pixmap);
    QPixmap faded(pixmap.size());
    faded.fill(Qt::transparent);
    QPainter f(&faded);
    f.setOpacity(0.38);
    f.drawPixmap(0, 0, pixmap);
    f.end();
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

// A raised surface for the controls over the preview.
PQrCardBox *raisedSurface(QWidget *parent)
{
    auto *surface = new PQrCardBox(parent);
    surface->setRadius(8);
    surface->setRaised(true);
    surface->setOutline({});
    // The fill is a function of the box rather than a fixed colour; its alpha of 0.92 lets the
    // preview show faintly through the controls.
    surface->setFill([](const QWidget *box) {
        QColor color = PColors::panelSurface(box);
        color.setAlphaF(0.92);
        return color;
    });
    return surface;
}

} // namespace

// The card prepared for the current options, and the styled codes drawn so far.
struct PQrDesignerPreview::Cache
{
    // m_contentKey plus the dpi the prepared card was made for; empty after a failed prepare or a
    // logo change, so the next paint prepares again.
    QByteArray key;
    std::optional<PQrCardRenderer::Prepared> prepared;
    // The styled code at its canonical size, for one style, link and logo.
    QByteArray codeKey;
    // Drawn at max(requested size, 640) px; may be wider than a later request and is then scaled.
    QImage code;
};

// Only an interactive preview gets the zoom view and zoom controls, so those pointers stay null
// otherwise and every zoom method checks m_view first.
PQrDesignerPreview::PQrDesignerPreview(bool interactive, QWidget *parent)
    : QWidget(parent)
    , m_interactive(interactive)
    , m_cache(std::make_unique<Cache>())
{
    setObjectName(u"qrDesignerPreview"_s);
    setMinimumSize(120, 120);

    // The button sits inside a raised surface; placeControls reaches the surface through
    // parentWidget().
    m_fullscreen = new QToolButton(raisedSurface(this));
    m_fullscreen->parentWidget()->setObjectName(u"qrDesignerFullscreenSurface"_s);
    m_fullscreen->setObjectName(u"qr-export-preview-fullscreen-toggle"_s);
    m_fullscreen->setAutoRaise(true);
    m_fullscreen->setIconSize(QSize(22, 22));
    m_fullscreen->setFixedSize(40, 40);
    m_fullscreen->setCursor(Qt::PointingHandCursor);
    m_fullscreen->parentWidget()->setFixedSize(40, 40);
    connect(m_fullscreen, &QToolButton::clicked, this, &PQrDesignerPreview::fullscreenToggled);

    if (m_interactive) {
        m_view = new PZoomPanView(this);
        m_view->setObjectName(u"qr-export-preview-zoom-viewer"_s);
        m_view->setScaleLimits(kMinZoom, kMaxZoom);
        // In interactive mode the view calls paintContent under its own zoom and pan transform.
        m_view->setContentPainter([this](QPainter &painter, const QSizeF &size) { paintContent(painter, size); });
        // Keeps the percentage and button states current when the view's scale changes by wheel or
        // gesture, not only by the buttons.
        connect(m_view, &PZoomPanView::transformChanged, this, [this] { syncZoom(); });

        m_zoomControls = raisedSurface(this);
        m_zoomControls->setObjectName(u"qr-export-preview-zoom-controls"_s);
        auto *row = new QHBoxLayout(m_zoomControls);
        row->setContentsMargins(4, 3, 4, 3);
        row->setSpacing(0);
        m_zoomOut = new QToolButton(m_zoomControls);
        m_zoomOut->setObjectName(u"qr-export-preview-zoom-out"_s);
        m_zoomValue = new QLabel(m_zoomControls);
        m_zoomValue->setObjectName(u"qr-export-preview-zoom-value"_s);
        m_zoomValue->setAlignment(Qt::AlignCenter);
        m_zoomValue->setMinimumWidth(44);
        m_zoomIn = new QToolButton(m_zoomControls);
        m_zoomIn->setObjectName(u"qr-export-preview-zoom-in"_s);
        m_zoomReset = new QToolButton(m_zoomControls);
        m_zoomReset->setObjectName(u"qr-export-preview-zoom-reset"_s);
        for (QToolButton *button : {m_zoomOut, m_zoomIn, m_zoomReset}) {
            button->setAutoRaise(true);
            button->setIconSize(QSize(20, 20));
            button->setFixedSize(34, 34);
            button->setCursor(Qt::PointingHandCursor);
        }
        row->addWidget(m_zoomOut);
        row->addWidget(m_zoomValue);
        row->addWidget(m_zoomIn);
        row->addWidget(m_zoomReset);
        connect(m_zoomOut, &QToolButton::clicked, this, &PQrDesignerPreview::zoomOut);
        connect(m_zoomIn, &QToolButton::clicked, this, &PQrDesignerPreview::zoomIn);
        connect(m_zoomReset, &QToolButton::clicked, this, &PQrDesignerPreview::resetZoom);
    }
    m_notice = new QLabel(this);
    m_notice->setObjectName(u"qrDesignerPreviewNotice"_s);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    PTypography::setStyle(m_notice, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_notice, PTypography::TextColor::Error);
    m_notice->hide();
    // Sets the icons and tooltips, then the initial "100%" and button states.
    retranslate();
    syncZoom();
}

PQrDesignerPreview::~PQrDesignerPreview() = default;

int PQrDesignerPreview::styledRenderCount()
{
    return g_styledRenders.load();
}

void PQrDesignerPreview::setContent(Content content)
{
    m_content = std::move(content);
    // The keys must be rebuilt before the repaint so prepared() compares against the new content.
    // Both this widget (background) and the view (content) are repainted.
    updateKeys();
    update();
    if (m_view)
        m_view->update();
}

void PQrDesignerPreview::setLogo(std::optional<QImage> logo)
{
    m_logo = std::move(logo);
    // Both cache keys are cleared so the next paint prepares the card and draws the styled code
    // again, even if the rebuilt keys equal the old ones.
    m_cache->key.clear();
    m_cache->codeKey.clear();
    updateKeys();
    update();
    if (m_view)
        m_view->update();
}

void PQrDesignerPreview::setNotice(const QString &text)
{
    // Returns early when text and visibility already match, avoiding a relayout and repaint;
    // isVisibleTo(this) tests the label's own flag even while the preview is hidden.
    if (text == m_notice->text() && m_notice->isVisibleTo(this) == !text.isEmpty())
        return;
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    // The notice's height moves the content area's bottom edge and the view's geometry, so the
    // layout is redone.
    placeControls();
    update();
}

void PQrDesignerPreview::retranslate()
{
    const QColor icon = PColors::textPrimary(this);
    // The interactive preview is the full-screen one, so its toggle shows the exit glyph.
    m_fullscreen->setIcon(glyphIcon(m_interactive ? Glyph::exitFullscreen : Glyph::fullscreen, icon));
    PAccessibleName::setToolTip(m_fullscreen, PQrCodesStrings::tr(
        m_interactive ? PQrCodesStrings::qrDesignerExitFullscreen : PQrCodesStrings::qrDesignerFullscreen, this));
    if (!m_interactive)
        return;
    m_zoomOut->setIcon(glyphIcon(Glyph::zoomOut, icon));
    m_zoomIn->setIcon(glyphIcon(Glyph::zoomIn, icon));
    m_zoomReset->setIcon(glyphIcon(Glyph::reset, icon));
    PAccessibleName::setToolTip(m_zoomOut, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerZoomOut, this));
    PAccessibleName::setToolTip(m_zoomIn, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerZoomIn, this));
    PAccessibleName::setToolTip(m_zoomReset, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerZoomReset, this));
    // The percentage text takes the same colour as the glyphs.
    QPalette palette = m_zoomValue->palette();
    palette.setColor(QPalette::WindowText, icon);
    m_zoomValue->setPalette(palette);
}

void PQrDesignerPreview::setZoom(double zoom)
{
    if (!m_view)
        return;
    // For example, zoomIn at 5.0 asks for 6.25, which is clamped to 6.0.
    m_view->setScale(std::clamp(zoom, kMinZoom, kMaxZoom));
    syncZoom();
}

void PQrDesignerPreview::syncZoom()
{
    if (!m_view)
        return;
    const double scale = m_view->scale();
    // m_zoom follows the view only when they differ by at least 0.01, so tiny drifts keep the
    // stored value. Example: zoomOut from 1.0 gives 0.8 and the label "80%"; reset stays disabled
    // within 0.01 of 1.
    if (std::abs(scale - m_zoom) >= 0.01)
        m_zoom = scale;
    m_zoomValue->setText(QString::number(std::lround(m_zoom * 100)) + u'%');
    m_zoomOut->setEnabled(m_zoom > 0.51);
    m_zoomIn->setEnabled(m_zoom < 5.99);
    m_zoomReset->setEnabled(std::abs(m_zoom - 1.0) >= 0.01);
}

QRectF PQrDesignerPreview::contentArea() const
{
    // An 18 px margin on every side. A narrow non-interactive preview drops the top by 50 px (the
    // 40 px toggle plus a 10 px gap); a visible notice raises the bottom by its height plus 8.
    QRectF area = QRectF(rect()).adjusted(18, 18, -18, -18);
    if (!m_interactive && width() < 520)
        area.setTop(area.top() + 40 + 10);
    if (!m_notice->isHidden())
        area.setBottom(area.bottom() - noticeHeight() - 8);
    return area;
}

int PQrDesignerPreview::noticeHeight() const
{
    // Uses the width the notice gets in placeControls (both 18 px margins removed), at least 1.
    return m_notice->heightForWidth(std::max(1, width() - 36));
}

void PQrDesignerPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void PQrDesignerPreview::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

void PQrDesignerPreview::placeControls()
{
    QWidget *surface = m_fullscreen->parentWidget();
    // Narrow non-interactive previews put the toggle flush in the margin; otherwise it is inset 8
    // px more. Example: width 600 gives x = 600 - 18 - 8 - 40 = 534, y = 26.
    if (!m_interactive && width() < 520)
        surface->move(width() - 18 - surface->width(), 18);
    else
        surface->move(width() - 18 - 8 - surface->width(), 18 + 8);
    // The view is created after the surface and would otherwise stack above it.
    surface->raise();
    if (!m_notice->isHidden()) {
        const int height = noticeHeight();
        m_notice->setGeometry(18, this->height() - 18 - height, std::max(1, width() - 36), height);
        m_notice->raise();
    }
    if (m_view) {
        // The view tracks contentArea, so it shrinks when the notice appears.
        m_view->setGeometry(contentArea().toAlignedRect());
        m_zoomControls->adjustSize();
        m_zoomControls->move(18 + 8, 18 + 8);
        m_zoomControls->raise();
    }
}

void PQrDesignerPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 16, 16);
    // The rounded card background is always painted here, even when the view paints the content.
    painter.fillPath(box, PColors::cardSurface(this));
    if (m_interactive)
        return; // the zoom view paints the content
    const QRectF area = contentArea();
    // Clipped and translated so paintContent sees an origin at 0,0, as it does from the view.
    painter.save();
    painter.setClipRect(area);
    painter.translate(area.topLeft());
    paintContent(painter, area.size());
    painter.restore();
}

void PQrDesignerPreview::paintContent(QPainter &painter, const QSizeF &area) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const PQrCodeExportOptions &options = m_content.options;
    if (m_content.format == PQrExportPreviewFormat::image) {
        const QSizeF card = PQrCodeExportGeometry::cardContentSizeMm(options, 300);
        // Example: a 400x300 area and a 100x150 mm card give s = min(4, 2) = 2, a 200x300 card
        // centred at x = 100. A zero card dimension makes s non-finite, which falls back to 1; s
        // is never below 0.01.
        double s = std::min(area.width() / card.width(), area.height() / card.height());
        s = std::isfinite(s) ? std::max(s, 0.01) : 1.0;
        const QSizeF size(card.width() * s, card.height() * s);
        paintCard(painter, QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
        return;
    }
    // The first A4 sheet.
    const double p = std::min({area.width(), 340.0, std::max(area.height(), 1.0) * 210.0 / 297.0});
    const QSizeF sheetSize(p, p * 297.0 / 210.0);
    const QRectF sheet(QPointF((area.width() - sheetSize.width()) / 2, (area.height() - sheetSize.height()) / 2),
                       sheetSize);
    const double s = p / 210.0;
    QPainterPath shadow;
    // A faint shadow 4 px lower and 2 px wider on each side, under the white sheet.
    shadow.addRect(sheet.translated(0, 4).adjusted(-2, -2, 2, 2));
    painter.fillPath(shadow, QColor(0, 0, 0, 20));
    painter.fillRect(sheet, Qt::white);
    painter.setPen(QPen(PColors::border(this), 1));
    painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
    const PQrCodeExportPageLayout &layout = m_content.pageLayout;
    // At least one column so the modulo below never divides by zero. Only one sheet's cards are
    // drawn: a 2x3 layout with 10 cards draws 6.
    const int columns = std::max(1, layout.columns);
    const int n = std::min(m_content.cardCount, std::max(1, layout.columns * layout.rows));
    const QSizeF card = layout.cardSizeMm;
    for (int i = 0; i < n; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // A 14 mm sheet margin and an 8 mm gap between cards, converted to pixels by s.
        const QRectF target(sheet.left() + 14 * s + column * (card.width() + 8) * s,
                            sheet.top() + 14 * s + row * (card.height() + 8) * s, card.width() * s,
                            card.height() * s);
        paintCard(painter, target);
    }
}

// What the prepared card and the styled code depend on besides the resolution; made when the content
// or the logo changes, so that painting a sheet of cards serialises nothing.
void PQrDesignerPreview::updateKeys()
{
    // Uses the same normalised options that prepared() passes to the renderer, so the key
    // describes what is drawn.
    const PQrCodeExportOptions options = m_content.options.normalizedForRendering();
    // Fields are joined with newlines; the logo contributes its cacheKey, or 0 without one.
    m_contentKey = m_content.qrData.toUtf8() + '\n' + m_content.restaurantName.toUtf8() + '\n'
                   + m_content.tableLabel.toUtf8() + '\n' + QByteArray::number(m_logo ? m_logo->cacheKey() : 0);
    if (options.design)
        m_contentKey += QJsonDocument(options.design->toJson()).toJson(QJsonDocument::Compact);
    m_contentKey += QByteArray::number(options.showText) + options.text.toUtf8()
                    + QByteArray::number(int(options.textPosition)) + QByteArray::number(options.showBorder)
                    + QByteArray::number(options.qrSizeMm);
    // The styled code depends only on the style, the link and the logo: drawn once at a canonical
    // size and scaled to what each layout asks.
    m_codeKey = m_content.qrData.toUtf8() + QByteArray::number(m_logo ? m_logo->cacheKey() : 0);
    if (options.design)
        m_codeKey += QJsonDocument(options.design->qrStyle().toJson()).toJson(QJsonDocument::Compact);
}

const PQrCardRenderer::Prepared *PQrDesignerPreview::prepared(double dpi) const
{
    // The dpi is part of the key, so a QR size that changes the dpi prepares the card again.
    const QByteArray key = m_contentKey + '\n' + QByteArray::number(dpi);
    if (m_cache->key == key && m_cache->prepared)
        return &*m_cache->prepared;

    const PQrCodeExportOptions options = m_content.options.normalizedForRendering();
    const QByteArray codeKey = m_codeKey;
    Cache *cache = m_cache.get();
    const PQrImageRenderer renderer = [cache, codeKey](const PQrMatrix &matrix, const PQrDecoration &decoration,
                                                       int size) -> QImage {
        // Draws anew only when the stored image belongs to another code key or is empty. Example:
        // a first request of 300 px draws at 640 and scales to 300; a later 640 request returns
        // the image as is.
        if (cache->codeKey != codeKey || cache->code.isNull()) {
            ++g_styledRenders;
            cache->code = PStyledQr::render(matrix, decoration, std::max(size, kCanonicalCodePx));
            cache->codeKey = codeKey;
        }
        if (cache->code.width() == size)
            return cache->code;
        return cache->code.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    try {
        // The export item takes the table label, the link and the restaurant name in that order.
        const PQrCodeExportItem item{m_content.tableLabel, m_content.qrData, m_content.restaurantName};
        m_cache->prepared = PQrCardRenderer::prepare(item, options, dpi, m_logo, renderer);
        m_cache->key = key;
    } catch (const PException &) {
        // A link or size the export refuses too: the preview stays empty.
        m_cache->prepared.reset();
        m_cache->key.clear();
        return nullptr;
    }
    return &*m_cache->prepared;
}

void PQrDesignerPreview::paintCard(QPainter &painter, const QRectF &target) const
{
    // The code is drawn at no less than 320 px and scaled down, so small previews stay sharp.
    const double qrMm = m_content.options.design ? m_content.options.design->qrSizeMm() : m_content.options.qrSizeMm;
    // Aims for about 320 px of code. A 30 mm code gives 320 / 30 x 25.4 = 270.9 dpi; a 20 mm code
    // gives 406, clamped to 300; sizes under 1 mm count as 1.
    const double dpi = std::clamp(320.0 / std::max(qrMm, 1.0) * 25.4, 72.0, 300.0);
    const PQrCardRenderer::Prepared *card = prepared(dpi);
    // Null when preparing threw, in which case the card is left blank.
    if (!card)
        return;
    card->paint(painter, target);
}
