/*
 * Builds a fixed-height app bar from a row of three parts: a leading area, a stretching title and
 * an actions area. With showBackButton the leading area holds the back button and a 28-pixel logo
 * joins the title row; otherwise a 32-pixel logo stands alone in the leading area. elideTitle cuts
 * the title to one line whenever the bar or the label is resized or the label's font or style
 * changes. renderLook re-tints the back arrow and renews its tool tip on palette, style or
 * language changes.
 */
#include "app/ui/widgets/branded_app_bar.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/app_logo.h"
#include "app/ui/widgets/back_text.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
constexpr int logoLeadingWidth = 60;
constexpr int backLeadingWidth = 56;
} // namespace

const Provider<PCompactRestaurantSwitcherBuilder> compactRestaurantSwitcherProvider =
    Provider<PCompactRestaurantSwitcherBuilder>::mustBeOverridden(QStringLiteral("compactRestaurantSwitcherProvider"));

PBrandedAppBar::PBrandedAppBar(ProviderContainer &container, const QString &title, PBrandedAppBarOptions options,
                               QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_onBack(std::move(options.onBack))
{
    setObjectName(QStringLiteral("brandedAppBar"));
    setProperty("pRole", QStringLiteral("appBar"));
    // Without this attribute a plain QWidget subclass does not paint the background that the style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(height);

    auto *row = new QHBoxLayout(this);
    // The right side gets a 12-pixel margin; on the left, the leading area's fixed width does the
    // spacing.
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);

    // The leading area: the logo alone, or a back button with the logo moving next to the title.
    auto *leading = new QWidget(this);
    auto *leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    leadingLayout->setAlignment(Qt::AlignCenter);
    if (options.showBackButton) {
        leading->setFixedWidth(backLeadingWidth);
        m_back = new QToolButton(leading);
        m_back->setObjectName(QStringLiteral("brandedAppBarBack"));
        m_back->setAutoRaise(true);
        m_back->setIconSize(QSize(24, 24));
        m_back->setCursor(Qt::PointingHandCursor);
        // The check runs on every click because options.onBack may be empty, and then a click does
        // nothing.
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (m_onBack)
                m_onBack();
        });
        leadingLayout->addWidget(m_back);
    } else {
        leading->setFixedWidth(logoLeadingWidth);
        m_logo = new PAppLogo(32, 8, leading);
        leadingLayout->addWidget(m_logo);
    }
    row->addWidget(leading);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    if (options.showBackButton) {
        m_logo = new PAppLogo(28, 8, this);
        titleRow->addWidget(m_logo);
    }
    // Both branches create m_logo, so it is set here whichever leading variant was built.
    m_logo->setObjectName(QStringLiteral("brandedAppBarLogo"));
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("brandedAppBarTitle"));
    PReadingOrder::markTitle(m_titleLabel);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setMinimumWidth(0);
    // The Ignored horizontal policy lets the layout give the label less than its text's width;
    // otherwise a long title would claim its full width and there would be nothing to elide.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PTypography::setStyle(m_titleLabel, PTextTheme::Style::TitleLarge);
    // The title's room changes also when only the actions change (the switcher appears once the
    // restaurants have loaded): it is cut again whenever the label's size or font changes.
    m_titleLabel->installEventFilter(this);
    titleRow->addWidget(m_titleLabel, 1);
    row->addLayout(titleRow, 1);

    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("brandedAppBarActions"));
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(8, 0, 0, 0);
    actionsLayout->setSpacing(8);
    if (options.showRestaurantSwitcher) {
        // The provider is read only when a switcher is wanted. An empty builder, or one that
        // returns nullptr, leaves the switcher out, and the page's actions then come first.
        const PCompactRestaurantSwitcherBuilder buildSwitcher = container.read(compactRestaurantSwitcherProvider);
        if (QWidget *switcher = buildSwitcher ? buildSwitcher(container, actions) : nullptr)
            m_actions << switcher;
    }
    m_actions << options.actions;
    for (QWidget *action : std::as_const(m_actions))
        actionsLayout->addWidget(action, 0, Qt::AlignVCenter);
    // An empty actions area is hidden so that its 8-pixel left margin takes no room from the
    // title.
    actions->setVisible(!m_actions.isEmpty());
    row->addWidget(actions, 0);

    // This first cut uses the label's width before any layout has run; the label's resize filter
    // cuts it again once the label gets its real width.
    elideTitle();
    renderLook();
}

void PBrandedAppBar::setTitle(const QString &title)
{
    m_title = title;
    elideTitle();
}

void PBrandedAppBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A dark or light switch arrives as a palette change, so the arrow is redrawn in the new
    // textPrimary colour, and LanguageChange refreshes its tool tip text.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LanguageChange)
        renderLook();
}

void PBrandedAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

bool PBrandedAppBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleLabel
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        elideTitle();
    // The filter only reacts and passes the base result on, so the label still handles the event
    // itself.
    return QWidget::eventFilter(watched, event);
}

void PBrandedAppBar::renderLook()
{
    if (m_back) {
        m_back->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 24, PColors::textPrimary(this), devicePixelRatioF()));
        PAccessibleName::setToolTip(m_back, PBackText::of(this));
    }
}

void PBrandedAppBar::elideTitle()
{
    // One line, cut with an ellipsis; the full title stays available as the tool tip.
    const int available = qMax(0, m_titleLabel->width());
    // For a 200-pixel label and a title 300 pixels wide, the title is cut with "…", which differs
    // from m_title, so the tool tip carries the full title. A title that fits comes back
    // unchanged, and the tool tip is cleared.
    const QString shown = m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, available);
    // At width 0, before a layout, the full title is set rather than the empty cut.
    m_titleLabel->setText(available > 0 ? shown : m_title);
    m_titleLabel->setToolTip(shown == m_title ? QString() : m_title);
}

QWidget *buildBrandedAppBar(ProviderContainer &container, const QString &title, PBrandedAppBarOptions options,
                            QWidget *parent)
{
    // Returned as a plain QWidget; the parent, when one is given, owns it.
    return new PBrandedAppBar(container, title, std::move(options), parent);
}
