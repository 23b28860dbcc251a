#include "platform/widgets/keyboard_menu.h"

#include <QAccessible>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// How long a menu opened from the keyboard waits for the window system's word that the window
// under it is active again (see below) before it starts on its first item all the same.
constexpr auto activationWait = 200ms;

// Watches the button for what opens its menu (a key or the pointer), the menu for its showing and
// hiding, and the button's window for its activation while the menu opens.
class KeyboardMenuWatch : public QObject
{
public:
    KeyboardMenuWatch(QToolButton *button, QMenu *menu)
        : QObject(button)
        , m_button(button)
        , m_menu(menu)
    {
        m_activationWait.setSingleShot(true);
        m_activationWait.setInterval(activationWait);
        connect(&m_activationWait, &QTimer::timeout, this, [this] { startOnFirstItem(); });
        button->installEventFilter(this);
        menu->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Told apart as objects: a menu being destroyed tells of its actions going after it is a
        // QMenu no more, and no typed pointer may look at it then.
        if (watched == m_menu.data()) {
            if (event->type() == QEvent::Show && m_byKeyboard) {
                // The menu's keyboard grab has the window system activate the window under it
                // once more (X11: a focus-in after the grab), which Qt's bridge tells a reader as
                // that window activated; Orca then says the window's name and leaves an item told
                // before it. So the first item becomes current after that word, or after a while
                // without one (no window manager, another platform).
                m_window = m_button->window();
                m_window->installEventFilter(this);
                m_activationWait.start();
            } else if (event->type() == QEvent::Hide) {
                m_byKeyboard = false;
                stopWaiting();
                // Qt gives the keyboard back to the button without a word of it: a reader would
                // stay on the item of a menu that is gone. Once the menu's choice has run (a
                // dialog it opened has the keyboard then).
                QMetaObject::invokeMethod(this, [this] { tellFocusBack(); }, Qt::QueuedConnection);
            }
            return false;
        }
        if (watched == m_window.data()) {
            if (event->type() == QEvent::WindowActivate) {
                stopWaiting();
                QMetaObject::invokeMethod(this, [this] { startOnFirstItem(); }, Qt::QueuedConnection);
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            // The key that opens the menu (Space) reaches the button first, and the menu opens
            // while the button handles it.
            m_byKeyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_byKeyboard = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void stopWaiting()
    {
        m_activationWait.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = nullptr;
    }

    void startOnFirstItem()
    {
        stopWaiting();
        QMenu *shown = menu();
        if (!shown || !shown->isVisible() || shown->activeAction())
            return;
        for (QAction *action : shown->actions()) {
            if (action->isVisible() && !action->isSeparator() && action->isEnabled()) {
                shown->setActiveAction(action);
                return;
            }
        }
    }

    void tellFocusBack()
    {
        if (!QAccessible::isActive() || !m_button || !m_button->hasFocus() || (menu() && menu()->isVisible()))
            return;
        QAccessibleEvent event(m_button.data(), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

    QPointer<QToolButton> m_button;
    // Held as objects: a menu being destroyed is no QMenu any more when it tells of its actions going.
    QMenu *menu() const { return qobject_cast<QMenu *>(m_menu.data()); }
    QPointer<QObject> m_menu;
    QPointer<QObject> m_window;
    QTimer m_activationWait;
    bool m_byKeyboard = false;
};

} // namespace

void PKeyboardMenu::install(QToolButton *button)
{
    if (button && button->menu())
        new KeyboardMenuWatch(button, button->menu());
}
