/*
 * Builds the launch step's widgets once in the constructor, and render() sets every text, colour
 * and icon on them. setTablesSkipped and setBusy store their flag and call render() again, but
 * only when the value actually changes. A click on the button is passed on as finishRequested, and
 * the page decides what finishing does.
 */
#include "app/features/onboarding/ui/onboarding_launch_step.h"

#include "app/features/onboarding/ui/locale/onboarding_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/app_logo.h"
#include "platform/widgets/spinner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Pixel size of the QR glyph; render() also passes devicePixelRatioF(), so the pixmap matches the
// screen's density.
constexpr int qrIconSize = 72;
} // namespace

OnboardingLaunchStep::OnboardingLaunchStep(QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("onboardingLaunchStep"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    m_art = new QWidget(this);
    m_art->setObjectName(QStringLiteral("onboardingLaunchArt"));
    // A plain QWidget paints no style sheet background without this attribute, so the rounded
    // tinted panel set in render() would not show.
    m_art->setAttribute(Qt::WA_StyledBackground, true);
    auto *artColumn = new QVBoxLayout(m_art);
    artColumn->setContentsMargins(24, 24, 24, 24);
    artColumn->setSpacing(16);
    // The logo sits above the QR label inside the tinted panel, and both are centred horizontally.
    artColumn->addWidget(new PAppLogo(96, 20, m_art), 0, Qt::AlignHCenter);
    m_qr = new QLabel(m_art);
    m_qr->setAlignment(Qt::AlignCenter);
    artColumn->addWidget(m_qr, 0, Qt::AlignHCenter);
    column->addWidget(m_art, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("onboardingAllSetHeadline"));
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setWordWrap(true);
    PTypography::setStyle(m_headline, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_headline, 700);
    column->addWidget(m_headline);
    column->addSpacing(8);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("onboardingLaunchDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    PTypography::setStyle(m_description, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_description, PTypography::TextColor::Secondary);
    column->addWidget(m_description);
    column->addSpacing(28);

    m_finish = new PBusyButton(QStringLiteral("onboardingGoToDashboard"), this);
    // Signal to signal: the step does no work of its own on click.
    connect(m_finish, &QPushButton::clicked, this, &OnboardingLaunchStep::finishRequested);
    column->addWidget(m_finish);
    column->addStretch(1);

    followTheme();
    render();
}

void OnboardingLaunchStep::setTablesSkipped(bool skipped)
{
    // Same value: nothing changes on screen, so the rebuild of the style sheet and pixmap is
    // skipped.
    if (m_tablesSkipped == skipped)
        return;
    m_tablesSkipped = skipped;
    render();
}

void OnboardingLaunchStep::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    render();
}

void OnboardingLaunchStep::render()
{
    // The colours are looked up anew on each call, not kept from construction. So the panel and
    // the QR glyph follow whatever PColors returns for this widget at the time of the call.
    m_art->setStyleSheet(QStringLiteral("#onboardingLaunchArt { background-color: %1; border-radius: 24px; }")
                             .arg(PThemeStyleSheet::css(PColors::primarySoft(this))));
    m_qr->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::QrCode, qrIconSize, PColors::primary(this), devicePixelRatioF()));
    m_headline->setText(POnboardingStrings::tr(POnboardingStrings::allSetHeadline, this));
    // The only text that depends on state: skipped tables get the "add them later" text, created
    // tables get the printing text.
    m_description->setText(POnboardingStrings::tr(m_tablesSkipped ? POnboardingStrings::addTablesLaterDescription
                                                                  : POnboardingStrings::printQrCodesDescription,
                                                  this));
    m_finish->setLabel(POnboardingStrings::tr(POnboardingStrings::goToDashboardButton, this));
    // The busy flag is handed to the button, which disables itself and swaps its label for the
    // spinner, as the header describes.
    m_finish->setBusy(m_busy);
    m_finish->spinner()->setColor(PColors::primary(this));
}
