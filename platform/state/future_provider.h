#pragma once

#include "platform/state/async_value.h"
#include "platform/state/detail/async_element.h"
#include "platform/state/detail/function_provider.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <QCoro/QCoroTask>

#include <functional>

template<typename T>
class FutureProvider;

namespace PStateDetail {

template<typename T>
using FutureProviderBase = FunctionProvider<FutureProviderElement<T>, std::function<QCoro::Task<T>(Ref &)>>;
template<typename T, typename Arg>
using FutureProviderFamilyBase =
    FunctionProviderFamily<FutureProvider<T>, Arg, std::function<QCoro::Task<T>(Ref &, const Arg &)>>;

} // namespace PStateDetail

// An asynchronous provider: its state (AsyncValue<T>) is loading until the build's task settles
// with data or error. A failed build is retried by the container's default schedule unless the
// provider says Retry::off() (or brings its own Retry::with(...)).
//
//     inline const FutureProvider<IssueTheme> themeProvider{"themeProvider",
//         [](Ref &ref) -> QCoro::Task<IssueTheme> { co_return co_await ref.watch(repositoryProvider)->fetch(); },
//         AutoDispose};
//
// The build is a coroutine; it may be a lambda with captures (the container keeps the lambda
// alive while the build runs). The Ref& parameter stays valid for the whole build.
template<typename T>
class FutureProvider : public PStateDetail::FutureProviderBase<T>
{
    using Base = PStateDetail::FutureProviderBase<T>;

public:
    using ValueType = T;
    using State = AsyncValue<T>;
    using Element = PStateDetail::FutureProviderElement<T>;
    using BuildFunction = typename Base::Function;

    // FutureProvider(name, build, options...); overrideWith(build) replaces the build.
    using Base::Base;
    using Base::overrideWith;

    // Settles with `value` at once.
    ProviderOverride overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return ready(value); });
    }

private:
    static QCoro::Task<T> ready(T value) { co_return value; }
};

// One asynchronous provider per argument: `family(arg)`.
//
//     inline const FutureProviderFamily<SummaryModel, QString> summaryProvider{"summaryProvider",
//         [](Ref &ref, const QString &id) -> QCoro::Task<SummaryModel> { ... }, AutoDispose};
template<typename T, typename Arg>
class FutureProviderFamily : public PStateDetail::FutureProviderFamilyBase<T, Arg>
{
    using Base = PStateDetail::FutureProviderFamilyBase<T, Arg>;

public:
    using BuildFunction = std::function<QCoro::Task<T>(Ref &, const Arg &)>;

    // FutureProviderFamily(name, build, options...); overrideWith(build) replaces the build of every member
    // (each gets its argument).
    using Base::Base;
};
