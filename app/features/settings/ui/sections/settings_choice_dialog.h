#pragma once

#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PSettingsChoiceList;
class PSettingsChoiceRow;
class QLabel;
class QPushButton;

// A dialog that picks one of a list of rows: the title above the rows, which scroll when they do
// not fit, and optionally a Cancel button below them. Tapping a row accepts with that row; Cancel
// or closing it otherwise gives nothing. The rows are radio buttons in a group named by the title
// (PSettingsChoiceList); the dialog opens with the keyboard on the current one.
class PSettingsChoiceDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    // A text in the language of the dialog.
    using Text = std::function<QString(const QObject *context)>;

    struct Setup
    {
        QString objectName;
        int minimumWidth = 320;
        Text title;
        // 1-pixel dividers between the rows; check marks on the selected row.
        bool dividers = false;
        bool checkMarks = false;
        // The list takes at most this height; without it, it takes all the height the rows need.
        std::optional<int> maximumListHeight;
        QString listName;
        // The Cancel button's object name; none for a dialog without buttons.
        std::optional<QString> cancelName;
    };

    // The tapped row's index when accepted.
    std::optional<int> chosenIndex() const { return m_chosen; }
    const QList<PSettingsChoiceRow *> &rows() const;

    void render() override;

protected:
    PSettingsChoiceDialog(Setup setup, QWidget *parent);

    // Adds the next row; its text follows the language of the dialog. `spoken`, when given, is what
    // a screen reader says of the row, where the text is written in symbols.
    PSettingsChoiceRow *addRow(const QString &objectName, Text text, bool selected, Text spoken = {});
    // Lays the dialog out once every row is there.
    void finishRows();

    void showEvent(QShowEvent *event) override;

private:
    Setup m_setup;
    std::optional<int> m_chosen;
    QLabel *m_heading = nullptr;
    PSettingsChoiceList *m_list = nullptr;
    QList<Text> m_texts;
    QList<Text> m_spokenTexts;
    QPushButton *m_cancel = nullptr;
};
