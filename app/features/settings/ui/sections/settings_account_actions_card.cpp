/*
 * Builds the account card: a column of outlined action buttons with a description, and a padded
 * block for deleting the account. Each button starts a coroutine through PAsync::fireAndForget.
 * render() sets every text and enables the e-mail-dependent buttons; setState calls it after
 * storing the trimmed e-mail. renderIcons tints the icons and reruns on palette changes. E-mail
 * change, password reset and deletion all pass through confirmThenRequest, which awaits a
 * confirmation dialog, runs the notifier request through runAction and shows a success toast.
 * Logout skips the dialog and goes to "/login" when sign-out succeeds.
 */
#include "app/features/settings/ui/sections/settings_account_actions_card.h"

#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/settings_action_button.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This one value sets both the buttons' icon size and the size of the pixmaps drawn in
// renderIcons, so the two stay in step.
constexpr int iconSize = 18;

PSettingsActionButton *outlinedButton(const QString &objectName, QWidget *parent)
{
    auto *button = new PSettingsActionButton(parent);
    button->setObjectName(objectName);
    // The role property is what the theme style sheet reads to give these buttons their outlined
    // look.
    button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QLabel *smallSecondary(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps translated strings from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    PTypography::setStyle(label, PTextTheme::Style::BodySmall);
    PTypography::setColor(label, PTypography::TextColor::Secondary);
    return label;
}

} // namespace

PSettingsAccountActionsCard::PSettingsAccountActionsCard(ProviderContainer &container, PNavigation &navigation,
                                                         QWidget *parent)
    : PScreenOf<PSettingsSectionCard>(container, parent)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("settingsAccountActionsCard"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_portalDescription = smallSecondary(content);
    m_portal = outlinedButton(QStringLiteral("settingsOpenWebPortalButton"), content);
    m_changeEmail = outlinedButton(QStringLiteral("settingsChangeEmailButton"), content);
    m_changePassword = outlinedButton(QStringLiteral("settingsChangePasswordButton"), content);
    m_logout = outlinedButton(QStringLiteral("settingsLogoutButton"), content);

    auto *deleteBlock = new QWidget(content);
    auto *deleteColumn = new QVBoxLayout(deleteBlock);
    deleteColumn->setContentsMargins(14, 14, 14, 14);
    deleteColumn->setSpacing(0);
    m_deleteDescription = smallSecondary(deleteBlock);
    m_deleteDescription->setObjectName(QStringLiteral("settingsDeleteAccountDescription"));
    // The deletion description is moved to BodyMedium with the default color, unlike the portal
    // description, which stays small and secondary.
    PTypography::setStyle(m_deleteDescription, PTextTheme::Style::BodyMedium);
    PTypography::clearColor(m_deleteDescription);
    m_delete = outlinedButton(QStringLiteral("settingsDeleteAccountButton"), deleteBlock);
    deleteColumn->addWidget(m_deleteDescription);
    deleteColumn->addSpacing(12);
    deleteColumn->addWidget(m_delete);

    column->addWidget(m_portalDescription);
    column->addSpacing(10);
    column->addWidget(m_portal);
    column->addSpacing(10);
    column->addWidget(m_changeEmail);
    column->addSpacing(10);
    column->addWidget(m_changePassword);
    column->addSpacing(10);
    column->addWidget(m_logout);
    column->addSpacing(14);
    column->addWidget(deleteBlock);
    setContent(content);

    // The portal opens in the default browser; whether it opened is not used.
    connect(m_portal, &QPushButton::clicked, this, [] { PAsync::fireAndForget(launchPortalURL()); });
    // The e-mail is checked again at click time. Because the coroutine takes it by value, a later
    // setState does not change a request that is already running.
    connect(m_changeEmail, &QPushButton::clicked, this, [this] {
        if (!m_email.isEmpty())
            PAsync::fireAndForget(requestEmailChange(m_email));
    });
    connect(m_changePassword, &QPushButton::clicked, this, [this] {
        if (!m_email.isEmpty())
            PAsync::fireAndForget(requestPasswordChange(m_email));
    });
    connect(m_logout, &QPushButton::clicked, this, [this] { PAsync::fireAndForget(handleLogout()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { PAsync::fireAndForget(requestAccountDeletion()); });

    // Icons are drawn once here and again on palette changes; render() does not touch them.
    renderIcons();
    render();
}

void PSettingsAccountActionsCard::setState(std::optional<QString> email)
{
    // A missing e-mail becomes empty, and a blank one such as "  " trims to empty, which disables
    // the e-mail change and password change buttons in render().
    m_email = email.value_or(QString()).trimmed();
    render();
}

void PSettingsAccountActionsCard::render()
{
    // All texts are fetched again on each call, so calling render() after a language change
    // relabels the whole card.
    setTitle(PSettingsStrings::tr(PSettingsStrings::account, this));
    setSubtitle(std::nullopt);
    m_portalDescription->setText(PSettingsStrings::tr(PSettingsStrings::webPortalDescription, this));
    m_portal->setFullText(PSettingsStrings::tr(PSettingsStrings::openWebPortal, this));
    m_changeEmail->setFullText(PSettingsStrings::tr(PSettingsStrings::changeEmailAddress, this));
    m_changePassword->setFullText(PSettingsStrings::tr(PSettingsStrings::changePassword, this));
    m_logout->setFullText(PSettingsStrings::tr(PSettingsStrings::logout, this));
    m_deleteDescription->setText(PSettingsStrings::tr(PSettingsStrings::deleteAccountDescription, this));
    m_delete->setFullText(PSettingsStrings::tr(PSettingsStrings::deleteAccount, this));

    const bool hasEmail = !m_email.isEmpty();
    m_changeEmail->setEnabled(hasEmail);
    m_changePassword->setEnabled(hasEmail);
}

void PSettingsAccountActionsCard::renderIcons()
{
    // The device pixel ratio lets the pixmaps be drawn at the screen's density.
    const qreal ratio = devicePixelRatioF();
    const QColor primary = PColors::primary(this);
    using Kind = PAppIcons::Kind;
    m_portal->setIcon(PAppIcons::icon(Kind::Browser, iconSize, primary, ratio));
    m_changeEmail->setIcon(PAppIcons::icon(Kind::Email, iconSize, primary, ratio));
    m_changePassword->setIcon(PAppIcons::icon(Kind::Lock, iconSize, primary, ratio));
    m_logout->setIcon(PAppIcons::icon(Kind::Logout, iconSize, primary, ratio));

    // The error color comes from the scheme for the current dark or light mode and tints the
    // delete icon, label and border together.
    const QColor error = PColorScheme::of(PColors::isDark(this)).error;
    m_delete->setIcon(PAppIcons::icon(Kind::Delete, iconSize, error, ratio));
    const QString errorCss = PThemeStyleSheet::css(error);
    // arg() replaces both %1 markers, so the text and the border share one color.
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(errorCss));
}

QString PSettingsAccountActionsCard::currentLocaleTag() const
{
    // The tag of the locale this widget shows, which is sent with the e-mail change and deletion
    // requests.
    return PLocalization::localeTag(PLocalization::of(this).locale());
}

QCoro::Task<void> PSettingsAccountActionsCard::requestEmailChange(QString email)
{
    PConfirmDialog::Texts texts;
    texts.title = PSettingsStrings::tr(PSettingsStrings::changeEmailAddress, this);
    texts.paragraphs = {PSettingsStrings::trArgs(PSettingsStrings::emailChangeCurrentEmailDialogMessage, this,
                                                 {{QStringLiteral("email"), email}})};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, this);
    texts.confirm = PSettingsStrings::tr(PSettingsStrings::sendVerificationEmail, this);
    // The success text is built in a lambda, so it is formed only after the request succeeds.
    return confirmThenRequest(
        new PConfirmDialog(texts, QStringLiteral("settingsChangeEmailSubmitButton"), false, this),
        // The first verification mail goes to the current address, in the interface language.
        [this](AuthNotifier &auth) { return auth.requestEmailChange(currentLocaleTag()); },
        [this, email] {
            return PSettingsStrings::trArgs(PSettingsStrings::emailChangeVerificationSent, this,
                                            {{QStringLiteral("email"), email}});
        },
        PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this));
}

QCoro::Task<void> PSettingsAccountActionsCard::requestPasswordChange(QString email)
{
    PConfirmDialog::Texts texts;
    texts.title = PSettingsStrings::tr(PSettingsStrings::changePassword, this);
    texts.paragraphs = {PSettingsStrings::trArgs(PSettingsStrings::changePasswordDialogMessage, this,
                                                 {{QStringLiteral("email"), email}})};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, this);
    texts.confirm = PSettingsStrings::tr(PSettingsStrings::sendPasswordResetLink, this);
    return confirmThenRequest(
        new PConfirmDialog(texts, QStringLiteral("settingsChangePasswordSubmitButton"), false, this),
        [email](AuthNotifier &auth) { return auth.resetPassword(email); },
        [this] { return PSettingsStrings::tr(PSettingsStrings::passwordChangeEmailSent, this); },
        PSettingsStrings::tr(PSettingsStrings::passwordChangeFailed, this));
}

QCoro::Task<void> PSettingsAccountActionsCard::handleLogout()
{
    // Signed out either way; after a failure the router's redirect leads to the login page.
    POwnerAction::starts(); // the session ends on the backend too
    // The sign-out task is created first and then handed to runAction, which shows the failure
    // toast.
    auto signOut = container().notifier(authNotifierProvider).signOut();
    auto run = runAction(std::move(signOut), PAuthenticationStrings::tr(PAuthenticationStrings::signOutFailedToast, this));
    // Navigation happens only when runAction reports success.
    if (co_await std::move(run))
        m_navigation.go(QStringLiteral("/login"));
}

QCoro::Task<void> PSettingsAccountActionsCard::confirmThenRequest(
    PConfirmDialog *dialog, std::function<QCoro::Task<void>(AuthNotifier &)> request,
    std::function<QString()> success, QString failed)
{
    auto confirmation = ask(dialog, &PConfirmDialog::confirmed);
    // An empty result and false both count as declined, and the coroutine ends without sending
    // anything.
    const std::optional<bool> confirmed = co_await std::move(confirmation);
    if (!confirmed.value_or(false))
        co_return;
    POwnerAction::starts();
    // The notifier is looked up from the container only once the user has confirmed.
    auto requested = request(container().notifier(authNotifierProvider));
    auto run = runAction(std::move(requested), failed);
    if (co_await std::move(run))
        container().read(messageToastProvider)->showSuccess(this, success());
}

QCoro::Task<void> PSettingsAccountActionsCard::requestAccountDeletion()
{
    PConfirmDialog::Texts texts;
    texts.title = PSettingsStrings::tr(PSettingsStrings::deleteAccount, this);
    // Deletion shows two paragraphs: the confirmation itself and the note about the confirmation
    // e-mail.
    texts.paragraphs = {PSettingsStrings::tr(PSettingsStrings::deleteAccountConfirmMessage, this),
                        PSettingsStrings::tr(PSettingsStrings::deleteAccountEmailConfirmMessage, this)};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, this);
    texts.confirm = PSettingsStrings::tr(PSettingsStrings::deleteAccount, this);
    return confirmThenRequest(
        new PConfirmDialog(texts, QStringLiteral("settingsDeleteAccountSubmitButton"), true, this),
        // The confirmation mail with the deletion link, in the interface language.
        [this](AuthNotifier &auth) { return auth.requestAccountDeletion(currentLocaleTag()); },
        [this] { return PSettingsStrings::tr(PSettingsStrings::deleteAccountEmailSent, this); },
        PSettingsStrings::tr(PSettingsStrings::deleteAccountRequestFailed, this));
}

void PSettingsAccountActionsCard::changeEvent(QEvent *event)
{
    PScreenOf<PSettingsSectionCard>::changeEvent(event);
    // The icons are pixmaps with the palette colors drawn into them, so a palette change has to
    // draw them again; the base handler runs first.
    if (event->type() == QEvent::PaletteChange)
        renderIcons();
}
