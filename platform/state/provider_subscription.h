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

private:
    std::shared_ptr<PStateDetail::Listener> m_listener;
};
