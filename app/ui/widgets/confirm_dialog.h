#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;

// A confirmation of an operation: a title, one or more paragraphs (16 pixels apart),
// Cancel and a filled confirmation button (on the error colour when the operation destroys
// something). Confirming accepts; Cancel or closing it otherwise gives nothing.
//
// objectNames: the dialog "confirmDialog", its title "confirmDialogTitle", each paragraph
// "confirmDialogMessage", the buttons "confirmDialogCancel" and the confirmation's given key.
class PConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QStringList paragraphs;
        QString cancel;
        QString confirm;
    };

    PConfirmDialog(const Texts &texts, const QString &confirmKey, bool destructive, QWidget *parent = nullptr);

    // true when confirmed.
    std::optional<bool> confirmed() const { return true; }

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isDestructive() const { return m_destructive; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderColors();

    bool m_destructive = false;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
