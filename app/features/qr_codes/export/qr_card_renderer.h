#pragma once

#include "app/features/qr_codes/export/qr_card_sheet.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"
#include "app/ui/text_layout.h"
#include "platform/qr/styled_qr.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

// How a prepared card keeps its code: as its modules, drawn as shapes wherever the card is painted
// (sharp at any resolution, small in a PDF), or as one image at the card's resolution (embedded
// once in a PDF however often the card is drawn).
enum class PQrCodeForm { shapes, image };

// Draws a styled QR code as a size × size image; a null image counts as a failure.
using PQrImageRenderer = std::function<QImage(const PQrMatrix &matrix, const PQrDecoration &decoration, int size)>;

// Draws one card as an image at a resolution, from millimetres through mmToPx, so a card looks the
// same at every resolution. Reentrant: cards are drawn on worker threads, each call owning all it
// makes. The options must be normalised (PQrCodeExportOptions::normalizedForRendering) and the
// item's link valid (PQrExportRules::validateUrl).
//
// The classic card: a black code (level M) with 7 mm margins and an optional bold caption 4 mm
// from it on one side, an optional thin rounded border. The designed card: the design's frame,
// background, border, text blocks stacked on their sides and the styled code (level H) with its
// logo, shrunk to fit between the texts.
namespace PQrCardRenderer {

// Where everything of one card goes, in pixels.
struct Plan
{
    struct Text
    {
        PTextLayout layout;
        QPointF origin; // top-left of the laid-out text
        QColor color;
    };
    struct Border
    {
        double width = 0;
        double radius = 0;
        QColor color;
    };

    QSize size;
    double widthMm = 0; // the card on paper
    double heightMm = 0;
    bool designed = false;
    QColor background;
    std::optional<Border> border;
    QRect code; // the QR code's square
    PQrErrorCorrection level = PQrErrorCorrection::medium;
    int padding = 0; // designed cards
    QList<Text> texts;
};

// A card ready to be drawn at any size: its plan and its code, as modules drawn with a decoration
// or, when a code renderer drew it, as that image.
struct Prepared
{
    Plan plan;
    std::optional<PQrMatrix> matrix; // the code's modules, drawn as shapes with `decoration`
    PQrDecoration decoration;
    QImage code; // without a matrix: plan.code's size, on the card's background where that is opaque

    // Draws the card fitted into `target`: background, border, texts and code as shapes and text
    // (the code as its image when a renderer drew it). On a PDF the card stays sharp at any print
    // resolution and the writer has no image to compress but the logo, embedded once.
    void paint(QPainter &painter, const QRectF &target) const;
};

// The card's plan. Throws PStateError "QR export raster exceeds the 3072px / 8388608-pixel safety
// limit." before anything is measured, and PArgumentError from mmToPx.
Plan plan(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi);

// The card. The logo is drawn only for a design whose logo scale is above 0. Throws PStateError
// "QR export raster exceeds the 3072px / 8388608-pixel safety limit." and, for a designed card,
// "Designed QR image rendering produced no PNG bytes." when the code renderer gives no image.
PQrRenderedCard render(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi,
                       const std::optional<QImage> &logo, const PQrImageRenderer &qrRenderer);

// The card's plan and code, drawn later (by render(), or onto a page); throws what render() throws.
// A designed card with a code renderer always keeps its code as the renderer's image.
Prepared prepare(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi,
                 const std::optional<QImage> &logo, const PQrImageRenderer &qrRenderer,
                 PQrCodeForm form = PQrCodeForm::shapes);

} // namespace PQrCardRenderer
