#pragma once

#include "app/ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class OnboardingLaunchStep;
class OnboardingNameStep;
class OnboardingTablesStep;
class PNavigation;
class SetupFrame;

// Where a signed-in owner without a restaurant lands ("/onboarding"): three steps in the setup
// frame, the restaurant's name, the number of tables (or skipping them) and the launch, whose
// button creates the restaurant and its tables and opens the dashboard. The step lives in
// onboardingNotifierProvider and the page follows it, sliding between the steps; a new page
// starts at the name step with empty fields (count 5, tables on).
//
// Object names: "onboardingPage", "onboardingPager"; the frame and the steps name their parts.
class OnboardingPage : public PScreen
{
    Q_OBJECT

public:
    static constexpr int pagerHeight = 520;

    OnboardingPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~OnboardingPage() override;

    SetupFrame *frame() const { return m_frame; }
    OnboardingNameStep *nameStep() const { return m_nameStep; }
    OnboardingTablesStep *tablesStep() const { return m_tablesStep; }
    OnboardingLaunchStep *launchStep() const { return m_launchStep; }
    // The step the pager shows or slides to.
    int shownStep() const;
    bool createsTables() const { return m_createTables; }
    bool isCompleting() const { return m_isCompleting; }

    // The steps' actions, as their buttons and Enter run them.
    void completeNameStep();
    void completeTablesStep();
    void skipTablesStep();
    QCoro::Task<void> completeLaunchStep();

    void render() override;

private:
    // The typed count when it is a whole number from 1 to 50; otherwise shows why and gives none.
    std::optional<int> validateTableCount();

    PNavigation &m_navigation;
    SetupFrame *m_frame = nullptr;
    QWidget *m_pager = nullptr;
    OnboardingNameStep *m_nameStep = nullptr;
    OnboardingTablesStep *m_tablesStep = nullptr;
    OnboardingLaunchStep *m_launchStep = nullptr;
    bool m_createTables = true;
    bool m_isCompleting = false;
    bool m_hasRendered = false;
};
