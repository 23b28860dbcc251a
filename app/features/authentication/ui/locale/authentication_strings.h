/*
 * Lists the keys of the authentication texts, with the table name and the rows() accessor that
 * belong to them. Pages pass a key to tr or trArgs with themselves as context, as in
 * PAuthenticationStrings::tr(PAuthenticationStrings::welcomeBack, this), and trArgs also takes
 * named values for placeholders such as "email".
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the account pages: sign-in, registration, e-mail verification, password reset,
// e-mail change and account deletion.
class PAuthenticationStrings : public PTranslatableMixin<PAuthenticationStrings>
{
public:
    // Scoped so plain key names such as email, login or password cannot clash with other names;
    // the using-enum declaration after it brings them back into class scope, so callers write
    // PAuthenticationStrings::email rather than PAuthenticationStrings::Key::email.
    enum class Key {
        acceptTermsConnector,
        acceptTermsPrefix,
        accountCreatedVerifyEmail,
        accountCreationFailed,
        alreadyHaveAccount,
        backToSignIn,
        cannotResendEmailToast,
        checkYourEmailTitle,
        chooseNewPasswordSubtitle,
        chooseNewPasswordTitle,
        confirmEmailHeroDescription,
        confirmPassword,
        continueToApp,
        createAccountButton,
        createWorkspaceHeroDescription,
        createYourAccountTitle,
        dontHaveAccount,
        emailVerificationCheckTitle,
        email,
        enterPassword,
        enterValidEmail,
        enterYourEmail,
        enterYourName,
        enterYourPassword,
        forgotPassword,
        heroDefaultDescription,
        heroDefaultTitle,
        heroLiveFeedbackSubtitle,
        heroLiveFeedbackTitle,
        heroOperationalClaritySubtitle,
        heroOperationalClarityTitle,
        launchPolishedWorkflowHero,
        loginFailedToast,
        login,
        name,
        newPasswordSameAsOld,
        newsletterSubscribe,
        oneLastStepHero,
        openLegalLinkFailed,
        ownerDashboardBadge,
        passwordMinLength,
        passwordRecoveryBadge,
        passwordUpdateFailed,
        passwordUpdatedBody,
        passwordUpdatedSubtitle,
        passwordUpdatedTitle,
        password,
        passwordsDoNotMatch,
        pleaseAcceptTerms,
        privacyPolicyLower,
        registerSubtitle,
        register_, // "register" (a C++ keyword)
        resendVerificationEmailButton,
        resendVerificationFailed,
        resetEmailSendFailed,
        resetEmailSentBody,
        resetLinkExpiredSubtitle,
        resetLinkExpiredTitle,
        resetLinkInvalidSubtitle,
        resetLinkInvalidTitle,
        resetLinkOnWaySubtitle,
        resetLinkSecurityNote,
        resetPasswordFormSubtitle,
        resetPassword,
        sendResetLinkButton,
        signInSubtitle,
        signOutFailedToast,
        termsAndConditions,
        updatePasswordButton,
        verificationEmailResent,
        verificationLinkSentGeneric,
        verificationLinkSentWithEmail,
        verificationRequiredBadge,
        verifyAddressSubtitle,
        welcomeBack,
        yourNameHint,
    };
    using enum Key;

    // A constexpr view of a UTF-16 literal, so naming the table costs no allocation; it matches
    // the class name.
    static constexpr QStringView tableName = u"PAuthenticationStrings";
    // Returned by const reference, so callers read the one table without copying it.
    static const QList<PStringTableRow> &rows();
};
