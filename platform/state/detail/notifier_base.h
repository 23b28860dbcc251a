#pragma once

#include "platform/async/alive_guard.h"
#include "platform/state/ref.h"

#include <memory>
#include <optional>

namespace PStateDetail {

struct NotifierAccess;

// What synchronous and asynchronous notifiers share: the link to their provider's state and the
// ref of the current build. A notifier is created once per provider in a container and kept
// across rebuilds; it is destroyed when its provider is disposed.
class NotifierBase
{
public:
    NotifierBase(const NotifierBase &) = delete;
    NotifierBase &operator=(const NotifierBase &) = delete;
    virtual ~NotifierBase();

    // The ref of the provider's current build. To test later whether the build (or the call)
    // that started a wait is still current, copy it before the co_await:
    //     Ref ref = this->ref(); co_await ...; if (!ref.mounted()) co_return;
    Ref ref() const { return Ref(m_ref); }
    // False once the provider was disposed.
    bool mounted() const { return m_ref && m_ref->mounted; }
    // Keeps this notifier (and its provider's state) in memory while held, also after the
    // provider was disposed or its container destroyed. A method that awaits takes one first:
    // `this` then stays valid across every co_await, and mounted() tells whether the provider is
    // still there (a disposed provider ignores setState):
    //     const auto hold = keepAlive(); co_await ...; if (mounted()) setState(...);
    // Empty for a notifier that was never attached to a provider.
    std::shared_ptr<const void> keepAlive() const;
    // Expires when this notifier is destroyed. For callbacks that may run after every method
    // ended (timers, queued calls, hooks of other objects); a method takes keepAlive() instead.
    PAliveToken aliveToken() const { return m_alive.token(); }

protected:
    NotifierBase();
    ElementBase *element() const { return m_element; }
    [[noreturn]] static void throwDetached();

private:
    friend struct NotifierAccess;
    std::shared_ptr<RefState> m_ref;
    ElementBase *m_element = nullptr; // owns this notifier
    PAliveGuard m_alive;
};

struct NotifierAccess
{
    static void bindElement(NotifierBase &notifier, ElementBase *element) { notifier.m_element = element; }
    static void bindRef(NotifierBase &notifier, std::shared_ptr<RefState> ref) { notifier.m_ref = std::move(ref); }

    template<typename N, typename Arg>
    static void setArg(N &notifier, Arg arg)
    {
        notifier.m_arg.emplace(std::move(arg));
    }
};

} // namespace PStateDetail
