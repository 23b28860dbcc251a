/*
 * Wraps one child in a margin-less layout and filters the child's key presses: while enabled, an
 * unmodified Return or keypad Enter runs the submit callback and is swallowed, and every other
 * event takes Qt's usual path.
 */
#include "app/ui/widgets/submit_on_enter.h"

#include <QKeyEvent>
#include <QVBoxLayout>

PSubmitOnEnter::PSubmitOnEnter(QWidget *child, Submit submit, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_submit(std::move(submit))
    , m_enabled(enabled)
{
    setObjectName(QStringLiteral("submitOnEnter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
        // Key presses that the focused widget inside does not use travel up to the child.
        child->installEventFilter(this);
    }
}

void PSubmitOnEnter::setSubmitEnabled(bool enabled)
{
    m_enabled = enabled;
}

void PSubmitOnEnter::setSubmit(Submit submit)
{
    m_submit = std::move(submit);
}

bool PSubmitOnEnter::isSubmitKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The keypad flag is dropped first so keypad Enter passes; Shift+Return keeps Shift and gives
    // false, so it is left alone.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    return (held & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

bool PSubmitOnEnter::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the child only, so it sees a key press after the focused descendant
    // declined it and Qt passed it up.
    if (watched == m_child && event->type() == QEvent::KeyPress && m_enabled) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isSubmitKey(key)) {
            key->accept();
            if (m_submit)
                m_submit();
            // True ends the event here even when no callback is set, so the child never handles
            // the key itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
