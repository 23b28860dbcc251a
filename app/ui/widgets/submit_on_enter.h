#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Wraps a form: while enabled, Enter or the keypad's Enter pressed anywhere inside the child (with
// no Control, Shift, Alt or Meta held; key repeats count) runs the submit action once per key press.
// A key press reaches it after the focused widget has passed on it, as a single-line field does.
class PSubmitOnEnter : public QWidget
{
    Q_OBJECT

public:
    using Submit = std::function<void()>;

    PSubmitOnEnter(QWidget *child, Submit submit, bool enabled = true, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isSubmitEnabled() const { return m_enabled; }
    void setSubmitEnabled(bool enabled);
    void setSubmit(Submit submit);

    // Whether `event` is a submitting key press.
    static bool isSubmitKey(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_child;
    Submit m_submit;
    bool m_enabled;
};
