/*
 * Runs the QR exports for tables: print, a PDF, one PNG, or PNGs into a folder. Each entry point
 * opens the designer through showDesigner and builds the export items from the submission. It then
 * hands a work coroutine to runExportAction, which shows progress and failures. finishExportAction
 * reports the result together with the design save. The chosen options are remembered for each
 * restaurant. A design is saved in the background, and a serial ensures only the latest submission
 * updates what is remembered. QPointer guards after each co_await cover the flow or its context
 * widget being destroyed meanwhile.
 */
#include "app/features/qr_codes/ui/qr_export_flow.h"

#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/screen.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/state/state.h"

#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps the shared future in a task, so PAsync::withTimeout can bound the wait in
// finishExportAction.
QCoro::Task<PQrDesignSaveOutcome> awaitOutcome(PSharedFuture<PQrDesignSaveOutcome> future)
{
    co_return co_await future;
}

QCoro::Task<void> completeWith(QCoro::Task<PQrDesignSaveOutcome> task, PPromise<PQrDesignSaveOutcome> promise)
{
    // Settles the promise whose future went into the Submission, so the export can wait for a save
    // that runs detached.
    promise.tryComplete(co_await std::move(task));
}

// The sheet, then the printer; a context that went meanwhile stops before the printer.
QCoro::Task<bool> printWork(PQrCodeExportService service, QList<PQrCodeExportItem> items, PQrCodeExportOptions options,
                            QString jobName, QPointer<QWidget> context)
{
    auto building = service.buildSheet(items, options);
    const std::shared_ptr<PQrCardSheet> sheet = co_await std::move(building);
    if (!context)
        co_return false;
    auto printing = service.printSheet(sheet, jobName);
    co_return co_await std::move(printing);
}

QCoro::Task<bool> pdfWork(PQrCodeExportService service, QList<PQrCodeExportItem> items, PQrCodeExportOptions options,
                          QString suggestedName)
{
    auto building = service.buildPdf(items, options);
    const QByteArray pdf = co_await std::move(building);
    auto saving = service.savePdf(pdf, suggestedName);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> pngWork(PQrCodeExportService service, PQrCodeExportItem item, PQrCodeExportOptions options)
{
    // The PNG's file name is derived from the table label.
    auto building = service.buildPng(item, options);
    const QByteArray png = co_await std::move(building);
    auto saving = service.savePng(png, PQrCodeExportService::pngFileName(item.tableLabel));
    co_return co_await std::move(saving);
}

// Every card is rendered before the folder is asked for.
QCoro::Task<bool> pngsWork(PQrCodeExportService service, QList<PQrCodeExportItem> items, PQrCodeExportOptions options)
{
    // Names already handed out. Two items whose sanitized labels are both "A" get "A_qr.png" and
    // "A_qr-2.png".
    QSet<QString> used;
    QList<PQrCodeNamedBytes> files;
    for (const PQrCodeExportItem &item : items) {
        auto building = service.buildPng(item, options);
        QByteArray png = co_await std::move(building);
        const QString name =
            PQrExportFlow::uniqueFileName(PQrCodeExportService::sanitizeFileName(item.tableLabel) + u"_qr.png"_s, used);
        files.append(PQrCodeNamedBytes{name, std::move(png)});
    }
    auto saving = service.savePngs(files);
    co_return co_await std::move(saving);
}

} // namespace

PQrExportFlow::PQrExportFlow(ProviderContainer &container, QWidget *context, OpenDesigner openDesigner,
                             PQrCodeExportService service, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_context(context)
    , m_openDesigner(std::move(openDesigner))
    , m_service(std::move(service))
    , m_exportOptions(defaultOptions())
{
}

PQrExportFlow::~PQrExportFlow() = default;

PQrCodeExportOptions PQrExportFlow::defaultOptions()
{
    return PQrCodeExportOptions{};
}

// Returns the name unchanged if unused, otherwise the first free "-k" suffix from 2 before the
// last dot. For example, "a.png" becomes "a-2.png" and "readme" becomes "readme-2". The returned
// name is added to used.
QString PQrExportFlow::uniqueFileName(const QString &name, QSet<QString> &used)
{
    if (!used.contains(name)) {
        used.insert(name);
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (qint64 k = 2;; ++k) {
        const QString candidate = base + u'-' + QString::number(k) + extension;
        if (!used.contains(candidate)) {
            used.insert(candidate);
            return candidate;
        }
    }
}

// Drops the design's logo when it matches the restaurant's logo after trimming, so the saved
// design does not carry that URL. A missing or empty restaurant logo leaves the design unchanged.
PQrCodeDesign PQrExportFlow::withoutInjectedRestaurantLogo(const PQrCodeDesign &design,
                                                           const std::optional<QString> &restaurantLogoUrl)
{
    const QString logo = restaurantLogoUrl.value_or(QString()).trimmed();
    if (!logo.isEmpty() && design.logoUrl() && design.logoUrl()->trimmed() == logo)
        return design.copyWith({.clearLogoUrl = true});
    return design;
}

QCoro::Task<void> PQrExportFlow::printTables(QList<TableModel> tables)
{
    if (tables.isEmpty())
        co_return;
    const QPointer<PQrExportFlow> self(this);
    // Several tables switch to the "print all" title and use the area title as the print job's
    // name. A single table uses its own label.
    const bool several = tables.size() > 1;
    auto opening = showDesigner(tables, PQrExportPreviewFormat::pdf, PAppIcons::Kind::Document,
                                PQrCodesStrings::tr(PQrCodesStrings::printExportAction, m_context),
                                PQrCodesStrings::tr(several ? PQrCodesStrings::exportPreviewPrintAllTitle
                                                            : PQrCodesStrings::exportPreviewPrintTitle,
                                                    m_context),
                                true);
    const std::optional<Submission> submission = co_await std::move(opening);
    // Stops if the flow is gone, the designer was dismissed, or the context widget closed while it
    // was open.
    if (!self || !submission || !m_context)
        co_return;
    // The feedback base URL is read after the designer closes, so the links use its value at
    // export time.
    const QUrl base = m_container.read(guestFeedbackBaseUrlProvider);
    const QString jobName =
        several ? PQrCodesStrings::tr(PQrCodesStrings::qrCodesTitle, m_context) : tables.first().label();
    auto work = printWork(m_service, exportItems(tables, base, submission->restaurantName), submission->options,
                          jobName, m_context);
    auto running = runExportAction(std::move(work), submission->designSave, true);
    co_await std::move(running);
}

QCoro::Task<void> PQrExportFlow::saveTablesPdf(QList<TableModel> tables)
{
    if (tables.isEmpty())
        co_return;
    const QPointer<PQrExportFlow> self(this);
    const bool several = tables.size() > 1;
    auto opening = showDesigner(tables, PQrExportPreviewFormat::pdf, PAppIcons::Kind::Update,
                                PGeneralStrings::tr(PGeneralStrings::save, m_context),
                                PQrCodesStrings::tr(several ? PQrCodesStrings::exportPreviewSaveAllPdfTitle
                                                            : PQrCodesStrings::exportPreviewSavePdfTitle,
                                                    m_context),
                                true);
    const std::optional<Submission> submission = co_await std::move(opening);
    if (!self || !submission || !m_context)
        co_return;
    const QUrl base = m_container.read(guestFeedbackBaseUrlProvider);
    const QString suggested =
        several ? u"parlivo_qr_codes.pdf"_s : PQrCodeExportService::pdfFileName(tables.first().label());
    auto work = pdfWork(m_service, exportItems(tables, base, submission->restaurantName), submission->options,
                        suggested);
    auto running = runExportAction(std::move(work), submission->designSave, false);
    co_await std::move(running);
}

// Unlike the list entry points, this takes one table, so there is no empty check.
QCoro::Task<void> PQrExportFlow::saveTableImage(TableModel table)
{
    const QPointer<PQrExportFlow> self(this);
    auto opening = showDesigner({table}, PQrExportPreviewFormat::image, PAppIcons::Kind::Update,
                                PGeneralStrings::tr(PGeneralStrings::save, m_context),
                                PQrCodesStrings::tr(PQrCodesStrings::exportPreviewSaveImageTitle, m_context), false);
    const std::optional<Submission> submission = co_await std::move(opening);
    if (!self || !submission || !m_context)
        co_return;
    const QUrl base = m_container.read(guestFeedbackBaseUrlProvider);
    const QList<PQrCodeExportItem> items = exportItems({table}, base, submission->restaurantName);
    // One table always gives one item, so first() is present.
    auto work = pngWork(m_service, items.first(), submission->options);
    auto running = runExportAction(std::move(work), submission->designSave, false);
    co_await std::move(running);
}

QCoro::Task<void> PQrExportFlow::saveTableImages(QList<TableModel> tables)
{
    if (tables.isEmpty())
        co_return;
    const QPointer<PQrExportFlow> self(this);
    auto opening = showDesigner(tables, PQrExportPreviewFormat::image, PAppIcons::Kind::Update,
                                PGeneralStrings::tr(PGeneralStrings::save, m_context),
                                PQrCodesStrings::tr(PQrCodesStrings::exportPreviewSaveImagesTitle, m_context), false);
    const std::optional<Submission> submission = co_await std::move(opening);
    if (!self || !submission || !m_context)
        co_return;
    const QUrl base = m_container.read(guestFeedbackBaseUrlProvider);
    auto work = pngsWork(m_service, exportItems(tables, base, submission->restaurantName), submission->options);
    auto running = runExportAction(std::move(work), submission->designSave, false);
    co_await std::move(running);
}

QCoro::Task<std::optional<PQrExportFlow::Submission>>
PQrExportFlow::showDesigner(QList<TableModel> tables, PQrExportPreviewFormat format, PAppIcons::Kind icon, QString label,
                            QString title, bool allowCopies)
{
    const QPointer<PQrExportFlow> self(this);
    // A restaurant that is still loading or failed to load counts as no restaurant, with a nullopt
    // id.
    const AsyncValue<std::optional<RestaurantModel>> restaurantState = m_container.read(restaurantNotifierProvider);
    const std::optional<RestaurantModel> restaurant =
        restaurantState.hasValue() && !restaurantState.hasError() ? *restaurantState.value() : std::nullopt;
    const std::optional<QString> capturedId = restaurant ? std::optional<QString>(restaurant->id()) : std::nullopt;
    const QString restaurantName = restaurant ? restaurant->name() : QString();
    const std::optional<QString> logoUrl = restaurant ? restaurant->logoUrl() : std::nullopt;

    // Options remembered for another restaurant, or for none, are reset, so one restaurant's
    // design never opens for another.
    if (capturedId != m_exportOptionsRestaurantId) {
        m_exportOptionsRestaurantId = capturedId;
        m_exportOptions = defaultOptions();
        m_exportDesignPendingSave = false;
    }
    if (!m_context)
        co_return std::nullopt;

    PQrDesignerRequest request;
    request.options = m_exportOptions;
    // A design whose save has not gone through is passed again as pending.
    request.pendingDesign = m_exportDesignPendingSave ? m_exportOptions.design : std::nullopt;
    request.optionsDesign = m_exportOptions.design;
    request.restaurantId = capturedId;
    request.tables = tables;
    request.guestFeedbackBase = m_container.read(guestFeedbackBaseUrlProvider);
    request.restaurantName = restaurantName;
    request.restaurantLogoUrl = logoUrl;
    request.title = title;
    request.actionLabel = label;
    request.actionIcon = icon;
    request.allowCopies = allowCopies;
    request.format = format;
    auto opening = m_openDesigner(std::move(request));
    const std::optional<PQrCodeExportOptions> chosen = co_await std::move(opening);
    if (!self || !chosen || !m_context)
        co_return std::nullopt;
    // The owner pressed the export's button: its design is saved and its logo fetched now.
    POwnerAction::starts();

    Submission submission{*chosen, restaurantName, std::nullopt};
    const std::optional<PQrCodeDesign> design = chosen->design;
    // Options are remembered only if the restaurant did not change while the designer was open. If
    // it changed, a chosen design is reported as notSaved and nothing is stored.
    if (currentRestaurantId() == capturedId) {
        m_exportOptions = *chosen;
        m_exportOptionsRestaurantId = capturedId;
        m_exportDesignPendingSave = design.has_value();
        // Each remembered submission gets a new serial. isCurrentExportDesign compares it to
        // decide whether a finished save is still the latest.
        const quint64 serial = ++m_exportSerial;
        if (design) {
            if (capturedId) {
                PPromise<PQrDesignSaveOutcome> promise;
                submission.designSave = promise.future();
                PAsync::fireAndForget(completeWith(saveExportDesign(*design, *capturedId, logoUrl, serial), promise));
            } else {
                // With no restaurant id the design cannot be saved, so the outcome is notSaved at
                // once.
                submission.designSave = PSharedFuture<PQrDesignSaveOutcome>::ready(PQrDesignSaveOutcome::notSaved);
            }
        }
    } else if (design) {
        submission.designSave = PSharedFuture<PQrDesignSaveOutcome>::ready(PQrDesignSaveOutcome::notSaved);
    }
    co_return submission;
}

// Saves the design for restaurantId and reports saved or notSaved. It updates the remembered
// options only while this save still belongs to the latest submission.
QCoro::Task<PQrDesignSaveOutcome> PQrExportFlow::saveExportDesign(PQrCodeDesign design, QString restaurantId,
                                                                  std::optional<QString> restaurantLogoUrl,
                                                                  quint64 serial)
{
    const QPointer<PQrExportFlow> self(this);
    if (currentRestaurantId() != std::optional<QString>(restaurantId))
        co_return PQrDesignSaveOutcome::notSaved;
    const PQrCodeDesign stored = withoutInjectedRestaurantLogo(design, restaurantLogoUrl);
    // The notifier reports its failure; the outcome tells the owner.
    auto saving = m_container.notifier(qrCodeDesignNotifierProvider).saveDesign(stored);
    auto run = PScreenAction::run(m_context, m_container, std::move(saving), {}, QString());
    const PScreenActionValue<std::optional<PQrCodeDesignRecord>> saved = co_await std::move(run);
    const std::optional<PQrCodeDesignRecord> record = saved.value.value_or(std::nullopt);
    // If the flow is gone, the outcome is still returned to whoever waits on the promise.
    if (!self)
        co_return record ? PQrDesignSaveOutcome::saved : PQrDesignSaveOutcome::notSaved;
    if (!record) {
        if (isCurrentExportDesign(serial, restaurantId))
            m_exportDesignPendingSave = true;
        co_return PQrDesignSaveOutcome::notSaved;
    }
    if (isCurrentExportDesign(serial, restaurantId)) {
        // The stored record's design replaces the submitted one.
        m_exportOptions.design = record->design();
        m_exportDesignPendingSave = false;
    }
    co_return PQrDesignSaveOutcome::saved;
}

bool PQrExportFlow::isCurrentExportDesign(quint64 serial, const QString &restaurantId) const
{
    // True only if the context is alive, no newer submission has replaced this serial, and both
    // the loaded and the remembered restaurant are still restaurantId. For example, a first save
    // finishing after a second submission has serial 1 against 2 and is ignored.
    return m_context && serial == m_exportSerial && currentRestaurantId() == std::optional<QString>(restaurantId)
           && m_exportOptionsRestaurantId == std::optional<QString>(restaurantId);
}

QCoro::Task<void> PQrExportFlow::runExportAction(QCoro::Task<bool> work,
                                                 std::optional<PSharedFuture<PQrDesignSaveOutcome>> save, bool isPrint)
{
    const QPointer<PQrExportFlow> self(this);
    m_container.read(messageToastProvider)
        ->showInfo(m_context, PQrCodesStrings::tr(PQrCodesStrings::preparingExport, m_context));
    auto run = PScreenAction::run(m_context, m_container, std::move(work), exportFailureText(m_context), QString());
    const PScreenActionValue<bool> done = co_await std::move(run);
    // If the screen went away, no toast follows.
    if (!self || done.screenGone)
        co_return;
    if (!done.succeeded()) {
        // The failure is shown; a design save that fails later still says so.
        observeLateDesignSaveFailure(false, save, isPrint);
        co_return;
    }
    // The work's bool becomes completed. False reports no saved file but can still report a failed
    // design save.
    auto finishing = finishExportAction(*done.value, save, isPrint);
    co_await std::move(finishing);
}

QCoro::Task<void> PQrExportFlow::finishExportAction(bool completed,
                                                    std::optional<PSharedFuture<PQrDesignSaveOutcome>> save,
                                                    bool isPrint)
{
    // Without a design save, the outcome counts as saved. The only message left is the file-saved
    // toast for a completed file export.
    if (!save) {
        showOutcome(completed, PQrDesignSaveOutcome::saved, isPrint);
        co_return;
    }
    const QPointer<PQrExportFlow> self(this);
    PQrDesignSaveOutcome outcome = PQrDesignSaveOutcome::pending;
    if (save->hasValue()) {
        outcome = save->value();
    } else {
        // A save still running after the wait counts as pending.
        auto waiting = PAsync::withTimeout(awaitOutcome(*save), m_designSaveWait, u"design save"_s);
        auto run = PScreenAction::run(m_context, m_container, std::move(waiting), {}, QString());
        const PScreenActionValue<PQrDesignSaveOutcome> waited = co_await std::move(run);
        // A timeout or a failed wait yields pending.
        outcome = waited.value.value_or(PQrDesignSaveOutcome::pending);
    }
    if (!self || !m_context)
        co_return;
    if (outcome == PQrDesignSaveOutcome::pending) {
        // A pending save is reported as saved for now. A notSaved that arrives later is shown as
        // its own toast.
        showOutcome(completed, PQrDesignSaveOutcome::saved, isPrint);
        observeLateDesignSaveFailure(completed, save, isPrint);
        co_return;
    }
    showOutcome(completed, outcome, isPrint);
}

void PQrExportFlow::observeLateDesignSaveFailure(bool completed,
                                                 std::optional<PSharedFuture<PQrDesignSaveOutcome>> save,
                                                 bool isPrint)
{
    if (!save)
        return;
    const QPointer<PQrExportFlow> self(this);
    // The coroutine takes parameters rather than captures, because the lambda object is destroyed
    // after the call while the coroutine frame lives on.
    auto observe = [](QPointer<PQrExportFlow> flow, PSharedFuture<PQrDesignSaveOutcome> future, bool completed,
                      bool isPrint) -> QCoro::Task<void> {
        const PQrDesignSaveOutcome outcome = co_await future;
        if (flow && flow->m_context && outcome == PQrDesignSaveOutcome::notSaved)
            flow->showOutcome(completed, outcome, isPrint);
    };
    PAsync::fireAndForget(observe(self, *save, completed, isPrint));
}

void PQrExportFlow::showOutcome(bool completed, PQrDesignSaveOutcome outcome, bool isPrint)
{
    if (!m_context)
        return;
    const std::shared_ptr<PMessageToast> toast = m_container.read(messageToastProvider);
    if (outcome == PQrDesignSaveOutcome::notSaved) {
        // A failed design save after an export that did not complete uses the designer's message.
        // Otherwise print and file exports each have their own message.
        const PQrCodesStrings::Key key = !completed ? PQrCodesStrings::qrDesignerDesignSaveFailedToast
                                         : isPrint  ? PQrCodesStrings::designSavePrintFailedToast
                                                    : PQrCodesStrings::designSaveFailedToast;
        toast->showError(m_context, PQrCodesStrings::tr(key, m_context));
        return;
    }
    // A successful print shows no toast. A saved file does.
    if (completed && !isPrint)
        toast->showSuccess(m_context, PQrCodesStrings::tr(PQrCodesStrings::fileSavedToast, m_context));
}

PScreenAction::FailureText PQrExportFlow::exportFailureText(const QWidget *context)
{
    const QString logoText = PQrCodesStrings::tr(PQrCodesStrings::exportLogoFailedToast, context);
    const QString folderText = PQrCodesStrings::tr(PQrCodesStrings::exportFolderMissingToast, context);
    const QString fallback = PQrCodesStrings::tr(PQrCodesStrings::exportFailedToast, context);
    // Texts are translated once up front. A logo error is checked first, then a missing folder.
    // Any other error goes to PAppError::writeMessage with the generic text as fallback.
    return [logoText, folderText, fallback](const std::exception_ptr &error) {
        if (PErrors::as<PQrLogoException>(error))
            return logoText;
        if (PErrors::as<PQrFolderMissingException>(error))
            return folderText;
        return PAppError::writeMessage(error, fallback);
    };
}

QList<PQrCodeExportItem> PQrExportFlow::exportItems(const QList<TableModel> &tables, const QUrl &base,
                                                    const QString &restaurantName)
{
    QList<PQrCodeExportItem> items;
    items.reserve(tables.size());
    // One item per table, in the tables' order. Each uses the table's QR URL for the given base.
    for (const TableModel &table : tables)
        items.append(PQrCodeExportItem{table.label(), table.qrUrl(base), restaurantName});
    return items;
}

std::optional<QString> PQrExportFlow::currentRestaurantId() const
{
    const AsyncValue<std::optional<RestaurantModel>> restaurant = m_container.read(restaurantNotifierProvider);
    // A loading state, an error, or no restaurant all give nullopt.
    if (!restaurant.hasValue() || restaurant.hasError() || !*restaurant.value())
        return std::nullopt;
    return (*restaurant.value())->id();
}
