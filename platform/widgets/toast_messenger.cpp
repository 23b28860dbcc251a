/*
 * Keeps one toast at a time per window. show puts the new toast in m_pending, dropping an older
 * pending one, and either presents it at once or dismisses m_current; when the current toast emits
 * dismissed, currentDismissed deletes it and presents whatever is pending. Both pointers are
 * QPointers, so a toast destroyed elsewhere reads as null.
 */
#include "platform/widgets/toast_messenger.h"

#include <QWidget>

PToastMessenger::PToastMessenger(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("toastMessenger"));
}

PToastMessenger *PToastMessenger::find(const QWidget *context)
{
    for (const QWidget *widget = context; widget;) {
        const QWidget *window = widget->window();
        if (auto *messenger = window->findChild<PToastMessenger *>(QString(), Qt::FindDirectChildrenOnly))
            return messenger;
        widget = window->parentWidget();
    }
    return nullptr;
}

PToastMessenger *PToastMessenger::forContext(QWidget *context)
{
    if (!context)
        return nullptr;
    if (auto *messenger = find(context))
        return messenger;
    // The new messenger is a child of the window, so the next find locates it there.
    return new PToastMessenger(context->window());
}

PToast *PToastMessenger::show(const QString &text, const QColor &background, const QColor &foreground,
                              PToast::Timing timing)
{
    if (!m_window)
        return nullptr;
    if (m_pending)
        m_pending->deleteLater();
    m_pending = new PToast(text, background, foreground, timing, m_window);
    PToast *created = m_pending;
    if (m_current)
        m_current->dismiss();
    else
        presentPending();
    return created;
}

void PToastMessenger::hideCurrent()
{
    if (m_current)
        m_current->dismiss();
}

void PToastMessenger::presentPending()
{
    if (!m_pending)
        return;
    m_current = m_pending;
    m_pending = nullptr;
    PToast *toast = m_current;
    connect(toast, &PToast::dismissed, this, [this, toast] { currentDismissed(toast); });
    toast->present();
    emit toastShown(toast->text());
}

void PToastMessenger::currentDismissed(PToast *toast)
{
    // A dismissed signal from a toast that is no longer current is ignored.
    if (toast != m_current)
        return;
    const QString text = toast->text();
    m_current = nullptr;
    toast->deleteLater();
    emit toastHidden(text);
    presentPending();
}
