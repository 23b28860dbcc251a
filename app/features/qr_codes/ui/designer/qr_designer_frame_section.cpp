/*
 * Edits the card frame: border, width, height, orientation and card background, with each control
 * calling one state setter through edit. render reads all of them back. Texts are retranslated on
 * every pass, while section colours, title and swatch icons are redone only when lookChanged
 * reports a change. The orientation chips call setLandscape, and render picks the chosen chip by
 * comparing width with height.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_frame_section.h"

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

PQrDesignerFrameSection::PQrDesignerFrameSection(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerSection(session, u"qrDesignerFrame"_s, parent)
{
    using namespace PQrDesignerControls;

    section()->addWidget(switchRow(section(), m_borderLabel, m_border, u"qrDesignerBorder"_s));
    connect(m_border, &PSwitch::toggled, this, [this](bool on) { edit([on](PQrDesignerState &s) { s.setShowBorder(on); }); });

    m_width = new PLabelledSlider(section());
    m_width->setObjectName(u"qrDesignerWidth"_s);
    m_height = new PLabelledSlider(section());
    m_height->setObjectName(u"qrDesignerHeight"_s);
    // Both sliders share the same range and millimetre formatter, which rounds, e.g. 85.4 shows as
    // 85.
    for (PLabelledSlider *slider : {m_width, m_height}) {
        slider->setRange(50, 160, 110);
        slider->setFormatter([this](double value) {
            return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerMillimeterValue, this,
                                           {{u"value"_s, qlonglong(std::lround(value))}});
        });
        section()->addWidget(slider);
    }
    connect(m_width, &PLabelledSlider::valueChanged, this,
            [this](double value) { edit([value](PQrDesignerState &s) { s.setFrameWidthMm(value); }); });
    connect(m_height, &PLabelledSlider::valueChanged, this,
            [this](double value) { edit([value](PQrDesignerState &s) { s.setFrameHeightMm(value); }); });

    m_formatLabel = label(section());
    section()->addWidget(m_formatLabel);
    m_portrait = choiceChip(section(), u"qrDesignerPortrait"_s);
    m_landscape = choiceChip(section(), u"qrDesignerLandscape"_s);
    // chipRow pairs actions with chips by index: the first sets portrait and the second sets
    // landscape.
    m_orientation = chipRow(section(), {m_portrait, m_landscape}, m_formatLabel,
                            {[this] { edit([](PQrDesignerState &s) { s.setLandscape(false); }); },
                             [this] { edit([](PQrDesignerState &s) { s.setLandscape(true); }); }});
    m_orientation->setObjectName(u"qr-designer-orientation-controls"_s);
    section()->addWidget(m_orientation);

    m_backgroundLabel = label(section());
    section()->addWidget(m_backgroundLabel);
    QList<std::function<void()>> backgroundActions;
    for (qsizetype i = 0; i < backgroundPresets().size(); ++i) {
        PChip *chip = choiceChip(section(), u"qrDesignerBackground-"_s + QString::number(i));
        // Each chip's action captures its own preset colour by value.
        const QRgb color = backgroundPresets().at(i).color;
        backgroundActions.append([this, color] { edit([color](PQrDesignerState &s) { s.setBackgroundColor(color); }); });
        m_backgroundChips.append(chip);
    }
    m_backgrounds = chipRow(section(), m_backgroundChips, m_backgroundLabel, backgroundActions);
    section()->addWidget(m_backgrounds);
    render();
}

void PQrDesignerFrameSection::render()
{
    using namespace PQrDesignerControls;
    const auto rendering = renderingScope();
    const PQrDesignerState &s = state();
    m_borderLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::exportBorderToggle, this));
    m_width->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameWidth, this));
    m_height->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameHeight, this));
    m_formatLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFormat, this));
    m_portrait->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerPortrait, this));
    m_landscape->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerLandscape, this));
    m_backgroundLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerBackground, this));
    const bool look = lookChanged();
    if (look) {
        colorSection(section(), {m_border});
        section()->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerFrameSection, this));
    }
    for (qsizetype i = 0; i < m_backgroundChips.size(); ++i) {
        const ColorPreset &preset = backgroundPresets().at(i);
        PChip *chip = m_backgroundChips.at(i);
        chip->setText(PQrCodesStrings::tr(preset.label, this));
        if (look)
            chip->setIcon(swatchIcon({preset.color}, PColors::border(this)));
    }
    // Colours are compared exactly, so a card background that equals no preset leaves no chip
    // chosen.
    choose(m_backgrounds, m_backgroundChips,
           [&s](qsizetype i) { return s.selectedDesign().cardBackgroundColor() == backgroundPresets().at(i).color; });

    m_border->setChecked(s.showBorder());
    m_width->setValue(s.frameWidthMm());
    m_height->setValue(s.frameHeightMm());
    // Only a width strictly greater than the height counts as landscape; a square frame such as
    // 100 × 100 shows Portrait.
    m_orientation->setChosen(s.frameWidthMm() > s.frameHeightMm() ? m_landscape : m_portrait);
}
