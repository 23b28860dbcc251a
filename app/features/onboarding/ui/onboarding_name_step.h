#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

#include <optional>

class PLineEditIcon;
class QLabel;
class QLineEdit;
class QPushButton;

// The first onboarding step: the restaurant's name with its rule's text under the field (set by
// the page when it validates), a tip and "Continue". Enter in the field continues too.
//
// Object names: "onboardingNameStep", "onboardingNameLabel", "onboardingNameField",
// "onboardingNameFieldError", "onboardingNameTip", "onboardingNameContinue".
class OnboardingNameStep : public PScreen
{
    Q_OBJECT

public:
    explicit OnboardingNameStep(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *continueButton() const { return m_continue; }

    // The field's text as typed.
    QString name() const;
    // The rule's text under the field; none hides it.
    void setError(const std::optional<QString> &error);

    void render() override;

Q_SIGNALS:
    void continueRequested();

private:
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    PLineEditIcon *m_icon = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_tip = nullptr;
    QPushButton *m_continue = nullptr;
};
