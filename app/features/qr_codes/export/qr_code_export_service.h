#pragma once

#include "app/features/qr_codes/export/qr_card_renderer.h"
#include "app/features/qr_codes/export/qr_card_sheet.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"
#include "app/features/qr_codes/export/qr_export_folder.h"
#include "app/features/qr_codes/export/qr_logo_loader.h"
#include "platform/errors/exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// Turns tables and a card design into PNG files, A4 PDF sheets and print jobs.
//
// Everything is checked before anything is drawn: the options are normalised, every guest link
// validated, the card count limited to 1000, the raster size limited; the design's logo is fetched
// once per export through the bounded loader. Cards are then drawn on worker threads (a PNG at
// 300 dpi; on sheets laid out at 220 dpi, with codes, backgrounds, borders and texts as shapes and
// text) and PDFs written off the UI thread, runs of pages side by side, so the UI stays responsive.
// Files are written atomically. The failures are the fixed English messages of the rules and the
// renderer, and PQrLogoException (holding the loader's message) for a logo that cannot be had; a
// cancelled dialog is no failure but a false result; a chosen folder that does not exist fails with
// PQrFolderMissingException.
class PQrFolderMissingException : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("QrFolderMissingException"); }
};

class PQrCodeExportService
{
public:
    static constexpr double pngDpi = 300;
    static constexpr double sheetDpi = 220;
    // The printer is asked a moment after the designer closed, so its window is gone first.
    static constexpr int printDelayMs = 200;

    struct Parts
    {
        // Fetches the design's logo (default: the bounded HTTP client).
        PQrLogoLoader logoLoader;
        // Draws a designed card's code (default: PStyledQr::render).
        PQrImageRenderer qrImageRenderer;
        // Draw cards on all cores (true) or one after another on one worker.
        bool parallel = true;
        // Where the panels open and what they remember (default: one of the service's own).
        std::shared_ptr<PQrExportFolder> folder;
    };

    // The longest file-name stem sanitizeFileName gives: every name stays far below the 255 bytes
    // file systems allow, with room for "_qr.png" and a number that keeps it unique.
    static constexpr int maxStemLength = 100;
    // The longest print job name: the print system shows it as the document's name and the
    // dialog's title.
    static constexpr int maxJobNameLength = 100;

    PQrCodeExportService();
    explicit PQrCodeExportService(Parts parts);

    // One card as PNG bytes at 300 dpi. Throws the link's validation error first.
    QCoro::Task<QByteArray> buildPng(PQrCodeExportItem item, PQrCodeExportOptions options) const;
    // The sheets of the cards (items in order, each `copies` times), ready to be written or printed.
    // Throws the first item's validation error in list order, then PArgumentError "A PDF export may
    // contain at most 1000 cards." when items × copies exceed 1000, both before anything is drawn.
    QCoro::Task<std::shared_ptr<PQrCardSheet>> buildSheet(QList<PQrCodeExportItem> items,
                                                          PQrCodeExportOptions options) const;
    // The sheets as PDF bytes (codes as shapes; images lossless, each once).
    QCoro::Task<QByteArray> buildPdf(QList<PQrCodeExportItem> items, PQrCodeExportOptions options) const;
    // Paints a sheet into PDF bytes titled `title`, off the UI thread.
    static QCoro::Task<QByteArray> writePdf(std::shared_ptr<const PQrCardSheet> sheet, QString title);

    // Asks where to save (the panel opens in the export folder with the suggested name, ".pdf"
    // proposed and added by the panel before it asks about replacing a file) and writes the bytes
    // there atomically, with ".pdf" ensured; a name whose ".pdf" had to be added after the panel
    // asks once more before replacing. The file's folder becomes the export folder. False when
    // cancelled.
    QCoro::Task<bool> savePdf(QByteArray bytes, QString suggestedName) const;
    // The same for one PNG (".png").
    QCoro::Task<bool> savePng(QByteArray bytes, QString suggestedName) const;
    // Asks for a folder (opening in the export folder) and writes every file into it, or none:
    // when files of those names exist the owner is asked once whether to replace them (no: nothing
    // is written); when a file cannot be written, the files this call created are removed again
    // before the failure is thrown (a file it replaced keeps the new content). The folder becomes
    // the export folder. False for an empty list, a cancelled folder choice or a refused
    // replacement.
    QCoro::Task<bool> savePngs(QList<PQrCodeNamedBytes> files) const;
    // After a short pause, hands the sheets to the printer under the job name (made safe by
    // printJobName); true when printed.
    QCoro::Task<bool> printSheet(std::shared_ptr<const PQrCardSheet> sheet, QString jobName) const;

    // "table_12_qr.png" for " Table 12 ".
    static QString pngFileName(const QString &label);
    static QString pdfFileName(const QString &label);
    // The label trimmed, lower-cased, white-space runs made "_", everything but a-z, 0-9, "_" and
    // "-" dropped, "_" runs collapsed and trimmed, cut to maxStemLength (and trimmed of "_" again);
    // "qr_code" when nothing is left.
    static QString sanitizeFileName(const QString &label);
    // A label as a print job's name: control characters, line breaks and direction overrides
    // become blanks, white space is simplified, invisible format characters are dropped (but for
    // joiners inside a word or an emoji sequence and the tags of a flag), half a surrogate pair
    // becomes U+FFFD, and the name is cut to maxJobNameLength UTF-16 units between two characters
    // as they show (an emoji keeps its skin tone); "QR code" when nothing is left.
    static QString printJobName(const QString &label);
    // The name unchanged when it ends, in any letter case, with "." + extension; else with it added.
    static QString ensureExtension(const QString &name, const QString &extension);

private:
    QCoro::Task<bool> saveOne(QByteArray bytes, QString suggestedName, QString typeLabel, QString extension) const;

    Parts m_parts;
};
