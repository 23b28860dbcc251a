/*
 * Shows each built-in template as a chip in one row and applies the picked template to the shared
 * designer state. The constructor builds one chip per entry of
 * PQrDesignerControls::templateLabels(), in that list's order. Each chip's action calls
 * selectTemplate, which replaces the design through edit(). render() then reads the state back to
 * set the chip texts and choose the chip that matches. Chip i and label i must stay in the same
 * order, because render() matches them by index alone.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_templates_part.h"

#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PQrDesignerTemplatesPart::PQrDesignerTemplatesPart(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerPart(session, parent)
{
    setObjectName(u"qrDesignerTemplateChips"_s);
    QList<std::function<void()>> actions;
    for (const auto &[id, key] : PQrDesignerControls::templateLabels()) {
        PChip *chip = PQrDesignerControls::choiceChip(this, u"qrDesignerTemplate-"_s + id);
        // A copy of the id that each lambda owns, so the action still holds a valid id after the
        // loop's element is gone.
        const QString templateId = id;
        // Picking the chosen template again applies it again (the design's later changes go).
        actions.append([this, templateId] { selectTemplate(templateId); });
        m_chips.append(chip);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No caption label is passed. The actions list runs parallel to m_chips, so action i belongs
    // to chip i.
    m_row = PQrDesignerControls::chipRow(this, m_chips, nullptr, actions);
    layout->addWidget(m_row);
    // Fills in the texts and the selection at once, so the row is correct before the first state
    // change.
    render();
}

void PQrDesignerTemplatesPart::selectTemplate(const QString &templateId)
{
    // An id with no known template leaves the design untouched.
    const std::optional<PQrCodeTemplate> chosen = PQrCodeTemplate::byId(templateId);
    if (!chosen)
        return;
    const std::optional<QString> headline = PQrDesignerControls::localizedHeadline(templateId, this);
    edit([&](PQrDesignerState &s) { s.applyDesign(chosen->toDesign(), {.localizedHeadline = headline}); });
}

void PQrDesignerTemplatesPart::render()
{
    const auto rendering = renderingScope();
    const PQrDesignerState &s = state();
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setText(PQrCodesStrings::tr(PQrDesignerControls::templateLabels().at(i).second, this));
    m_row->setAccessibleName(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplates, this));
    // A saved design that is chosen chooses no template.
    PQrDesignerControls::choose(m_row, m_chips, [&s](qsizetype i) {
        return !s.selectedSavedDesignId() && s.selectedDesign().templateId() == PQrDesignerControls::templateLabels().at(i).first;
    });
}
