#pragma once

#include <QDialog>
#include <QList>

#include <optional>

class PSettingsChoiceRow;
class QLabel;
class QPushButton;

// Chooses the critical rating threshold: five rows "<= 1 stars" … "<= 5 stars", the one equal to
// the current threshold shown selected (none when it lies outside 1 … 5). Tapping a row accepts
// with its value; Cancel or closing it otherwise gives nothing.
//
// objectNames: the rows "criticalThresholdOption1" … "criticalThresholdOption5", the button
// "criticalThresholdCancel".
class PCriticalThresholdDialog : public QDialog
{
    Q_OBJECT

public:
    PCriticalThresholdDialog(int currentThreshold, QWidget *parent = nullptr);

    // The tapped value when accepted.
    std::optional<int> chosenThreshold() const { return m_chosen; }
    const QList<PSettingsChoiceRow *> &rows() const { return m_rows; }

    static constexpr int minimumThreshold = 1;
    static constexpr int maximumThreshold = 5;

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    int m_current = 0;
    std::optional<int> m_chosen;
    QLabel *m_heading = nullptr;
    QList<PSettingsChoiceRow *> m_rows;
    QPushButton *m_cancel = nullptr;
};
