#pragma once

#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PSpinner;
class PSubmitOnEnter;
class QLabel;
class QLineEdit;
class QPushButton;

// The table dialogs of the QR codes page, one form in three kinds: a title, one field with its
// label and hint, Cancel and a confirming button; the confirming button and Enter submit.
//
// - add ("Add Table", Add) and rename ("Rename Table", Save): the field "Table label" (hint
//   "e.g. Table 1") holds the proposal or the table's label. A label that is blank after trimming
//   shows the info toast "Enter a table name first." and keeps the dialog open; otherwise it
//   closes with the trimmed label (label()).
// - bulk create ("Create Multiple Tables", Create): the field "How many tables?" (hint "e.g. 10",
//   starting at "10") and under it "Creates Table {start} to Table {end}.", followed on every
//   edit. A whole number from 1 to 100 (else the info toast "Enter a number between 1 and 100.")
//   goes to the create callback; while it runs, Cancel, Create, Enter, Escape and closing the
//   window do nothing and Create shows a spinner. Success closes the dialog with the count
//   (count()); a failure shows an error toast and keeps it open.
//
// The field starts focused with its text selected. Object names: "addTableDialog",
// "renameTableDialog" or "bulkCreateTablesDialog", and "tableDialogTitle", "tableDialogField",
// "tableDialogRange", "tableDialogCancel", "tableDialogConfirm", "tableDialogSpinner".
class PTableDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    enum class Kind { add, rename, bulkCreate };
    using Create = std::function<QCoro::Task<void>(qint64 count)>;

    // Adds (`label` is the proposal) or renames (`label` is the table's) a table.
    PTableDialog(ProviderContainer &container, Kind kind, const QString &label, QWidget *parent = nullptr);
    // Creates many tables, numbered from `firstNumber` on.
    PTableDialog(ProviderContainer &container, qint64 firstNumber, Create create, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    std::optional<QString> label() const { return m_label; }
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
    PTableDialog(ProviderContainer &container, Kind kind, const QString &text, qint64 firstNumber, Create create,
                 QWidget *parent);
    QCoro::Task<void> run(qint64 count);

    Kind m_kind;
    qint64 m_firstNumber = 1;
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
    std::optional<QString> m_label;
    std::optional<qint64> m_count;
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
