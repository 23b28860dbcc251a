#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/state/state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The step the onboarding page shows: 0 = the restaurant's name, 1 = its tables, 2 = ready to
// launch. Kept for the life of the container; a new onboarding page starts it over at the name step
// (restart), so an owner who comes back, or another account that signs in, never lands on a later
// step with empty fields.
class OnboardingNotifier : public Notifier<int>
{
public:
    static constexpr int nameStep = 0;
    static constexpr int tablesStep = 1;
    static constexpr int launchStep = 2;
    static constexpr int stepCount = 3;

    int build() override;

    // One step on; nothing at the last step.
    void nextStep();
    // One step back; nothing at the first step.
    void previousStep();
    // Back to the name step, from wherever the step is (the last step does so when the name is
    // missing).
    void showNameStep();
    // The name step of a new onboarding: showNameStep, and the restaurant an earlier attempt to
    // finish created is forgotten.
    void restart();
    // Logs that set-up finished; the step stays and nothing is stored.
    void completeOnboarding();

    // The work of the last step. Creates the restaurant named `name` (as given: the caller trims
    // it) and makes it the current one, then, for a `tableCount` above 0, its tables labelled
    // `labelPrefix` and the numbers from 1. A call after a failed one goes on from where that one
    // stopped: it reuses the restaurant it created (renamed when `name` differs from its name) and
    // looks at the restaurant's tables first, creating only those still missing to `tableCount`, so
    // an answer lost after the tables were stored never doubles them. Failures are reported
    // ("OnboardingNotifier.finish failed", unless the notifier that failed reported them already)
    // and rethrown; what was created stays for the next call.
    QCoro::Task<RestaurantModel> finish(QString name, int tableCount, QString labelPrefix);

    // The restaurant an earlier call created; none after restart().
    std::optional<RestaurantModel> createdRestaurant() const { return m_createdRestaurant; }

private:
    std::optional<RestaurantModel> m_createdRestaurant;
};
