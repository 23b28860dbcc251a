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

class PCollapsibleSection;
class PNavigation;
class PQrDesignerCodeSection;
class PQrDesignerCopiesPart;
class PQrDesignerFrameSection;
class PQrDesignerPreview;
class PQrDesignerSavedDesignsPart;
class PQrDesignerSession;
class PQrDesignerTemplatesPart;
class PQrDesignerTextSection;
class PQrDesignerWarningsPart;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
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
// The options are parts that render from one PQrDesignerSession (PQrDesignerTemplatesPart,
// PQrDesignerSavedDesignsPart, PQrDesignerFrameSection, PQrDesignerCodeSection,
// PQrDesignerTextSection, PQrDesignerCopiesPart, PQrDesignerWarningsPart, each naming its own
// controls); the page composes them with the preview, starts the session from what it was opened
// with and from the design store, and runs the saving and deleting of designs.
//
// Object names: "qrDesignerPage", "qrDesignerBack", "qrDesignerTitle", "qrDesignerCancel",
// "qrDesignerSubmit", "qrDesignerOptions", "qrDesignerBulkNote", "qrDesignerTemplates",
// "qrDesignerFullscreenPreview"; the previews name their own parts.
class PQrDesignerPage : public PScreen
{
    Q_OBJECT

public:
    PQrDesignerPage(ProviderContainer &container, PNavigation &navigation, PQrDesignerRequest request,
                    QWidget *parent = nullptr);
    ~PQrDesignerPage() override;

    const PQrDesignerState &state() const;
    bool isPreviewFullscreen() const { return m_fullscreen; }
    bool isWideLayout() const { return m_wide; }
    PQrDesignerPreview *preview() const { return m_preview; }
    PQrDesignerPreview *fullscreenPreview() const { return m_fullscreenPreview; }
    // The saved designs offered now, and whether saving and deleting are.
    const QList<PQrCodeDesignRecord> &savedDesigns() const;
    bool canMutateDesigns() const;

    void submit();
    void togglePreviewFullscreen();
    QCoro::Task<void> saveCurrentDesign();
    QCoro::Task<void> confirmDeleteSavedDesign(PQrCodeDesignRecord record);
    void selectTemplate(const QString &templateId);

    void render() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The state the designer starts with for that design and those saved designs.
    PQrDesignerState startState(const PQrCodeDesign &initial, const QList<PQrCodeDesignRecord> &records) const;
    QWidget *buildPanel();
    void arrange();
    void updatePreview();
    void loadLogo(const QString &url);
    void showLogo(const QString &url, std::optional<QImage> logo);
    QCoro::Task<void> deleteSavedDesign(PQrCodeDesignRecord record);

    PNavigation &m_navigation;
    PQrDesignerRequest m_request;
    PQrDesignerSession *m_session = nullptr;
    bool m_started = false;
    std::optional<PQrCodeDesign> m_initialDesign;
    bool m_fullscreen = false;
    bool m_wide = true;
    bool m_shown = false;
    // The logo last asked for, and what came of it: the image, or a logo that could not be loaded.
    QString m_logoUrl;
    std::optional<QImage> m_logo;
    bool m_logoFailed = false;

    // Frame.
    QWidget *m_normal = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_body = nullptr;
    // Owned by the body's layout.
    QSpacerItem *m_leftGap = nullptr;
    QSpacerItem *m_rightGap = nullptr;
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
    PQrDesignerTemplatesPart *m_templates = nullptr;
    PQrDesignerSavedDesignsPart *m_savedDesigns = nullptr;
};
