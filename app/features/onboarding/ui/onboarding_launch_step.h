#pragma once

#include "app/ui/widgets/screen.h"

#include "app/features/authentication/ui/busy_button.h"

class QLabel;

// The last onboarding step: the app logo above a large QR code, "You're all set!", a description
// that depends on whether the tables were skipped, and "Go to Dashboard", which is disabled and
// shows a small spinner in place of its label while the set-up runs.
//
// Object names: "onboardingLaunchStep", "onboardingLaunchArt", "onboardingAllSetHeadline",
// "onboardingLaunchDescription", "onboardingGoToDashboard", "onboardingGoToDashboardProgress".
class OnboardingLaunchStep : public PScreen
{
    Q_OBJECT

public:
    explicit OnboardingLaunchStep(QWidget *parent = nullptr);

    QPushButton *finishButton() const { return m_finish; }
    QLabel *description() const { return m_description; }
    PSpinner *spinner() const { return m_finish->spinner(); }

    bool tablesSkipped() const { return m_tablesSkipped; }
    void setTablesSkipped(bool skipped);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    void render() override;

Q_SIGNALS:
    void finishRequested();

private:
    QWidget *m_art = nullptr;
    QLabel *m_qr = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_description = nullptr;
    PBusyButton *m_finish = nullptr;
    bool m_tablesSkipped = false;
    bool m_busy = false;
};
