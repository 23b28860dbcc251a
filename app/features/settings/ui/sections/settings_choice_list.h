#pragma once

#include <QList>
#include <QWidget>

class PExclusivePicks;
class PSettingsChoiceRow;
class QButtonGroup;
class QVBoxLayout;

// The rows of a choice dialog, one under the other, as radio buttons in an exclusive group that a
// screen reader finds named (setAccessibleName: the dialog's title), the current choice checked.
// Tab stops once in the list, at the current row (the first while there is none); Up and Down move
// the keyboard from row to row, round at the ends, Home and End to the first and the last, without
// choosing; Space or Enter picks the row the keyboard is on, as a click does. Every pick is told
// by picked(), also the one of assistive technology's action ("Toggle", which checks the row
// without a click); the rows checked from the current value are none.
// With dividers, a 1-pixel line in the theme's divider colour lies between the rows.
class PSettingsChoiceList : public QWidget
{
    Q_OBJECT

public:
    explicit PSettingsChoiceList(bool dividers, QWidget *parent = nullptr);

    // Takes `row` as the next one, checked when `current`.
    void addRow(PSettingsChoiceRow *row, bool current);
    const QList<PSettingsChoiceRow *> &rows() const { return m_rows; }
    // The checked row; none when the current value is none of the rows'.
    PSettingsChoiceRow *current() const;
    // Where the keyboard lands: the current row, else the first.
    PSettingsChoiceRow *landing() const;

signals:
    void picked(PSettingsChoiceRow *row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateStops();

    bool m_dividers;
    QButtonGroup *m_group;
    PExclusivePicks *m_picks;
    QVBoxLayout *m_column;
    QList<PSettingsChoiceRow *> m_rows;
};
