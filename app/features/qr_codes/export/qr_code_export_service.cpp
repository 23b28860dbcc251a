#include "app/features/qr_codes/export/qr_code_export_service.h"

#include "app/features/qr_codes/export/qr_code_export_rules.h"
#include "app/ui/outside_text.h"
#include "platform/async/async.h"
#include "platform/async/worker.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

const QString kPdfTitle = QStringLiteral("Parlivo QR codes");

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw PStateError(QStringLiteral("QR card rendering produced no PNG bytes."));
    return bytes;
}

// Writes the whole file or nothing: the bytes go to a temporary file beside it that replaces the
// file only once complete.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw PGeneralException(QStringLiteral("Cannot write the file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

// Writes the bytes whole to a new file of its own beside the file's place and returns its path. The
// staging file is created, never opened: a name that exists already (a file, or a link planted to
// have the bytes written elsewhere) is passed over for another.
QString writeStage(const QDir &folder, const PQrCodeNamedBytes &file)
{
    QTemporaryFile stage(folder.filePath(QLatin1Char('.') + file.fileName + QStringLiteral(".parlivo-XXXXXX.part")));
    stage.setAutoRemove(false);
    if (!stage.open() || stage.write(file.bytes) != file.bytes.size() || !stage.flush()) {
        const QString reason = stage.errorString();
        if (!stage.fileName().isEmpty())
            stage.remove();
        throw PGeneralException(QStringLiteral("Cannot write the file %1: %2")
                                    .arg(QDir::toNativeSeparators(folder.filePath(file.fileName)), reason));
    }
    // Files the owner saves are readable as the owner's other files are, not only by the owner.
    stage.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString path = stage.fileName();
    stage.close();
    return path;
}

// Throws PQrFolderMissingException when the folder is not there: the owner is told so, not that the
// export failed.
void requireFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        throw PQrFolderMissingException(QStringLiteral("Cannot write the file into %1: the folder does not exist")
                                            .arg(QDir::toNativeSeparators(folder)));
    }
}

// Writes every file into the folder, or leaves none there that was not there before: each file is
// first written whole beside its place under a name of its own, and only once all are written do
// they take their names (each a rename that replaces a file atomically). A failure removes what
// was staged and the files this call created, then is thrown.
void writeAllOrNone(const QDir &folder, const QList<PQrCodeNamedBytes> &files)
{
    QStringList staged;
    QStringList created;
    const auto undo = [&staged, &created] {
        for (const QString &path : std::as_const(staged)) {
            if (!path.isEmpty()) // taken its name already
                QFile::remove(path);
        }
        for (const QString &path : std::as_const(created))
            QFile::remove(path);
    };
    try {
        for (const PQrCodeNamedBytes &file : files)
            staged.append(writeStage(folder, file));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString target = folder.filePath(files.at(i).fileName);
            const bool existed = QFileInfo::exists(target);
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(staged.at(i)).toStdString(),
                                    QFile::encodeName(target).toStdString(), error);
            if (error) {
                throw PGeneralException(QStringLiteral("Cannot write the file %1: %2")
                                            .arg(QDir::toNativeSeparators(target), QString::fromStdString(error.message())));
            }
            staged[i].clear();
            if (!existed)
                created.append(target);
        }
    } catch (...) {
        undo();
        throw;
    }
}

std::shared_ptr<PFileDialogPlugin> fileDialogs()
{
    return PPluginRegistry::instance().get<PFileDialogPlugin>();
}

} // namespace

PQrCodeExportService::PQrCodeExportService()
    : PQrCodeExportService(Parts{})
{
}

PQrCodeExportService::PQrCodeExportService(Parts parts)
    : m_parts(std::move(parts))
{
    if (!m_parts.folder)
        m_parts.folder = std::make_shared<PQrExportFolder>();
}

QCoro::Task<QByteArray> PQrCodeExportService::buildPng(PQrCodeExportItem item, PQrCodeExportOptions options) const
{
    // The service may go away while this waits (its page closed): keep its parts here.
    const Parts parts = m_parts;
    PQrExportRules::validateUrl(item.qrUrl);
    const PQrCodeExportOptions normalized = options.normalizedForRendering();
    // The size is checked before the logo is fetched.
    PQrCardRenderer::plan(item, normalized, pngDpi);
    std::optional<QImage> logo;
    if (normalized.design) {
        const PQrCodeDesign &design = *normalized.design;
        auto loading = parts.logoLoader.loadForExport(design.logoUrl().value_or(QString()), design.qrStyle().logoScale());
        logo = co_await std::move(loading);
    }
    const PQrImageRenderer renderer = parts.qrImageRenderer;
    auto work = PWorker::run([item, normalized, logo, renderer]() {
        return encodePng(PQrCardRenderer::render(item, normalized, pngDpi, logo, renderer).image);
    });
    co_return co_await std::move(work);
}

QCoro::Task<std::shared_ptr<PQrCardSheet>> PQrCodeExportService::buildSheet(QList<PQrCodeExportItem> items,
                                                                            PQrCodeExportOptions options) const
{
    // The service may go away while this waits (its page closed): keep its parts here.
    const Parts parts = m_parts;
    const PQrCodeExportOptions normalized = options.normalizedForRendering();
    for (const PQrCodeExportItem &item : items)
        PQrExportRules::validateUrl(item.qrUrl);
    const int copies = normalized.normalizedCopyCount();
    if (qint64(items.size()) * copies > PQrExportRules::maxCardsPerPdf)
        throw PArgumentError(QStringLiteral("A PDF export may contain at most 1000 cards."));

    // On the sheet a classic card's border is the box's, drawn by the sheet.
    PQrCodeExportOptions cardOptions = normalized;
    if (!normalized.design)
        cardOptions.showBorder = false;
    PQrRenderedCard size;
    if (!items.isEmpty()) {
        const PQrCardRenderer::Plan plan = PQrCardRenderer::plan(items.first(), cardOptions, sheetDpi);
        size.widthMm = plan.widthMm;
        size.heightMm = plan.heightMm;
        size.designed = plan.designed;
    }

    std::optional<QImage> logo;
    if (normalized.design && !items.isEmpty()) {
        const PQrCodeDesign &design = *normalized.design;
        auto loading = parts.logoLoader.loadForExport(design.logoUrl().value_or(QString()), design.qrStyle().logoScale());
        logo = co_await std::move(loading);
    }

    const PQrImageRenderer renderer = parts.qrImageRenderer;
    // Each card is laid out on a worker; its background, border, texts and code go onto the page as
    // shapes and text. A card with copies keeps its code as an image, which the PDF embeds once for
    // all of them (shapes would be written again for every copy).
    const PQrCodeForm form = copies > 1 ? PQrCodeForm::image : PQrCodeForm::shapes;
    PQrCardSheet::CardPreparer cards = [items, cardOptions, logo, renderer, form](int index) -> PQrCardSheet::CardArt {
        auto card = std::make_shared<const PQrCardRenderer::Prepared>(
            PQrCardRenderer::prepare(items.at(index), cardOptions, sheetDpi, logo, renderer, form));
        return [card](QPainter &painter, const QRectF &area) { card->paint(painter, area); };
    };
    const bool border = !normalized.design && normalized.showBorder;
    co_return std::make_shared<PQrCardSheet>(int(items.size()), copies, size, border, std::move(cards),
                                             parts.parallel ? QThreadPool::globalInstance() : nullptr);
}

QCoro::Task<QByteArray> PQrCodeExportService::buildPdf(QList<PQrCodeExportItem> items,
                                                       PQrCodeExportOptions options) const
{
    auto building = buildSheet(std::move(items), std::move(options));
    std::shared_ptr<const PQrCardSheet> sheet = co_await std::move(building);
    auto writing = writePdf(sheet, kPdfTitle);
    co_return co_await std::move(writing);
}

QCoro::Task<QByteArray> PQrCodeExportService::writePdf(std::shared_ptr<const PQrCardSheet> sheet, QString title)
{
    auto work = PWorker::run([sheet, title]() { return PPagedDocuments::toPdf(*sheet, title); });
    co_return co_await std::move(work);
}

QCoro::Task<bool> PQrCodeExportService::saveOne(QByteArray bytes, QString suggestedName, QString typeLabel,
                                                QString extension) const
{
    const std::shared_ptr<PFileDialogPlugin> dialogs = fileDialogs();
    const std::shared_ptr<PQrExportFolder> folder = m_parts.folder;
    const QList<PFileDialogPlugin::FileType> types{{typeLabel, {extension}}};
    const QString proposed = QDir(folder->startFolder()).absoluteFilePath(ensureExtension(suggestedName, extension));
    auto asking = dialogs->saveFile(proposed, types, extension);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty())
        co_return false;
    const QString path = QFileInfo(ensureExtension(*chosen, extension)).absoluteFilePath();
    requireFolder(QFileInfo(path).absolutePath());
    // The panel asked about the name as chosen; a file under the completed name is asked about here.
    if (path != *chosen && QFileInfo::exists(path)) {
        const QFileInfo target(path);
        auto confirming = dialogs->confirmReplace(target.absolutePath(), {target.fileName()});
        const bool replace = co_await std::move(confirming);
        if (!replace)
            co_return false;
    }
    auto writing = PWorker::run([path, bytes]() { writeAtomically(path, bytes); });
    co_await std::move(writing);
    folder->remember(QFileInfo(path).absolutePath());
    co_return true;
}

QCoro::Task<bool> PQrCodeExportService::savePdf(QByteArray bytes, QString suggestedName) const
{
    auto saving = saveOne(std::move(bytes), std::move(suggestedName), QStringLiteral("PDF"), QStringLiteral("pdf"));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> PQrCodeExportService::savePng(QByteArray bytes, QString suggestedName) const
{
    auto saving = saveOne(std::move(bytes), std::move(suggestedName), QStringLiteral("PNG image"),
                          QStringLiteral("png"));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> PQrCodeExportService::savePngs(QList<PQrCodeNamedBytes> files) const
{
    if (files.isEmpty())
        co_return false;
    const std::shared_ptr<PFileDialogPlugin> dialogs = fileDialogs();
    const std::shared_ptr<PQrExportFolder> exportFolder = m_parts.folder;
    auto choosing = dialogs->chooseFolder(exportFolder->startFolder());
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!folder || folder->isEmpty())
        co_return false;

    requireFolder(*folder);
    const QDir directory(QFileInfo(*folder).absoluteFilePath());
    QStringList existing;
    for (const PQrCodeNamedBytes &file : files) {
        if (QFileInfo::exists(directory.filePath(file.fileName)) && !existing.contains(file.fileName))
            existing.append(file.fileName);
    }
    if (!existing.isEmpty()) {
        auto confirming = dialogs->confirmReplace(*folder, existing);
        const bool replace = co_await std::move(confirming);
        if (!replace)
            co_return false;
    }
    auto writing = PWorker::run([directory, files]() { writeAllOrNone(directory, files); });
    co_await std::move(writing);
    exportFolder->remember(directory.absolutePath());
    co_return true;
}

QCoro::Task<bool> PQrCodeExportService::printSheet(std::shared_ptr<const PQrCardSheet> sheet, QString jobName) const
{
    auto pause = PAsync::delay(std::chrono::milliseconds(printDelayMs));
    co_await std::move(pause);
    const std::shared_ptr<PPrintingPlugin> printer = PPluginRegistry::instance().get<PPrintingPlugin>();
    auto printing = printer->print(printJobName(jobName), sheet);
    co_return co_await std::move(printing);
}

QString PQrCodeExportService::sanitizeFileName(const QString &label)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression disallowed(QStringLiteral("[^a-z0-9_-]"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString name = label.trimmed().toLower();
    name.replace(spaces, QStringLiteral("_"));
    name.remove(disallowed);
    name.replace(underscores, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    if (name.size() > maxStemLength) {
        name.truncate(maxStemLength);
        while (name.endsWith(QLatin1Char('_')))
            name.chop(1);
    }
    return name.isEmpty() ? QStringLiteral("qr_code") : name;
}

QString PQrCodeExportService::printJobName(const QString &label)
{
    const auto isBidiControl = [](char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
    const auto isJoiner = [](char32_t c) { return c == 0x200C || c == 0x200D; };
    const auto isTag = [](char32_t c) { return c >= 0xE0020 && c <= 0xE007F; };
    const auto append = [](QString &name, char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            name.append(QChar(QChar::highSurrogate(c)));
            name.append(QChar(QChar::lowSurrogate(c)));
        } else {
            name.append(QChar(char16_t(c)));
        }
    };

    // Reading stops well past the cut, between two characters as the label shows them: a label of
    // megabytes is not walked whole.
    const qsizetype end = POutsideText::boundaryAtOrBefore(label, qsizetype(maxJobNameLength) * 8);

    // Control characters, line and paragraph separators and direction overrides become one blank
    // with the white space around them; invisible format characters (direction marks, soft
    // hyphens, zero-width spaces) go. Two of those are kept where they join what the owner
    // typed: a zero-width joiner or non-joiner between two visible characters (emoji sequences
    // such as a family, or Persian and Indic words), and the tag characters of a flag emoji.
    // Half a surrogate pair becomes U+FFFD.
    QString name;
    name.reserve(maxJobNameLength + 4);
    char32_t pendingJoiner = 0;
    bool inFlag = false;
    for (qsizetype i = 0; i < end && name.size() < maxJobNameLength + 2;) {
        char32_t c = label.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < end && label.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(label.at(i), label.at(i + 1));
            width = 2;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        i += width;
        inFlag = c == 0x1F3F4 || (inFlag && isTag(c));
        const QChar::Category category = QChar::category(c);
        const bool blank = QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Separator_Line
                           || category == QChar::Separator_Paragraph || isBidiControl(c);
        if (blank) {
            pendingJoiner = 0;
            if (!name.isEmpty() && name.back() != QLatin1Char(' '))
                name.append(QLatin1Char(' '));
            continue;
        }
        if (isJoiner(c)) {
            if (!name.isEmpty() && name.back() != QLatin1Char(' '))
                pendingJoiner = c;
            continue;
        }
        if (category == QChar::Other_Format && !(inFlag && isTag(c)))
            continue;
        if (pendingJoiner != 0)
            append(name, std::exchange(pendingJoiner, 0));
        append(name, c);
    }

    // Cut between two characters as they show (an emoji with its skin tone, a flag, a letter with
    // its accents stay whole, however many marks it carries); a cluster longer than the whole name
    // is cut between code points.
    if (name.size() > maxJobNameLength) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        finder.setPosition(maxJobNameLength);
        qsizetype cut = finder.isAtBoundary() ? maxJobNameLength : finder.toPreviousBoundary();
        if (cut <= 0)
            cut = name.at(maxJobNameLength - 1).isHighSurrogate() ? maxJobNameLength - 1 : maxJobNameLength;
        name.truncate(cut);
    }
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || isJoiner(name.back().unicode())))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("QR code") : name;
}

QString PQrCodeExportService::pngFileName(const QString &label)
{
    return sanitizeFileName(label) + QStringLiteral("_qr.png");
}

QString PQrCodeExportService::pdfFileName(const QString &label)
{
    return sanitizeFileName(label) + QStringLiteral("_qr.pdf");
}

QString PQrCodeExportService::ensureExtension(const QString &name, const QString &extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    if (name.toLower().endsWith(suffix.toLower()))
        return name;
    return name + suffix;
}
