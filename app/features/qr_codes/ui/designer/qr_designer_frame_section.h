#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>

class PChip;
class PChoiceGroup;
class PLabelledSlider;
class PSwitch;
class QLabel;

// The "Frame" section (collapsed at first): "Show border", the width and height sliders (50 to
// 160 mm; they lower the QR size to what the frame holds), Portrait and Landscape, and the card
// background presets (which colour the QR code's background too).
//
// Object names: "qrDesignerFrame" (the section), "qrDesignerBorder", "qrDesignerWidth",
// "qrDesignerHeight", "qr-designer-orientation-controls", "qrDesignerPortrait",
// "qrDesignerLandscape", "qrDesignerBackground-<n>".
class PQrDesignerFrameSection : public PQrDesignerSection
{
    Q_OBJECT

public:
    PQrDesignerFrameSection(PQrDesignerSession &session, QWidget *parent);

    void render() override;

private:
    QLabel *m_borderLabel = nullptr;
    PSwitch *m_border = nullptr;
    PLabelledSlider *m_width = nullptr;
    PLabelledSlider *m_height = nullptr;
    QLabel *m_formatLabel = nullptr;
    PChoiceGroup *m_orientation = nullptr;
    PChip *m_portrait = nullptr;
    PChip *m_landscape = nullptr;
    QLabel *m_backgroundLabel = nullptr;
    QList<PChip *> m_backgroundChips;
    PChoiceGroup *m_backgrounds = nullptr;
};
