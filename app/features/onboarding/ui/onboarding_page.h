#pragma once

#include "app/ui/widgets/screen.h"

class QLabel;
class QPushButton;
class PNavigation;

// Where a signed-in owner without a restaurant lands ("/onboarding"). Until the guided set-up
// arrives it offers the one step that matters: adding the first restaurant, which makes it
// current and leads into the shell. Object names: "onboardingPage", "onboardingTitle",
// "onboardingAddRestaurant".
class OnboardingPage : public PScreen
{
    Q_OBJECT

public:
    OnboardingPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void render() override;

private:
    void addRestaurant();
    QCoro::Task<void> addFirstRestaurant();

    PNavigation &m_navigation;
    QLabel *m_title;
    QPushButton *m_add;
};
