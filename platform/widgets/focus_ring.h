#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A ring around a control while the keyboard is on it, for a control that draws none itself (the
// icon button of a line edit's action): a widget of its own above the control, drawn only while
// the control has the focus, transparent to the pointer. It follows the control's place and size
// and goes with it.
class PFocusRing : public QWidget
{
    Q_OBJECT

public:
    explicit PFocusRing(QWidget *control);

    QColor color() const { return m_color; }
    // Invalid: the palette's highlight.
    void setColor(const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_control;
    QColor m_color;
};
