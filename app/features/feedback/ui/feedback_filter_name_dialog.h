#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a saved filter's name, starting from a proposed one. Submitting (the button or Enter)
// with a blank name shows "Enter a filter name first." under the field and keeps the dialog open;
// otherwise the dialog closes with the name without the blanks at its ends. Cancel, Escape or
// closing it otherwise give no name.
//
// Object names: "feedbackFilterNameDialog", "feedbackFilterNameField", "feedbackFilterNameError",
// "feedbackFilterNameCancel", "feedbackFilterNameSave".
class PFeedbackFilterNameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PFeedbackFilterNameDialog(const QString &initialName, QWidget *parent = nullptr);

    std::optional<QString> name() const { return m_name; }

    QLineEdit *field() const { return m_field; }
    void submit();

private:
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    std::optional<QString> m_name;
};
