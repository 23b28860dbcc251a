#pragma once

#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PMessageToast;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a restaurant's name: a title, a labelled field (focused at once, its text selected),
// Cancel and a confirming button. Cancel closes without a name. The confirming button and Enter or
// keypad Enter in the form submit: a name that is not blank after trimming closes the dialog with
// it (accepted); a blank one shows an error toast on the screen under the dialog and keeps it open.
// Buttons are never the dialog's default, so Enter belongs to the form.
class PRestaurantNameDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    // A text in the language of the dialog.
    using Text = std::function<QString(const QObject *context)>;

    struct Setup
    {
        // Object names of the dialog, its title, the field's label, the field and the two buttons.
        QString dialogName;
        QString titleName;
        QString labelName;
        QString fieldName;
        QString cancelName;
        QString confirmName;

        Text title;
        Text label;
        Text confirm;
        // The toast for a blank name.
        Text blankName;

        // The style role of the confirming button ("filled", "text").
        QString confirmRole;
        int minimumWidth = 320;
        // Whether Enter on a blank name shows the toast too; otherwise it does nothing.
        bool enterWarnsOfBlankName = true;
        QString initialName;
    };

    PRestaurantNameDialog(Setup setup, std::shared_ptr<PMessageToast> toast, QWidget *parent = nullptr);
    ~PRestaurantNameDialog() override;

    // The trimmed name the dialog was closed with; none before or without one.
    std::optional<QString> name() const { return m_name; }
    QLineEdit *field() const { return m_field; }

    void submit();

    void render() override;

private:
    Setup m_setup;
    std::shared_ptr<PMessageToast> m_toast;
    QLabel *m_title = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    std::optional<QString> m_name;
};
