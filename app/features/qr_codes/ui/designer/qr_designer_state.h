#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "app/features/qr_codes/domain/qr_text_block.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

// Measures a designed card's text blocks as the preview draws them and the frame rule needs them.
// Lengths are in millimetres × scale (scale 1 gives millimetres).
namespace PQrDesignedLayout {

// The block's text with the placeholders filled ("Parlivo" for a restaurant without a name).
QString resolvedText(const PQrTextBlock &block, const QString &restaurantName, const QString &tableLabel);
// The visible blocks of one side, in design order, whose resolved text is not empty.
QList<PQrTextBlock> visibleBlocks(const PQrCodeDesign &design, PQrTextPosition position, const QString &restaurantName,
                                  const QString &tableLabel);
// The laid-out size of one block: centred, at most 6 lines with "...", within maxWidth.
QSizeF measureBlock(const PQrTextBlock &block, const QString &restaurantName, const QString &tableLabel,
                    double maxWidth, double scale);
QList<QSizeF> measureBlocks(const QList<PQrTextBlock> &blocks, const QString &restaurantName,
                            const QString &tableLabel, double maxWidth, double scale);
// The widest block (0 for none); the heights with `gap` between blocks (0 for none).
double blocksWidth(const QList<QSizeF> &sizes);
double blocksHeight(const QList<QSizeF> &sizes, double gap);

// Where a designed card's parts go at a scale (pixels per millimetre).
struct Layout
{
    QList<PQrTextBlock> topBlocks, bottomBlocks, leftBlocks, rightBlocks;
    double qrSize = 0;
    double textMaxWidth = 0;
    double sideTextMaxWidth = 0;
    double leftWidth = 0;
    double rightWidth = 0;
};
Layout resolve(const PQrCodeDesign &design, const QString &restaurantName, const QString &tableLabel, double scale);

} // namespace PQrDesignedLayout

// What the designer page works on: the design being edited, split into the settings its controls
// change, and the rules that turn them back into one design and export options.
//
// The frame grows so that the QR code and the texts always fit (never shrinking by itself); only
// the frame sliders shrink it, and they lower the QR size to what the frame holds.
class PQrDesignerState
{
public:
    // What the designer was opened for.
    struct Context
    {
        QString restaurantName;
        std::optional<QString> restaurantLogoUrl;
        QString firstTableLabel = QStringLiteral("Table 1");
        int tableCount = 1;
        bool allowCopies = false;
        QList<PQrCodeDesignRecord> savedDesigns;
    };

    // The options' design, or "classic-safe" when they have none; the headline from the design,
    // or from the options' text when no design was handed in.
    static PQrDesignerState start(const PQrCodeExportOptions &options, Context context);

    struct Apply
    {
        // The template headline in the interface language, used when the design has a headline.
        std::optional<QString> localizedHeadline = std::nullopt;
        std::optional<QString> selectedSavedDesignId = std::nullopt;
        bool userInitiated = true;
    };
    // Takes a template or saved design over; a headline the owner typed stays. The frame is grown
    // once, after every setting of the new design was taken.
    void applyDesign(const PQrCodeDesign &design, const Apply &how);

    // The design as edited now.
    PQrCodeDesign currentDesign() const;
    // The export options as edited now (the design included).
    PQrCodeExportOptions currentOptions() const;

    // The page's inputs that may change while it is open (the route's saved designs).
    void setSavedDesigns(QList<PQrCodeDesignRecord> records) { m_context.savedDesigns = std::move(records); }
    const Context &context() const { return m_context; }

    // The controls. Each marks the design as changed, except the copies.
    void setShowBorder(bool show);
    void setFrameWidthMm(double width);
    void setFrameHeightMm(double height);
    void setLandscape(bool landscape);
    void setBackgroundColor(QRgb color);
    void setQrSizeMm(double size);
    void updateQrStyle(const std::function<PQrStyle(const PQrStyle &)> &change);
    void setTextColor(QRgb color);
    void setTextFontSizePt(double size);
    void setShowTableName(bool show);
    void setTableNamePosition(PQrCodeExportTextPosition position);
    void setHeadline(const QString &text);
    void setTextPosition(PQrCodeExportTextPosition position);
    void setCopyCount(int copies);
    // After a saved design was stored: it becomes the selection (logo and background as applied).
    void selectSavedRecord(const PQrCodeDesignRecord &record);

    // The largest copy count whose cards stay within the 1000-card limit (1..100).
    int maxCopyCount() const;
    // clamp(min(min(width, height) - 2 × padding, 100), 35, 100).
    double maxQrSizeForFrame() const;
    // The smallest frame (width, height) in mm that holds a QR code of that size and the texts.
    QSizeF minimumFrameSizeForQrSize(double qrSizeMm) const;
    void growFrameForQrSize(double qrSizeMm);
    // Copies counted (1 without copies) × tables.
    int cardCount() const;
    // The A4 pages of the current options, at least 1.
    int pageCount() const;

    // "Design " + (1 + the highest n of saved names "Design n"); numbers that cannot be read or
    // incremented are skipped.
    static QString nextGeneratedDesignName(const QList<PQrCodeDesignRecord> &records);
    // After deleting the record: the first other default record's design, else the first other
    // record's, else "classic-safe".
    PQrCodeDesign fallbackDesignAfterDeletedRecord(const QString &deletedId) const;
    // Same id, template and JSON.
    static bool sameInitialDesign(const std::optional<PQrCodeDesign> &previous, const PQrCodeDesign &next);

    PQrCodeDesign withRestaurantLogo(const PQrCodeDesign &design) const;
    static PQrCodeDesign withUnifiedBackground(const PQrCodeDesign &design);

    static PQrTextPosition toTextPosition(PQrCodeExportTextPosition position);
    static PQrCodeExportTextPosition toExportPosition(PQrTextPosition position);

    const QString &headline() const { return m_headline; }
    PQrCodeExportTextPosition textPosition() const { return m_textPosition; }
    bool showBorder() const { return m_showBorder; }
    double qrSizeMm() const { return m_qrSizeMm; }
    double frameWidthMm() const { return m_frameWidthMm; }
    double frameHeightMm() const { return m_frameHeightMm; }
    int copyCount() const { return m_copyCount; }
    const PQrCodeDesign &selectedDesign() const { return m_selectedDesign; }
    const std::optional<QString> &selectedSavedDesignId() const { return m_selectedSavedDesignId; }
    bool showTableName() const { return m_showTableName; }
    PQrCodeExportTextPosition tableNamePosition() const { return m_tableNamePosition; }
    QRgb textColor() const { return m_textColor; }
    double textFontSizePt() const { return m_textFontSizePt; }
    bool hasUserChangedDesign() const { return m_hasUserChangedDesign; }
    bool hasProvidedDesign() const { return m_hasProvidedDesign; }
    void setHasProvidedDesign(bool provided) { m_hasProvidedDesign = provided; }

private:
    void takeTextSettings(const PQrCodeDesign &design, bool keepPositionWithoutHeadline);
    std::optional<QString> savedIdFor(const PQrCodeDesign &design) const;

    Context m_context;
    QString m_headline;
    PQrCodeExportTextPosition m_textPosition = PQrCodeExportTextPosition::bottom;
    bool m_showBorder = true;
    double m_qrSizeMm = 58;
    double m_frameWidthMm = 80;
    double m_frameHeightMm = 110;
    int m_copyCount = 1;
    PQrCodeDesign m_selectedDesign;
    std::optional<QString> m_selectedSavedDesignId;
    bool m_showTableName = false;
    PQrCodeExportTextPosition m_tableNamePosition = PQrCodeExportTextPosition::bottom;
    QRgb m_textColor = 0xFF000000u;
    double m_textFontSizePt = 14;
    bool m_hasEditedHeadline = false;
    bool m_hasUserChangedDesign = false;
    bool m_hasProvidedDesign = false;
};
