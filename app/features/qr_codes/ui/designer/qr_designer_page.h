#pragma once

#include "app/features/qr_codes/domain/qr_code_design_state.h"
#include "app/features/qr_codes/ui/designer/qr_designer_state.h"
#include "app/features/qr_codes/ui/qr_export_flow.h"
#include "app/ui/widgets/screen.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <optional>

class PChip;
class PCollapsibleSection;
class PInputChip;
class PLabelledSlider;
class PNavigation;
class PQrDesignerPreview;
class PSegmentedButton;
class PSwitch;
class PFlowLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

Q_DECLARE_METATYPE(PQrCodeExportOptions)

// The full-screen card designer that every print and save of the QR codes page opens first. The
// owner picks a template or a saved design, adjusts frame, QR code, texts and copies while the
// preview follows, and confirms; the page is popped with the chosen PQrCodeExportOptions (as a
// QVariant), or with nothing when left any other way.
//
// It serves the restaurant that was current when it was opened: the saved designs and the save
// and delete actions are offered only while that restaurant is still the current one and its
// designs are loaded. A new initial design from the store (its first load, a save) is taken over
// until the owner changed something.
//
// Wide (at least 900 px available): the preview beside the options; narrow: one scrolling column.
// Full-screen shows only the preview, zoomable; Escape or the toggle leaves it.
//
// Object names: "qrDesignerPage", "qrDesignerBack", "qrDesignerTitle", "qrDesignerCancel",
// "qrDesignerSubmit", "qrDesignerOptions", "qrDesignerBulkNote", "qrDesignerTemplates",
// "qrDesignerTemplate-<id>", "qrDesignerSavedDesign-<id>", "qrDesignerNoSavedDesigns",
// "qrDesignerSaveDesign", "qrDesignerFrame", "qrDesignerBorder", "qrDesignerWidth",
// "qrDesignerHeight", "qrDesignerPortrait", "qrDesignerLandscape", "qrDesignerBackground-<n>",
// "qrDesignerQrCode", "qrDesignerQrSize", "qrDesignerShape-<n>", "qrDesignerDensity",
// "qrDesignerBrush-<n>", "qrDesignerUseLogo", "qrDesignerLogoSize", "qrDesignerText",
// "qrDesignerTextColor-<n>", "qrDesignerFontSize", "qrDesignerShowTableName",
// "qrDesignerTableNamePosition", "qrDesignerHeadline", "qrDesignerTextPosition",
// "qrDesignerCopies", "qrDesignerCopiesLabel", "qrDesignerPageCount", "qrDesignerWarnings",
// "qrDesignerFullscreenPreview"; the previews name their own parts.
class PQrDesignerPage : public PScreen
{
    Q_OBJECT

public:
    PQrDesignerPage(ProviderContainer &container, PNavigation &navigation, PQrDesignerRequest request,
                    QWidget *parent = nullptr);
    ~PQrDesignerPage() override;

    const PQrDesignerState &state() const { return m_state; }
    bool isPreviewFullscreen() const { return m_fullscreen; }
    bool isWideLayout() const { return m_wide; }
    PQrDesignerPreview *preview() const { return m_preview; }
    PQrDesignerPreview *fullscreenPreview() const { return m_fullscreenPreview; }
    // The saved designs offered now, and whether saving and deleting are.
    const QList<PQrCodeDesignRecord> &savedDesigns() const { return m_records; }
    bool canMutateDesigns() const { return m_canMutate; }

    void submit();
    void togglePreviewFullscreen();
    QCoro::Task<void> saveCurrentDesign();
    QCoro::Task<void> confirmDeleteSavedDesign(PQrCodeDesignRecord record);
    void selectTemplate(const QString &templateId);


    void render() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildPanel();
    void arrange();
    void updatePanel();
    void updatePreview();
    void rebuildSavedChips();
    void retranslate();
    void changed();
    void loadLogo(const QString &url);
    QString templateLabel(const QString &templateId, const QString &fallback) const;
    QString savedDesignLabel(const PQrCodeDesignRecord &record) const;
    std::optional<QString> localizedHeadline(const QString &templateId) const;
    QCoro::Task<void> deleteSavedDesign(PQrCodeDesignRecord record);

    PNavigation &m_navigation;
    PQrDesignerRequest m_request;
    PQrDesignerState m_state;
    bool m_started = false;
    std::optional<PQrCodeDesign> m_initialDesign;
    QList<PQrCodeDesignRecord> m_records;
    bool m_canMutate = false;
    bool m_isSavingDesign = false;
    QSet<QString> m_deletingSavedDesignIds;
    bool m_fullscreen = false;
    bool m_wide = true;
    bool m_updating = false;
    bool m_shown = false;
    std::optional<QImage> m_logo;
    QString m_logoUrl;

    // Frame.
    QWidget *m_normal = nullptr;
    QWidget *m_appBar = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    QScrollArea *m_panelScroll = nullptr;
    QScrollArea *m_columnScroll = nullptr;
    QWidget *m_column = nullptr;
    PQrDesignerPreview *m_preview = nullptr;
    PQrDesignerPreview *m_fullscreenPreview = nullptr;

    // Options.
    QWidget *m_panel = nullptr;
    QLabel *m_bulkNote = nullptr;
    PCollapsibleSection *m_templatesSection = nullptr;
    QList<PChip *> m_templateChips;
    QLabel *m_savedLabel = nullptr;
    QWidget *m_savedChipsHost = nullptr;
    PFlowLayout *m_savedChipsLayout = nullptr;
    QList<PInputChip *> m_savedChips;
    QList<QString> m_savedChipIds;
    QLabel *m_noSaved = nullptr;
    QPushButton *m_saveDesign = nullptr;
    PCollapsibleSection *m_frameSection = nullptr;
    QLabel *m_borderLabel = nullptr;
    PSwitch *m_border = nullptr;
    PLabelledSlider *m_width = nullptr;
    PLabelledSlider *m_height = nullptr;
    QLabel *m_formatLabel = nullptr;
    PChip *m_portrait = nullptr;
    PChip *m_landscape = nullptr;
    QLabel *m_backgroundLabel = nullptr;
    QList<PChip *> m_backgroundChips;
    PCollapsibleSection *m_qrSection = nullptr;
    PLabelledSlider *m_qrSize = nullptr;
    QLabel *m_styleLabel = nullptr;
    QList<PChip *> m_shapeChips;
    PLabelledSlider *m_density = nullptr;
    QLabel *m_brushLabel = nullptr;
    QList<PChip *> m_brushChips;
    QWidget *m_logoRow = nullptr;
    QLabel *m_logoLabel = nullptr;
    PSwitch *m_useLogo = nullptr;
    PLabelledSlider *m_logoSize = nullptr;
    PCollapsibleSection *m_textSection = nullptr;
    QLabel *m_textColorLabel = nullptr;
    QList<PChip *> m_textColorChips;
    PLabelledSlider *m_fontSize = nullptr;
    QLabel *m_showTableNameLabel = nullptr;
    PSwitch *m_showTableName = nullptr;
    QLabel *m_tableNamePositionLabel = nullptr;
    PSegmentedButton *m_tableNamePosition = nullptr;
    QLabel *m_headlineLabel = nullptr;
    QPlainTextEdit *m_headline = nullptr;
    QLabel *m_headlineCounter = nullptr;
    QLabel *m_textPositionLabel = nullptr;
    PSegmentedButton *m_textPosition = nullptr;
    QWidget *m_copies = nullptr;
    QLabel *m_copiesLabel = nullptr;
    PLabelledSlider *m_copiesSlider = nullptr;
    QLabel *m_pageCount = nullptr;
    QWidget *m_warnings = nullptr;
    QLabel *m_warningsTitle = nullptr;
    QLabel *m_warningsText = nullptr;
};
