/*
 * Draws one table's card in the QR grid: its label wrapped to at most two lines, its creation
 * date, a menu button and a delete button in the top row, and a panel below holding the QR
 * preview. setTable() supplies the table, the guest link base and the QR size, and render()
 * refills the translated texts, icons and date. resizeEvent() places every child by hand from the
 * constants and the QR size, then re-wraps the label for the new width. The menu items and the
 * delete button emit actionChosen or deleteRequested for the current table, and emit nothing until
 * a table has been set.
 */
#include "app/features/qr_codes/ui/table_qr_card.h"

#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/qr_codes/ui/qr_code_preview.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/utils/local_time.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/keyboard_menu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Layout constants in pixels: the panel starts at 16 + 60 + 8 = 84 from the top, and its height is
// the QR size plus 2 × 16.
constexpr int kPadding = 16;
constexpr int kTopRowHeight = 60;
constexpr int kRowGap = 8;
constexpr int kButtonSize = 40;
constexpr int kPanelPadding = 16;
constexpr int kPanelRadius = 12;

// The text in at most `maxLines` lines of `width`, the last one ending in "…" when it is cut.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width, int maxLines)
{
    QStringList lines;
    QString rest = text;
    // Stops when the text runs out or when maxLines lines are filled.
    while (!rest.isEmpty() && lines.size() < maxLines) {
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the whole remainder, elided on the right, so text that
            // does not fit ends in "…".
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The longest head of the rest that fits, cut after a space where there is one.
        int fit = rest.size();
        // fit never drops below 1, so each pass consumes at least one character even when a single
        // character is wider than the width.
        while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width)
            --fit;
        if (fit < rest.size()) {
            // Looking at fit + 1 characters also catches a space just past the part that fits.
            // space > 0 ignores a leading space, and when there is no space the word is cut
            // mid-way. Example: if "Garden Table" fits only up to "Garden Ta", the line becomes
            // "Garden" and the rest starts at "Table".
            const int space = rest.left(fit + 1).lastIndexOf(QLatin1Char(' '));
            if (space > 0)
                fit = space + 1;
        }
        lines.append(rest.left(fit).trimmed());
        rest = rest.mid(fit);
    }
    return lines.join(QLatin1Char('\n'));
}

const char *actionName(PQrTableAction action)
{
    switch (action) {
    case PQrTableAction::rename:
        return "tableQrAction_rename";
    case PQrTableAction::showFeedbackPage:
        return "tableQrAction_showFeedbackPage";
    case PQrTableAction::print:
        return "tableQrAction_print";
    case PQrTableAction::savePdf:
        return "tableQrAction_savePdf";
    case PQrTableAction::saveImage:
        return "tableQrAction_saveImage";
    }
    // Reached only for a value outside the listed cases; it gives an empty object name.
    return "";
}

} // namespace

PTableQrCard::PTableQrCard(QWidget *parent)
    : PScreenOf<PQrCardBox>(parent)
{
    setObjectName(u"tableQrCard"_s);

    m_label = new QLabel(this);
    m_label->setObjectName(u"tableQrCardLabel"_s);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PTypography::setStyle(m_label, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(m_label, 700);

    m_date = new QLabel(this);
    m_date->setObjectName(u"tableQrCardDate"_s);
    m_date->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_date, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_date, PTypography::TextColor::Secondary);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"tableQrCardMenu"_s);
    // action() finds an item by int(action), so this append order must match the enum's numeric
    // order.
    for (const PQrTableAction kind : {PQrTableAction::rename, PQrTableAction::showFeedbackPage, PQrTableAction::print,
                                      PQrTableAction::savePdf, PQrTableAction::saveImage}) {
        QAction *action = m_menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(actionName(kind)));
        connect(action, &QAction::triggered, this, [this, kind] {
            if (m_table)
                Q_EMIT actionChosen(*m_table, kind);
        });
        m_actions.append(action);
    }

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(u"tableQrCardMenuButton"_s);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(m_menu);
    PKeyboardMenu::install(m_menuButton);
    // The button shows a text glyph; the style sheet below hides the menu indicator and enlarges
    // the glyph.
    m_menuButton->setText(u"⋮"_s);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; } QToolButton { font-size: 20px; font-weight: 700; }"_s);
    m_menuButton->setCursor(Qt::PointingHandCursor);

    m_delete = new QToolButton(this);
    m_delete->setObjectName(u"tableQrCardDeleteButton"_s);
    m_delete->setAutoRaise(true);
    m_delete->setIconSize(QSize(20, 20));
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_table)
            Q_EMIT deleteRequested(*m_table);
    });

    m_panel = new PQrCardBox(this);
    m_panel->setObjectName(u"tableQrCardPanel"_s);
    m_panel->setRadius(kPanelRadius);
    m_panel->setFill([](const QWidget *panel) { return PColors::cardSurface(panel); });
    m_panel->setOutline({});
    // Mouse events pass through the panel and the preview to the card underneath.
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview = new PQrCodePreview(m_panel);
    m_preview->setObjectName(u"tableQrCardPreview"_s);

    followTheme();
    render();
}

QAction *PTableQrCard::action(PQrTableAction action) const
{
    // QList::value gives nullptr for an index outside the list.
    return m_actions.value(int(action));
}

void PTableQrCard::setTable(const TableModel &table, const QUrl &guestFeedbackBase, int qrSize)
{
    // The QR size is stored even when the table is unchanged, but the card is rebuilt only when
    // the table, the link base or the size differs.
    const bool sizeChanged = qrSize != m_qrSize;
    const bool same = m_table && *m_table == table && m_guestFeedbackBase == guestFeedbackBase;
    m_qrSize = qrSize;
    if (same && !sizeChanged)
        return;
    m_table = table;
    m_guestFeedbackBase = guestFeedbackBase;
    m_preview->setLink(table.qrUrl(guestFeedbackBase));
    render();
    if (sizeChanged)
        resizeEvent(nullptr);
}

void PTableQrCard::render()
{
    PAccessibleName::setToolTip(m_menuButton, PQrCodesStrings::tr(PQrCodesStrings::qrActionsTooltip, this));
    PAccessibleName::setToolTip(m_delete, PQrCodesStrings::tr(PQrCodesStrings::deleteTableTooltip, this));
    // Every card has these two: a screen reader tells which table they act on.
    const QString tableLabel = m_table ? m_table->label() : QString();
    m_menuButton->setAccessibleDescription(tableLabel);
    m_delete->setAccessibleDescription(tableLabel);
    // The delete icon takes the error colour of the light or dark scheme in use, drawn at the
    // widget's device pixel ratio.
    m_delete->setIcon(PAppIcons::icon(PAppIcons::Kind::Delete, 20, PColorScheme::of(PColors::isDark(this)).error,
                                      devicePixelRatioF()));
    m_preview->setAccessibleName(PQrCodesStrings::tr(PQrCodesStrings::qrCodePreview, this));
    const QColor iconColor = PColors::textPrimary(this);
    const qreal ratio = devicePixelRatioF();
    const struct
    {
        PQrTableAction action;
        PQrCodesStrings::Key text;
        PAppIcons::Kind icon;
    } entries[] = {
        {PQrTableAction::rename, PQrCodesStrings::renameTable, PAppIcons::Kind::Edit},
        {PQrTableAction::showFeedbackPage, PQrCodesStrings::showFeedbackPage, PAppIcons::Kind::Browser},
        {PQrTableAction::print, PQrCodesStrings::printQR, PAppIcons::Kind::Document},
        {PQrTableAction::savePdf, PQrCodesStrings::saveQRAsPdf, PAppIcons::Kind::Document},
        {PQrTableAction::saveImage, PQrCodesStrings::downloadQR, PAppIcons::Kind::Update},
    };
    for (const auto &entry : entries) {
        QAction *item = action(entry.action);
        item->setText(PQrCodesStrings::tr(entry.text, this));
        item->setIcon(PAppIcons::icon(entry.icon, 18, iconColor, ratio));
    }
    // Without a table the date label keeps whatever text it already had.
    if (m_table) {
        // The day the owner's clock showed when the table was created.
        const QDate date = PLocalTime::dateOf(m_table->createdAt());
        m_date->setText(PQrCodesStrings::trArgs(
            PQrCodesStrings::createdOnShortDate, this,
            {{u"day"_s, date.day()}, {u"month"_s, date.month()}, {u"year"_s, date.year()}}));
    }
    renderLabel();
    update();
}

void PTableQrCard::renderLabel()
{
    if (!m_table)
        return;
    // Polishing first gives the label its styled font, so the metrics used for wrapping match what
    // is drawn; the width of 1 guards the label before it is first laid out.
    m_label->ensurePolished();
    const int width = std::max(m_label->width(), 1);
    m_label->setText(wrapped(m_table->label(), m_label->fontMetrics(), width, 2));
}

void PTableQrCard::resizeEvent(QResizeEvent *event)
{
    if (event)
        PScreenOf<PQrCardBox>::resizeEvent(event);
    const int w = width();
    // The two buttons sit 4 pixels into the right padding. Example: a width of 300 gives 300 − 16
    // − 80 + 4 = 208, so the menu button spans 208 to 248 and delete spans 248 to 288, and the
    // text width is 208 − 16 − 8 = 184.
    const int buttonsLeft = w - kPadding - 2 * kButtonSize + 4;
    m_menuButton->setGeometry(buttonsLeft, kPadding - 4, kButtonSize, kButtonSize);
    m_delete->setGeometry(buttonsLeft + kButtonSize, kPadding - 4, kButtonSize, kButtonSize);
    const int textWidth = std::max(buttonsLeft - kPadding - 8, 1);
    m_label->ensurePolished();
    const int lineHeight = m_label->fontMetrics().lineSpacing();
    // The label always gets the height of two lines, so the date sits at the same height on every
    // card, even under a one-line label.
    m_label->setGeometry(kPadding, kPadding, textWidth, 2 * lineHeight);
    m_date->setGeometry(kPadding, kPadding + 2 * lineHeight + 2, textWidth, m_date->sizeHint().height());
    const int panelTop = kPadding + kTopRowHeight + kRowGap;
    m_panel->setGeometry(kPadding, panelTop, w - 2 * kPadding, m_qrSize + 2 * kPanelPadding);
    m_preview->setGeometry((m_panel->width() - m_qrSize) / 2, kPanelPadding, m_qrSize, m_qrSize);
    // Wrapping depends on the label's width, so it is redone after each layout.
    renderLabel();
}

