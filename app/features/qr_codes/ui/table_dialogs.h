#pragma once

#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PMessageToast;
class PSpinner;
class PSubmitOnEnter;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a table's label: a title, the field "Table label" (hint "e.g. Table 1", focused, its
// text selected), Cancel and a confirming button. The confirming button and Enter submit: a label
// that is blank after trimming shows the info toast "Enter a table name first." and keeps the
// dialog open; otherwise the dialog closes with the trimmed label.
//
// Object names: "tableLabelDialog", "tableLabelDialogTitle", "tableLabelField",
// "tableLabelDialogCancel", "tableLabelDialogConfirm".
class PTableLabelDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    enum class Purpose { add, rename };

    PTableLabelDialog(Purpose purpose, const QString &initialLabel, std::shared_ptr<PMessageToast> toast,
                      QWidget *parent = nullptr);

    std::optional<QString> label() const { return m_label; }
    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }

    void submit();
    void render() override;

private:
    Purpose m_purpose;
    std::shared_ptr<PMessageToast> m_toast;
    QLabel *m_title = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    std::optional<QString> m_label;
};

// Asks whether to delete a table: "Delete Table", "Delete {label}? This cannot be undone.", Cancel
// and a filled Delete in the error colour (the shared confirmation dialog). Object names:
// "deleteTableDialog", "deleteTableDialogTitle", "deleteTableDialogMessage",
// "deleteTableDialogCancel", "deleteTableDialogConfirm".
class PDeleteTableDialog : public PConfirmDialog
{
    Q_OBJECT

public:
    explicit PDeleteTableDialog(const QString &tableLabel, QWidget *parent = nullptr);
};

// Creates many tables at once: "Create Multiple Tables", the field "How many tables?" (hint
// "e.g. 10", starting at "10") and under it "Creates Table {start} to Table {end}.", followed on
// every edit; Cancel and Create. Create and Enter submit a whole number from 1 to 100 (else the
// info toast "Enter a number between 1 and 100.") to the create callback; while it runs, Cancel,
// Create, Enter, Escape and closing the window do nothing and Create shows a spinner. Success
// closes the dialog with the count; a failure shows an error toast and keeps it open.
//
// Object names: "bulkCreateTablesDialog", "bulkCreateTablesField", "bulkCreateTablesRange",
// "bulkCreateTablesCancel", "bulkCreateTablesConfirm", "bulkCreateTablesSpinner".
class PBulkCreateTablesDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    using Create = std::function<QCoro::Task<void>(qint64 count)>;

    PBulkCreateTablesDialog(ProviderContainer &container, qint64 firstNumber, Create create, QWidget *parent = nullptr);

    std::optional<qint64> count() const { return m_count; }
    bool isSubmitting() const { return m_submitting; }
    QLineEdit *field() const { return m_field; }
    QLabel *rangeLabel() const { return m_range; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    void submit();
    void reject() override;
    void render() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<void> run(qint64 count);

    qint64 m_firstNumber;
    Create m_create;
    QLabel *m_title = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_range = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    PSpinner *m_spinner = nullptr;
    PSubmitOnEnter *m_submitOnEnter = nullptr;
    bool m_submitting = false;
    std::optional<qint64> m_count;
};
