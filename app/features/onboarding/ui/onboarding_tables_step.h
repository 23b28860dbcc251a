#pragma once

#include "app/ui/widgets/screen.h"

#include <QList>
#include <QString>

class PChip;
class PLineEditIcon;
class QLabel;
class QLineEdit;
class QPushButton;

// The second onboarding step: the number of tables (5 at first), a preview of their chips
// ("Table 1" … up to eight, following every edit), a note, "Continue" and "Skip for now". Enter in
// the field continues too. The step checks nothing itself: the page validates on "Continue".
//
// Object names: "onboardingTablesStep", "onboardingTableCountLabel", "onboardingTableCountField",
// "onboardingTablePreview", "onboardingPreviewLabel", "onboardingTableChip" (each chip),
// "onboardingTablesNote", "onboardingTablesContinue", "onboardingTablesSkip".
class OnboardingTablesStep : public PScreen
{
    Q_OBJECT

public:
    explicit OnboardingTablesStep(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *skipButton() const { return m_skip; }
    // The labels of the chips shown now.
    QStringList chipLabels() const;

    void render() override;

Q_SIGNALS:
    void continueRequested();
    void skipRequested();

private:
    void renderChips();

    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    PLineEditIcon *m_icon = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_previewLabel = nullptr;
    QList<PChip *> m_chips;
    QLabel *m_note = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_skip = nullptr;
};
