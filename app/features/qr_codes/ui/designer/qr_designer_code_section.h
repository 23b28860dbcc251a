#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>

class PChip;
class PChoiceGroup;
class PLabelledSlider;
class PSwitch;
class QLabel;

// The "QR Code" section (collapsed at first): the size slider (35 to 100 mm; the frame grows to
// hold it), the shape chips, the module density (not for the flowing shape), the colour presets
// and, for a restaurant with a logo, "Use restaurant logo" with the logo size.
//
// Object names: "qrDesignerQrCode" (the section), "qrDesignerQrSize", "qr-designer-shape-controls",
// "qrDesignerShape-<n>", "qrDesignerDensity", "qrDesignerBrush-<n>", "qrDesignerUseLogo",
// "qrDesignerLogoSize".
class PQrDesignerCodeSection : public PQrDesignerSection
{
    Q_OBJECT

public:
    PQrDesignerCodeSection(PQrDesignerSession &session, QWidget *parent);

    void render() override;

private:
    void changeStyle(const std::function<PQrStyle(const PQrStyle &)> &change);

    PLabelledSlider *m_qrSize = nullptr;
    QLabel *m_styleLabel = nullptr;
    QList<PChip *> m_shapeChips;
    PChoiceGroup *m_shapes = nullptr;
    PLabelledSlider *m_density = nullptr;
    QLabel *m_brushLabel = nullptr;
    QList<PChip *> m_brushChips;
    PChoiceGroup *m_brushes = nullptr;
    QWidget *m_logoRow = nullptr;
    QLabel *m_logoLabel = nullptr;
    PSwitch *m_useLogo = nullptr;
    PLabelledSlider *m_logoSize = nullptr;
};
