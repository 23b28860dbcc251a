#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

class PQrCardBox;
class QLabel;

// "Scan warnings" under the options while the design has any: a line for low contrast and one for
// a logo above 20 % of the code, in a box tinted with the error colour; nothing otherwise.
//
// Object names: "qrDesignerWarnings" (the box), "qrDesignerWarningsText".
class PQrDesignerWarningsPart : public PQrDesignerPart
{
    Q_OBJECT

public:
    PQrDesignerWarningsPart(PQrDesignerSession &session, QWidget *parent);

    void render() override;

private:
    PQrCardBox *m_box = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
};
