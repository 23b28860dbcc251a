#include "app/features/qr_codes/ui/designer/qr_designer_saved_designs_part.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/localization.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/input_chip.h"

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
    m_chipsHost = new QWidget(this);
    m_chipsLayout = new PFlowLayout(m_chipsHost, 8, 8);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chipsHost);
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

void PQrDesignerSavedDesignsPart::rebuildChips()
{
    const QList<PQrCodeDesignRecord> &records = state().context().savedDesigns;
    QList<QString> keys;
    for (const PQrCodeDesignRecord &record : records)
        keys.append(record.id() + u'\n' + savedDesignLabel(record, this));
    if (keys == m_chipKeys)
        return;
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const PQrCodeDesignRecord &record : records) {
        auto *chip = new PInputChip(savedDesignLabel(record, this), m_chipsHost);
        chip->setObjectName(u"qrDesignerSavedDesign-"_s + record.id());
        chip->setCheckable(true);
        chip->setShowCheckmark(false);
        chip->setCursor(Qt::PointingHandCursor);
        // A long name is cut with an ellipsis where the options are narrower than the chip; its
        // close mark stays in view.
        chip->setMinimumWidth(kSavedDesignChipMinWidth);
        // Every change of the chip by the owner (a click, Space, a screen reader's "Toggle") applies
        // the design; render() sets the chip from the state, which edit() leaves alone.
        connect(chip, &QAbstractButton::toggled, this, [this, record] {
            edit([&record](PQrDesignerState &s) { s.applyDesign(record.design(), {.selectedSavedDesignId = record.id()}); });
        });
        connect(chip, &PInputChip::deleteRequested, this, [this, record] { emit deleteRequested(record); });
        m_chipsLayout->addWidget(chip);
        m_chips.append(chip);
    }
    m_chipKeys = keys;
}

void PQrDesignerSavedDesignsPart::render()
{
    const auto rendering = renderingScope();
    rebuildChips();
    const PQrDesignerState &s = state();
    const QList<PQrCodeDesignRecord> &records = s.context().savedDesigns;
    // "Delete design" is German in German and English everywhere else.
    const QString tip = PLocalization::of(this).locale().languageCode() == u"de"_s ? u"Design löschen"_s
                                                                                 : u"Delete design"_s;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        PInputChip *chip = m_chips.at(i);
        const QString &id = records.at(i).id();
        chip->setChecked(s.selectedSavedDesignId() == id);
        chip->setDeletable(session().canMutateDesigns());
        chip->setDeleteToolTip(tip);
        chip->setBusy(session().isDeletingDesign(id));
    }
    m_chipsHost->setVisible(!records.isEmpty());
    m_none->setVisible(records.isEmpty());
    m_title->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSavedDesigns, this));
    m_none->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerNoSavedDesigns, this));
    m_save->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerCreateDesign, this));
    if (lookChanged())
        m_save->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColorScheme::of(PColors::isDark(this)).onPrimary,
                                        devicePixelRatioF()));
    m_save->setEnabled(session().canMutateDesigns() && !session().isSavingDesign());
}
