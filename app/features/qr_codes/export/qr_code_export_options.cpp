/*
 * Applies the export options' bounds through PQrExportRules, so every export path clamps the same
 * way, and provides the caption check, the partial copy and the text position's name.
 */
#include "app/features/qr_codes/export/qr_code_export_options.h"

#include "app/features/qr_codes/export/qr_code_export_rules.h"

#include <algorithm>

QString toString(PQrCodeExportTextPosition position)
{
    switch (position) {
    case PQrCodeExportTextPosition::top:
        return QStringLiteral("PQrCodeExportTextPosition.top");
    case PQrCodeExportTextPosition::bottom:
        return QStringLiteral("PQrCodeExportTextPosition.bottom");
    case PQrCodeExportTextPosition::left:
        return QStringLiteral("PQrCodeExportTextPosition.left");
    case PQrCodeExportTextPosition::right:
        return QStringLiteral("PQrCodeExportTextPosition.right");
    }
    // Reached only for a value outside the enum, which gets an empty string.
    return {};
}

PQrCodeExportOptions PQrCodeExportOptions::normalizedForRendering() const
{
    PQrCodeExportOptions normalized = *this;
    // Only cut here, not trimmed. hasVisibleText and the caption measuring trim on their own.
    normalized.text = PQrExportRules::boundedText(text, 500);
    normalized.qrSizeMm = PQrExportRules::finiteQrSizeMm(qrSizeMm);
    normalized.copies = normalizedCopyCount();
    if (design)
        normalized.design = design->normalizedForRendering();
    return normalized;
}

int PQrCodeExportOptions::normalizedCopyCount() const
{
    // A copies value of 0 becomes 1, and 250 becomes 100.
    return std::clamp(copies, PQrExportRules::minCopies, PQrExportRules::maxCopies);
}

bool PQrCodeExportOptions::hasVisibleText() const
{
    return showText && !text.trimmed().isEmpty();
}

PQrCodeExportOptions PQrCodeExportOptions::copyWith(const Changes &changes) const
{
    PQrCodeExportOptions copy = *this;
    // An unset optional means "unchanged", so no Changes value can clear a design.
    if (changes.showBorder)
        copy.showBorder = *changes.showBorder;
    if (changes.design)
        copy.design = changes.design;
    return copy;
}
