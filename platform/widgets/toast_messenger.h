#pragma once

#include "platform/widgets/toast.h"

#include <QObject>
#include <QPointer>

// Shows the toasts of one window, one at a time. A new toast replaces the current one: the current
// one starts hiding at once and the new one follows as soon as it is gone; a toast that is still
// waiting for its turn is replaced by a newer one.
class PToastMessenger : public QObject
{
    Q_OBJECT

public:
    // Serves `window` (a top-level widget) and lives as its child.
    explicit PToastMessenger(QWidget *window);

    // The messenger serving the context's window, or the nearest window up the chain of parent
    // windows; nullptr when there is none.
    static PToastMessenger *find(const QWidget *context);
    // As find, but installs a messenger on the context's window when none serves it yet.
    // nullptr only without a context.
    static PToastMessenger *forContext(QWidget *context);

    QWidget *window() const { return m_window; }

    // Shows a toast with plain `text`; returns it (owned by the window).
    PToast *show(const QString &text, const QColor &background, const QColor &foreground,
                 PToast::Timing timing = PToast::defaultTiming());
    // Starts hiding the current toast, if any.
    void hideCurrent();

    // The toast shown (or fading in or out), and the one waiting for it to go.
    PToast *current() const { return m_current; }
    PToast *pending() const { return m_pending; }

signals:
    void toastShown(const QString &text);
    void toastHidden(const QString &text);

private:
    void presentPending();
    void currentDismissed(PToast *toast);

    QPointer<QWidget> m_window;
    QPointer<PToast> m_current;
    QPointer<PToast> m_pending;
};
