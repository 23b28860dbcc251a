#pragma once

#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QTime>

#include <optional>

class QLabel;
class QPushButton;
class QTimeEdit;

// Asks for a time of day, always in 24-hour notation. Accepted with the time shown; Cancel or
// closing it otherwise gives nothing.
//
// objectNames: the field "timePickerField", the buttons "timePickerCancel" and "timePickerConfirm".
class PTimePickerDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    PTimePickerDialog(QTime initial, QWidget *parent = nullptr);

    // The time in the field when accepted.
    std::optional<QTime> pickedTime() const;
    QTimeEdit *field() const { return m_field; }

private:
    void render() override;

    QLabel *m_heading = nullptr;
    QTimeEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
