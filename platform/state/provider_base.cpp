/*
 * Constructs a provider from its name and settings, hands out shared pins that run the release
 * callback, and makes the error a must-be-overridden provider throws.
 */
#include "platform/state/provider_base.h"

#include "platform/errors/exceptions.h"

ProviderBase::ProviderBase(QString name, ProviderSettings settings)
    : m_name(std::move(name))
    , m_settings(std::move(settings))
{
}

ProviderBase::~ProviderBase() = default;

std::shared_ptr<const void> ProviderBase::pin() const
{
    if (!m_release)
        return nullptr;
    // While any pin lives, callers share it, so release runs once, when its last holder drops it.
    if (auto held = m_pin.lock())
        return held;
    // The deleter owns its copy of `release`: it may destroy this provider.
    std::shared_ptr<const void> held(static_cast<const void *>(this),
                                     [release = m_release](const void *) { release(); });
    m_pin = held;
    return held;
}

PUnsupportedError providerMustBeOverriddenError(const QString &providerName)
{
    return PUnsupportedError(providerName + QStringLiteral(" must be overridden at ProviderContainer creation"));
}
