#pragma once

#include "platform/async/async.h"
#include "platform/async/shared_future.h"
#include "platform/state/async_value.h"
#include "platform/state/detail/element_base.h"
#include "platform/state/ref.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace PStateDetail {

// The state of an asynchronous provider or notifier.
//
// Each build gets a generation number; only the newest build publishes, an older one finishing
// later is dropped. A build that starts after an invalidation keeps the previous value while
// loading; one that starts after a dependency changed begins from plain loading. A failed build
// is retried by the provider's retry choice; meanwhile the state stays loading.
//
// An "attempt" is what future() waiters get: it settles with each build's outcome (also a
// failure that will be retried) or with a value set by a notifier.
template<typename T>
class AsyncElement : public ElementBase
{
public:
    using ElementBase::ElementBase;
    using State = AsyncValue<T>;

    AsyncValue<T> read() const { return m_state; }
    const AsyncValue<T> &state() const { return m_state; }
    const AsyncValue<T> *statePointer() const { return &m_state; }

    // Settles with the current attempt's outcome (at once when it already settled).
    PSharedFuture<T> settledFuture() const { return m_attempt.future(); }

    // A state set by a notifier. Equal states notify nobody. Data or error settle the current
    // attempt and end a pending retry.
    void setState(AsyncValue<T> next)
    {
        if (isDisposed())
            return;
        if (next.isLoading()) {
            openAttempt();
            publish(std::move(next));
            return;
        }
        const AsyncValue<T> outcome = next.kind() == AsyncValue<T>::Kind::Error ? AsyncValue<T>::error(next.error())
                                                                                : AsyncValue<T>::data(*next.value());
        const AsyncValue<T> published = next;
        if (!publish(std::move(next)))
            return;
        if (!(m_state == published))
            return; // a listener set another state meanwhile: that one settles
        ++m_retryToken;
        m_retryCount = 0;
        settle(outcome);
    }

protected:
    // Starts the user's build; the returned task is already running (tasks start eagerly).
    virtual QCoro::Task<T> startBuild(Ref &ref) = 0;

    void performBuild(RebuildReason reason, const std::shared_ptr<RefState> &state) final
    {
        const quint64 generation = ++m_generation;
        ++m_retryToken; // a build supersedes a pending retry
        if (reason != RebuildReason::Retry)
            m_retryCount = 0;

        AsyncValue<T> next;
        switch (reason) {
        case RebuildReason::First:
        case RebuildReason::DependencyChanged:
            break; // plain loading
        case RebuildReason::Invalidated:
            next = AsyncValue<T>::loading().withPrevious(m_state);
            break;
        case RebuildReason::Retry:
            next = m_state.isLoading() ? m_state : AsyncValue<T>::loading().withPrevious(m_state);
            break;
        }
        openAttempt();
        publish(std::move(next));
        if (generation != m_generation || isDisposed())
            return; // a listener rebuilt or disposed this provider meanwhile

        // The Ref lives in the driving coroutine as long as the build runs: the user's build
        // holds a reference to it across its co_awaits.
        auto ref = std::make_shared<Ref>(state);
        QCoro::Task<T> task;
        std::exception_ptr startError;
        try {
            BuildingScope building(*this);
            task = startBuild(*ref);
        } catch (...) {
            startError = std::current_exception();
        }
        drive(std::static_pointer_cast<AsyncElement>(shared_from_this()), generation, std::move(ref), std::move(task),
              startError);
    }

    void onDisposed() override
    {
        ++m_generation;
        ++m_retryToken;
        if (!m_attempt.isCompleted() && !m_attemptClaimed)
            m_attempt.tryFail(
                std::make_exception_ptr(PStateError(name() + QStringLiteral(" was disposed before it settled"))));
    }

private:
    // Holds the element (and so the build function or notifier the build runs in) and the Ref
    // until the build ends, however long the provider has been gone by then.
    static QCoro::Task<void> drive(std::shared_ptr<AsyncElement> self, quint64 generation, std::shared_ptr<Ref> ref,
                                   QCoro::Task<T> task, std::exception_ptr startError)
    {
        std::optional<T> value;
        std::exception_ptr error = startError;
        if (!error) {
            try {
                value.emplace(co_await task);
            } catch (...) {
                error = std::current_exception();
            }
        }
        try {
            self->completeBuild(generation, std::move(value), error);
        } catch (...) {
            PAsync::reportUncaughtError(std::current_exception());
        }
        Q_UNUSED(ref)
    }

    void completeBuild(quint64 generation, std::optional<T> value, std::exception_ptr error)
    {
        if (isDisposed() || generation != m_generation)
            return; // superseded by a newer build, or disposed: dropped

        if (error) {
            if (const auto delay = retryDelay(m_retryCount, error)) {
                ++m_retryCount;
                const quint64 token = ++m_retryToken;
                std::weak_ptr<ElementBase> weak = weak_from_this();
                scheduleRetry(*delay, [weak, token] {
                    if (const auto self = weak.lock())
                        static_cast<AsyncElement &>(*self).retryFired(token);
                });
                // The state stays loading; waiters learn of this attempt's failure.
                settle(AsyncValue<T>::error(error));
                return;
            }
            m_retryCount = 0;
            publish(AsyncValue<T>::error(error).withPrevious(m_state));
            if (generation == m_generation && !isDisposed())
                settle(AsyncValue<T>::error(error));
            return;
        }

        m_retryCount = 0;
        const AsyncValue<T> outcome = AsyncValue<T>::data(std::move(*value));
        publish(outcome);
        if (generation == m_generation && !isDisposed())
            settle(outcome);
    }

    void retryFired(quint64 token)
    {
        if (isDisposed() || token != m_retryToken)
            return;
        try {
            if (isDirty())
                ensureFresh();
            else if (isParked())
                markDirty(RebuildReason::Retry); // nobody looks now: retried once someone does
            else
                runBuild(RebuildReason::Retry);
        } catch (...) {
            PAsync::reportUncaughtError(std::current_exception());
        }
    }

    // Stores and announces a new state; false (and nobody told) when it equals the old one.
    bool publish(AsyncValue<T> next)
    {
        if (next == m_state)
            return false;
        AsyncValue<T> previous = std::exchange(m_state, std::move(next));
        this->announce([this, previous = std::move(previous), current = m_state](Audience audience) {
            this->tell(audience, [&](Listener &listener) {
                if (listener.onChange)
                    listener.onChange(&previous, &current);
            });
        });
        return true;
    }

    // A fresh attempt, unless the current one is still open.
    void openAttempt()
    {
        if (m_attempt.isCompleted() || m_attemptClaimed) {
            m_attempt = PPromise<T>();
            m_attemptClaimed = false;
        }
    }

    // Completes the current attempt with `outcome` (data or error); after a completed one a
    // fresh attempt takes it. The waiters resume after the listeners heard of it.
    void settle(const AsyncValue<T> &outcome)
    {
        openAttempt();
        m_attemptClaimed = true; // completed by the round below, maybe after queued ones
        this->announce([this, outcome, attempt = m_attempt](Audience audience) mutable {
            this->tell(audience, [&](Listener &listener) {
                if (listener.onSettle)
                    listener.onSettle(&outcome);
            });
            if (audience != Audience::Others)
                return;
            if (outcome.hasError())
                attempt.tryFail(outcome.error());
            else
                attempt.tryComplete(*outcome.value());
        });
    }

    AsyncValue<T> m_state;
    PPromise<T> m_attempt;
    // The current attempt's outcome is decided; its completion may still wait behind queued
    // announcements.
    bool m_attemptClaimed = false;
    quint64 m_generation = 0;
    quint64 m_retryToken = 0;
    int m_retryCount = 0;
};

template<typename T>
class FutureProviderElement final : public AsyncElement<T>
{
public:
    FutureProviderElement(const ::ProviderBase &provider, std::function<QCoro::Task<T>(Ref &)> build)
        : AsyncElement<T>(provider)
        , m_build(std::move(build))
    {
    }

protected:
    QCoro::Task<T> startBuild(Ref &ref) override { return m_build(ref); }

private:
    std::function<QCoro::Task<T>(Ref &)> m_build;
};

} // namespace PStateDetail
