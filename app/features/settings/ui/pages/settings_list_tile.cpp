/*
 * Builds a tappable settings row with an icon badge, a title, an optional subtitle and a chevron.
 * All labels are transparent to the mouse, so every press reaches the tile. The full subtitle is
 * kept in m_subtitle and shown cut to two lines of the label's current width, so it is recomputed
 * on resize, font change and style change. When the subtitle is cut, the full text becomes the
 * tool tip. Badge, icon and press-overlay colours are recomputed on palette and style changes.
 */
#include "app/features/settings/ui/pages/settings_list_tile.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Side of the chevron label and of the pixmap drawn into it.
constexpr int chevronSize = 20;

// `text` laid out in lines of `width` pixels, at most `maxLines` of them; a cut last line ends
// with "...".
QString elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    // With no width yet, as before the first layout, or with no text, the text is returned as is.
    if (width <= 0 || text.isEmpty())
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word only when a single word is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One more line is created than is kept: with maxLines 2 and text that needs three lines,
        // creating the third line sets cut and stops, and lines holds the first two.
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // When everything fits, the original text is returned without inserted breaks, so the label
    // wraps it itself.
    if (!cut && consumed >= text.size())
        return text;
    if (lines.isEmpty())
        return text;
    // The last line keeps as much as fits with the marker.
    const QFontMetrics metrics(font);
    const QString marker = QStringLiteral("...");
    // The last kept line is trimmed and loses one character at a time until it fits with the
    // marker; at a width of 100, a 96-pixel line with a 12-pixel marker gives 108, so characters
    // are chopped until the total is at most 100.
    QString last = lines.takeLast().trimmed();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + marker) > width)
        last.chop(1);
    // Lines are joined with newlines, so the label shows exactly these breaks.
    lines << last.trimmed() + marker;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PSettingsListTile::PSettingsListTile(PAppIcons::Kind icon, TapAction tap, QWidget *parent)
    : PTapArea(parent)
    , m_icon(icon)
    , m_tap(std::move(tap))
{
    setCornerRadius(radius);

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("settingsListTileBadge"));
    m_badge->setFixedSize(badgeSize, badgeSize);
    m_badge->setAlignment(Qt::AlignCenter);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsListTileTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::BodyLarge);
    PTypography::setWeight(m_title, 700);

    m_subtitleLabel = new QLabel(this);
    m_subtitleLabel->setObjectName(QStringLiteral("settingsListTileSubtitle"));
    m_subtitleLabel->setTextFormat(Qt::PlainText);
    m_subtitleLabel->setWordWrap(true);
    // The ignored horizontal policy lets the label be narrower than its text, so a long subtitle
    // never widens the tile.
    m_subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PTypography::setStyle(m_subtitleLabel, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_subtitleLabel, PTypography::TextColor::Secondary);
    m_subtitleLabel->hide();

    m_chevron = new QLabel(this);
    m_chevron->setObjectName(QStringLiteral("settingsListTileChevron"));
    m_chevron->setFixedSize(chevronSize, chevronSize);

    // Presses and hover pass through the labels, so clicking anywhere on the row taps the tile.
    for (QLabel *label : {m_badge, m_title, m_subtitleLabel, m_chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitleLabel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    // An empty tap action makes the click do nothing instead of throwing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_tap)
            m_tap();
    });
    renderColors();
}

void PSettingsListTile::setTitle(const QString &title)
{
    m_title->setText(title);
    // The accessible name follows the visible title.
    setAccessibleName(title);
}

QString PSettingsListTile::title() const
{
    return m_title->text();
}

void PSettingsListTile::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle = subtitle;
    m_subtitleLabel->setVisible(subtitle.has_value());
    renderSubtitle();
}

QString PSettingsListTile::shownSubtitle() const
{
    return m_subtitleLabel->text();
}

void PSettingsListTile::renderSubtitle()
{
    if (!m_subtitle) {
        m_subtitleLabel->clear();
        return;
    }
    const int width = m_subtitleLabel->contentsRect().width();
    const QString shown = elideToLines(*m_subtitle, m_subtitleLabel->font(), width, subtitleMaxLines);
    // The text is set only when it changes, so a resize that leaves the cut text the same does not
    // update the label again.
    if (shown != m_subtitleLabel->text())
        m_subtitleLabel->setText(shown);
    // The tool tip carries the full subtitle only when the shown text was cut; otherwise it is
    // cleared.
    m_subtitleLabel->setToolTip(shown == *m_subtitle ? QString() : *m_subtitle);
}

void PSettingsListTile::renderColors()
{
    const QColor primary = PColors::primary(this);
    // Set only when it changes: a style sheet set styles the badge anew, and a theme change tells
    // the tile of it more than once.
    const QString badge = QStringLiteral("background-color: %1; border-radius: 12px;").arg(PThemeStyleSheet::css(PColors::primarySoft(this)));
    if (m_badge->styleSheet() != badge)
        m_badge->setStyleSheet(badge);
    // Pixmaps are drawn at the device pixel ratio so they stay sharp on high-density screens.
    m_badge->setPixmap(PAppIcons::pixmap(m_icon, iconSize, primary, devicePixelRatioF()));
    m_chevron->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::ChevronRight, chevronSize, PColors::textSecondary(this),
                                           devicePixelRatioF()));
    // Press and hover feedback is tinted with the primary text colour.
    setOverlayColor(PColors::textPrimary(this));
}

void PSettingsListTile::changeEvent(QEvent *event)
{
    PTapArea::changeEvent(event);
    // Colours depend on the palette, while the cut depends on font metrics, so each is redone only
    // for the events that affect it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        renderColors();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        renderSubtitle();
}

void PSettingsListTile::resizeEvent(QResizeEvent *event)
{
    PTapArea::resizeEvent(event);
    // The label gets its new width from the layout in this same pass.
    if (layout())
        layout()->activate();
    // Runs after the layout has given the label its new width, so the cut matches the current
    // size.
    renderSubtitle();
}
