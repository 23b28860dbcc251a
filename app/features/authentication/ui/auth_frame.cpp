/*
 * Builds the two-panel account frame: a branded hero panel beside a card with a back button,
 * badge, logo, title, subtitle and one swappable content widget, all inside a vertically scrolling
 * page. render() retranslates every text, reapplies the stored optional state (badge, back button,
 * hero texts) and switches between the wide layout and the narrow one, which hides the hero;
 * renderColors() restyles from the current colours. Resizing the frame re-renders only when the
 * width crosses the wide threshold, while resizing the scroll viewport keeps the row at least as
 * tall as the visible area.
 */
#include "app/features/authentication/ui/auth_frame.h"

#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/widgets/framed_panels.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/app_logo.h"
#include "app/ui/widgets/back_text.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Corner radii, in pixels, of the card and the hero panel.
constexpr int formRadius = 28;
constexpr int heroRadius = 32;
// Side of the square back button; renderColors rounds it by half this side, which makes it a
// circle.
constexpr int backButtonSize = 40;
// Badge height; half of it is the badge's corner radius, giving 13-pixel pill ends.
constexpr int badgeHeight = 26;
// Caps the form content width once the card stretches across a narrow window.
constexpr int formContentMaxWidth = 520;

// White at an opacity from 0 to 1, for the translucent hero texts and the check circles.
QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Our own texts with a line height, as rich text (QLabel has no line height of its own).
QString withLineHeight(const QString &text, int percent)
{
    // Escapes the text before turning newlines into breaks, so markup in it shows literally:
    // "a<b\nc" becomes "a&lt;b<br>c" inside the styled div.
    return QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
        .arg(percent)
        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// A rich-text, wrapping, non-selectable label for texts passed through withLineHeight.
QLabel *heroLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}


} // namespace

PAuthFrame::PAuthFrame(QWidget *content, QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("authFrame"));

    // ---- form panel
    m_formPanel = new PCardPanel(formRadius, nullptr);
    m_formPanel->setObjectName(QStringLiteral("authFormPanel"));
    // The wide layout pins the card to formPanelWidth; render lifts this limit in the narrow
    // layout.
    m_formPanel->setFixedWidth(formPanelWidth);

    m_backButton = new QToolButton(m_formPanel);
    m_backButton->setObjectName(QStringLiteral("authBackButton"));
    m_backButton->setFixedSize(backButtonSize, backButtonSize);
    m_backButton->setIconSize(QSize(22, 22));
    m_backButton->setCursor(Qt::PointingHandCursor);
    // Reachable with Tab but not focused by a mouse click, so a click leaves no focus border from
    // renderColors.
    m_backButton->setFocusPolicy(Qt::TabFocus);
    // Clicks go through runBack, which does nothing until setBackAction supplies an action.
    connect(m_backButton, &QToolButton::clicked, this, &PAuthFrame::runBack);

    m_badgeLabel = new QLabel(m_formPanel);
    m_badgeLabel->setObjectName(QStringLiteral("authBadge"));
    // Plain text, so a badge string is shown literally.
    m_badgeLabel->setTextFormat(Qt::PlainText);
    m_badgeLabel->setFixedHeight(badgeHeight);
    m_badgeLabel->setAlignment(Qt::AlignCenter);

    auto *logo = new PAppLogo(96, 20, m_formPanel);
    logo->setObjectName(QStringLiteral("authLogo"));

    m_titleLabel = new QLabel(m_formPanel);
    m_titleLabel->setObjectName(QStringLiteral("authTitle"));
    PReadingOrder::markTitle(m_titleLabel);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_titleLabel->setWordWrap(true);
    PTypography::setStyle(m_titleLabel, PTextTheme::Style::HeadlineMedium);
    PTypography::setWeight(m_titleLabel, 700);

    m_subtitleLabel = new QLabel(m_formPanel);
    m_subtitleLabel->setObjectName(QStringLiteral("authSubtitle"));
    m_subtitleLabel->setTextFormat(Qt::PlainText);
    m_subtitleLabel->setAlignment(Qt::AlignHCenter);
    m_subtitleLabel->setWordWrap(true);
    PTypography::setStyle(m_subtitleLabel, PTextTheme::Style::BodyLarge);
    PTypography::setColor(m_subtitleLabel, PTypography::TextColor::Secondary);

    // In a narrow window the panel spans the column; its content keeps a comfortable width.
    auto *formInner = new QWidget(m_formPanel);
    formInner->setObjectName(QStringLiteral("authFormColumn"));
    formInner->setMaximumWidth(formContentMaxWidth);
    auto *formOuter = new QHBoxLayout(m_formPanel);
    formOuter->setContentsMargins(32, 28, 32, 32);
    formOuter->addWidget(formInner);
    auto *formColumn = new QVBoxLayout(formInner);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(m_backButton, 0, Qt::AlignVCenter);
    topRow->addWidget(m_badgeLabel, 0, Qt::AlignVCenter);
    topRow->addStretch(1);
    formColumn->addLayout(topRow);
    formColumn->addSpacing(20);
    // This stretch and the one after the content share the leftover height, centring the block
    // below the top row.
    formColumn->addStretch(1);
    formColumn->addWidget(logo, 0, Qt::AlignHCenter);
    formColumn->addSpacing(20);
    formColumn->addWidget(m_titleLabel);
    formColumn->addSpacing(8);
    formColumn->addWidget(m_subtitleLabel);
    formColumn->addSpacing(28);
    // Holds the single content widget that setContent swaps.
    m_contentSlot = new QVBoxLayout;
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    m_contentSlot->setSpacing(0);
    formColumn->addLayout(m_contentSlot);
    formColumn->addStretch(1);

    // ---- hero panel
    m_heroPanel = new PBrandPanel(heroRadius, nullptr);
    m_heroPanel->setObjectName(QStringLiteral("authHeroPanel"));
    // The hero keeps at least 280 pixels; with its stretch factor in the row it also takes any
    // extra width.
    m_heroPanel->setMinimumWidth(280);
    auto *heroColumn = new QVBoxLayout(m_heroPanel);
    heroColumn->setContentsMargins(48, 44, 48, 44);
    heroColumn->setSpacing(0);
    auto *brand = new QHBoxLayout;
    brand->setSpacing(14);
    auto *heroLogo = new PAppLogo(48, 12, m_heroPanel);
    heroLogo->setObjectName(QStringLiteral("authHeroLogo"));
    brand->addWidget(heroLogo);
    m_appNameLabel = new QLabel(m_heroPanel);
    m_appNameLabel->setObjectName(QStringLiteral("authHeroAppName"));
    m_appNameLabel->setTextFormat(Qt::PlainText);
    // The app name stays white in every theme, so its colour is fixed here and renderColors does
    // not touch it.
    m_appNameLabel->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 700;"));
    brand->addWidget(m_appNameLabel);
    brand->addStretch(1);
    heroColumn->addLayout(brand);
    heroColumn->addSpacing(32);
    heroColumn->addStretch(1);

    m_heroTitleLabel = heroLabel(QStringLiteral("authHeroTitle"), m_heroPanel);
    PTypography::setStyle(m_heroTitleLabel, PTextTheme::Style::DisplaySmall);
    PTypography::setWeight(m_heroTitleLabel, 700);
    m_heroTitleLabel->setStyleSheet(QStringLiteral("color: white;"));
    heroColumn->addWidget(m_heroTitleLabel);
    heroColumn->addSpacing(16);
    m_heroDescriptionLabel = heroLabel(QStringLiteral("authHeroDescription"), m_heroPanel);
    PTypography::setStyle(m_heroDescriptionLabel, PTextTheme::Style::BodyLarge);
    // Descriptions use white at 86 percent opacity, point subtitles 78 percent and the check
    // circles 18 percent.
    m_heroDescriptionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(PThemeStyleSheet::css(white(0.86))));
    heroColumn->addWidget(m_heroDescriptionLabel);
    heroColumn->addSpacing(32);

    // The two points, each a check mark in a soft white circle beside a title and a subtitle.
    for (int i = 0; i < 2; ++i) {
        auto *point = new QWidget(m_heroPanel);
        point->setObjectName(QStringLiteral("authHeroPoint%1").arg(i + 1));
        auto *row = new QHBoxLayout(point);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *mark = new QLabel(point);
        mark->setFixedSize(22, 22);
        mark->setAlignment(Qt::AlignCenter);
        // A radius of 11 on the 22-pixel square draws a full circle.
        mark->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 11px;").arg(PThemeStyleSheet::css(white(0.18))));
        mark->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Check, 14, Qt::white, 2.0));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->setContentsMargins(0, 1, 0, 0);
        m_heroPointTitles[i] = new QLabel(point);
        m_heroPointTitles[i]->setTextFormat(Qt::PlainText);
        m_heroPointTitles[i]->setWordWrap(true);
        m_heroPointTitles[i]->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 700;"));
        m_heroPointSubtitles[i] = heroLabel(QStringLiteral("authHeroPointSubtitle%1").arg(i + 1), point);
        PTypography::setStyle(m_heroPointSubtitles[i], PTextTheme::Style::BodyMedium);
        m_heroPointSubtitles[i]->setStyleSheet(QStringLiteral("color: %1;").arg(PThemeStyleSheet::css(white(0.78))));
        texts->addWidget(m_heroPointTitles[i]);
        texts->addWidget(m_heroPointSubtitles[i]);
        row->addLayout(texts, 1);
        heroColumn->addWidget(point);
        // Spacing goes only between the two points, not after the last one.
        if (i == 0)
            heroColumn->addSpacing(20);
    }
    heroColumn->addStretch(1);

    // ---- the row, the column and the scrolled page
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("authRow"));
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    // The hero gets stretch 1 and the card 0, so in the wide layout the card keeps its fixed width
    // and the hero absorbs the rest.
    row->setSpacing(panelGap);
    row->addWidget(m_heroPanel, 1);
    row->addWidget(m_formPanel, 0);

    auto *scrollContent = new PCardShadowArea(formRadius);
    scrollContent->setObjectName(QStringLiteral("authScrollContent"));
    scrollContent->setShadowed(m_formPanel);
    auto *page = new QVBoxLayout(scrollContent);
    page->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    page->setSpacing(0);
    // Keeps the row within maxContentWidth, aligned to the top and centred horizontally.
    page->addWidget(new PContentConstraint(m_row, maxContentWidth, Qt::AlignTop | Qt::AlignHCenter));

    m_scroll = PPlainWidgets::scrollColumn(scrollContent, this);
    m_scroll->setObjectName(QStringLiteral("authScrollArea"));
    // Viewport resizes reach eventFilter, which keeps the row's minimum height in step with the
    // visible height.
    m_scroll->viewport()->installEventFilter(this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scroll);

    // A null content leaves the slot empty; setContent can fill it later.
    if (content)
        setContent(content);
    // The first render fills the texts and picks the wide or narrow layout for the starting width.
    render();
}

void PAuthFrame::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

void PAuthFrame::setSubtitle(const QString &subtitle)
{
    m_subtitleLabel->setText(subtitle);
    // An empty subtitle hides its label; the fixed spacing around it stays.
    m_subtitleLabel->setVisible(!subtitle.isEmpty());
}

QWidget *PAuthFrame::titleWidget() const
{
    return m_titleLabel;
}

QString PAuthFrame::title() const
{
    return m_titleLabel->text();
}

QString PAuthFrame::subtitle() const
{
    return m_subtitleLabel->text();
}

void PAuthFrame::setBadge(const std::optional<QString> &badge)
{
    // Stored so that every render can reapply it; nullopt clears the text and hides the badge.
    m_badge = badge;
    m_badgeLabel->setText(badge.value_or(QString()));
    m_badgeLabel->setVisible(badge.has_value());
}

void PAuthFrame::setBackButtonShown(bool shown)
{
    // Remembered so that render can reapply it.
    m_backShown = shown;
    m_backButton->setVisible(shown);
}

void PAuthFrame::setBackAction(BackAction action)
{
    // Replaces any earlier action; an empty function makes the button do nothing.
    m_backAction = std::move(action);
}

void PAuthFrame::setHeroTitle(const std::optional<QString> &title)
{
    // nullopt brings back the translated default title; the render runs right away.
    m_heroTitle = title;
    render();
}

void PAuthFrame::setHeroDescription(const std::optional<QString> &description)
{
    m_heroDescription = description;
    render();
}

void PAuthFrame::setContent(QWidget *content)
{
    // Setting the same widget again changes nothing.
    if (content == m_content)
        return;
    // The old widget leaves the layout and is hidden but not deleted here, so it can be set again
    // later.
    if (m_content) {
        m_contentSlot->removeWidget(m_content);
        m_content->hide();
    }
    m_content = content;
    if (content) {
        m_contentSlot->addWidget(content);
        content->show();
    }
}

bool PAuthFrame::isShowingHero() const
{
    // isHidden reads the panel's own flag, so the answer holds even before the frame itself is
    // shown.
    return !m_heroPanel->isHidden();
}

void PAuthFrame::runBack()
{
    if (m_backAction)
        m_backAction();
}

void PAuthFrame::render()
{
    // The app name always uses the default locale, while the other texts follow this widget's
    // language.
    const QString appName = PGeneralStrings::tr(PGeneralStrings::appName, PLocalization(PLocalization::defaultLocale()));
    m_appNameLabel->setText(appName);
    // Line heights are 105 percent for the hero title, 150 for the description and 145 for the
    // point subtitles.
    m_heroTitleLabel->setText(withLineHeight(
        m_heroTitle.value_or(PAuthenticationStrings::tr(PAuthenticationStrings::heroDefaultTitle, this)), 105));
    m_heroDescriptionLabel->setText(withLineHeight(
        m_heroDescription.value_or(PAuthenticationStrings::tr(PAuthenticationStrings::heroDefaultDescription, this)),
        150));
    // Index 0 is the live feedback point and index 1 operational clarity, matching the two labels
    // the constructor builds in that order.
    const PAuthenticationStrings::Key titles[2] = {PAuthenticationStrings::heroLiveFeedbackTitle,
                                                   PAuthenticationStrings::heroOperationalClarityTitle};
    const PAuthenticationStrings::Key subtitles[2] = {PAuthenticationStrings::heroLiveFeedbackSubtitle,
                                                      PAuthenticationStrings::heroOperationalClaritySubtitle};
    for (int i = 0; i < 2; ++i) {
        m_heroPointTitles[i]->setText(PAuthenticationStrings::tr(titles[i], this));
        m_heroPointSubtitles[i]->setText(withLineHeight(PAuthenticationStrings::tr(subtitles[i], this), 145));
    }

    const bool wide = isWide(width());
    // Size limits change only when the layout flips; the narrow one removes the fixed width so the
    // card spans the column.
    if (m_renderedWide != wide) {
        m_renderedWide = wide;
        m_heroPanel->setVisible(wide);
        if (wide)
            m_formPanel->setFixedWidth(formPanelWidth);
        else {
            m_formPanel->setMinimumWidth(0);
            m_formPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    // Reapplies the stored back-button and badge state, and sets the back button's tooltip to the
    // back text in the current language.
    setBackButtonShown(m_backShown);
    PAccessibleName::setToolTip(m_backButton, PBackText::of(this));
    setBadge(m_badge);
    renderColors();
    // Comes last, after the hero's visibility may have changed.
    updateMinimumHeight();
}

void PAuthFrame::renderColors()
{
    const QColor primary = PColors::primary(this);
    // The badge pill has a soft primary fill, primary text and a radius of 13.
    m_badgeLabel->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: %3px; "
                                               "padding: 0px 12px; font-size: 12px; font-weight: 700;")
                                    .arg(PThemeStyleSheet::css(PColors::primarySoft(this)), PThemeStyleSheet::css(primary))
                                    .arg(badgeHeight / 2));
    // The back button has a card-coloured fill and a border that turns primary on hover and grows
    // to 2 pixels on keyboard focus; a radius of 20 makes the 40-pixel button round.
    m_backButton->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; "
                                               "border-radius: %3px; padding: 0px; }"
                                               "QToolButton:hover { border-color: %4; }"
                                               "QToolButton:focus { border: 2px solid %4; }")
                                    .arg(PThemeStyleSheet::css(PColors::cardSurface(this)), PThemeStyleSheet::css(PColors::border(this)))
                                    .arg(backButtonSize / 2)
                                    .arg(PThemeStyleSheet::css(primary)));
    // The icon is drawn at the widget's device pixel ratio, so it stays sharp on high-density
    // screens.
    m_backButton->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 22, PColors::textPrimary(this), devicePixelRatioF()));
    // Repaints so that paintEvent fills in the new page background.
    update();
}

void PAuthFrame::updateMinimumHeight()
{
    // The column is at least as tall as the visible height minus the padding above and below.
    const int visible = m_scroll->viewport()->height();
    // Example: a 900-pixel viewport with a padding of 40 gives the row 820 pixels; qMax keeps the
    // height at 0 when the viewport is smaller than both paddings.
    m_row->setMinimumHeight(qMax(0, visible - 2 * verticalPadding));
}

void PAuthFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole frame with the page background colour on each paint.
    painter.fillRect(rect(), PColors::pageBackground(this));
}

void PAuthFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizes within one layout skip the full render; only crossing the wide threshold re-renders.
    if (m_renderedWide != isWide(width()))
        render();
}

bool PAuthFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed; returning the base result lets the viewport handle it as usual.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        updateMinimumHeight();
    return QWidget::eventFilter(watched, event);
}

void PAuthFrame::changeEvent(QEvent *event)
{
    PScreen::changeEvent(event);
    // A palette change restyles the badge, the back button and the background without
    // retranslating any text.
    if (event->type() == QEvent::PaletteChange)
        renderColors();
}
