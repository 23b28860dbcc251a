#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

class PLabelledSlider;
class QLabel;

// The copies of PDF and print exports (hidden for images): "Copies: {count}", a slider from 1 to
// as many as keep the export within 1000 cards (at most 100), and the pages the PDF will have.
//
// Object names: "qrDesignerCopiesSection", "qrDesignerCopiesLabel", "qrDesignerCopies",
// "qrDesignerPageCount".
class PQrDesignerCopiesPart : public PQrDesignerPart
{
    Q_OBJECT

public:
    PQrDesignerCopiesPart(PQrDesignerSession &session, QWidget *parent);

    void render() override;

private:
    QLabel *m_label = nullptr;
    PLabelledSlider *m_slider = nullptr;
    QLabel *m_pageCount = nullptr;
};
