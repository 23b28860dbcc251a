#pragma once

#include "platform/errors/exceptions.h"
#include "platform/state/retry.h"

#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

class ProviderFamilyBase;
namespace PStateDetail {
class ContainerCore;
class ElementBase;
} // namespace PStateDetail

// How long a provider's state lives in a container.
enum class ProviderLifetime {
    KeepAlive,   // built on first use, kept until the container is disposed (the default)
    AutoDispose, // disposed once nothing watches or listens to it, checked on the next event-loop turn
};
inline constexpr ProviderLifetime KeepAlive = ProviderLifetime::KeepAlive;
inline constexpr ProviderLifetime AutoDispose = ProviderLifetime::AutoDispose;

// The options of a provider declaration, given after its build function in any order:
//     FutureProvider<int> p{"p", build, AutoDispose, Retry::off()};
struct ProviderSettings
{
    ProviderLifetime lifetime = ProviderLifetime::KeepAlive;
    Retry retry;

    void apply(ProviderLifetime value) { lifetime = value; }
    void apply(const Retry &value) { retry = value; }
    void apply(const ProviderSettings &value) { *this = value; }

    template<typename... Options>
    static ProviderSettings from(const Options &...options)
    {
        ProviderSettings settings;
        (settings.apply(options), ...);
        return settings;
    }
};

template<typename O>
concept ProviderOption = std::same_as<std::decay_t<O>, ProviderLifetime> || std::same_as<std::decay_t<O>, Retry>
    || std::same_as<std::decay_t<O>, ProviderSettings>;

// A provider is a declaration: a name, a way to build a value and options. Its state lives in a
// ProviderContainer, one per container; the provider object is the key (declare providers as
// global `inline const` objects, never copy them).
class ProviderBase
{
public:
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase();

    const QString &name() const { return m_name; }
    ProviderLifetime lifetime() const { return m_settings.lifetime; }
    bool isAutoDispose() const { return m_settings.lifetime == ProviderLifetime::AutoDispose; }
    const Retry &retry() const { return m_settings.retry; }
    const ProviderSettings &settings() const { return m_settings; }
    // The family this provider belongs to, or nullptr.
    const ProviderFamilyBase *family() const { return m_family; }

    // Keeps this provider object for as long as the pin is held: nullptr for a declared provider
    // (it lives as long as the program); a family member goes from its family once no container
    // holds its state and no override names it.
    std::shared_ptr<const void> pin() const;
    bool isPinned() const { return !m_pin.expired(); }

protected:
    ProviderBase(QString name, ProviderSettings settings);
    void setFamily(const ProviderFamilyBase *family) { m_family = family; }
    // Makes this provider pinnable: `release` runs when the last pin goes.
    void setRelease(std::function<void()> release) { m_release = std::move(release); }

private:
    friend class PStateDetail::ContainerCore;
    // The element that holds this provider's state in a container (without overrides).
    virtual std::shared_ptr<PStateDetail::ElementBase> createElement() const = 0;

    QString m_name;
    ProviderSettings m_settings;
    const ProviderFamilyBase *m_family = nullptr;
    std::function<void()> m_release;
    mutable std::weak_ptr<const void> m_pin;
};

// The error a provider that must be overridden throws when it is read without its override:
// "<name> must be overridden at ProviderContainer creation".
PUnsupportedError providerMustBeOverriddenError(const QString &providerName);
