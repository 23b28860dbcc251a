#pragma once

#include "platform/state/detail/sync_element.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <functional>

// A synchronous provider: its value is built on first read by `build(ref)` and kept (or, with
// AutoDispose, dropped once unwatched); it rebuilds when a provider it watched changes.
//
//     inline const Provider<ParlivoLoggerPtr> loggerProvider =
//         Provider<ParlivoLoggerPtr>::mustBeOverridden("loggerProvider");
//     inline const Provider<PMessageToastPtr> messageToastProvider{"messageToastProvider", [](Ref &ref) {
//         return std::make_shared<PMessageToast>(ref.watch(loggerProvider));
//     }};
template<typename T>
class Provider : public ProviderBase
{
public:
    using ValueType = T;
    using State = T;
    using Element = PStateDetail::ProviderElement<T>;
    using BuildFunction = std::function<T(Ref &)>;

    template<ProviderOption... Options>
    Provider(QString name, BuildFunction build, const Options &...options)
        : ProviderBase(std::move(name), ProviderSettings::from(options...))
        , m_build(std::move(build))
    {
    }

    // A provider that exists only to be overridden at container creation; reading it without an
    // override throws PUnsupportedError "<name> must be overridden at ProviderContainer creation".
    static Provider mustBeOverridden(QString name)
    {
        const QString providerName = name;
        return Provider(std::move(name),
                        [providerName](Ref &) -> T { throw providerMustBeOverriddenError(providerName); });
    }

    ProviderOverride overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return value; });
    }

    ProviderOverride overrideWith(BuildFunction build) const
    {
        return ProviderOverride(this, [build](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            return std::make_shared<Element>(provider, build);
        });
    }

private:
    std::shared_ptr<PStateDetail::ElementBase> createElement() const override
    {
        return std::make_shared<Element>(*this, m_build);
    }

    BuildFunction m_build;
};

// One synchronous provider per argument: `family(arg)`.
//
//     inline const ProviderFamily<QString, int> labelProvider{"labelProvider",
//         [](Ref &ref, const int &number) { return QString::number(number); }};
template<typename T, typename Arg>
class ProviderFamily : public ProviderFamilyBase
{
public:
    using BuildFunction = std::function<T(Ref &, const Arg &)>;

    template<ProviderOption... Options>
    ProviderFamily(QString name, BuildFunction build, const Options &...options)
        : ProviderFamilyBase(std::move(name), ProviderSettings::from(options...))
        , m_build(std::move(build))
    {
    }

    const Provider<T> &operator()(const Arg &arg) const
    {
        return m_members.get(arg, [&] { return std::make_unique<Member>(*this, arg); });
    }

    // Replaces the build of every member (each gets its argument).
    ProviderOverride overrideWith(BuildFunction build) const
    {
        return ProviderOverride(this, [build](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            const Arg arg = static_cast<const Member &>(provider).arg();
            return std::make_shared<typename Provider<T>::Element>(provider,
                                                                   [build, arg](Ref &ref) { return build(ref, arg); });
        });
    }

private:
    class Member : public Provider<T>
    {
    public:
        Member(const ProviderFamily &family, const Arg &arg)
            : Provider<T>(PStateDetail::familyMemberName(family.name(), arg),
                          [build = family.m_build, arg](Ref &ref) { return build(ref, arg); }, family.settings())
            , m_arg(arg)
        {
            this->setFamily(&family);
        }
        const Arg &arg() const { return m_arg; }

    private:
        Arg m_arg;
    };

    BuildFunction m_build;
    PStateDetail::FamilyMembers<Arg, Member> m_members;
};
