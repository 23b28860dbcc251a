/*
 * Asks for a last confirmation before deleting the account with the link's token. The base page
 * starts in the ready phase. view() maps each phase onto the confirm, processing, deleted or error
 * view, and render() draws that view, painting the confirm button in the theme's error colours.
 * Pressing the button while ready reaches confirm() through the base, which hands over to
 * runOperation(); the base then awaits operation() and sets the outcome phase. After a success,
 * accountWasDeleted() makes the back step head towards the login.
 */
#include "app/features/settings/ui/account/verify_account_deletion_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/owner_action.h"

#include <QPushButton>

PVerifyAccountDeletionPage::PVerifyAccountDeletionPage(ProviderContainer &container, PNavigation &navigation,
                                                       QUrl location, QWidget *parent)
    : PAccountLinkPage(container, navigation, std::move(location), Phase::ready, QStringLiteral("deleteAccount"),
                       parent)
{
    setObjectName(QStringLiteral("verifyAccountDeletionPage"));
    // The confirm button takes the error colour of the theme.
    followTheme();
    // The first draw happens here because the base constructor cannot reach this override.
    render();
}

PVerifyAccountDeletionPage::~PVerifyAccountDeletionPage() = default;

PVerifyAccountDeletionPage::View PVerifyAccountDeletionPage::view() const
{
    switch (phase()) {
    case Phase::ready:
        break;
    case Phase::processing:
        return View::processing;
    case Phase::succeeded:
        return View::deleted;
    case Phase::failed:
        return View::error;
    }
    // This is reached only from Phase::ready, which breaks out of the switch, so every path still
    // returns a view.
    return View::confirm;
}

void PVerifyAccountDeletionPage::confirm()
{
    POwnerAction::starts();
    // The base calls confirm() only in the ready phase, so a press during processing never starts
    // a second run.
    runOperation();
}

QCoro::Task<void> PVerifyAccountDeletionPage::operation(QString token)
{
    return container().notifier(authNotifierProvider).completeAccountDeletion(token);
}

QString PVerifyAccountDeletionPage::failureFallback() const
{
    return PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this);
}

QString PVerifyAccountDeletionPage::invalidToken() const
{
    // A link without a token shows the same generic deletion error as an unknown failure.
    return PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this);
}

bool PVerifyAccountDeletionPage::accountWasDeleted() const
{
    // Read by the base's back step, so only a completed deletion sends the owner towards the
    // login.
    return phase() == Phase::succeeded;
}

void PVerifyAccountDeletionPage::render()
{
    const QString deleteAccount = PSettingsStrings::tr(PSettingsStrings::deleteAccount, this);
    renderFrame(deleteAccount);
    const QString backToSignIn = PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this);
    using Tone = PAuthStatusView::Tone;
    QPushButton *button = status()->button();
    // Clears the confirm view's style first, so the later views do not keep its error colours.
    button->setStyleSheet(QString());
    switch (view()) {
    case View::confirm: {
        renderOutcome(deleteAccount, PAppIcons::Kind::Warning, Tone::Warning,
                      PSettingsStrings::tr(PSettingsStrings::deleteAccountConfirmMessage, this), deleteAccount);
        // The destructive action takes the error colour.
        const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                  .arg(PThemeStyleSheet::css(scheme.error), PThemeStyleSheet::css(scheme.onError)));
        break;
    }
    case View::processing:
        renderProgress(PSettingsStrings::tr(PSettingsStrings::verifyAccountDeletion, this));
        break;
    case View::deleted: {
        const QString text = PSettingsStrings::tr(PSettingsStrings::deleteAccountSuccess, this);
        renderOutcome(text, PAppIcons::Kind::CheckCircle, Tone::Positive, text, backToSignIn);
        break;
    }
    case View::error:
        renderOutcome(PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this), PAppIcons::Kind::Error,
                      Tone::Error, errorText().value_or(QString()), backToSignIn);
        break;
    }
}
