#pragma once

#include <QWidget>

class ProviderContainer;
class QLabel;
class QPushButton;
class PNavigation;

// Where a signed-in owner without a restaurant lands ("/onboarding"). Until the guided set-up
// arrives it offers the one step that matters: adding the first restaurant, which makes it
// current and leads into the shell. Object names: "onboardingPage", "onboardingTitle",
// "onboardingAddRestaurant".
class OnboardingPage : public QWidget
{
    Q_OBJECT

public:
    OnboardingPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void render();

protected:
    void changeEvent(QEvent *event) override;

private:
    void addRestaurant();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    QLabel *m_title;
    QPushButton *m_add;
};
