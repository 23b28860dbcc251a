/*
 * ProviderContainer is a thin facade that forwards each call to a ContainerCore it creates from
 * the overrides and options.
 */
#include "platform/state/provider_container.h"

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides, ProviderContainerOptions options)
    : m_core(std::make_shared<PStateDetail::ContainerCore>(this, std::move(overrides), std::move(options)))
{
}

ProviderContainer::~ProviderContainer()
{
    // The facade is detached before the core is disposed, so disposal runs with the core already
    // unlinked from this object.
    m_core->detachFacade();
    m_core->dispose();
}

PStateDetail::ContainerCore &ProviderContainer::core() const
{
    // Reads, watches and listens go through core(), which throws once the container is disposed.
    // invalidate, exists, dispose and options call m_core directly.
    m_core->throwIfDisposed();
    return *m_core;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    m_core->invalidate(provider);
}

void ProviderContainer::invalidate(const ProviderFamilyBase &family)
{
    m_core->invalidateFamily(family);
}

bool ProviderContainer::exists(const ProviderBase &provider) const
{
    return m_core->find(provider) != nullptr;
}

void ProviderContainer::dispose()
{
    m_core->dispose();
}

bool ProviderContainer::isDisposed() const
{
    return m_core->isDisposed();
}

const ProviderContainerOptions &ProviderContainer::options() const
{
    return m_core->options();
}
