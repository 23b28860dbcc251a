/*
 * Shows and edits the copy count held in the session state. The slider writes rounded whole counts
 * through edit, and render reads back the range, value, label and page count. The part's
 * visibility follows the context's allowCopies flag. Because render resets the range on every
 * pass, the slider's maximum follows maxCopyCount as it changes.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_copies_part.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/labelled_slider.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

PQrDesignerCopiesPart::PQrDesignerCopiesPart(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerPart(session, parent)
{
    setObjectName(u"qrDesignerCopiesSection"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    m_label = PQrDesignerControls::label(this, PTextTheme::Style::LabelLarge);
    m_label->setObjectName(u"qrDesignerCopiesLabel"_s);
    layout->addWidget(m_label);
    m_slider = new PLabelledSlider(this);
    m_slider->setObjectName(u"qrDesignerCopies"_s);
    m_slider->labelWidget()->setVisible(false);
    // The count is shown by m_label above, so the slider's value text is hidden as well.
    m_slider->valueWidget()->setVisible(false);
    m_slider->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::exportCopiesValue, this, {{u"count"_s, qlonglong(std::lround(value))}});
    });
    connect(m_slider, &PLabelledSlider::valueChanged, this, [this](double value) {
        // The slider's value is rounded before it is stored, e.g. 2.6 becomes 3 copies, so the
        // state only receives whole counts.
        const int copies = int(std::lround(value));
        edit([copies](PQrDesignerState &s) { s.setCopyCount(copies); });
    });
    layout->addWidget(m_slider);
    m_pageCount = PQrDesignerControls::label(this, PTextTheme::Style::BodySmall);
    m_pageCount->setObjectName(u"qrDesignerPageCount"_s);
    PTypography::setColor(m_pageCount, PTypography::TextColor::Secondary);
    layout->addWidget(m_pageCount);
    render();
}

void PQrDesignerCopiesPart::render()
{
    const auto rendering = renderingScope();
    const PQrDesignerState &s = state();
    setVisible(s.context().allowCopies);
    // std::max keeps the third argument at least 1. For example, a maxCopyCount of 1 would
    // otherwise give 1 − 1 = 0.
    m_slider->setRange(1, s.maxCopyCount(), std::max(1, s.maxCopyCount() - 1));
    m_slider->setValue(s.copyCount());
    // The label takes the count from the state rather than from the slider, so it shows what was
    // actually stored.
    m_label->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportCopiesLabel, this, {{u"count"_s, s.copyCount()}}));
    // The slider's own label stays hidden: the one above names it.
    m_slider->setLabel(m_label->text());
    m_pageCount->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportPageCountLabel, this, {{u"count"_s, s.pageCount()}}));
}
