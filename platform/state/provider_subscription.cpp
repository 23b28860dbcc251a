/*
 * Owns one listener handle and detaches it from its provider at most once. close() swaps the
 * pointer out before detaching, so an explicit close, a move assignment and the destructor can all
 * call it without detaching twice. Suspension goes through the listener's owner while that owner
 * is alive; otherwise it is only recorded on the listener.
 */
#include "platform/state/provider_subscription.h"

#include "platform/state/detail/element_base.h"

ProviderSubscription::ProviderSubscription(std::shared_ptr<PStateDetail::Listener> listener)
    : m_listener(std::move(listener))
{
}

ProviderSubscription::ProviderSubscription(ProviderSubscription &&other) noexcept
    : m_listener(std::move(other.m_listener))
{
}

ProviderSubscription &ProviderSubscription::operator=(ProviderSubscription &&other) noexcept
{
    if (this != &other) {
        close();
        m_listener = std::move(other.m_listener);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription()
{
    close();
}

void ProviderSubscription::close()
{
    if (const auto listener = std::exchange(m_listener, nullptr))
        PStateDetail::detachListener(listener);
}

bool ProviderSubscription::isActive() const
{
    return m_listener && m_listener->active;
}

void ProviderSubscription::setSuspended(bool suspended)
{
    if (!m_listener)
        return;
    // With the owner gone there is no container to tell, so only the flag changes, and
    // isSuspended() still reports it.
    if (const auto owner = m_listener->owner.lock())
        owner->setSuspended(*m_listener, suspended);
    else
        m_listener->suspended = suspended;
}

bool ProviderSubscription::isSuspended() const
{
    return m_listener && m_listener->suspended;
}
