#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"
#include "app/features/qr_codes/export/qr_code_export_service.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/widgets/screen.h"
#include "platform/async/shared_future.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ProviderContainer;
class QWidget;

// What the designer's preview shows: one card as a PNG holds it, or the first A4 sheet.
enum class PQrExportPreviewFormat { image, pdf };

// What became of storing the design of an export: stored, not stored (declined, failed, or the
// restaurant changed), or still running when the outcome was due.
enum class PQrDesignSaveOutcome { saved, notSaved, pending };

// Everything the designer is opened with.
struct PQrDesignerRequest
{
    PQrCodeExportOptions options;
    // The design last submitted for this restaurant whose storing has not been confirmed.
    std::optional<PQrCodeDesign> pendingDesign;
    std::optional<PQrCodeDesign> optionsDesign;
    // The restaurant current when the designer was opened.
    std::optional<QString> restaurantId;
    QList<TableModel> tables;
    QUrl guestFeedbackBase;
    QString restaurantName;
    std::optional<QString> restaurantLogoUrl;
    QString title;
    QString actionLabel;
    PAppIcons::Kind actionIcon = PAppIcons::Kind::Update;
    bool allowCopies = false;
    PQrExportPreviewFormat format = PQrExportPreviewFormat::pdf;
};

// The print, PDF and PNG actions of the QR codes page and the flow they share: open the designer,
// run the action with the options it returns while the chosen design is stored as the restaurant's
// default, and show one outcome that combines both (the design save is waited for at most
// designSaveWait; a later failure still shows its message).
//
// The page keeps the options last returned for the current restaurant (reset when the restaurant
// changes); a design whose storing did not succeed is offered again the next time. The cards of an
// export carry the name of the restaurant that was current when the designer opened.
class PQrExportFlow : public QObject
{
    Q_OBJECT

public:
    // Opens the designer and answers the options the owner confirmed, or none.
    using OpenDesigner = std::function<QCoro::Task<std::optional<PQrCodeExportOptions>>(PQrDesignerRequest request)>;

    // `context` shows the toasts and must still exist for anything to be shown.
    PQrExportFlow(ProviderContainer &container, QWidget *context, OpenDesigner openDesigner,
                  PQrCodeExportService service, QObject *parent = nullptr);
    ~PQrExportFlow() override;

    void setDesignSaveWait(std::chrono::milliseconds wait) { m_designSaveWait = wait; }

    QCoro::Task<void> printTables(QList<TableModel> tables);
    QCoro::Task<void> saveTablesPdf(QList<TableModel> tables);
    QCoro::Task<void> saveTableImage(TableModel table);
    QCoro::Task<void> saveTableImages(QList<TableModel> tables);

    const PQrCodeExportOptions &exportOptions() const { return m_exportOptions; }
    const std::optional<QString> &exportOptionsRestaurantId() const { return m_exportOptionsRestaurantId; }
    bool exportDesignPendingSave() const { return m_exportDesignPendingSave; }

    // No text, bottom, no border, 60 mm, 1 copy, no design.
    static PQrCodeExportOptions defaultOptions();
    // The name itself when `used` does not hold it yet, else "base-k.ext" for the first free k from
    // 2; the answer is added to `used`.
    static QString uniqueFileName(const QString &name, QSet<QString> &used);
    // The text of a failed export: a logo that could not be loaded is named, every other failure
    // has its fixed user text or "Export failed. Please try again.".
    static PScreenAction::FailureText exportFailureText(const QWidget *context);
    // The design without its logo URL when that is the restaurant's own logo (blanks aside).
    static PQrCodeDesign withoutInjectedRestaurantLogo(const PQrCodeDesign &design,
                                                       const std::optional<QString> &restaurantLogoUrl);

private:
    struct Submission
    {
        PQrCodeExportOptions options;
        QString restaurantName;
        std::optional<PSharedFuture<PQrDesignSaveOutcome>> designSave;
    };

    QCoro::Task<std::optional<Submission>> showDesigner(QList<TableModel> tables, PQrExportPreviewFormat format,
                                                       PAppIcons::Kind icon, QString label, QString title, bool allowCopies);
    QCoro::Task<PQrDesignSaveOutcome> saveExportDesign(PQrCodeDesign design, QString restaurantId,
                                                       std::optional<QString> restaurantLogoUrl, quint64 serial);
    bool isCurrentExportDesign(quint64 serial, const QString &restaurantId) const;
    // Runs an export action: the info toast, the work (true when a file was written or the print
    // job completed), then the outcome together with the design save.
    QCoro::Task<void> runExportAction(QCoro::Task<bool> work, std::optional<PSharedFuture<PQrDesignSaveOutcome>> save,
                                      bool isPrint);
    QCoro::Task<void> finishExportAction(bool completed, std::optional<PSharedFuture<PQrDesignSaveOutcome>> save,
                                         bool isPrint);
    void observeLateDesignSaveFailure(bool completed, std::optional<PSharedFuture<PQrDesignSaveOutcome>> save,
                                      bool isPrint);
    void showOutcome(bool completed, PQrDesignSaveOutcome outcome, bool isPrint);

    static QList<PQrCodeExportItem> exportItems(const QList<TableModel> &tables, const QUrl &base,
                                                const QString &restaurantName);
    std::optional<QString> currentRestaurantId() const;

    ProviderContainer &m_container;
    QPointer<QWidget> m_context;
    OpenDesigner m_openDesigner;
    PQrCodeExportService m_service;
    std::chrono::milliseconds m_designSaveWait{2000};

    PQrCodeExportOptions m_exportOptions;
    std::optional<QString> m_exportOptionsRestaurantId;
    bool m_exportDesignPendingSave = false;
    // Counts the options taken from the designer: a design save changes the options only while
    // they are still those of its own export.
    quint64 m_exportSerial = 0;
};
