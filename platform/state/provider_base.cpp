#include "platform/state/provider_base.h"

#include "platform/errors/exceptions.h"

ProviderBase::ProviderBase(QString name, ProviderSettings settings)
    : m_name(std::move(name))
    , m_settings(std::move(settings))
{
}

ProviderBase::~ProviderBase() = default;

PUnsupportedError providerMustBeOverriddenError(const QString &providerName)
{
    return PUnsupportedError(providerName + QStringLiteral(" must be overridden at ProviderContainer creation"));
}
