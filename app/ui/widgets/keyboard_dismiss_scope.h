#pragma once

#include <QPointer>
#include <QWidget>

// Wraps a page so that a click outside the text field that has focus takes the focus from it, and
// scrolling a view inside by dragging (its scroll bar, or a touch pad) does the same.
class PKeyboardDismissScope : public QWidget
{
    Q_OBJECT

public:
    explicit PKeyboardDismissScope(QWidget *child, QWidget *parent = nullptr);
    ~PKeyboardDismissScope() override;

    QWidget *child() const { return m_child; }

    // Whether `widget` takes text input (line and text edits, spin boxes, editable combo boxes).
    static bool isTextInput(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismissUnless(const QWidget *target);

    QPointer<QWidget> m_child;
};
