/*
 * Stores a family's name and settings; the destructor is defaulted.
 */
#include "platform/state/provider_family.h"

ProviderFamilyBase::ProviderFamilyBase(QString name, ProviderSettings settings)
    : m_name(std::move(name))
    , m_settings(std::move(settings))
{
}

ProviderFamilyBase::~ProviderFamilyBase() = default;
