#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

// Asks for the name of a design to save: "Save design", the field "Design name" (focused, holding
// the proposal), Cancel and "Save design". Saving a blank name shows "Enter a design name first."
// and keeps the dialog open; otherwise it closes with the trimmed name.
//
// Object names: "qrDesignNameDialog", "qrDesignNameField", "qrDesignNameError",
// "qrDesignNameCancel", "qrDesignNameSave".
class PQrDesignNameDialog : public QDialog
{
    Q_OBJECT

public:
    PQrDesignNameDialog(const QString &proposal, QWidget *parent);

    std::optional<QString> name() const { return m_name; }

private:
    void trySubmit();

    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QString m_requiredText;
    std::optional<QString> m_name;
};
