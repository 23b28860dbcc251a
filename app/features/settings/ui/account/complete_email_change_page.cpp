/*
 * Completes an e-mail change from the link's token with no input from the owner. The shared
 * account-link base starts this page in the processing phase, so render() first draws progress.
 * The base's runOperation() then awaits operation() and sets the succeeded or failed phase, after
 * which this page draws the outcome. The completion request carries the page's locale tag with the
 * token. The change-failed string serves both as the fallback for failures the user texts do not
 * cover and as the failed title.
 */
#include "app/features/settings/ui/account/complete_email_change_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/locale/localization.h"

#include <QTimer>

PCompleteEmailChangePage::PCompleteEmailChangePage(ProviderContainer &container, PNavigation &navigation,
                                                   QUrl location, QWidget *parent)
    : PAccountLinkPage(container, navigation, std::move(location), Phase::processing,
                       QStringLiteral("emailChangeComplete"), parent)
{
    setObjectName(QStringLiteral("completeEmailChangePage"));
    // render() is an override, so the first draw has to happen here rather than in the base
    // constructor.
    render();

    // After the first frame: the page shows its progress before anything is sent.
    QTimer::singleShot(0, this, &PCompleteEmailChangePage::runOperation);
}

PCompleteEmailChangePage::~PCompleteEmailChangePage() = default;

QCoro::Task<void> PCompleteEmailChangePage::operation(QString token)
{
    // The page's locale tag goes with the token in the completion request.
    const QString languageTag = PLocalization::localeTag(PLocalization::of(this).locale());
    return container().notifier(authNotifierProvider).completeEmailChange(token, languageTag);
}

QString PCompleteEmailChangePage::failureFallback() const
{
    return PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this);
}

QString PCompleteEmailChangePage::invalidToken() const
{
    return PSettingsStrings::tr(PSettingsStrings::emailChangeInvalidToken, this);
}

void PCompleteEmailChangePage::render()
{
    const QString changeEmail = PSettingsStrings::tr(PSettingsStrings::changeEmailAddress, this);
    renderFrame(changeEmail);
    const QString backToSignIn = PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this);
    using Tone = PAuthStatusView::Tone;
    switch (phase()) {
    case Phase::ready:
    // Ready never occurs on this page, since its initial phase is processing, but it shares the
    // progress view.
    case Phase::processing:
        renderProgress(changeEmail);
        break;
    case Phase::succeeded: {
        const QString success = PSettingsStrings::tr(PSettingsStrings::emailChangeSuccess, this);
        renderOutcome(success, PAppIcons::Kind::CheckCircle, Tone::Positive, success, backToSignIn);
        break;
    }
    case Phase::failed: {
        const QString failed = PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this);
        // The message is the failure's own text, while the title stays the generic failure string.
        renderOutcome(failed, PAppIcons::Kind::Error, Tone::Error, errorText().value_or(failed), backToSignIn);
        break;
    }
    }
}
