#pragma once

#include <QIcon>
#include <QWidget>

class QLineEdit;

// A picture at the start of a line edit, for the eye only (an envelope before an e-mail address):
// drawn where QLineEdit draws the icon of a leading action, the text moved aside as for one. A
// leading action would be a button that does nothing, announced by screen readers and pressed by
// the pointer; this is none. It follows the field's size, style and direction, and owns the
// field's text margins at its start and end.
class PLineEditIcon : public QWidget
{
    Q_OBJECT

public:
    explicit PLineEditIcon(QLineEdit *field);

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    // The side of the square the icon is drawn in, as the field's style gives it.
    int iconSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLineEdit *m_field;
    QIcon m_icon;
};
