#include "app/features/qr_codes/ui/designer/qr_designer_saved_designs_part.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/localization.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/reading_order.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Room for a few letters, the ellipsis and the close mark.
constexpr int kSavedDesignChipMinWidth = 96;

} // namespace

PQrDesignerSavedDesignsPart::PQrDesignerSavedDesignsPart(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerPart(session, parent)
{
    setObjectName(u"qrDesignerSavedDesigns"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_title = PQrDesignerControls::label(this);
    layout->addWidget(m_title);
    m_row = new PChoiceGroup(this);
    m_row->setObjectName(u"qrDesignerSavedDesignChips"_s);
    layout->addWidget(m_row);
    m_none = PQrDesignerControls::label(this, PTextTheme::Style::BodySmall);
    m_none->setObjectName(u"qrDesignerNoSavedDesigns"_s);
    PTypography::setColor(m_none, PTypography::TextColor::Secondary);
    layout->addWidget(m_none);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"qrDesignerSaveDesign"_s);
    m_save->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_save->setIconSize(QSize(18, 18));
    connect(m_save, &QPushButton::clicked, this, &PQrDesignerSavedDesignsPart::saveRequested);
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    render();
}

QString PQrDesignerSavedDesignsPart::savedDesignLabel(const PQrCodeDesignRecord &record, const QWidget *context)
{
    const QString name = record.name().trimmed();
    return name.isEmpty() ? PQrDesignerControls::templateLabel(record.design().templateId(), record.name(), context)
                          : name;
}

void PQrDesignerSavedDesignsPart::pick(const PQrCodeDesignRecord &record)
{
    // The design being edited stays as the owner made it: picked again, it is not applied again.
    if (state().selectedSavedDesignId() == record.id())
        return;
    edit([&record](PQrDesignerState &s) { s.applyDesign(record.design(), {.selectedSavedDesignId = record.id()}); });
}

PQrDesignerSavedDesignsPart::Rebuilt PQrDesignerSavedDesignsPart::rebuildChips()
{
    const QList<PQrCodeDesignRecord> &records = state().context().savedDesigns;
    QList<QString> keys;
    QList<QString> ids;
    for (const PQrCodeDesignRecord &record : records) {
        keys.append(record.id() + u'\n' + savedDesignLabel(record, this));
        ids.append(record.id());
    }
    Rebuilt rebuilt;
    if (keys == m_chipKeys)
        return rebuilt;

    // Where the keyboard is among the chips: that design's chip again (its delete button, where
    // the keyboard was on that), else the chip in a deleted design's place.
    QWidget *focused = window()->focusWidget();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        PInputChip *chip = m_chips.at(i);
        if (!focused || (focused != chip && !chip->isAncestorOf(focused)))
            continue;
        rebuilt.hadFocus = true;
        const QString id = chip->property("recordId").toString();
        if (ids.contains(id)) {
            rebuilt.focusId = id;
            rebuilt.onDelete = focused != chip;
            break;
        }
        const auto survivor = [&](qsizetype at) {
            const QString other = m_chips.at(at)->property("recordId").toString();
            return ids.contains(other) ? std::optional<QString>(other) : std::nullopt;
        };
        for (qsizetype next = i + 1; next < m_chips.size() && !rebuilt.focusId; ++next)
            rebuilt.focusId = survivor(next);
        for (qsizetype previous = i - 1; previous >= 0 && !rebuilt.focusId; --previous)
            rebuilt.focusId = survivor(previous);
        break;
    }

    // The chips that go leave the group now and the widget tree once the keyboard has moved.
    for (PInputChip *chip : std::as_const(m_chips))
        m_row->removeButton(chip);
    rebuilt.retired = m_chips;
    m_chips.clear();
    for (const PQrCodeDesignRecord &record : records) {
        auto *chip = new PInputChip(savedDesignLabel(record, this));
        chip->setObjectName(u"qrDesignerSavedDesign-"_s + record.id());
        chip->setProperty("recordId", record.id());
        chip->setShowCheckmark(false);
        chip->setCursor(Qt::PointingHandCursor);
        // A long name is cut with an ellipsis where the options are narrower than the chip; its
        // close mark stays in view.
        chip->setMinimumWidth(kSavedDesignChipMinWidth);
        // Every pick by the owner (a click, an arrow, Space, a screen reader's "Toggle") takes the
        // design over; render() shows the choice from the state.
        m_row->addButton(chip, [this, record] { pick(record); });
        connect(chip, &PInputChip::deleteRequested, this, [this, record] { emit deleteRequested(record); });
        chip->show();
        m_chips.append(chip);
    }
    m_chipKeys = keys;
    return rebuilt;
}

void PQrDesignerSavedDesignsPart::render()
{
    const auto rendering = renderingScope();
    const Rebuilt rebuilt = rebuildChips();
    const PQrDesignerState &s = state();
    const QList<PQrCodeDesignRecord> &records = s.context().savedDesigns;
    // "Delete design" is German in German and English everywhere else.
    const QString tip = PLocalization::of(this).locale().languageCode() == u"de"_s ? u"Design löschen"_s
                                                                                 : u"Delete design"_s;
    PInputChip *chosen = nullptr;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        PInputChip *chip = m_chips.at(i);
        const QString &id = records.at(i).id();
        if (s.selectedSavedDesignId() == id)
            chosen = chip;
        chip->setDeletable(session().canMutateDesigns());
        chip->setDeleteToolTip(tip);
        // Which design it deletes, where Tab reaches it apart from its chip (set once: Qt tells a
        // screen reader of every description set).
        if (chip->deleteButton()->accessibleDescription() != chip->text())
            chip->deleteButton()->setAccessibleDescription(chip->text());
        chip->setBusy(session().isDeletingDesign(id));
    }
    m_row->setChosen(chosen);
    m_row->setVisible(!records.isEmpty());
    m_none->setVisible(records.isEmpty());
    m_title->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSavedDesigns, this));
    // A screen reader names the group by the heading over it.
    if (m_row->accessibleName() != m_title->text())
        m_row->setAccessibleName(m_title->text());
    m_none->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerNoSavedDesigns, this));
    m_save->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerCreateDesign, this));
    if (lookChanged())
        m_save->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColorScheme::of(PColors::isDark(this)).onPrimary,
                                        devicePixelRatioF()));
    m_save->setEnabled(session().canMutateDesigns() && !session().isSavingDesign());

    if (rebuilt.hadFocus) {
        QWidget *target = m_none;
        qsizetype at = -1;
        for (qsizetype i = 0; i < records.size() && rebuilt.focusId && at < 0; ++i) {
            if (records.at(i).id() == *rebuilt.focusId)
                at = i;
        }
        if (at >= 0) {
            PInputChip *chip = m_chips.at(at);
            target = rebuilt.onDelete && chip->deleteButton()->isVisibleTo(chip) ? chip->deleteButton() : chip;
        } else if (m_row->stop()) {
            target = m_row->stop();
        }
        PReadingOrder::focus(target, true);
    }
    qDeleteAll(rebuilt.retired);
}
