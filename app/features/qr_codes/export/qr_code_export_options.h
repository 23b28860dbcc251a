#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"

#include <QSizeF>
#include <QString>

#include <optional>

// The side of a classic card's caption, relative to its QR code.
enum class PQrCodeExportTextPosition { top, bottom, left, right };

// "PQrCodeExportTextPosition.bottom" and so on.
QString toString(PQrCodeExportTextPosition position);

// The choices of one export (a PNG, a PDF sheet or a print job), as the designer hands them over.
// With a design every card follows it and the caption, border and QR size fields are not used;
// without one every card is the classic card: a black code on white with an optional caption.
// copies counts for PDFs and printing.
struct PQrCodeExportOptions
{
    bool showText = false;
    QString text;
    PQrCodeExportTextPosition textPosition = PQrCodeExportTextPosition::bottom;
    bool showBorder = false;
    double qrSizeMm = 60.0;
    int copies = 1;
    std::optional<PQrCodeDesign> design;

    // The caption cut to 500 code points (not trimmed), a QR size that is not a finite number
    // 60 mm and then clamped to 35..100 mm, copies clamped to 1..100 and the design normalised.
    [[nodiscard]] PQrCodeExportOptions normalizedForRendering() const;
    // copies clamped to 1..100.
    int normalizedCopyCount() const;
    // showText and a caption that is not blank.
    bool hasVisibleText() const;

    // Replaces only the given fields (a design cannot be removed this way).
    struct Changes
    {
        std::optional<bool> showBorder = std::nullopt;
        std::optional<PQrCodeDesign> design = std::nullopt;
    };
    [[nodiscard]] PQrCodeExportOptions copyWith(const Changes &changes) const;

    bool operator==(const PQrCodeExportOptions &other) const = default;
};

// One card to render: the table's label, its guest link and the restaurant's name (may be empty).
struct PQrCodeExportItem
{
    QString tableLabel;
    QString qrUrl;
    QString restaurantName;

    bool operator==(const PQrCodeExportItem &other) const = default;
};

// How the cards of one export fill an A4 page.
struct PQrCodeExportPageLayout
{
    QSizeF cardSizeMm;
    int columns = 1;
    int rows = 1;

    bool operator==(const PQrCodeExportPageLayout &other) const = default;
};

// One PNG file to write: a bare file name with its extension, and its bytes.
struct PQrCodeNamedBytes
{
    QString fileName;
    QByteArray bytes;

    bool operator==(const PQrCodeNamedBytes &other) const = default;
};
