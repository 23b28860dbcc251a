/*
 * Builds the address-confirmation screen: a card with a mail icon and a message, a filled resend
 * button and a text button back to sign-in, all inside a PAuthFrame. The constructor only creates
 * the widgets and their layout; every text, colour and icon is set in render(), which runs at
 * construction and again from setRouteState. The address lives in m_email, normalised by
 * presentAddress and read by render and resend. Both buttons start coroutines through
 * PAsync::fireAndForget, and each wraps its backend call in runAction, whose false result skips
 * the follow-up toast or navigation.
 */
#include "app/features/authentication/ui/email_verification_page.h"

#include "app/app_config.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/widgets/wrap_button.h"
#include "app/ui/design/typography.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/async/async.h"
#include "platform/backend/auth_client.h"
#include "platform/router/route_state.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Used both for the label's fixed size and for the pixmap drawn into it, so the icon fills the
// label exactly.
constexpr int mailIconSize = 56;

std::optional<QString> presentAddress(const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    const QString trimmed = email->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

PEmailVerificationPage::PEmailVerificationPage(ProviderContainer &container, PNavigation &navigation,
                                               std::optional<QString> email, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_email(presentAddress(email))
{
    setObjectName(QStringLiteral("emailVerificationPage"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("emailVerificationContent"));
    m_box = new QWidget(content);
    m_box->setObjectName(QStringLiteral("emailVerificationBox"));
    // Lets the style sheet that render() sets paint the card's background, border and rounded
    // corners on this plain QWidget.
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(QStringLiteral("emailVerificationIcon"));
    m_icon->setFixedSize(mailIconSize, mailIconSize);
    m_message = new QLabel(m_box);
    m_message->setObjectName(QStringLiteral("emailVerificationMessage"));
    // The address comes from a link: plain text only.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    PTypography::setStyle(m_message, PTextTheme::Style::BodyMedium);
    auto *boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(20, 24, 20, 24);
    boxColumn->setSpacing(14);
    boxColumn->addWidget(m_icon, 0, Qt::AlignHCenter);
    boxColumn->addWidget(m_message);

    // A long translation breaks onto a second line on a narrow window rather than widen the card.
    m_resend = new PWrapButton(content);
    m_resend->setObjectName(QStringLiteral("emailVerificationResendButton"));
    m_resend->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_resend->setCursor(Qt::PointingHandCursor);
    m_resend->setMinimumHeight(48);
    m_resend->setIconSize(QSize(18, 18));
    connect(m_resend, &QPushButton::clicked, this, &PEmailVerificationPage::resend);

    m_back = new QPushButton(content);
    m_back->setObjectName(QStringLiteral("emailVerificationBackButton"));
    m_back->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_back->setCursor(Qt::PointingHandCursor);
    // The lambda starts the sign-out coroutine and returns at once; navigation happens later,
    // inside backToSignIn.
    connect(m_back, &QPushButton::clicked, this, [this] { PAsync::fireAndForget(backToSignIn()); });

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_box);
    column->addSpacing(20);
    column->addWidget(m_resend);
    column->addSpacing(8);
    column->addWidget(m_back, 0, Qt::AlignHCenter);

    // The frame must exist before render() below, which writes its title, badge and hero texts.
    m_frame = new PAuthFrame(content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The box and the icons take their colours from the theme.
    followTheme();
    // Runs last because it touches every widget created above.
    render();
}

PEmailVerificationPage::~PEmailVerificationPage() = default;

void PEmailVerificationPage::setRouteState(const PRouteState &state)
{
    // A missing or blank parameter clears the previous address instead of keeping it, so the
    // message falls back to the generic text.
    m_email = presentAddress(state.queryParameter(QStringLiteral("email")));
    render();
}

// Keeps the portal URL's scheme, host and port but replaces its path and whole query: a base with
// path "/app" and query "x=1" yields path "/verify-email" and query "tryApp=true".
QString PEmailVerificationPage::confirmationRedirectUrl(const QString &webPortalUrl)
{
    QUrl url(webPortalUrl);
    url.setPath(QStringLiteral("/verify-email"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tryApp"), QStringLiteral("true"));
    url.setQuery(query);
    return url.toString();
}

// Rebuilds every text from the translation table and every colour from the current scheme, keeping
// no state of its own, so calling it again after a language, theme or address change leaves no
// stale text or colour.
void PEmailVerificationPage::render()
{
    m_frame->setTitle(PAuthenticationStrings::tr(PAuthenticationStrings::emailVerificationCheckTitle, this));
    m_frame->setSubtitle(PAuthenticationStrings::tr(PAuthenticationStrings::verifyAddressSubtitle, this));
    m_frame->setBadge(PAuthenticationStrings::tr(PAuthenticationStrings::verificationRequiredBadge, this));
    m_frame->setBackButtonShown(false);
    m_frame->setHeroTitle(PAuthenticationStrings::tr(PAuthenticationStrings::oneLastStepHero, this));
    m_frame->setHeroDescription(PAuthenticationStrings::tr(PAuthenticationStrings::confirmEmailHeroDescription, this));

    // The address is set through the "email" placeholder; the plain-text format set in the
    // constructor keeps it from being read as markup.
    if (m_email) {
        m_message->setText(PAuthenticationStrings::trArgs(PAuthenticationStrings::verificationLinkSentWithEmail, this,
                                                          {{QStringLiteral("email"), *m_email}}));
    } else {
        m_message->setText(PAuthenticationStrings::tr(PAuthenticationStrings::verificationLinkSentGeneric, this));
    }
    m_resend->setText(PAuthenticationStrings::tr(PAuthenticationStrings::resendVerificationEmailButton, this));
    m_back->setText(PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this));

    const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
    m_box->setStyleSheet(QStringLiteral("QWidget#emailVerificationBox { background-color: %1; border: 1px solid %2; "
                                        "border-radius: 20px; }")
                             .arg(PThemeStyleSheet::css(scheme.surfaceContainerLowest),
                                  PThemeStyleSheet::css(PColors::border(this))));
    // Pixmaps are drawn at the widget's device pixel ratio so the icons stay sharp on high-density
    // screens.
    m_icon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::UnreadEmail, mailIconSize, PColors::primary(this),
                                        devicePixelRatioF()));
    m_resend->setIcon(PAppIcons::icon(PAppIcons::Kind::Refresh, 18, scheme.onPrimary, devicePixelRatioF()));
}

void PEmailVerificationPage::resend()
{
    // Without an address nothing is sent, only an error toast is shown; the button stays enabled.
    if (!m_email) {
        container().read(messageToastProvider)
            ->showError(this, PAuthenticationStrings::tr(PAuthenticationStrings::cannotResendEmailToast, this));
        return;
    }
    // The coroutine takes the address by value, so a later setRouteState does not change what this
    // request sends.
    PAsync::fireAndForget(resendTo(*m_email));
}

QCoro::Task<void> PEmailVerificationPage::resendTo(QString email)
{
    const std::shared_ptr<PSupabaseDataSource> supabase = container().read(supabaseDataSourceProvider);
    const QString type = QStringLiteral("signup");
    POwnerAction::starts();
    // The resent mail's link leads to confirmationRedirectUrl, built from the configured web
    // portal URL.
    auto resend = supabase->auth().resend(email, type, confirmationRedirectUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl)));
    auto run = runAction(std::move(resend),
                         PAuthenticationStrings::tr(PAuthenticationStrings::resendVerificationFailed, this),
                         QStringLiteral("EmailVerificationPage.resend failed"));
    // runAction is given the failure toast text and a log label; when it yields false the success
    // toast below is skipped.
    if (!co_await std::move(run))
        co_return;
    container().read(messageToastProvider)
        ->showSuccess(this, PAuthenticationStrings::tr(PAuthenticationStrings::verificationEmailResent, this));
}

QCoro::Task<void> PEmailVerificationPage::backToSignIn()
{
    const std::shared_ptr<PSupabaseDataSource> supabase = container().read(supabaseDataSourceProvider);
    // The same local sign-out as the repository's; the authentication state follows the signed-out
    // event.
    auto signOut = supabase->auth().signOut(PAuthClient::SignOutScope::Local);
    auto run = runAction(std::move(signOut), PAuthenticationStrings::tr(PAuthenticationStrings::signOutFailedToast, this),
                         QStringLiteral("EmailVerificationPage.signOut failed"));
    // If sign-out fails the page stays where it is; the route changes only after a successful
    // sign-out.
    if (!co_await std::move(run))
        co_return;
    m_navigation.go(QStringLiteral("/login"));
}
