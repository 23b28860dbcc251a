/*
 * Holds the designer's preset tables and the small widget factories its sections share. Each
 * preset accessor returns a function-local static list built on its first call. The sections index
 * the same list both when creating chips and when matching the state in render, so chip i stands
 * for entry i. The factories only create and configure widgets; callers add them to layouts and
 * connect actions. choose and colorSection are used at render time: one marks the chip that
 * matches the state, the other recolours a section and its switches.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/color_swatch.h"
#include "platform/widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

using namespace Qt::Literals::StringLiterals;

const QList<PQrDesignerControls::ColorPreset> &PQrDesignerControls::textPresets()
{
    // Each entry pairs a label key with a colour as a QRgb value.
    static const QList<ColorPreset> presets = {
        {PQrCodesStrings::qrDesignerColorBlack, 0xFF000000u}, {PQrCodesStrings::qrDesignerColorInk, 0xFF111827u},
        {PQrCodesStrings::qrDesignerColorBrand, 0xFF155EEFu}, {PQrCodesStrings::qrDesignerColorBistro, 0xFF7C2D12u},
        {PQrCodesStrings::qrDesignerColorFresh, 0xFF047857u}, {PQrCodesStrings::qrDesignerColorWhite, 0xFFFFFFFFu}};
    return presets;
}

const QList<PQrDesignerControls::ColorPreset> &PQrDesignerControls::backgroundPresets()
{
    static const QList<ColorPreset> presets = {
        {PQrCodesStrings::qrDesignerColorWhite, 0xFFFFFFFFu},    {PQrCodesStrings::qrDesignerColorSoftBlue, 0xFFF7FAFFu},
        {PQrCodesStrings::qrDesignerColorWarm, 0xFFFFFBEBu},     {PQrCodesStrings::qrDesignerColorInk, 0xFF111827u},
        {PQrCodesStrings::qrDesignerColorTableTent, 0xFFFFFDF8u}, {PQrCodesStrings::qrDesignerColorBistro, 0xFFFFF7EDu},
        {PQrCodesStrings::qrDesignerColorFresh, 0xFFF0FDF4u}};
    return presets;
}

const QList<PQrDesignerControls::BrushPreset> &PQrDesignerControls::brushPresets()
{
    // Besides the brush itself, each entry carries the colours its chip icon draws: one for a
    // solid brush, two for a gradient.
    static const QList<BrushPreset> presets = {
        {PQrCodesStrings::qrDesignerColorBlack, PQrBrush::solid(0xFF000000u), {0xFF000000u}},
        {PQrCodesStrings::qrDesignerColorBrand, PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u}),
         {0xFF155EEFu, 0xFF0EA5E9u}},
        {PQrCodesStrings::qrDesignerColorBistro, PQrBrush::solid(0xFF7C2D12u), {0xFF7C2D12u}},
        {PQrCodesStrings::qrDesignerColorFresh, PQrBrush::linearGradient({0xFF047857u, 0xFFF59E0Bu}),
         {0xFF047857u, 0xFFF59E0Bu}}};
    return presets;
}

const QList<PQrDesignerControls::ShapePreset> &PQrDesignerControls::shapePresets()
{
    static const QList<ShapePreset> presets = {{PQrShapeKind::smooth, PQrCodesStrings::qrDesignerShapeSmooth},
                                               {PQrShapeKind::squares, PQrCodesStrings::qrDesignerShapeSquares},
                                               {PQrShapeKind::dots, PQrCodesStrings::qrDesignerShapeDots},
                                               {PQrShapeKind::custom, PQrCodesStrings::qrDesignerShapeMixed}};
    return presets;
}

const QList<std::pair<QString, PQrCodesStrings::Key>> &PQrDesignerControls::templateLabels()
{
    // The list order is the order in which the templates are offered.
    static const QList<std::pair<QString, PQrCodesStrings::Key>> labels = {
        {u"classic-safe"_s, PQrCodesStrings::qrDesignerTemplateClassicSafe},
        {u"smooth-brand"_s, PQrCodesStrings::qrDesignerTemplateSmoothBrand},
        {u"dots-bistro"_s, PQrCodesStrings::qrDesignerTemplateDotsBistro},
        {u"elegant-table-tent"_s, PQrCodesStrings::qrDesignerTemplateElegantTableTent},
        {u"minimal-sticker"_s, PQrCodesStrings::qrDesignerTemplateMinimalSticker}};
    return labels;
}

const QList<PQrCodesStrings::Key> &PQrDesignerControls::positionLabels()
{
    static const QList<PQrCodesStrings::Key> labels = {
        PQrCodesStrings::exportTextPositionTop, PQrCodesStrings::exportTextPositionBottom,
        PQrCodesStrings::exportTextPositionLeft, PQrCodesStrings::exportTextPositionRight};
    return labels;
}

// Linear search by id. An id not in templateLabels, such as a design saved by the user, gets
// `fallback` back unchanged.
QString PQrDesignerControls::templateLabel(const QString &templateId, const QString &fallback, const QWidget *context)
{
    for (const auto &[id, key] : templateLabels()) {
        if (id == templateId)
            return PQrCodesStrings::tr(key, context);
    }
    return fallback;
}

// Only these three ids have headlines; any other id, e.g. "classic-safe", yields nullopt.
std::optional<QString> PQrDesignerControls::localizedHeadline(const QString &templateId, const QWidget *context)
{
    if (templateId == u"smooth-brand"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateSmoothBrandHeadline, context);
    if (templateId == u"dots-bistro"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateDotsBistroHeadline, context);
    if (templateId == u"elegant-table-tent"_s)
        return PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplateElegantTableTentHeadline, context);
    return std::nullopt;
}

QIcon PQrDesignerControls::swatchIcon(const QList<QRgb> &colors, const QColor &outline)
{
    QList<QColor> list;
    for (QRgb color : colors)
        list.append(QColor::fromRgba(color));
    PColorSwatch swatch(list);
    swatch.setOutlineColor(outline);
    // The swatch is laid out at 22×22 logical pixels and drawn into a 44×44 pixmap with device
    // pixel ratio 2. The icon therefore stays sharp on high-density screens and matches the 22×22
    // chip icon size.
    swatch.resize(22, 22);
    QPixmap pixmap(44, 44);
    pixmap.setDevicePixelRatio(2);
    // A transparent fill lets the chip's own background show around the circle.
    pixmap.fill(Qt::transparent);
    // Only DrawChildren is passed, so the widget's window background is not painted into the icon.
    swatch.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

QLabel *PQrDesignerControls::label(QWidget *parent, PTextTheme::Style style)
{
    auto *text = new QLabel(parent);
    // Plain text keeps translated strings from being read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    PTypography::setStyle(text, style);
    return text;
}

PChip *PQrDesignerControls::choiceChip(QWidget *parent, const QString &name)
{
    auto *chip = new PChip(parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    chip->setCursor(Qt::PointingHandCursor);
    // This matches the logical size of swatchIcon's pixmap.
    chip->setIconSize(QSize(22, 22));
    return chip;
}

PChoiceGroup *PQrDesignerControls::chipRow(QWidget *parent, const QList<PChip *> &chips, QLabel *heading,
                                           const QList<std::function<void()>> &actions)
{
    auto *row = new PChoiceGroup(parent);
    for (qsizetype i = 0; i < chips.size(); ++i)
        row->addButton(chips.at(i), actions.value(i));
    // A screen reader names the group by the label over it (they share a parent in the section).
    if (heading)
        heading->setBuddy(row);
    return row;
}

void PQrDesignerControls::choose(PChoiceGroup *row, const QList<PChip *> &chips,
                                 const std::function<bool(qsizetype index)> &chosen)
{
    PChip *chip = nullptr;
    // The loop stops at the first match; if nothing matches, setChosen receives nullptr and no
    // chip is chosen.
    for (qsizetype i = 0; i < chips.size() && !chip; ++i) {
        if (chosen(i))
            chip = chips.at(i);
    }
    row->setChosen(chip);
}

QWidget *PQrDesignerControls::switchRow(QWidget *parent, QLabel *&text, PSwitch *&toggle, const QString &name)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    text = label(row, PTextTheme::Style::BodyMedium);
    toggle = new PSwitch(row);
    toggle->setObjectName(name);
    // The text beside the switch names it for screen readers, whatever language it is in.
    text->setBuddy(toggle);
    // The stretch factor 1 gives the label the free width and pushes the switch to the right edge.
    layout->addWidget(text, 1);
    layout->addWidget(toggle);
    return row;
}

void PQrDesignerControls::colorSection(PCollapsibleSection *section, const QList<PSwitch *> &switches)
{
    section->setColors(PColors::border(section), PColors::primarySoft(section), PColors::primary(section),
                       PColors::textPrimary(section));
    // The sections are tinted with the soft primary colour: the switches' tracks stand out from it.
    // Set as the switches' own style, so the theme's style sheet does not take it back when a
    // switch is first shown (in a section opened later).
    const QString style = QStringLiteral("PSwitch { qproperty-selectedTrackColor: %1; qproperty-selectedThumbColor: %2; }")
                              .arg(PColors::primary(section).name(QColor::HexArgb),
                                   PColorScheme::of(PColors::isDark(section)).onPrimary.name(QColor::HexArgb));
    // Each call replaces the switch's whole style sheet.
    for (PSwitch *toggle : switches)
        toggle->setStyleSheet(style);
}
