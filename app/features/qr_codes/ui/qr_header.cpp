/*
 * Builds the head of the QR codes page: a column with the title and subtitle, and a wrapping row
 * holding the export menu button and the two add buttons, placed beside or under the titles
 * depending on the width. The constructor only creates and wires the widgets with empty texts.
 * render fills in all texts and icons and then calls arrange. resizeEvent calls arrange too, so
 * the side-by-side or stacked choice follows every size change. Each export menu entry emits
 * bulkActionRequested with its own PQrBulkAction, and render reaches those entries by position.
 */
#include "app/features/qr_codes/ui/qr_header.h"

#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/keyboard_menu.h"
#include "platform/widgets/reading_order.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

PQrHeader::PQrHeader(QWidget *parent)
    : PScreen(parent)
{
    setObjectName(u"qrHeader"_s);

    auto *titles = new QWidget(this);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(4);
    m_title = new QLabel(titles);
    m_title->setObjectName(u"qrHeaderTitle"_s);
    PReadingOrder::markTitle(m_title);
    m_title->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_title, 700);
    m_subtitle = new QLabel(titles);
    m_subtitle->setObjectName(u"qrHeaderSubtitle"_s);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    PTypography::setStyle(m_subtitle, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_subtitle);

    m_controls = new QWidget(this);
    // The controls wrap onto more rows when even their own row is too short.
    auto *row = new PFlowLayout(m_controls, 8, 8);
    row->setContentsMargins(0, 0, 0, 0);
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(u"qrExportAllMenu"_s);
    // The order of this list fixes the menu positions that render labels by index: 0 is print, 1
    // is PDF, 2 is images. Reordering here without changing render gives the entries the wrong
    // texts.
    for (const auto &[name, action] : {std::pair{u"qrBulkAction_printAll"_s, PQrBulkAction::printAll},
                                       std::pair{u"qrBulkAction_saveAllPdf"_s, PQrBulkAction::saveAllPdf},
                                       std::pair{u"qrBulkAction_saveAllImages"_s, PQrBulkAction::saveAllImages}}) {
        // Entries start with empty text; render sets the translated labels.
        QAction *entry = m_exportMenu->addAction(QString());
        entry->setObjectName(name);
        // A plain copy of the value is captured by the lambda, so each entry emits its own action.
        const PQrBulkAction chosen = action;
        connect(entry, &QAction::triggered, this, [this, chosen] { emit bulkActionRequested(chosen); });
    }
    m_export = new QToolButton(m_controls);
    m_export->setObjectName(u"qrExportAllButton"_s);
    // InstantPopup opens the menu on any press, since the button has no action of its own. The
    // style sheet below hides the menu arrow.
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setMenu(m_exportMenu);
    PKeyboardMenu::install(m_export);
    m_export->setAutoRaise(true);
    m_export->setIconSize(QSize(22, 22));
    m_export->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    // Starts disabled; the page enables it through setExportEnabled once there are tables to
    // export.
    m_export->setEnabled(false);
    m_addMultiple = new QPushButton(m_controls);
    m_addMultiple->setObjectName(u"qrAddMultipleButton"_s);
    m_addMultiple->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    m_addMultiple->setCursor(Qt::PointingHandCursor);
    m_add = new QPushButton(m_controls);
    m_add->setObjectName(u"qrAddTableButton"_s);
    m_add->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    for (QPushButton *button : {m_addMultiple, m_add}) {
        // Without autoDefault, neither button becomes a default button that Enter would press.
        button->setAutoDefault(false);
        button->setIconSize(QSize(18, 18));
    }
    connect(m_addMultiple, &QPushButton::clicked, this, &PQrHeader::addMultipleRequested);
    connect(m_add, &QPushButton::clicked, this, &PQrHeader::addRequested);
    row->addWidget(m_export);
    row->addWidget(m_addMultiple);
    row->addWidget(m_add);

    // Starts side by side. arrange switches the direction later, and the titles take all spare
    // width through their stretch of 1.
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    m_layout->addWidget(titles, 1);
    m_layout->addWidget(m_controls, 0, Qt::AlignTop | Qt::AlignRight);

    followTheme();
    // render runs once here so the labels have text before the first arrange measures the
    // controls.
    render();
}

void PQrHeader::setAddEnabled(bool enabled)
{
    m_add->setEnabled(enabled);
}

void PQrHeader::setExportEnabled(bool enabled)
{
    m_export->setEnabled(enabled);
}

void PQrHeader::setAddMultipleEnabled(bool enabled)
{
    m_addMultiple->setEnabled(enabled);
}

void PQrHeader::render()
{
    m_title->setText(PQrCodesStrings::tr(PQrCodesStrings::yourTablesHeader, this));
    m_subtitle->setText(PQrCodesStrings::tr(PQrCodesStrings::yourTablesSubtitle, this));
    PAccessibleName::setToolTip(m_export, PQrCodesStrings::tr(PQrCodesStrings::exportAllTooltip, this));
    // Assumes the three entries added in the constructor, in that order.
    const QList<QAction *> entries = m_exportMenu->actions();
    entries.at(0)->setText(PQrCodesStrings::tr(PQrCodesStrings::printAllQRCodes, this));
    entries.at(1)->setText(PQrCodesStrings::tr(PQrCodesStrings::saveAllQRCodesAsPdf, this));
    entries.at(2)->setText(PQrCodesStrings::tr(PQrCodesStrings::downloadAllQRCodes, this));
    m_addMultiple->setText(PQrCodesStrings::tr(PQrCodesStrings::addMultipleAction, this));
    m_add->setText(PQrCodesStrings::tr(PQrCodesStrings::addTableDialogTitle, this));

    // Icons are drawn for the screen's device pixel ratio and in the current theme colours, so a
    // rerun of render after a theme change recolours them.
    const qreal ratio = devicePixelRatioF();
    const QColor primary = PColors::primary(this);
    m_export->setIcon(PAppIcons::icon(PAppIcons::Kind::Update, 22, PColors::textPrimary(this), ratio));
    m_addMultiple->setIcon(PAppIcons::icon(PAppIcons::Kind::AddCircle, 18, primary, ratio));
    m_add->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColorScheme::of(PColors::isDark(this)).onPrimary, ratio));
    // Runs after the texts and icons change, because the controls' size hint depends on them.
    arrange();
}

void PQrHeader::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    arrange();
}

void PQrHeader::arrange()
{
    // Side by side while the titles keep at least 280 pixels beside the controls.
    const bool sideBySide = width() >= m_controls->sizeHint().width() + 16 + 280;
    const QBoxLayout::Direction direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout is touched only when the direction actually changes, not on every resize.
    if (m_layout->direction() != direction) {
        m_layout->setDirection(direction);
        // When stacked, the empty alignment lets the controls take the full width instead of
        // sticking to the top right.
        m_layout->setAlignment(m_controls, sideBySide ? (Qt::AlignTop | Qt::AlignRight) : Qt::Alignment());
    }
}
