/*
 * Makes an override for one provider, which is pinned while the override lives, or for a whole
 * family, which is not pinned.
 */
#include "platform/state/provider_override.h"

#include "platform/state/provider_base.h"

ProviderOverride::ProviderOverride(const ProviderBase *provider, ElementFactory factory)
    : m_target(provider)
    , m_factory(std::move(factory))
    , m_pin(provider ? provider->pin() : nullptr)
{
}

ProviderOverride::ProviderOverride(const ProviderFamilyBase *family, ElementFactory factory)
    : m_target(family)
    , m_factory(std::move(factory))
{
}
