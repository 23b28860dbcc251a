#include "platform/state/provider_override.h"

ProviderOverride::ProviderOverride(const ProviderBase *provider, ElementFactory factory)
    : m_target(provider)
    , m_factory(std::move(factory))
{
}

ProviderOverride::ProviderOverride(const ProviderFamilyBase *family, ElementFactory factory)
    : m_target(family)
    , m_factory(std::move(factory))
{
}
