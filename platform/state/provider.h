#pragma once

#include "platform/state/detail/sync_element.h"
#include "platform/state/detail/function_provider.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <functional>

template<typename T>
class Provider;

namespace PStateDetail {

template<typename T>
using ProviderBase = FunctionProvider<ProviderElement<T>, std::function<T(Ref &)>>;
template<typename T, typename Arg>
using ProviderFamilyBase = FunctionProviderFamily<Provider<T>, Arg, std::function<T(Ref &, const Arg &)>>;

} // namespace PStateDetail

// A synchronous provider: its value is built on first read by `build(ref)` and kept (or, with
// AutoDispose, dropped once unwatched); it rebuilds when a provider it watched changes.
//
//     inline const Provider<ParlivoLoggerPtr> loggerProvider =
//         Provider<ParlivoLoggerPtr>::mustBeOverridden("loggerProvider");
//     inline const Provider<PMessageToastPtr> messageToastProvider{"messageToastProvider", [](Ref &ref) {
//         return std::make_shared<PMessageToast>(ref.watch(loggerProvider));
//     }};
template<typename T>
class Provider : public PStateDetail::ProviderBase<T>
{
    using Base = PStateDetail::ProviderBase<T>;

public:
    using ValueType = T;
    using State = T;
    using Element = PStateDetail::ProviderElement<T>;
    using BuildFunction = typename Base::Function;

    // Provider(name, build, options...); overrideWith(build) replaces the build.
    using Base::Base;
    using Base::overrideWith;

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
};

// One synchronous provider per argument: `family(arg)`.
//
//     inline const ProviderFamily<QString, int> labelProvider{"labelProvider",
//         [](Ref &ref, const int &number) { return QString::number(number); }};
template<typename T, typename Arg>
class ProviderFamily : public PStateDetail::ProviderFamilyBase<T, Arg>
{
    using Base = PStateDetail::ProviderFamilyBase<T, Arg>;

public:
    using BuildFunction = std::function<T(Ref &, const Arg &)>;

    // ProviderFamily(name, build, options...); overrideWith(build) replaces the build of every member
    // (each gets its argument).
    using Base::Base;
};
