/*
 * Builds the QR-code options inside a collapsible section and keeps them in step with the session
 * state. The constructor creates each control and connects its signal to an edit of the state. QR
 * size calls its setter directly, while shape, density, brush and logo go through changeStyle,
 * which rewrites the selected design's QR style. render reads the state back into every control;
 * it runs once at the end of the constructor. Section colours, title and swatch icons are redone
 * only when lookChanged reports it.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_code_section.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/colors.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/labelled_slider.h"
#include "platform/widgets/switch.h"

#include <QLabel>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

PQrDesignerCodeSection::PQrDesignerCodeSection(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerSection(session, u"qrDesignerQrCode"_s, parent)
{
    using namespace PQrDesignerControls;

    m_qrSize = new PLabelledSlider(section());
    m_qrSize->setObjectName(u"qrDesignerQrSize"_s);
    m_qrSize->setRange(35, 100, 65);
    // The shown size is rounded to whole millimetres, e.g. 64.6 becomes 65.
    m_qrSize->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::exportSizeValue, this, {{u"size"_s, qlonglong(std::lround(value))}});
    });
    connect(m_qrSize, &PLabelledSlider::valueChanged, this,
            [this](double value) { edit([value](PQrDesignerState &s) { s.setQrSizeMm(value); }); });
    section()->addWidget(m_qrSize);

    m_styleLabel = label(section());
    section()->addWidget(m_styleLabel);
    // shapeActions is filled in step with m_shapeChips, because chipRow pairs chip i with action
    // i.
    QList<std::function<void()>> shapeActions;
    for (qsizetype i = 0; i < shapePresets().size(); ++i) {
        PChip *chip = choiceChip(section(), u"qrDesignerShape-"_s + QString::number(i));
        const PQrShapeKind kind = shapePresets().at(i).kind;
        shapeActions.append(
            [this, kind] { changeStyle([kind](const PQrStyle &style) { return style.copyWith({.shape = kind}); }); });
        m_shapeChips.append(chip);
    }
    // chipRow also makes m_styleLabel the row's buddy.
    m_shapes = chipRow(section(), m_shapeChips, m_styleLabel, shapeActions);
    m_shapes->setObjectName(u"qr-designer-shape-controls"_s);
    section()->addWidget(m_shapes);

    m_density = new PLabelledSlider(section());
    m_density->setObjectName(u"qrDesignerDensity"_s);
    m_density->setRange(0.5, 1.0, 10);
    // Density shows two decimals, e.g. 0.75.
    m_density->setFormatter([](double value) { return QString::number(value, 'f', 2); });
    connect(m_density, &PLabelledSlider::valueChanged, this, [this](double value) {
        changeStyle([value](const PQrStyle &style) { return style.copyWith({.moduleDensity = value}); });
    });
    section()->addWidget(m_density);

    m_brushLabel = label(section());
    section()->addWidget(m_brushLabel);
    QList<std::function<void()>> brushActions;
    for (qsizetype i = 0; i < brushPresets().size(); ++i) {
        PChip *chip = choiceChip(section(), u"qrDesignerBrush-"_s + QString::number(i));
        const PQrBrush brush = brushPresets().at(i).brush;
        brushActions.append([this, brush] {
            changeStyle([brush](const PQrStyle &style) { return style.copyWith({.foreground = brush}); });
        });
        m_brushChips.append(chip);
    }
    m_brushes = chipRow(section(), m_brushChips, m_brushLabel, brushActions);
    section()->addWidget(m_brushes);

    // switchRow assigns m_logoLabel and m_useLogo through its reference parameters, so they are
    // set before the connect below uses m_useLogo.
    m_logoRow = switchRow(section(), m_logoLabel, m_useLogo, u"qrDesignerUseLogo"_s);
    section()->addWidget(m_logoRow);
    connect(m_useLogo, &PSwitch::toggled, this, [this](bool on) {
        // The switch has no state of its own in the style: on writes a logo scale of 0.18 (inside
        // the logo size slider's range), off writes 0. render checks the switch whenever the scale
        // is above 0.
        const double scale = on ? 0.18 : 0.0;
        changeStyle([scale](const PQrStyle &style) { return style.copyWith({.logoScale = scale}); });
    });
    m_logoSize = new PLabelledSlider(section());
    m_logoSize->setObjectName(u"qrDesignerLogoSize"_s);
    m_logoSize->setRange(0.08, 0.25, 17);
    m_logoSize->setFormatter([this](double value) {
        // The scale is shown as a whole percent, e.g. 0.18 × 100 rounds to 18.
        return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerPercentValue, this,
                                       {{u"value"_s, qlonglong(std::lround(value * 100))}});
    });
    connect(m_logoSize, &PLabelledSlider::valueChanged, this, [this](double value) {
        changeStyle([value](const PQrStyle &style) { return style.copyWith({.logoScale = value}); });
    });
    section()->addWidget(m_logoSize);
    // Rendering here makes the controls show the current state before any change arrives.
    render();
}

void PQrDesignerCodeSection::changeStyle(const std::function<PQrStyle(const PQrStyle &)> &change)
{
    // The change receives the current style and returns the replacement that updateQrStyle stores.
    edit([&change](PQrDesignerState &s) { s.updateQrStyle(change); });
}

void PQrDesignerCodeSection::render()
{
    using namespace PQrDesignerControls;
    // The scope object lives until render returns, so every setValue, setChecked and setChosen
    // below runs inside it.
    const auto rendering = renderingScope();
    const PQrDesignerState &s = state();
    const PQrStyle &style = s.selectedDesign().qrStyle();
    // Read once and reused for both the section colours and the brush icons.
    const bool look = lookChanged();
    if (look) {
        colorSection(section(), {m_useLogo});
        section()->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerQrCodeSection, this));
    }

    m_qrSize->setValue(s.qrSizeMm());
    m_qrSize->setLabel(PQrCodesStrings::trArgs(PQrCodesStrings::exportSizeLabel, this,
                                               {{u"size"_s, qlonglong(std::lround(s.qrSizeMm()))}}));
    m_styleLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerStyle, this));
    // Chip texts are retranslated on every pass; index i matches shapePresets because the chips
    // were built from it.
    for (qsizetype i = 0; i < m_shapeChips.size(); ++i)
        m_shapeChips.at(i)->setText(PQrCodesStrings::tr(shapePresets().at(i).label, this));
    // choose takes the first chip whose preset kind equals the style's shape, and chooses none if
    // no preset matches.
    choose(m_shapes, m_shapeChips, [&style](qsizetype i) { return style.shape() == shapePresets().at(i).kind; });
    m_density->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerModuleDensity, this));
    // Density is hidden for the smooth shape, but its value is still kept up to date.
    m_density->setVisible(style.shape() != PQrShapeKind::smooth);
    m_density->setValue(style.moduleDensity());
    m_brushLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerQrColor, this));
    for (qsizetype i = 0; i < m_brushChips.size(); ++i) {
        const BrushPreset &preset = brushPresets().at(i);
        m_brushChips.at(i)->setText(PQrCodesStrings::tr(preset.label, this));
        // Icons are redrawn only when the look changed, since their outline uses the theme's
        // border colour.
        if (look)
            m_brushChips.at(i)->setIcon(swatchIcon(preset.swatch, PColors::border(this)));
    }
    // Brushes are compared by equality, so a foreground equal to no preset leaves no chip chosen.
    choose(m_brushes, m_brushChips, [&style](qsizetype i) { return style.foreground() == brushPresets().at(i).brush; });

    // A missing or whitespace-only logo URL counts as no logo: for example, "  " hides the whole
    // logo row.
    const bool hasLogo = !s.context().restaurantLogoUrl.value_or(QString()).trimmed().isEmpty();
    m_logoLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerUseRestaurantLogo, this));
    m_logoRow->setVisible(hasLogo);
    m_useLogo->setChecked(style.logoScale() > 0);
    m_logoSize->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerLogoSize, this));
    // The logo size slider needs both a logo and a scale above 0. Its value is still set while
    // hidden, so it is current when it appears.
    m_logoSize->setVisible(hasLogo && style.logoScale() > 0);
    m_logoSize->setValue(style.logoScale());
}
