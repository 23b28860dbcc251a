#pragma once

#include <QPushButton>

class PSpinner;

// The main button of an account form: while busy it is disabled and shows a small progress circle
// (20 pixels) in place of its text, keeping its size.
class PBusyButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int spinnerDiameter = 20;

    explicit PBusyButton(const QString &objectName, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    // The label; shown whenever the button is not busy.
    QString label() const { return m_label; }
    void setLabel(const QString &label);

    PSpinner *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    QString m_label;
    bool m_busy = false;
    PSpinner *m_spinner = nullptr;
};
