#pragma once

#include <QAbstractButton>
#include <QString>

// One row of a choice list in a dialog (PSettingsChoiceList): the text, shown in the primary colour
// on a soft background when selected, with a check mark at its end when asked for. Selected is
// checked: a screen reader finds the row as a radio button of its list, checked for the current
// choice.
class PSettingsChoiceRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PSettingsChoiceRow(QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }
    // Whether a selected row carries a check mark.
    void setShowsCheckMark(bool shows);
    bool showsCheckMark() const { return m_showsCheckMark; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_showsCheckMark = false;
};
