/*
 * Shows the current design's scan warnings in a rounded box tinted with the theme's error colours,
 * and hides the whole part when there are none. The constructor builds the box, a title and a text
 * label. render() maps each warning from PQrDesignStyling::scanWarnings to a translated line on
 * every state change.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_warnings_part.h"

#include "app/features/qr_codes/export/qr_design_styling.h"
#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/features/qr_codes/ui/qr_card_box.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fill uses the scheme's errorContainer when it is valid, otherwise error. The outline always
// uses error. Both get alpha 80 of 255, about a third opaque. The colour is computed at paint
// time, so it follows a theme switch.
QColor errorTint(const QWidget *box, bool fill)
{
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(box));
    QColor color = fill && scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
    color.setAlpha(80);
    return color;
}

} // namespace

PQrDesignerWarningsPart::PQrDesignerWarningsPart(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerPart(session, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    m_box = new PQrCardBox(this);
    m_box->setObjectName(u"qrDesignerWarnings"_s);
    m_box->setRadius(8);
    // Passed as functions, so the card box takes the tint from the theme each time it paints.
    m_box->setFill([](const QWidget *box) { return errorTint(box, true); });
    m_box->setOutline([](const QWidget *box) { return errorTint(box, false); });
    layout->addWidget(m_box);
    auto *warnings = new QVBoxLayout(m_box);
    warnings->setContentsMargins(12, 12, 12, 12);
    warnings->setSpacing(8);
    m_title = PQrDesignerControls::label(m_box, PTextTheme::Style::LabelLarge);
    m_text = PQrDesignerControls::label(m_box, PTextTheme::Style::BodySmall);
    m_text->setObjectName(u"qrDesignerWarningsText"_s);
    warnings->addWidget(m_title);
    warnings->addWidget(m_text);
    render();
}

void PQrDesignerWarningsPart::render()
{
    const auto rendering = renderingScope();
    QStringList lines;
    // Each warning becomes one line. A lowContrast code gives the contrast text, and every other
    // code gives the logo text.
    for (const PQrScanWarning &warning : PQrDesignStyling::scanWarnings(state().currentDesign()))
        lines.append(PQrCodesStrings::tr(warning.code == PQrScanWarningCode::lowContrast
                                             ? PQrCodesStrings::qrDesignerContrastWarning
                                             : PQrCodesStrings::qrDesignerLogoWarning,
                                         this));
    m_title->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerScanWarnings, this));
    m_text->setText(lines.join(u'\n'));
    // With no lines the part hides itself, so it takes no room below the options.
    setVisible(!lines.isEmpty());
}
