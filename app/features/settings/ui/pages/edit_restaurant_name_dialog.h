#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class PMessageToast;
class PSubmitOnEnter;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a restaurant's new name: the title "Edit restaurant name" and one field filled with the
// current name and focused at once. Cancel closes without a name; Save, Enter or keypad Enter in
// the field submit: a name that is not blank after trimming closes the dialog with it (accepted),
// a blank one shows the error toast "Please enter a restaurant name." and keeps the dialog open.
//
// Object names: "settingsEditRestaurantNameDialog", "settingsEditRestaurantNameTitle",
// "settingsEditRestaurantNameLabel", "settingsEditRestaurantNameField",
// "settingsEditRestaurantNameCancel", "settingsEditRestaurantNameSave".
class PEditRestaurantNameDialog : public QDialog
{
    Q_OBJECT

public:
    PEditRestaurantNameDialog(const QString &currentName, std::shared_ptr<PMessageToast> toast,
                              QWidget *parent = nullptr);
    ~PEditRestaurantNameDialog() override;

    // The trimmed name the dialog was closed with; none before or without one.
    std::optional<QString> name() const { return m_name; }
    QLineEdit *field() const { return m_field; }

    void submit();

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    std::shared_ptr<PMessageToast> m_toast;
    QLabel *m_title = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    PSubmitOnEnter *m_form = nullptr;
    std::optional<QString> m_name;
};
