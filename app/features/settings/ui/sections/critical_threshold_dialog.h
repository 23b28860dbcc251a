#pragma once

#include "app/features/settings/ui/sections/settings_choice_dialog.h"

// Chooses the critical rating threshold: five rows "<= 1 stars" … "<= 5 stars" (said in words to
// a screen reader: "1 star or fewer"), the one equal to the current threshold shown selected (none
// when it lies outside 1 … 5), and a Cancel button.
//
// objectNames: the rows "criticalThresholdOption1" … "criticalThresholdOption5", the button
// "criticalThresholdCancel".
class PCriticalThresholdDialog : public PSettingsChoiceDialog
{
    Q_OBJECT

public:
    PCriticalThresholdDialog(int currentThreshold, QWidget *parent = nullptr);

    // The tapped value when accepted.
    std::optional<int> chosenThreshold() const;

    // A threshold as shown ("<= 2 stars") and as said ("2 stars or fewer"), in the language of
    // `context`.
    static QString thresholdText(const QObject *context, int threshold);
    static QString spokenThreshold(const QObject *context, int threshold);

    static constexpr int minimumThreshold = 1;
    static constexpr int maximumThreshold = 5;
};
