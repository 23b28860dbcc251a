#pragma once

#include "app/ui/widgets/open_dialog.h"
#include "platform/state/provider_watcher.h"
#include "platform/widgets/reading_order.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class ProviderContainer;

// What became of an action a screen ran (PScreenOf::runAction, PScreenOf::awaitAction).
class PScreenActionResult
{
public:
    PScreenActionResult() = default;
    PScreenActionResult(std::exception_ptr failure, bool screenGone)
        : failure(std::move(failure))
        , screenGone(screenGone)
    {
    }

    // The action's failure; none when it succeeded.
    std::exception_ptr failure;
    // The screen went while the action ran: destroyed (nothing of it may be touched any more), or,
    // for PScreenAction::runWhileShown, hidden (it says nothing more).
    bool screenGone = false;

    bool succeeded() const { return !failure; }
    // The action succeeded and the screen is still there to go on with.
    explicit operator bool() const { return succeeded() && !screenGone; }
};

// The same for an action that gives a value: the value when it succeeded (also when the screen went
// meanwhile), none when it failed.
template<typename T>
class PScreenActionValue : public PScreenActionResult
{
public:
    PScreenActionValue() = default;
    PScreenActionValue(PScreenActionResult outcome, std::optional<T> value)
        : PScreenActionResult(std::move(outcome))
        , value(std::move(value))
    {
    }

    std::optional<T> value;
};

// What running an action of type QCoro::Task<T> gives.
template<typename T>
using PScreenActionOutcome = std::conditional_t<std::is_void_v<T>, PScreenActionResult, PScreenActionValue<T>>;

namespace PScreenAction {

// The user text of an action's failure.
using FailureText = std::function<QString(const std::exception_ptr &error)>;

// The fixed user text of a failed write (PAppError::writeMessage), or `fallback` when no rule knows it.
FailureText writeMessageOr(QString fallback);
// The fixed user text of a failed read (PAppError::readMessage), or `fallback` when no rule knows it.
FailureText readMessageOr(QString fallback);
// Always `text`, whatever the failure.
FailureText fixed(QString text);

// When the screen counts as gone for what follows an action.
enum class Presence {
    // Once it is destroyed.
    exists,
    // Also while it is hidden (a page left by a navigation, on its way out).
    shown,
};

// After an action ended: reports a failure under `reportContext` when that is not empty (most
// actions fail in a notifier that has reported it already) and, with a `failureText`, shows it as
// an error toast while the screen is still there. Never fails.
QCoro::Task<PScreenActionResult> settle(QPointer<QWidget> screen, Presence presence, ProviderContainer &container,
                                        std::exception_ptr failure, FailureText failureText, QString reportContext);

namespace detail {
template<typename T>
QCoro::Task<PScreenActionOutcome<T>> run(QPointer<QWidget> screen, Presence presence, ProviderContainer &container,
                                         QCoro::Task<T> action, FailureText failureText, QString reportContext)
{
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(action);
        } else {
            value.emplace(co_await std::move(action));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto settling = settle(std::move(screen), presence, container, failure, std::move(failureText),
                           std::move(reportContext));
    PScreenActionResult outcome = co_await std::move(settling);
    if constexpr (std::is_void_v<T>)
        co_return outcome;
    else
        co_return PScreenActionValue<T>(std::move(outcome), std::move(value));
}
} // namespace detail

// The one way an action started for a screen is awaited: its value or failure is taken, a failure
// reported and shown (see settle), and the caller told whether the screen is still there. Never
// fails itself. For code that shows on a screen without being one (a flow, a dialog helper).
template<typename T>
QCoro::Task<PScreenActionOutcome<T>> run(QPointer<QWidget> screen, ProviderContainer &container, QCoro::Task<T> action,
                                         FailureText failureText, QString reportContext)
{
    return detail::run(std::move(screen), Presence::exists, container, std::move(action), std::move(failureText),
                       std::move(reportContext));
}
// As above, with the screen counted as gone also while it is hidden.
template<typename T>
QCoro::Task<PScreenActionOutcome<T>> runWhileShown(QPointer<QWidget> screen, ProviderContainer &container,
                                                   QCoro::Task<T> action, FailureText failureText,
                                                   QString reportContext)
{
    return detail::run(std::move(screen), Presence::shown, container, std::move(action), std::move(failureText),
                       std::move(reportContext));
}

} // namespace PScreenAction

namespace PScreenLook {

// The language and theme a screen is shown in, as "<locale tag>/<0 or 1 for dark>": a screen that
// makes parts of itself anew only when what they show changes keeps this in the key it compares,
// so a new language or theme makes them anew too.
QString key(const QWidget *context);

} // namespace PScreenLook

// The base of every page and screen part: a widget of type `Base` with one render() that brings
// every child up to date from the current state, texts included. The derived constructor builds
// the children and then calls render() once; render() runs again on every QEvent::LanguageChange
// (and on theme changes once followTheme() was called) and, for a screen made with a container,
// whenever a provider it watched in its last render changes.
//
//     PLoginPage::PLoginPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
//         : PScreen(container, parent)
//     {
//         ... build the children ...
//         render();
//     }
//
//     void PLoginPage::render()
//     {
//         const bool busy = watcher().watch(authNotifierProvider) == PAuthState::loading;
//         ...
//     }
//
// A screen made with a container also runs its actions through runAction(), which shows a failure
// as an error toast and tells whether the screen may still be touched.
template<typename Base>
class PScreenOf : public Base
{
public:
    // What the watcher of a hidden screen does.
    enum class WhileHidden {
        // Holds its renders back until the screen shows again (a page under the top one).
        suspend,
        // Goes on: for a screen that shows or hides itself by what it watches.
        keepWatching,
    };

    // A screen part that watches nothing and runs no actions.
    explicit PScreenOf(QWidget *parent = nullptr)
        : Base(parent)
    {
    }

    // A page or screen part that watches the providers of `container` and runs actions on it.
    explicit PScreenOf(ProviderContainer &container, QWidget *parent = nullptr)
        : PScreenOf(container, WhileHidden::suspend, parent)
    {
    }

    PScreenOf(ProviderContainer &container, WhileHidden whileHidden, QWidget *parent = nullptr)
        : Base(parent)
        , m_container(&container)
        , m_watcher(std::make_unique<ProviderWatcher>(container, [this] { renderChanged(); }))
    {
        if (whileHidden == WhileHidden::suspend)
            suspendWhileHidden();
    }

    // Brings every child up to date from the current state, texts included.
    virtual void render() = 0;

protected:
    // Only for a screen made with a container.
    ProviderContainer &container() const
    {
        Q_ASSERT(m_container);
        return *m_container;
    }
    // What render() watches the providers with. Only for a screen made with a container.
    ProviderWatcher &watcher() const
    {
        Q_ASSERT(m_watcher);
        return *m_watcher;
    }

    // Awaits `action`, started by the caller, and shows its failure on this screen as an error toast
    // with the fixed user text of a failed write or `fallbackText` (an action that only reads passes
    // PScreenAction::readMessageOr as its failure text instead). When the result is true, the action
    // succeeded and this screen still exists; otherwise the caller touches this screen only when
    // the result's screenGone is false. An action that gives a value hands it back in the result
    // (PScreenActionValue::value, present when the action succeeded).
    //
    //     auto signIn = container().notifier(authNotifierProvider).signIn(email, password);
    //     auto run = runAction(std::move(signIn), fallback);
    //     if (!co_await std::move(run))
    //         co_return;
    //     navigation.go(QStringLiteral("/"));
    //
    //     auto saving = container().notifier(presetsProvider).savePreset(name, filters);
    //     auto run = runAction(std::move(saving), PScreenAction::fixed(failedText), u"Page.save failed"_s);
    //     const PScreenActionValue<std::optional<Preset>> saved = co_await std::move(run);
    //     if (saved && *saved.value) ...
    template<typename T>
    QCoro::Task<PScreenActionOutcome<T>> runAction(QCoro::Task<T> action, QString fallbackText)
    {
        return start(std::move(action), PScreenAction::writeMessageOr(std::move(fallbackText)), QString());
    }
    // As above; the failure is first reported under `reportContext` ("EmailVerificationPage.resend
    // failed"), for actions whose failure nobody else reports.
    template<typename T>
    QCoro::Task<PScreenActionOutcome<T>> runAction(QCoro::Task<T> action, QString fallbackText, QString reportContext)
    {
        return start(std::move(action), PScreenAction::writeMessageOr(std::move(fallbackText)), std::move(reportContext));
    }
    // As above, with a text of the screen's own for the failure.
    template<typename T>
    QCoro::Task<PScreenActionOutcome<T>> runAction(QCoro::Task<T> action, PScreenAction::FailureText failureText,
                                                   QString reportContext)
    {
        return start(std::move(action), std::move(failureText), std::move(reportContext));
    }
    // Awaits `action` and shows nothing: for a screen that shows the failure in place.
    template<typename T>
    QCoro::Task<PScreenActionOutcome<T>> awaitAction(QCoro::Task<T> action)
    {
        return start(std::move(action), {}, QString());
    }

    // Opens `dialog`, made as a child of this screen, and waits until it is closed: the given
    // member's value when it was accepted; none otherwise, and whenever this screen went meanwhile.
    template<typename Dialog, typename Result>
    QCoro::Task<std::optional<Result>> ask(Dialog *dialog, std::optional<Result> (Dialog::*result)() const)
    {
        const QPointer<QWidget> self(this);
        auto answer = openDialogForResult(dialog, result);
        std::optional<Result> value = co_await std::move(answer);
        if (!self)
            co_return std::nullopt;
        co_return value;
    }

    // Renders also when the theme changes (the palette or the style): for a screen whose render()
    // picks colours. A theme change styles every widget anew, one after the other, and tells each
    // of it more than once: the screen renders once, after it (before it paints), and a hidden
    // screen when it shows again.
    void followTheme() { m_followsTheme = true; }

    void changeEvent(QEvent *event) override
    {
        Base::changeEvent(event);
        const QEvent::Type type = event->type();
        if (type == QEvent::LanguageChange) {
            render();
        } else if (m_followsTheme && (type == QEvent::PaletteChange || type == QEvent::StyleChange) && !m_lookChanged) {
            m_lookChanged = true;
            // Before the window paints: its paint requests have a lower priority.
            if (this->isVisible())
                QMetaObject::invokeMethod(this, [this] { renderNewLook(); }, Qt::QueuedConnection);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            renderNewLook();
        return Base::event(event);
    }

private:
    template<typename T>
    QCoro::Task<PScreenActionOutcome<T>> start(QCoro::Task<T> action, PScreenAction::FailureText failureText,
                                               QString reportContext)
    {
        return PScreenAction::run(QPointer<QWidget>(this), container(), std::move(action), std::move(failureText),
                                  std::move(reportContext));
    }

    // The render a theme change asked for, once.
    void renderNewLook()
    {
        if (std::exchange(m_lookChanged, false))
            render();
    }

    // A render for what changed; a page that came on screen before it had anything to show takes
    // the keyboard focus once it has (PReadingOrder::landFocus).
    void renderChanged()
    {
        render();
        PReadingOrder::settleLanding(this);
    }

    // Holds the renders of a hidden screen (a page under the top one) back until it shows again;
    // meanwhile nothing it watches is rebuilt only for it, so it starts no request.
    void suspendWhileHidden() { m_watcher->followVisibility(this); }

    ProviderContainer *m_container = nullptr;
    std::unique_ptr<ProviderWatcher> m_watcher;
    bool m_followsTheme = false;
    // A theme change is not rendered yet.
    bool m_lookChanged = false;
};

// A page or screen part that is a plain widget.
using PScreen = PScreenOf<QWidget>;
