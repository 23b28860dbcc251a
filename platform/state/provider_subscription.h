#pragma once

#include <memory>

namespace PStateDetail {
struct Listener;
}

// A listener of ProviderContainer::listen (or ProviderWatcher). Closing it, or destroying it,
// stops the calls; an auto-dispose provider left without listeners is then disposed on the next
// event-loop turn. Safe to close after the container is gone.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::shared_ptr<PStateDetail::Listener> listener);
    ProviderSubscription(ProviderSubscription &&other) noexcept;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept;
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription();

    void close();
    // False once closed, or once its provider was disposed.
    bool isActive() const;

    // A suspended subscription (of a hidden page) still keeps an auto-dispose provider alive and
    // is still called when the provider changes, but it does not make the container rebuild a
    // stale provider on the event-loop turn: nothing is rebuilt only for it. Waking it up lets
    // the next turn rebuild what was left stale meanwhile.
    void setSuspended(bool suspended);
    bool isSuspended() const;

private:
    std::shared_ptr<PStateDetail::Listener> m_listener;
};
