/*
 * Wraps one onboarding step's content in a card, beside a branded side panel, inside a vertical
 * scroll area painted with the page background. The constructor builds the card, the panel and the
 * row that holds both. setStep, setTitle, setSubtitle and setBackAction store state, and render()
 * turns m_step and m_total into the pill text, progress fraction and step-row states. It then
 * calls renderLayout, renderColors and updateMinimumHeight. renderLayout switches between wide
 * (panel shown, fixed-width card) and narrow (card alone, stretched) only when the width class
 * changes, which it tracks in m_renderedWide. An event filter on the scroll viewport keeps the
 * row's minimum height matched to the visible height.
 */
#include "app/features/onboarding/ui/setup_frame.h"

#include "app/features/onboarding/ui/locale/onboarding_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/widgets/framed_panels.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/app_logo.h"
#include "app/ui/widgets/back_text.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/window_width.h"
#include "platform/widgets/accessible_name.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cardRadius = 28;
constexpr int panelRadius = 32;
// The pill and the back button use half their height as border radius in renderColors, which gives
// them fully rounded ends: 26 gives 13 and 40 gives 20.
constexpr int backButtonSize = 40;
constexpr int pillHeight = 26;
constexpr int badgeSize = 32;

// The opacity is a 0 to 1 fraction that becomes the alpha of white; for example, 0.24 gives an
// alpha of about 61 out of 255.
QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Plain text keeps translated strings from being read as rich text. Word wrap is on by default,
// and setupLabel turns it back off.
QLabel *frameLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A label on the blue panel: white at the given opacity, its own font size and weight.
void setPanelText(QLabel *label, qreal opacity, int pixelSize, int weight)
{
    // A transparent background lets the brand panel show behind the text. Size and weight are set
    // per label because each row and headline differs.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(PThemeStyleSheet::css(white(opacity)))
                             .arg(pixelSize)
                             .arg(weight));
}

// The rounded progress bar of the side panel: white on translucent white.
class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("setupProgressBar"));
        setFixedHeight(8);
    }
    void setFraction(qreal fraction)
    {
        // The fraction is clamped to 0..1, so a value such as 1.5 draws a full bar and a negative
        // one an empty track. It is also stored as the dynamic property "fraction" so it can be
        // read through QObject::property.
        m_fraction = std::clamp<qreal>(fraction, 0, 1);
        setProperty("fraction", m_fraction);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A radius of half the height (4 for the fixed 8 px) rounds both ends. The faint
        // full-width track is drawn first, then the solid fill over it; at width 300 and fraction
        // 2/3 the fill is 200 px wide.
        const qreal radius = height() / 2.0;
        painter.setBrush(white(0.24));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), radius, radius);
    }

private:
    qreal m_fraction = 0;
};

// The round badge of a step row: done (a check mark), current or upcoming (the row's number).
class StepBadge : public QWidget
{
public:
    explicit StepBadge(int index, QWidget *parent)
        : QWidget(parent)
        , m_index(index)
    {
        setFixedSize(badgeSize, badgeSize);
    }
    void setCurrentStep(int step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF box(rect());
        // Rows before the current step are done: a solid white disc with a check mark inset 7 px
        // on each side, which is 18 px inside the 32 px badge.
        if (m_index < m_step) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(box);
            PAppIcons::paint(painter, PAppIcons::Kind::Check, box.adjusted(7, 7, -7, -7), PColors::primary(this));
            return;
        }
        // The current step gets a slightly brighter disc and a fully white number, while upcoming
        // steps get a fainter disc and 80% white digits. Numbers are 1-based.
        const bool current = m_index == m_step;
        painter.setBrush(white(current ? 0.28 : 0.18));
        painter.drawEllipse(box);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(current ? QColor(Qt::white) : white(0.8));
        painter.drawText(box, Qt::AlignCenter, QString::number(m_index + 1));
    }

private:
    int m_index;
    int m_step = 0;
};

// One row of the side panel: the badge beside the step's title and subtitle.
class StepRow : public QWidget
{
public:
    StepRow(int index, QWidget *parent)
        : QWidget(parent)
        , m_index(index)
    {
        // Row object names carry the index, and their labels add "Title" and "Subtitle" to it, for
        // example setupStepRow1Title.
        setObjectName(QStringLiteral("setupStepRow%1").arg(index));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        m_badge = new StepBadge(index, this);
        row->addWidget(m_badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = frameLabel(objectName() + QStringLiteral("Title"), this);
        m_subtitle = frameLabel(objectName() + QStringLiteral("Subtitle"), this);
        setPanelText(m_title, 0.96, 15, 700);
        setPanelText(m_subtitle, 0.72, 13, 400);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
    }
    void setTexts(const QString &title, const QString &subtitle)
    {
        m_title->setText(title);
        m_subtitle->setText(subtitle);
    }
    void setCurrentStep(int step)
    {
        m_badge->setCurrentStep(step);
        // For step 1, row 0 is "done", row 1 "current" and row 2 "upcoming". The badge gets the
        // same step, so its painting matches this property.
        setProperty("rowState", m_index < step    ? QStringLiteral("done")
                                : m_index == step ? QStringLiteral("current")
                                                  : QStringLiteral("upcoming"));
    }

private:
    int m_index;
    StepBadge *m_badge;
    QLabel *m_title;
    QLabel *m_subtitle;
};


} // namespace

SetupFrame::SetupFrame(QWidget *content, QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("setupFrame"));
    setAutoFillBackground(false);

    // The card.
    m_card = new PCardPanel(cardRadius, this);
    m_card->setObjectName(QStringLiteral("setupCard"));
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(28, 28, 28, 28);
    cardColumn->setSpacing(0);
    m_backButton = new QToolButton(m_card);
    m_backButton->setObjectName(QStringLiteral("setupBackButton"));
    m_backButton->setFixedSize(backButtonSize, backButtonSize);
    m_backButton->setIconSize(QSize(22, 22));
    m_backButton->setCursor(Qt::PointingHandCursor);
    // The click runs the back action only when one is set; otherwise it does nothing, and the
    // button is hidden in that case anyway.
    connect(m_backButton, &QToolButton::clicked, this, [this] {
        if (m_backAction)
            m_backAction();
    });
    cardColumn->addWidget(m_backButton, 0, Qt::AlignLeft);
    cardColumn->addSpacing(16);
    m_pill = new QLabel(m_card);
    m_pill->setObjectName(QStringLiteral("setupStepPill"));
    m_pill->setTextFormat(Qt::PlainText);
    m_pill->setFixedHeight(pillHeight);
    cardColumn->addWidget(m_pill, 0, Qt::AlignLeft);
    cardColumn->addSpacing(14);
    m_title = frameLabel(QStringLiteral("setupTitle"), m_card);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_title, 700);
    cardColumn->addWidget(m_title);
    cardColumn->addSpacing(6);
    m_subtitle = frameLabel(QStringLiteral("setupSubtitle"), m_card);
    PTypography::setStyle(m_subtitle, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    cardColumn->addWidget(m_subtitle);
    cardColumn->addSpacing(20);
    // The content widget is reparented into the card. A null content leaves the card with just its
    // header.
    if (content) {
        content->setParent(m_card);
        cardColumn->addWidget(content);
    }
    // The trailing stretch keeps the header and content packed at the top when the card is taller
    // than they need.
    cardColumn->addStretch(1);

    // The side panel.
    m_sidePanel = new PBrandPanel(panelRadius, this);
    m_sidePanel->setObjectName(QStringLiteral("setupSidePanel"));
    auto *panelColumn = new QVBoxLayout(m_sidePanel);
    panelColumn->setContentsMargins(40, 40, 40, 40);
    panelColumn->setSpacing(0);
    auto *brand = new QHBoxLayout;
    brand->setSpacing(14);
    brand->addWidget(new PAppLogo(48, 12, m_sidePanel));
    m_setupLabel = frameLabel(QStringLiteral("setupLabel"), m_sidePanel);
    // The brand label stays on one line beside the logo, unlike the other frame labels.
    m_setupLabel->setWordWrap(false);
    setPanelText(m_setupLabel, 1.0, 16, 700);
    brand->addWidget(m_setupLabel, 1);
    panelColumn->addLayout(brand);
    // Equal stretches here and after the step rows keep the brand row at the top and centre the
    // headline, progress and rows in the remaining height.
    panelColumn->addStretch(1);
    m_headline = frameLabel(QStringLiteral("setupWorkflowHeadline"), m_sidePanel);
    setPanelText(m_headline, 1.0, 30, 700);
    panelColumn->addWidget(m_headline);
    panelColumn->addSpacing(12);
    m_subheadline = frameLabel(QStringLiteral("setupWorkflowSubheadline"), m_sidePanel);
    setPanelText(m_subheadline, 0.78, 15, 400);
    panelColumn->addWidget(m_subheadline);
    panelColumn->addSpacing(28);
    auto *progress = new ProgressBar(m_sidePanel);
    m_progress = progress;
    panelColumn->addWidget(progress);
    panelColumn->addSpacing(28);
    // Exactly three rows are built, matching the three title and subtitle keys in render().
    // Spacing is added only between rows, not after the last one.
    for (int i = 0; i < 3; ++i) {
        auto *row = new StepRow(i, m_sidePanel);
        m_stepRows.append(row);
        panelColumn->addWidget(row);
        if (i < 2)
            panelColumn->addSpacing(18);
    }
    panelColumn->addStretch(1);

    // The scrolled row of both.
    auto *scrolled = new PCardShadowArea(cardRadius);
    scrolled->setShadowed(m_card);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(panelGap);
    // The side panel has stretch 1 and the card 0, so in wide mode the panel takes all the width
    // left over by the fixed-width card; renderLayout raises the card's factor to 1 when the panel
    // is hidden.
    row->addWidget(m_sidePanel, 1);
    row->addWidget(m_card, 0);
    auto *constraint = new PContentConstraint(m_row, maxContentWidth, Qt::AlignTop | Qt::AlignHCenter, scrolled);
    auto *scrolledColumn = new QVBoxLayout(scrolled);
    // This top and bottom padding is the 2 × verticalPadding that updateMinimumHeight subtracts
    // from the viewport height.
    scrolledColumn->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    scrolledColumn->addWidget(constraint);
    m_scroll = PPlainWidgets::scrollColumn(scrolled, this);
    m_scroll->setObjectName(QStringLiteral("setupScrollArea"));
    // The viewport's own resize events are watched because its height, not the frame's, is what
    // the row must fill.
    m_scroll->viewport()->installEventFilter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    followTheme();
    render();
}

void SetupFrame::setStep(int step, int total)
{
    // An unchanged step and total return early, so repeated calls do not redo every text, colour
    // and layout.
    if (m_step == step && m_total == total)
        return;
    m_step = step;
    m_total = total;
    render();
}

void SetupFrame::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SetupFrame::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle hides the label instead of leaving an empty line in the card.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SetupFrame::setBackAction(BackAction action)
{
    m_backAction = std::move(action);
    // The button is shown exactly when an action is stored; render() applies the same rule again
    // on every call.
    m_backButton->setVisible(static_cast<bool>(m_backAction));
}

bool SetupFrame::isShowingSidePanel() const
{
    // isHidden reflects renderLayout's wide or narrow choice even while the frame is not on
    // screen, which isVisible would not.
    return !m_sidePanel->isHidden();
}

void SetupFrame::render()
{
    // The pill counts from 1: m_step 1 with m_total 3 fills step = 2 and total = 3.
    m_pill->setText(POnboardingStrings::trArgs(POnboardingStrings::stepProgressLabel, this,
                                               {{QStringLiteral("step"), m_step + 1}, {QStringLiteral("total"), m_total}}));
    m_setupLabel->setText(POnboardingStrings::tr(POnboardingStrings::parlivoSetupLabel, this));
    m_headline->setText(POnboardingStrings::tr(POnboardingStrings::setupWorkflowHeadline, this));
    m_subheadline->setText(POnboardingStrings::tr(POnboardingStrings::setupWorkflowSubheadline, this));
    // The fill is (m_step + 1) / m_total, so the first of three steps shows 1/3 and the second
    // 2/3. A total of 0 gives 0 instead of dividing by zero.
    static_cast<ProgressBar *>(m_progress)->setFraction(m_total > 0 ? (m_step + 1.0) / m_total : 0.0);
    const POnboardingStrings::Key titles[3] = {POnboardingStrings::restaurantDetailsStepRowTitle,
                                               POnboardingStrings::tableSetupStepRowTitle,
                                               POnboardingStrings::readyToLaunchStepRowTitle};
    const POnboardingStrings::Key subtitles[3] = {POnboardingStrings::restaurantDetailsStepRowSubtitle,
                                                  POnboardingStrings::tableSetupStepRowSubtitle,
                                                  POnboardingStrings::readyToLaunchStepRowSubtitle};
    for (int i = 0; i < m_stepRows.size(); ++i) {
        // Every element of m_stepRows is a StepRow made in the constructor, and there are three of
        // them, which keeps i inside both key arrays.
        auto *row = static_cast<StepRow *>(m_stepRows.at(i));
        row->setTexts(POnboardingStrings::tr(titles[i], this), POnboardingStrings::tr(subtitles[i], this));
        row->setCurrentStep(m_step);
    }
    m_backButton->setVisible(static_cast<bool>(m_backAction));
    PAccessibleName::setToolTip(m_backButton, PBackText::of(this));
    renderLayout();
    renderColors();
    updateMinimumHeight();
}

void SetupFrame::renderLayout()
{
    const bool wide = PWindowWidth::isWide(this);
    // m_renderedWide starts at -1, which matches neither 0 nor 1, so the first call always applies
    // a layout; later calls return early until the width class changes.
    if (m_renderedWide == int(wide))
        return;
    m_renderedWide = int(wide);
    m_sidePanel->setVisible(wide);
    if (wide) {
        m_card->setFixedWidth(cardWidth);
    } else {
        // This clears the fixed width set in wide mode, so the narrow card can grow to the
        // column's width.
        m_card->setMinimumWidth(0);
        m_card->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    row->setStretchFactor(m_card, wide ? 0 : 1);
}

void SetupFrame::renderColors()
{
    const QColor primary = PColors::primary(this);
    m_pill->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: %3px; "
                                         "padding: 0px 12px; font-size: 12px; font-weight: 700;")
                              .arg(PThemeStyleSheet::css(PColors::primarySoft(this)), PThemeStyleSheet::css(primary))
                              .arg(pillHeight / 2));
    m_backButton->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; "
                                               "border-radius: %3px; padding: 0px; }"
                                               "QToolButton:hover { border-color: %4; }")
                                    .arg(PThemeStyleSheet::css(PColors::cardSurface(this)), PThemeStyleSheet::css(PColors::border(this)))
                                    .arg(backButtonSize / 2)
                                    .arg(PThemeStyleSheet::css(primary)));
    m_backButton->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 22, PColors::textPrimary(this), devicePixelRatioF()));
    update();
}

void SetupFrame::updateMinimumHeight()
{
    // The row is at least as tall as the visible height minus the padding above and below.
    const int visible = m_scroll->viewport()->height();
    // For example, a 700 px viewport gives a 636 px minimum. Below 64 px the result is clamped to
    // 0 instead of going negative.
    m_row->setMinimumHeight(qMax(0, visible - 2 * verticalPadding));
}

void SetupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frame turns off auto-fill in the constructor and paints the theme's page background
    // itself on each paint.
    painter.fillRect(rect(), PColors::pageBackground(this));
}

void SetupFrame::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // Only a resize that crosses the wide threshold re-runs the layout; renderLayout itself also
    // returns early when nothing changed.
    if (m_renderedWide != int(PWindowWidth::isWide(this)))
        renderLayout();
}

bool SetupFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        updateMinimumHeight();
    // The filter only observes: it always passes the event on to the base class and never consumes
    // it.
    return PScreen::eventFilter(watched, event);
}
