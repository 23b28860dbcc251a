/*
 * Declares the onboarding texts as keys of one enum, for lookup through the translatable mixin.
 * The mixin takes this class as its template argument. Each text is then fetched by key, as in
 * tr(POnboardingStrings::allSetHeadline, this).
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the onboarding steps and their setup frame.
class POnboardingStrings : public PTranslatableMixin<POnboardingStrings>
{
public:
    // Callers pass these keys to tr. The `using enum` below lets them write
    // POnboardingStrings::restaurantName without the Key:: part.
    enum class Key {
        addTablesLaterDescription,
        allSetHeadline,
        continueButton,
        enterRestaurantNameValidator,
        finishOnboardingFailed,
        goToDashboardButton,
        numberOfTables,
        onboardingSetupFallback,
        onboardingSetUpTablesTitle,
        onboardingStep3CardTitle,
        onboardingTellAboutRestaurantTitle,
        parlivoSetupLabel,
        previewLabel,
        printQrCodesDescription,
        qrManagementLaterNote,
        readyToLaunchStepRowSubtitle,
        readyToLaunchStepRowTitle,
        restaurantDetailsStepRowSubtitle,
        restaurantDetailsStepRowTitle,
        restaurantDetailsTip,
        restaurantName,
        setupFlowStep0Subtitle,
        setupFlowStep1Subtitle,
        setupFlowStep2Subtitle,
        setupWorkflowHeadline,
        setupWorkflowSubheadline,
        skipTableSetupButton,
        stepProgressLabel,
        tableChipLabel,
        tableCountInvalid,
        tableSetupStepRowSubtitle,
        tableSetupStepRowTitle,
    };
    using enum Key;

    // The name of this table of strings.
    static constexpr QStringView tableName = u"POnboardingStrings";
    // The table's rows, defined outside this header.
    static const QList<PStringTableRow> &rows();
};
