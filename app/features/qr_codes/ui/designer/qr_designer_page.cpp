#include "app/features/qr_codes/ui/designer/qr_designer_page.h"

#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/export/qr_design_styling.h"
#include "app/features/qr_codes/export/qr_logo_loader.h"
#include "app/features/qr_codes/ui/designer/qr_designer_logo_loader.h"
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/dialog_actions.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/async/async.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/color_swatch.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/labelled_slider.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/switch.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWideBreakpoint = 900;
constexpr int kHeadlineLimit = 120;

struct ColorPreset
{
    PQrCodesStrings::Key label;
    QRgb color;
};

const QList<ColorPreset> &textPresets()
{
    static const QList<ColorPreset> presets = {
        {PQrCodesStrings::qrDesignerColorBlack, 0xFF000000u}, {PQrCodesStrings::qrDesignerColorInk, 0xFF111827u},
        {PQrCodesStrings::qrDesignerColorBrand, 0xFF155EEFu}, {PQrCodesStrings::qrDesignerColorBistro, 0xFF7C2D12u},
        {PQrCodesStrings::qrDesignerColorFresh, 0xFF047857u}, {PQrCodesStrings::qrDesignerColorWhite, 0xFFFFFFFFu}};
    return presets;
}

const QList<ColorPreset> &backgroundPresets()
{
    static const QList<ColorPreset> presets = {
        {PQrCodesStrings::qrDesignerColorWhite, 0xFFFFFFFFu},    {PQrCodesStrings::qrDesignerColorSoftBlue, 0xFFF7FAFFu},
        {PQrCodesStrings::qrDesignerColorWarm, 0xFFFFFBEBu},     {PQrCodesStrings::qrDesignerColorInk, 0xFF111827u},
        {PQrCodesStrings::qrDesignerColorTableTent, 0xFFFFFDF8u}, {PQrCodesStrings::qrDesignerColorBistro, 0xFFFFF7EDu},
        {PQrCodesStrings::qrDesignerColorFresh, 0xFFF0FDF4u}};
    return presets;
}

struct BrushPreset
{
    PQrCodesStrings::Key label;
    PQrBrush brush;
    QList<QRgb> swatch;
};

const QList<BrushPreset> &brushPresets()
{
    static const QList<BrushPreset> presets = {
        {PQrCodesStrings::qrDesignerColorBlack, PQrBrush::solid(0xFF000000u), {0xFF000000u}},
        {PQrCodesStrings::qrDesignerColorBrand, PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u}),
         {0xFF155EEFu, 0xFF0EA5E9u}},
        {PQrCodesStrings::qrDesignerColorBistro, PQrBrush::solid(0xFF7C2D12u), {0xFF7C2D12u}},
        {PQrCodesStrings::qrDesignerColorFresh, PQrBrush::linearGradient({0xFF047857u, 0xFFF59E0Bu}),
         {0xFF047857u, 0xFFF59E0Bu}}};
    return presets;
}

struct ShapePreset
{
    PQrShapeKind kind;
    PQrCodesStrings::Key label;
};

const QList<ShapePreset> &shapePresets()
{
    static const QList<ShapePreset> presets = {{PQrShapeKind::smooth, PQrCodesStrings::qrDesignerShapeSmooth},
                                               {PQrShapeKind::squares, PQrCodesStrings::qrDesignerShapeSquares},
                                               {PQrShapeKind::dots, PQrCodesStrings::qrDesignerShapeDots},
                                               {PQrShapeKind::custom, PQrCodesStrings::qrDesignerShapeMixed}};
    return presets;
}

const QList<std::pair<QString, PQrCodesStrings::Key>> &templateLabels()
{
    static const QList<std::pair<QString, PQrCodesStrings::Key>> labels = {
        {u"classic-safe"_s, PQrCodesStrings::qrDesignerTemplateClassicSafe},
        {u"smooth-brand"_s, PQrCodesStrings::qrDesignerTemplateSmoothBrand},
        {u"dots-bistro"_s, PQrCodesStrings::qrDesignerTemplateDotsBistro},
        {u"elegant-table-tent"_s, PQrCodesStrings::qrDesignerTemplateElegantTableTent},
        {u"minimal-sticker"_s, PQrCodesStrings::qrDesignerTemplateMinimalSticker}};
    return labels;
}

QIcon swatchIcon(const QList<QRgb> &colors, const QColor &outline)
{
    QList<QColor> list;
    for (QRgb color : colors)
        list.append(QColor::fromRgba(color));
    PColorSwatch swatch(list);
    swatch.setOutlineColor(outline);
    swatch.resize(22, 22);
    QPixmap pixmap(44, 44);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    swatch.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

PChip *choiceChip(QWidget *parent, const QString &name)
{
    auto *chip = new PChip(parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setIconSize(QSize(22, 22));
    return chip;
}

QLabel *label(QWidget *parent, PTextTheme::Style style = PTextTheme::Style::LabelMedium)
{
    auto *text = new QLabel(parent);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    PTypography::setStyle(text, style);
    return text;
}

// The row of a switch with its label at the left.
QWidget *switchRow(QWidget *parent, QLabel *&text, PSwitch *&toggle, const QString &name)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    text = label(row, PTextTheme::Style::BodyMedium);
    toggle = new PSwitch(row);
    toggle->setObjectName(name);
    layout->addWidget(text, 1);
    layout->addWidget(toggle);
    return row;
}

QWidget *chipRow(QWidget *parent, const QList<PChip *> &chips)
{
    auto *host = new QWidget(parent);
    auto *flow = new PFlowLayout(host, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (PChip *chip : chips)
        flow->addWidget(chip);
    return host;
}

// Asks for the name of a design to save.
class DesignNameDialog : public QDialog
{
public:
    DesignNameDialog(const QString &proposal, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(u"qrDesignNameDialog"_s);
        setWindowTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSaveDesignDialogTitle, parent));
        setMinimumWidth(360);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 20);
        layout->setSpacing(10);
        auto *title = label(this, PTextTheme::Style::TitleLarge);
        title->setText(windowTitle());
        layout->addWidget(title);
        auto *fieldLabel = label(this, PTextTheme::Style::LabelMedium);
        fieldLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignNameLabel, parent));
        layout->addWidget(fieldLabel);
        m_field = new QLineEdit(proposal, this);
        m_field->setObjectName(u"qrDesignNameField"_s);
        m_field->setAccessibleName(fieldLabel->text());
        layout->addWidget(m_field);
        m_error = label(this, PTextTheme::Style::BodySmall);
        m_error->setObjectName(u"qrDesignNameError"_s);
        PTypography::setColor(m_error, PTypography::TextColor::Error);
        m_error->setVisible(false);
        layout->addWidget(m_error);
        auto *cancel = new QPushButton(PGeneralStrings::tr(PGeneralStrings::cancel, parent), this);
        cancel->setObjectName(u"qrDesignNameCancel"_s);
        cancel->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
        auto *save = new QPushButton(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSaveDesignAction, parent), this);
        save->setObjectName(u"qrDesignNameSave"_s);
        save->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
        save->setDefault(true);
        layout->addSpacing(8);
        layout->addLayout(dialogActionRow(cancel, save));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, [this] { trySubmit(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { trySubmit(); });
        m_field->setFocus();
        m_field->selectAll();
        m_requiredText = PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignNameRequired, parent);
    }

    std::optional<QString> name() const { return m_name; }

private:
    void trySubmit()
    {
        const QString name = m_field->text().trimmed();
        if (name.isEmpty()) {
            m_error->setText(m_requiredText);
            m_error->setVisible(true);
            return;
        }
        m_name = name;
        accept();
    }

    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QString m_requiredText;
    std::optional<QString> m_name;
};

// The warnings box: a tinted, outlined rounded box.
class WarningsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
        QColor fill = scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
        fill.setAlpha(80);
        QColor outline = scheme.error;
        outline.setAlpha(80);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, fill);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(path);
    }
};

} // namespace

PQrDesignerPage::PQrDesignerPage(ProviderContainer &container, PNavigation &navigation, PQrDesignerRequest request,
                                 QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_request(std::move(request))
{
    setObjectName(u"qrDesignerPage"_s);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_normal = new QWidget(this);
    root->addWidget(m_normal);
    auto *normal = new QVBoxLayout(m_normal);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(0);

    // App bar: back arrow and the title on one line.
    m_appBar = new QWidget(m_normal);
    m_appBar->setObjectName(u"qrDesignerAppBar"_s);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 8, 16, 8);
    m_back = new QToolButton(m_appBar);
    m_back->setObjectName(u"qrDesignerBack"_s);
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_title = label(m_appBar, PTextTheme::Style::TitleLarge);
    m_title->setObjectName(u"qrDesignerTitle"_s);
    m_title->setWordWrap(false);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_back);
    bar->addSpacing(8);
    bar->addWidget(m_title, 1);
    normal->addWidget(m_appBar);

    m_body = new QWidget(m_normal);
    m_body->setObjectName(u"qrDesignerBody"_s);
    auto *body = new QHBoxLayout(m_body);
    body->setSpacing(16);
    normal->addWidget(m_body, 1);

    // Bottom bar: Cancel and the action, at the right end, under a border line.
    m_bottomBar = new QWidget(m_normal);
    m_bottomBar->setObjectName(u"qrDesignerBottomBar"_s);
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(16, 12, 16, 12);
    bottom->addStretch(1);
    m_cancel = new QPushButton(m_bottomBar);
    m_cancel->setObjectName(u"qrDesignerCancel"_s);
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
    m_submit = new QPushButton(m_bottomBar);
    m_submit->setObjectName(u"qrDesignerSubmit"_s);
    m_submit->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_submit->setIconSize(QSize(18, 18));
    bottom->addWidget(m_cancel);
    bottom->addSpacing(8);
    bottom->addWidget(m_submit);
    normal->addWidget(m_bottomBar);

    m_preview = new PQrDesignerPreview(false, m_body);
    connect(m_preview, &PQrDesignerPreview::fullscreenToggled, this, &PQrDesignerPage::togglePreviewFullscreen);

    m_panelScroll = new QScrollArea(m_body);
    m_panelScroll->setObjectName(u"qrDesignerPanelScroll"_s);
    m_panelScroll->setWidgetResizable(true);
    m_panelScroll->setFrameShape(QFrame::NoFrame);
    m_panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_columnScroll = new QScrollArea(m_body);
    m_columnScroll->setObjectName(u"qrDesignerColumnScroll"_s);
    m_columnScroll->setWidgetResizable(true);
    m_columnScroll->setFrameShape(QFrame::NoFrame);
    m_columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(16);
    m_columnScroll->setWidget(m_column);
    for (QScrollArea *scroll : {m_panelScroll, m_columnScroll}) {
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
    }
    m_column->setAutoFillBackground(false);

    buildPanel();

    connect(m_back, &QToolButton::clicked, this, [this] { m_navigation.pop(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_navigation.pop(); });
    connect(m_submit, &QPushButton::clicked, this, &PQrDesignerPage::submit);

    arrange();
    render();
}

PQrDesignerPage::~PQrDesignerPage() = default;

void PQrDesignerPage::buildPanel()
{
    m_panel = new QWidget;
    m_panel->setObjectName(u"qrDesignerOptions"_s);
    m_panel->setAutoFillBackground(false);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 4, 16);
    panel->setSpacing(10);

    m_bulkNote = label(m_panel, PTextTheme::Style::BodySmall);
    m_bulkNote->setObjectName(u"qrDesignerBulkNote"_s);
    PTypography::setColor(m_bulkNote, PTypography::TextColor::Secondary);
    panel->addWidget(m_bulkNote);

    // Templates and saved designs.
    m_templatesSection = new PCollapsibleSection(QString(), m_panel);
    m_templatesSection->setObjectName(u"qrDesignerTemplates"_s);
    for (const auto &[id, key] : templateLabels()) {
        PChip *chip = choiceChip(m_templatesSection, u"qrDesignerTemplate-"_s + id);
        const QString templateId = id;
        connect(chip, &PChip::clicked, this, [this, templateId] { selectTemplate(templateId); });
        m_templateChips.append(chip);
    }
    m_templatesSection->addWidget(chipRow(m_templatesSection, m_templateChips));
    m_savedLabel = label(m_templatesSection, PTextTheme::Style::LabelMedium);
    m_templatesSection->addWidget(m_savedLabel);
    m_savedChipsHost = new QWidget(m_templatesSection);
    m_savedChipsLayout = new PFlowLayout(m_savedChipsHost, 8, 8);
    m_savedChipsLayout->setContentsMargins(0, 0, 0, 0);
    m_templatesSection->addWidget(m_savedChipsHost);
    m_noSaved = label(m_templatesSection, PTextTheme::Style::BodySmall);
    m_noSaved->setObjectName(u"qrDesignerNoSavedDesigns"_s);
    PTypography::setColor(m_noSaved, PTypography::TextColor::Secondary);
    m_templatesSection->addWidget(m_noSaved);
    m_saveDesign = new QPushButton(m_templatesSection);
    m_saveDesign->setObjectName(u"qrDesignerSaveDesign"_s);
    m_saveDesign->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_saveDesign->setIconSize(QSize(18, 18));
    connect(m_saveDesign, &QPushButton::clicked, this, [this] { PAsync::fireAndForget(saveCurrentDesign()); });
    m_templatesSection->bodyLayout()->addWidget(m_saveDesign, 0, Qt::AlignLeft);
    m_templatesSection->setExpanded(true);
    panel->addWidget(m_templatesSection);

    // Frame.
    m_frameSection = new PCollapsibleSection(QString(), m_panel);
    m_frameSection->setObjectName(u"qrDesignerFrame"_s);
    m_frameSection->addWidget(switchRow(m_frameSection, m_borderLabel, m_border, u"qrDesignerBorder"_s));
    connect(m_border, &PSwitch::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_state.setShowBorder(on);
        changed();
    });
    m_width = new PLabelledSlider(m_frameSection);
    m_width->setObjectName(u"qrDesignerWidth"_s);
    m_width->setRange(50, 160, 110);
    m_height = new PLabelledSlider(m_frameSection);
    m_height->setObjectName(u"qrDesignerHeight"_s);
    m_height->setRange(50, 160, 110);
    for (PLabelledSlider *slider : {m_width, m_height}) {
        slider->setFormatter([this](double value) {
            return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerMillimeterValue, this,
                                           {{u"value"_s, qlonglong(std::lround(value))}});
        });
        m_frameSection->addWidget(slider);
    }
    connect(m_width, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.setFrameWidthMm(value);
        changed();
    });
    connect(m_height, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.setFrameHeightMm(value);
        changed();
    });
    m_formatLabel = label(m_frameSection);
    m_frameSection->addWidget(m_formatLabel);
    m_portrait = choiceChip(m_frameSection, u"qrDesignerPortrait"_s);
    m_landscape = choiceChip(m_frameSection, u"qrDesignerLandscape"_s);
    QWidget *orientation = chipRow(m_frameSection, {m_portrait, m_landscape});
    orientation->setObjectName(u"qr-designer-orientation-controls"_s);
    m_frameSection->addWidget(orientation);
    connect(m_portrait, &PChip::clicked, this, [this] {
        m_state.setLandscape(false);
        changed();
    });
    connect(m_landscape, &PChip::clicked, this, [this] {
        m_state.setLandscape(true);
        changed();
    });
    m_backgroundLabel = label(m_frameSection);
    m_frameSection->addWidget(m_backgroundLabel);
    for (qsizetype i = 0; i < backgroundPresets().size(); ++i) {
        PChip *chip = choiceChip(m_frameSection, u"qrDesignerBackground-"_s + QString::number(i));
        const QRgb color = backgroundPresets().at(i).color;
        connect(chip, &PChip::clicked, this, [this, color] {
            m_state.setBackgroundColor(color);
            changed();
        });
        m_backgroundChips.append(chip);
    }
    m_frameSection->addWidget(chipRow(m_frameSection, m_backgroundChips));
    panel->addWidget(m_frameSection);

    // QR code.
    m_qrSection = new PCollapsibleSection(QString(), m_panel);
    m_qrSection->setObjectName(u"qrDesignerQrCode"_s);
    m_qrSize = new PLabelledSlider(m_qrSection);
    m_qrSize->setObjectName(u"qrDesignerQrSize"_s);
    m_qrSize->setRange(35, 100, 65);
    m_qrSize->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::exportSizeValue, this, {{u"size"_s, qlonglong(std::lround(value))}});
    });
    connect(m_qrSize, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.setQrSizeMm(value);
        changed();
    });
    m_qrSection->addWidget(m_qrSize);
    m_styleLabel = label(m_qrSection);
    m_qrSection->addWidget(m_styleLabel);
    for (qsizetype i = 0; i < shapePresets().size(); ++i) {
        PChip *chip = choiceChip(m_qrSection, u"qrDesignerShape-"_s + QString::number(i));
        const PQrShapeKind kind = shapePresets().at(i).kind;
        connect(chip, &PChip::clicked, this, [this, kind] {
            m_state.updateQrStyle([kind](const PQrStyle &style) { return style.copyWith({.shape = kind}); });
            changed();
        });
        m_shapeChips.append(chip);
    }
    QWidget *shapes = chipRow(m_qrSection, m_shapeChips);
    shapes->setObjectName(u"qr-designer-shape-controls"_s);
    m_qrSection->addWidget(shapes);
    m_density = new PLabelledSlider(m_qrSection);
    m_density->setObjectName(u"qrDesignerDensity"_s);
    m_density->setRange(0.5, 1.0, 10);
    m_density->setFormatter([](double value) { return QString::number(value, 'f', 2); });
    connect(m_density, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.updateQrStyle([value](const PQrStyle &style) { return style.copyWith({.moduleDensity = value}); });
        changed();
    });
    m_qrSection->addWidget(m_density);
    m_brushLabel = label(m_qrSection);
    m_qrSection->addWidget(m_brushLabel);
    for (qsizetype i = 0; i < brushPresets().size(); ++i) {
        PChip *chip = choiceChip(m_qrSection, u"qrDesignerBrush-"_s + QString::number(i));
        const PQrBrush brush = brushPresets().at(i).brush;
        connect(chip, &PChip::clicked, this, [this, brush] {
            m_state.updateQrStyle([brush](const PQrStyle &style) { return style.copyWith({.foreground = brush}); });
            changed();
        });
        m_brushChips.append(chip);
    }
    m_qrSection->addWidget(chipRow(m_qrSection, m_brushChips));
    m_logoRow = switchRow(m_qrSection, m_logoLabel, m_useLogo, u"qrDesignerUseLogo"_s);
    m_qrSection->addWidget(m_logoRow);
    connect(m_useLogo, &PSwitch::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        const double scale = on ? 0.18 : 0.0;
        m_state.updateQrStyle([scale](const PQrStyle &style) { return style.copyWith({.logoScale = scale}); });
        changed();
    });
    m_logoSize = new PLabelledSlider(m_qrSection);
    m_logoSize->setObjectName(u"qrDesignerLogoSize"_s);
    m_logoSize->setRange(0.08, 0.25, 17);
    m_logoSize->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerPercentValue, this,
                                       {{u"value"_s, qlonglong(std::lround(value * 100))}});
    });
    connect(m_logoSize, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.updateQrStyle([value](const PQrStyle &style) { return style.copyWith({.logoScale = value}); });
        changed();
    });
    m_qrSection->addWidget(m_logoSize);
    panel->addWidget(m_qrSection);

    // Text.
    m_textSection = new PCollapsibleSection(QString(), m_panel);
    m_textSection->setObjectName(u"qrDesignerText"_s);
    m_textColorLabel = label(m_textSection);
    m_textSection->addWidget(m_textColorLabel);
    for (qsizetype i = 0; i < textPresets().size(); ++i) {
        PChip *chip = choiceChip(m_textSection, u"qrDesignerTextColor-"_s + QString::number(i));
        const QRgb color = textPresets().at(i).color;
        connect(chip, &PChip::clicked, this, [this, color] {
            m_state.setTextColor(color);
            changed();
        });
        m_textColorChips.append(chip);
    }
    m_textSection->addWidget(chipRow(m_textSection, m_textColorChips));
    m_fontSize = new PLabelledSlider(m_textSection);
    m_fontSize->setObjectName(u"qrDesignerFontSize"_s);
    m_fontSize->setRange(8, 28, 20);
    m_fontSize->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerPointValue, this,
                                       {{u"value"_s, qlonglong(std::lround(value))}});
    });
    connect(m_fontSize, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.setTextFontSizePt(value);
        changed();
    });
    m_textSection->addWidget(m_fontSize);
    m_textSection->addWidget(switchRow(m_textSection, m_showTableNameLabel, m_showTableName, u"qrDesignerShowTableName"_s));
    connect(m_showTableName, &PSwitch::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_state.setShowTableName(on);
        changed();
    });
    m_tableNamePositionLabel = label(m_textSection);
    m_textSection->addWidget(m_tableNamePositionLabel);
    m_tableNamePosition = new PSegmentedButton(m_textSection);
    m_tableNamePosition->setObjectName(u"qrDesignerTableNamePosition"_s);
    m_tableNamePosition->setSegments({QString(), QString(), QString(), QString()});
    connect(m_tableNamePosition, &PSegmentedButton::activated, this, [this](int index) {
        m_state.setTableNamePosition(PQrCodeExportTextPosition(index));
        changed();
    });
    m_textSection->addWidget(m_tableNamePosition);
    m_headlineLabel = label(m_textSection);
    m_textSection->addWidget(m_headlineLabel);
    m_headline = new QPlainTextEdit(m_textSection);
    m_headline->setObjectName(u"qrDesignerHeadline"_s);
    m_headline->setTabChangesFocus(true);
    const int line = m_headline->fontMetrics().lineSpacing();
    m_headline->setMinimumHeight(2 * line + 16);
    m_headline->setMaximumHeight(4 * line + 16);
    connect(m_headline, &QPlainTextEdit::textChanged, this, [this] {
        if (m_updating)
            return;
        QString text = m_headline->toPlainText();
        if (text.size() > kHeadlineLimit) {
            text.truncate(kHeadlineLimit);
            m_updating = true;
            m_headline->setPlainText(text);
            m_headline->moveCursor(QTextCursor::End);
            m_updating = false;
        }
        m_state.setHeadline(text);
        changed();
    });
    m_textSection->addWidget(m_headline);
    m_headlineCounter = label(m_textSection, PTextTheme::Style::BodySmall);
    m_headlineCounter->setAlignment(Qt::AlignRight);
    PTypography::setColor(m_headlineCounter, PTypography::TextColor::Secondary);
    m_textSection->addWidget(m_headlineCounter);
    m_textPositionLabel = label(m_textSection);
    m_textSection->addWidget(m_textPositionLabel);
    m_textPosition = new PSegmentedButton(m_textSection);
    m_textPosition->setObjectName(u"qrDesignerTextPosition"_s);
    m_textPosition->setSegments({QString(), QString(), QString(), QString()});
    connect(m_textPosition, &PSegmentedButton::activated, this, [this](int index) {
        m_state.setTextPosition(PQrCodeExportTextPosition(index));
        changed();
    });
    m_textSection->addWidget(m_textPosition);
    panel->addWidget(m_textSection);

    // Copies.
    m_copies = new QWidget(m_panel);
    m_copies->setObjectName(u"qrDesignerCopiesSection"_s);
    auto *copies = new QVBoxLayout(m_copies);
    copies->setContentsMargins(0, 8, 0, 0);
    copies->setSpacing(4);
    m_copiesLabel = label(m_copies, PTextTheme::Style::LabelLarge);
    m_copiesLabel->setObjectName(u"qrDesignerCopiesLabel"_s);
    copies->addWidget(m_copiesLabel);
    m_copiesSlider = new PLabelledSlider(m_copies);
    m_copiesSlider->setObjectName(u"qrDesignerCopies"_s);
    m_copiesSlider->labelWidget()->setVisible(false);
    m_copiesSlider->valueWidget()->setVisible(false);
    m_copiesSlider->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::exportCopiesValue, this, {{u"count"_s, qlonglong(std::lround(value))}});
    });
    connect(m_copiesSlider, &PLabelledSlider::valueChanged, this, [this](double value) {
        m_state.setCopyCount(int(std::lround(value)));
        changed();
    });
    copies->addWidget(m_copiesSlider);
    m_pageCount = label(m_copies, PTextTheme::Style::BodySmall);
    m_pageCount->setObjectName(u"qrDesignerPageCount"_s);
    PTypography::setColor(m_pageCount, PTypography::TextColor::Secondary);
    copies->addWidget(m_pageCount);
    panel->addWidget(m_copies);

    // Scan warnings.
    m_warnings = new WarningsBox(m_panel);
    m_warnings->setObjectName(u"qrDesignerWarnings"_s);
    auto *warnings = new QVBoxLayout(m_warnings);
    warnings->setContentsMargins(12, 12, 12, 12);
    warnings->setSpacing(8);
    m_warningsTitle = label(m_warnings, PTextTheme::Style::LabelLarge);
    m_warningsText = label(m_warnings, PTextTheme::Style::BodySmall);
    m_warningsText->setObjectName(u"qrDesignerWarningsText"_s);
    warnings->addWidget(m_warningsTitle);
    warnings->addWidget(m_warningsText);
    panel->addSpacing(6);
    panel->addWidget(m_warnings);
    panel->addStretch(1);
}

void PQrDesignerPage::render()
{
    // The designs of the restaurant the designer was opened for, while it is the current one.
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    const std::optional<QString> currentId = restaurant.hasValue() && !restaurant.hasError() && *restaurant.value()
                                                 ? std::optional<QString>((*restaurant.value())->id())
                                                 : std::nullopt;
    const AsyncValue<PQrCodeDesignState> designs = watcher().watch(qrCodeDesignNotifierProvider);
    std::optional<PQrCodeDesignState> store;
    if (designs.hasValue() && !designs.hasError() && designs.value()->restaurantId == m_request.restaurantId
        && m_request.restaurantId)
        store = *designs.value();
    m_canMutate = m_request.restaurantId && currentId == m_request.restaurantId && store.has_value();
    m_records = store ? store->records : QList<PQrCodeDesignRecord>();

    // The initial design: a pending one, else the store's active one, else the options'.
    PQrCodeDesign initial = m_request.pendingDesign   ? *m_request.pendingDesign
                            : store                   ? store->activeDesign
                            : m_request.optionsDesign ? *m_request.optionsDesign
                                                      : PQrCodeTemplate::classicSafe().toDesign();
    if (!m_started) {
        PQrDesignerState::Context context;
        context.restaurantName = m_request.restaurantName;
        context.restaurantLogoUrl = m_request.restaurantLogoUrl;
        context.firstTableLabel = m_request.tables.isEmpty() ? QString() : m_request.tables.first().label();
        context.tableCount = int(std::max<qsizetype>(1, m_request.tables.size()));
        context.allowCopies = m_request.allowCopies;
        context.savedDesigns = m_records;
        PQrCodeExportOptions options = m_request.options;
        options.design = initial;
        m_state = PQrDesignerState::start(options, context);
        m_initialDesign = initial;
        m_started = true;
    } else {
        m_state.setSavedDesigns(m_records);
        if (!m_state.hasUserChangedDesign() && !PQrDesignerState::sameInitialDesign(m_initialDesign, initial)) {
            m_state.setHasProvidedDesign(true);
            m_state.applyDesign(initial, {.userInitiated = false});
        }
        m_initialDesign = initial;
    }
    retranslate();
    rebuildSavedChips();
    updatePanel();
    updatePreview();
}

void PQrDesignerPage::retranslate()
{
    QPalette background = palette();
    background.setColor(QPalette::Window, PColors::pageBackground(this));
    setPalette(background);
    for (PCollapsibleSection *section : {m_templatesSection, m_frameSection, m_qrSection, m_textSection})
        section->setColors(PColors::border(this), PColors::primarySoft(this), PColors::primary(this),
                           PColors::textPrimary(this));
    // The sections are tinted with the soft primary colour: the switches' tracks stand out from it.
    for (PSwitch *toggle : {m_border, m_useLogo, m_showTableName}) {
        toggle->setSelectedTrackColor(PColors::primary(this));
        toggle->setSelectedThumbColor(PColorScheme::of(PColors::isDark(this)).onPrimary);
    }
    m_preview->retranslate();
    if (m_fullscreenPreview)
        m_fullscreenPreview->retranslate();
    const QColor onPrimary = PColorScheme::of(PColors::isDark(this)).onPrimary;
    m_title->setText(m_request.title);
    m_back->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 24, PColors::textPrimary(this), devicePixelRatioF()));
    m_back->setToolTip(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_submit->setText(m_request.actionLabel);
    m_submit->setIcon(PAppIcons::icon(m_request.actionIcon, 18, onPrimary, devicePixelRatioF()));
    const int tables = int(m_request.tables.size());
    m_bulkNote->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportPreviewBulkNote, this, {{u"count"_s, tables}}));
    m_bulkNote->setVisible(tables > 1);
    m_templatesSection->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplates, this));
    for (qsizetype i = 0; i < m_templateChips.size(); ++i)
        m_templateChips.at(i)->setText(PQrCodesStrings::tr(templateLabels().at(i).second, this));
    m_savedLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSavedDesigns, this));
    m_noSaved->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerNoSavedDesigns, this));
    m_saveDesign->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerCreateDesign, this));
    m_saveDesign->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, onPrimary, devicePixelRatioF()));
    m_frameSection->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameSection, this));
    m_borderLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::exportBorderToggle, this));
    m_width->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameWidth, this));
    m_height->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameHeight, this));
    m_formatLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFormat, this));
    m_portrait->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerPortrait, this));
    m_landscape->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerLandscape, this));
    m_backgroundLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerBackground, this));
    const QColor outline = PColors::border(this);
    for (qsizetype i = 0; i < m_backgroundChips.size(); ++i) {
        m_backgroundChips.at(i)->setText(PQrCodesStrings::tr(backgroundPresets().at(i).label, this));
        m_backgroundChips.at(i)->setIcon(swatchIcon({backgroundPresets().at(i).color}, outline));
    }
    m_qrSection->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerQrCodeSection, this));
    m_styleLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerStyle, this));
    for (qsizetype i = 0; i < m_shapeChips.size(); ++i)
        m_shapeChips.at(i)->setText(PQrCodesStrings::tr(shapePresets().at(i).label, this));
    m_density->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerModuleDensity, this));
    m_brushLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerQrColor, this));
    for (qsizetype i = 0; i < m_brushChips.size(); ++i) {
        m_brushChips.at(i)->setText(PQrCodesStrings::tr(brushPresets().at(i).label, this));
        m_brushChips.at(i)->setIcon(swatchIcon(brushPresets().at(i).swatch, outline));
    }
    m_logoLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerUseRestaurantLogo, this));
    m_logoSize->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerLogoSize, this));
    m_textSection->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextSection, this));
    m_textColorLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextColor, this));
    for (qsizetype i = 0; i < m_textColorChips.size(); ++i) {
        m_textColorChips.at(i)->setText(PQrCodesStrings::tr(textPresets().at(i).label, this));
        m_textColorChips.at(i)->setIcon(swatchIcon({textPresets().at(i).color}, outline));
    }
    m_fontSize->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextSize, this));
    m_showTableNameLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerShowTableName, this));
    m_tableNamePositionLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTableNamePosition, this));
    m_headlineLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::exportTextLabel, this));
    m_headline->setPlaceholderText(m_request.tables.isEmpty() ? QString() : m_request.tables.first().label());
    m_textPositionLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextPosition, this));
    const QList<PQrCodesStrings::Key> sides = {PQrCodesStrings::exportTextPositionTop, PQrCodesStrings::exportTextPositionBottom,
                                               PQrCodesStrings::exportTextPositionLeft, PQrCodesStrings::exportTextPositionRight};
    for (int i = 0; i < 4; ++i) {
        m_tableNamePosition->setSegmentText(i, PQrCodesStrings::tr(sides.at(i), this));
        m_textPosition->setSegmentText(i, PQrCodesStrings::tr(sides.at(i), this));
    }
    m_warningsTitle->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerScanWarnings, this));
}

QString PQrDesignerPage::templateLabel(const QString &templateId, const QString &fallback) const
{
    for (const auto &[id, key] : templateLabels()) {
        if (id == templateId)
            return PQrCodesStrings::tr(key, this);
    }
    return fallback;
}

QString PQrDesignerPage::savedDesignLabel(const PQrCodeDesignRecord &record) const
{
    const QString name = record.name().trimmed();
    return name.isEmpty() ? templateLabel(record.design().templateId(), record.name()) : name;
}

std::optional<QString> PQrDesignerPage::localizedHeadline(const QString &templateId) const
{
    if (templateId == u"smooth-brand"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateSmoothBrandHeadline, this);
    if (templateId == u"dots-bistro"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateDotsBistroHeadline, this);
    if (templateId == u"elegant-table-tent"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateElegantTableTentHeadline, this);
    return std::nullopt;
}

void PQrDesignerPage::rebuildSavedChips()
{
    QList<QString> ids;
    for (const PQrCodeDesignRecord &record : m_records)
        ids.append(record.id() + u'\n' + savedDesignLabel(record));
    if (ids != m_savedChipIds) {
        qDeleteAll(m_savedChips);
        m_savedChips.clear();
        for (const PQrCodeDesignRecord &record : m_records) {
            auto *chip = new PInputChip(savedDesignLabel(record), m_savedChipsHost);
            chip->setObjectName(u"qrDesignerSavedDesign-"_s + record.id());
            chip->setCheckable(true);
            chip->setShowCheckmark(false);
            chip->setCursor(Qt::PointingHandCursor);
            const PQrCodeDesignRecord copy = record;
            connect(chip, &PInputChip::clicked, this, [this, copy] {
                m_state.applyDesign(copy.design(), {.selectedSavedDesignId = copy.id()});
                changed();
            });
            connect(chip, &PInputChip::deleteRequested, this,
                    [this, copy] { PAsync::fireAndForget(confirmDeleteSavedDesign(copy)); });
            m_savedChipsLayout->addWidget(chip);
            m_savedChips.append(chip);
        }
        m_savedChipIds = ids;
    }
    // "Delete design" is German in German and English everywhere else.
    const QString tip = PLocalization::of(this).locale().languageCode() == u"de"_s ? u"Design löschen"_s
                                                                                 : u"Delete design"_s;
    for (qsizetype i = 0; i < m_savedChips.size(); ++i) {
        PInputChip *chip = m_savedChips.at(i);
        chip->setDeletable(m_canMutate);
        chip->setDeleteToolTip(tip);
        chip->setBusy(m_deletingSavedDesignIds.contains(m_records.at(i).id()));
    }
    m_savedChipsHost->setVisible(!m_records.isEmpty());
    m_noSaved->setVisible(m_records.isEmpty());
}

void PQrDesignerPage::changed()
{
    updatePanel();
    updatePreview();
}

void PQrDesignerPage::updatePanel()
{
    m_updating = true;
    const PQrDesignerState &s = m_state;
    for (qsizetype i = 0; i < m_templateChips.size(); ++i)
        m_templateChips.at(i)->setChecked(!s.selectedSavedDesignId()
                                          && s.selectedDesign().templateId() == templateLabels().at(i).first);
    for (qsizetype i = 0; i < m_savedChips.size(); ++i)
        m_savedChips.at(i)->setChecked(s.selectedSavedDesignId() == m_records.at(i).id());
    m_saveDesign->setEnabled(m_canMutate && !m_isSavingDesign);

    m_border->setChecked(s.showBorder());
    m_width->setValue(s.frameWidthMm());
    m_height->setValue(s.frameHeightMm());
    m_portrait->setChecked(s.frameWidthMm() <= s.frameHeightMm());
    m_landscape->setChecked(s.frameWidthMm() > s.frameHeightMm());
    for (qsizetype i = 0; i < m_backgroundChips.size(); ++i)
        m_backgroundChips.at(i)->setChecked(s.selectedDesign().cardBackgroundColor() == backgroundPresets().at(i).color);

    const PQrStyle &style = s.selectedDesign().qrStyle();
    m_qrSize->setValue(s.qrSizeMm());
    m_qrSize->setLabel(PQrCodesStrings::trArgs(PQrCodesStrings::exportSizeLabel, this,
                                               {{u"size"_s, qlonglong(std::lround(s.qrSizeMm()))}}));
    for (qsizetype i = 0; i < m_shapeChips.size(); ++i)
        m_shapeChips.at(i)->setChecked(style.shape() == shapePresets().at(i).kind);
    m_density->setVisible(style.shape() != PQrShapeKind::smooth);
    m_density->setValue(style.moduleDensity());
    for (qsizetype i = 0; i < m_brushChips.size(); ++i)
        m_brushChips.at(i)->setChecked(style.foreground() == brushPresets().at(i).brush);
    const bool hasLogo = !m_request.restaurantLogoUrl.value_or(QString()).trimmed().isEmpty();
    m_logoRow->setVisible(hasLogo);
    m_useLogo->setChecked(style.logoScale() > 0);
    m_logoSize->setVisible(hasLogo && style.logoScale() > 0);
    m_logoSize->setValue(style.logoScale());

    for (qsizetype i = 0; i < m_textColorChips.size(); ++i)
        m_textColorChips.at(i)->setChecked(s.textColor() == textPresets().at(i).color);
    m_fontSize->setValue(s.textFontSizePt());
    m_showTableName->setChecked(s.showTableName());
    m_tableNamePositionLabel->setVisible(s.showTableName());
    m_tableNamePosition->setVisible(s.showTableName());
    m_tableNamePosition->setCurrentIndex(int(s.tableNamePosition()));
    if (m_headline->toPlainText() != s.headline())
        m_headline->setPlainText(s.headline());
    m_headlineCounter->setText(QString::number(m_headline->toPlainText().size()) + u'/' + QString::number(kHeadlineLimit));
    m_textPosition->setCurrentIndex(int(s.textPosition()));

    m_copies->setVisible(m_request.allowCopies);
    m_copiesSlider->setRange(1, s.maxCopyCount(), std::max(1, s.maxCopyCount() - 1));
    m_copiesSlider->setValue(s.copyCount());
    m_copiesLabel->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportCopiesLabel, this, {{u"count"_s, s.copyCount()}}));
    m_pageCount->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportPageCountLabel, this, {{u"count"_s, s.pageCount()}}));

    const QList<PQrScanWarning> warnings = PQrDesignStyling::scanWarnings(s.currentDesign());
    QStringList lines;
    for (const PQrScanWarning &warning : warnings)
        lines.append(PQrCodesStrings::tr(warning.code == PQrScanWarningCode::lowContrast
                                             ? PQrCodesStrings::qrDesignerContrastWarning
                                             : PQrCodesStrings::qrDesignerLogoWarning,
                                         this));
    m_warningsText->setText(lines.join(u'\n'));
    m_warnings->setVisible(!lines.isEmpty());
    m_updating = false;
}

void PQrDesignerPage::updatePreview()
{
    PQrDesignerPreview::Content content;
    content.options = m_state.currentOptions();
    content.qrData = m_request.tables.isEmpty() ? QString() : m_request.tables.first().qrUrl(m_request.guestFeedbackBase);
    content.restaurantName = m_request.restaurantName;
    content.tableLabel = m_request.tables.isEmpty() ? QString() : m_request.tables.first().label();
    content.cardCount = m_state.cardCount();
    content.pageLayout = PQrCodeExportGeometry::pdfPageLayout(content.options);
    content.format = m_request.format;
    const PQrCodeDesign &design = *content.options.design;
    if (design.logoUrl() && design.qrStyle().logoScale() > 0)
        loadLogo(design.logoUrl()->trimmed());
    m_preview->setContent(content);
    if (m_fullscreenPreview)
        m_fullscreenPreview->setContent(content);
}

void PQrDesignerPage::loadLogo(const QString &url)
{
    if (url.isEmpty() || url == m_logoUrl)
        return;
    m_logoUrl = url;
    const PQrLogoLoader loader = container().read(qrDesignerLogoLoaderProvider);
    auto load = [](QPointer<PQrDesignerPage> page, PQrLogoLoader loader, QString url) -> QCoro::Task<void> {
        std::optional<QImage> logo;
        try {
            auto loading = loader.load(url, 0.18);
            logo = co_await std::move(loading);
        } catch (...) {
            // The preview goes on without the logo; the export reports a logo it cannot read.
            logo.reset();
        }
        if (!page || page->m_logoUrl != url)
            co_return;
        page->m_logo = logo;
        page->m_preview->setLogo(logo);
        if (page->m_fullscreenPreview)
            page->m_fullscreenPreview->setLogo(logo);
    };
    PAsync::fireAndForget(load(QPointer<PQrDesignerPage>(this), loader, url));
}

void PQrDesignerPage::selectTemplate(const QString &templateId)
{
    const std::optional<PQrCodeTemplate> chosen = PQrCodeTemplate::byId(templateId);
    if (!chosen)
        return;
    m_state.applyDesign(chosen->toDesign(), {.localizedHeadline = localizedHeadline(templateId)});
    changed();
}

void PQrDesignerPage::submit()
{
    m_navigation.pop(QVariant::fromValue(m_state.currentOptions()));
}

void PQrDesignerPage::togglePreviewFullscreen()
{
    m_fullscreen = !m_fullscreen;
    if (m_fullscreen) {
        m_fullscreenPreview = new PQrDesignerPreview(true, this);
        m_fullscreenPreview->setObjectName(u"qrDesignerFullscreenPreview"_s);
        connect(m_fullscreenPreview, &PQrDesignerPreview::fullscreenToggled, this,
                &PQrDesignerPage::togglePreviewFullscreen);
        m_fullscreenPreview->setLogo(m_logo);
        layout()->addWidget(m_fullscreenPreview);
        m_normal->hide();
        m_fullscreenPreview->show();
        updatePreview();
        m_fullscreenPreview->setFocus();
    } else {
        m_fullscreenPreview->hide();
        m_fullscreenPreview->deleteLater();
        m_fullscreenPreview = nullptr;
        m_normal->show();
        setFocus();
    }
}

QCoro::Task<void> PQrDesignerPage::saveCurrentDesign()
{
    if (!m_canMutate || m_isSavingDesign)
        co_return;
    const QPointer<PQrDesignerPage> self(this);
    auto asking = ask(new DesignNameDialog(PQrDesignerState::nextGeneratedDesignName(m_records), this),
                      &DesignNameDialog::name);
    const std::optional<QString> name = co_await std::move(asking);
    if (!self || !name || !m_canMutate)
        co_return;
    m_isSavingDesign = true;
    updatePanel();
    PQrCodeDesign::Changes changes;
    changes.name = *name;
    changes.clearId = true;
    const PQrCodeDesign design =
        PQrExportFlow::withoutInjectedRestaurantLogo(m_state.currentDesign().copyWith(changes), m_request.restaurantLogoUrl);
    ProviderContainer *scope = &container();
    const std::shared_ptr<PMessageToast> toast = scope->read(messageToastProvider);
    std::optional<PQrCodeDesignRecord> record;
    bool failed = false;
    try {
        auto saving = scope->notifier(qrCodeDesignNotifierProvider).saveDesign(design);
        record = co_await std::move(saving);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    m_isSavingDesign = false;
    if (failed) {
        toast->showError(this, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignSaveFailedToast, this));
    } else if (record) {
        m_state.selectSavedRecord(*record);
        toast->showInfo(this, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignSavedToast, this));
    }
    rebuildSavedChips();
    changed();
}

QCoro::Task<void> PQrDesignerPage::confirmDeleteSavedDesign(PQrCodeDesignRecord record)
{
    const QPointer<PQrDesignerPage> self(this);
    PConfirmDialog::Texts texts;
    texts.title = PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDeleteDesignTitle, this);
    texts.paragraphs = {PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerDeleteDesignMessage, this,
                                                {{u"name"_s, savedDesignLabel(record)}})};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, this);
    texts.confirm = PGeneralStrings::tr(PGeneralStrings::delete_, this);
    auto asking = ask(new PConfirmDialog(texts, u"qrDesignerDeleteDesignConfirm"_s, true, this), &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!self || confirmed != true)
        co_return;
    auto deleting = deleteSavedDesign(record);
    co_await std::move(deleting);
}

QCoro::Task<void> PQrDesignerPage::deleteSavedDesign(PQrCodeDesignRecord record)
{
    if (!m_canMutate || m_deletingSavedDesignIds.contains(record.id()))
        co_return;
    const QPointer<PQrDesignerPage> self(this);
    m_deletingSavedDesignIds.insert(record.id());
    rebuildSavedChips();
    ProviderContainer *scope = &container();
    const std::shared_ptr<PMessageToast> toast = scope->read(messageToastProvider);
    const bool wasSelected = m_state.selectedSavedDesignId() == record.id();
    const PQrCodeDesign fallback = m_state.fallbackDesignAfterDeletedRecord(record.id());
    bool failed = false;
    try {
        auto deleting = scope->notifier(qrCodeDesignNotifierProvider).deleteDesign(record.id());
        co_await std::move(deleting);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    m_deletingSavedDesignIds.remove(record.id());
    if (failed) {
        toast->showError(this, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignDeleteFailedToast, this));
    } else if (wasSelected) {
        m_state.applyDesign(fallback, {});
    }
    rebuildSavedChips();
    changed();
}

void PQrDesignerPage::arrange()
{
    const int available = std::min(width(), PContentConstraint::pageMaxWidth);
    const bool wide = available >= kWideBreakpoint;
    auto *body = static_cast<QHBoxLayout *>(m_body->layout());
    const int side = std::max(0, (width() - available) / 2);
    body->setContentsMargins(side + 16, 8, side + 16, 8);
    if (wide != m_wide || body->count() == 0) {
        m_wide = wide;
        while (body->count() > 0)
            body->takeAt(0);
        auto *column = static_cast<QVBoxLayout *>(m_column->layout());
        if (wide) {
            column->removeWidget(m_preview);
            if (m_columnScroll->widget() == m_column)
                column->removeWidget(m_panel);
            m_preview->setParent(m_body);
            m_preview->setMinimumHeight(120);
            m_preview->setMaximumHeight(QWIDGETSIZE_MAX);
            m_panelScroll->setWidget(m_panel);
            body->addWidget(m_preview, 1);
            body->addWidget(m_panelScroll);
            m_columnScroll->hide();
            m_panelScroll->show();
        } else {
            if (m_panelScroll->widget() == m_panel)
                m_panelScroll->takeWidget();
            column->insertWidget(0, m_preview);
            column->insertWidget(1, m_panel);
            body->addWidget(m_columnScroll, 1);
            m_panelScroll->hide();
            m_columnScroll->show();
        }
        m_preview->show();
        m_panel->show();
    }
    const int inner = available - 32;
    if (m_wide) {
        m_panelScroll->setFixedWidth(std::clamp(int(std::lround(0.36 * available)), 360, 460));
    } else {
        m_preview->setFixedHeight(std::clamp(int(std::lround(1.066 * inner)), 338, 560));
    }
}

void PQrDesignerPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    arrange();
}

void PQrDesignerPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_fullscreen) {
        togglePreviewFullscreen();
        event->accept();
        return;
    }
    PScreen::keyPressEvent(event);
}

void PQrDesignerPage::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // Made before it was placed in the window: its texts and colours follow the window's language
    // and theme only from here.
    if (!m_shown) {
        m_shown = true;
        render();
    }
}

void PQrDesignerPage::changeEvent(QEvent *event)
{
    PScreen::changeEvent(event);

}
