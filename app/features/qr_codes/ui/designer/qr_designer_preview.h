#pragma once

#include "app/features/qr_codes/export/qr_card_renderer.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"
#include "app/features/qr_codes/ui/qr_export_flow.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class PZoomPanView;
class QToolButton;
class QLabel;

// The designer's live preview: one card at its true proportions (image exports) or the first A4
// sheet with the cards where the PDF puts them (PDF and print), drawn by the export's own card
// routine. In full-screen mode it can be zoomed (0.5 to 6) and panned. The styled QR code is drawn
// once per style and link and only scaled for other sizes, so sliders stay smooth.
//
// Object names: "qrDesignerPreview", "qr-export-preview-fullscreen-toggle",
// "qr-export-preview-zoom-viewer", "qr-export-preview-zoom-controls", "qr-export-preview-zoom-in",
// "qr-export-preview-zoom-out", "qr-export-preview-zoom-reset", "qr-export-preview-zoom-value",
// "qrDesignerPreviewNotice".
class PQrDesignerPreview : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString qrData;
        PQrCodeExportOptions options;
        QString restaurantName;
        QString tableLabel;
        int cardCount = 1;
        PQrCodeExportPageLayout pageLayout;
        PQrExportPreviewFormat format = PQrExportPreviewFormat::pdf;
    };

    PQrDesignerPreview(bool interactive, QWidget *parent = nullptr);
    ~PQrDesignerPreview() override;

    void setContent(Content content);
    void setLogo(std::optional<QImage> logo);
    // A line shown under the content while not empty (a logo that could not be loaded).
    void setNotice(const QString &text);
    void retranslate();

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn() { setZoom(m_zoom * 1.25); }
    void zoomOut() { setZoom(m_zoom / 1.25); }
    void resetZoom() { setZoom(1.0); }
    PZoomPanView *zoomView() const { return m_view; }

    // The area the preview content fills, in this widget's coordinates.
    QRectF contentArea() const;
    // Paints the preview content for an area of that size (origin at 0, 0).
    void paintContent(QPainter &painter, const QSizeF &area) const;

    // Styled QR codes drawn since the start of the process (for the benchmark).
    static int styledRenderCount();

signals:
    void fullscreenToggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeControls();
    int noticeHeight() const;
    void syncZoom();
    void updateKeys();
    const PQrCardRenderer::Prepared *prepared(double dpi) const;
    void paintCard(QPainter &painter, const QRectF &target) const;

    bool m_interactive = false;
    Content m_content;
    std::optional<QImage> m_logo;
    QByteArray m_contentKey;
    QByteArray m_codeKey;
    double m_zoom = 1.0;
    PZoomPanView *m_view = nullptr;
    QWidget *m_zoomControls = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_zoomReset = nullptr;
    QLabel *m_zoomValue = nullptr;
    QToolButton *m_fullscreen = nullptr;
    QLabel *m_notice = nullptr;

    struct Cache;
    std::unique_ptr<Cache> m_cache;
};
