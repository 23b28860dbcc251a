#pragma once

#include "platform/state/async_value.h"
#include "platform/state/detail/async_element.h"
#include "platform/state/detail/function_provider.h"
#include "platform/state/detail/notifier_base.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// An asynchronous notifier: build() is a coroutine whose result becomes the state
// (AsyncValue<T>); methods change the state with setState(). The notifier object is kept across
// rebuilds, so its own fields (revisions, queues) survive them.
//
//     class RestaurantListNotifier : public AsyncNotifier<QList<RestaurantModel>>
//     {
//     public:
//         QCoro::Task<QList<RestaurantModel>> build() override;
//         QCoro::Task<RestaurantModel> create(QString name);
//     };
//     inline const AsyncNotifierProvider<RestaurantListNotifier> restaurantListProvider{
//         "restaurantListProvider", Retry::off()};
//
// A method that awaits holds its notifier first (keepAlive()), so `this` stays valid however long
// the wait; after a co_await it checks that the provider is still there before it publishes:
//
//     QCoro::Task<RestaurantModel> RestaurantListNotifier::create(QString name)
//     {
//         const auto hold = keepAlive();
//         const auto repository = ref().read(restaurantRepositoryProvider);
//         RestaurantModel row = co_await repository->createRestaurant(name);
//         if (mounted()) {
//             QList<RestaurantModel> list = state().value().value_or(QList<RestaurantModel>());
//             list.append(row);
//             setState(AsyncValue<QList<RestaurantModel>>::data(list));
//         }
//         co_return row;
//     }
//
// Inside build(), `Ref ref = this->ref();` taken at the start tells after each co_await whether
// this build is still the current one (`this` itself stays valid until build() returns).
template<typename T>
class AsyncNotifier : public PStateDetail::NotifierBase
{
public:
    using ValueType = T;

    virtual QCoro::Task<T> build() = 0;

    const AsyncValue<T> &state() const { return typedElement().state(); }
    // Equal states notify nobody; data or error complete waiting future() calls. A build that is
    // still running replaces this state when it finishes (while it is the newest build).
    void setState(AsyncValue<T> value) { typedElement().setState(std::move(value)); }
    // The provider's next settled value (at once when the current attempt already settled).
    QCoro::Task<T> future() const
    {
        PSharedFuture<T> settled = typedElement().settledFuture();
        co_return co_await settled;
    }

private:
    PStateDetail::AsyncElement<T> &typedElement() const
    {
        if (!element())
            throwDetached();
        return static_cast<PStateDetail::AsyncElement<T> &>(*element());
    }
};

// An asynchronous notifier of an AsyncNotifierProviderFamily; arg() is its key.
template<typename T, typename Arg>
class FamilyAsyncNotifier : public AsyncNotifier<T>
{
public:
    using ArgType = Arg;
    const Arg &arg() const { return *m_arg; }

private:
    friend struct PStateDetail::NotifierAccess;
    std::optional<Arg> m_arg;
};

template<typename N>
class AsyncNotifierProvider;

namespace PStateDetail {

template<typename N>
class AsyncNotifierElement final : public NotifierElementBase<AsyncElement<typename N::ValueType>, N>
{
public:
    using T = typename N::ValueType;
    using NotifierElementBase<AsyncElement<T>, N>::NotifierElementBase;

protected:
    QCoro::Task<T> startBuild(Ref &) override { return static_cast<AsyncNotifier<T> &>(this->notifier()).build(); }
};

template<typename N>
using AsyncNotifierProviderBase = FunctionProvider<AsyncNotifierElement<N>, NotifierFactory<N>>;
template<typename N, typename Arg>
using AsyncNotifierFamilyBase = FunctionProviderFamily<AsyncNotifierProvider<N>, Arg, NotifierFactory<N>>;

} // namespace PStateDetail

template<typename N>
class AsyncNotifierProvider : public PStateDetail::AsyncNotifierProviderBase<N>
{
    using Base = PStateDetail::AsyncNotifierProviderBase<N>;

public:
    using NotifierType = N;
    using ValueType = typename N::ValueType;
    using State = AsyncValue<ValueType>;
    using Element = PStateDetail::AsyncNotifierElement<N>;
    using Factory = typename Base::Function;

    template<ProviderOption... Options>
    explicit AsyncNotifierProvider(QString name, const Options &...options)
        : Base(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    // AsyncNotifierProvider(name, factory, options...); overrideWith(factory) builds the
    // provider's state with another notifier (a test double deriving from N).
    using Base::Base;
};

// One asynchronous notifier provider per argument; N derives from FamilyAsyncNotifier<T, Arg>.
//
//     class SummaryDetailNotifier : public FamilyAsyncNotifier<SummaryModel, QString> { ... arg() ... };
//     inline const AsyncNotifierProviderFamily<SummaryDetailNotifier, QString> summaryDetailProvider{
//         "summaryDetailProvider", AutoDispose};
//     container.read(summaryDetailProvider(id));
template<typename N, typename Arg>
class AsyncNotifierProviderFamily : public PStateDetail::AsyncNotifierFamilyBase<N, Arg>
{
    using Base = PStateDetail::AsyncNotifierFamilyBase<N, Arg>;

public:
    using Factory = PStateDetail::NotifierFactory<N>;

    template<ProviderOption... Options>
    explicit AsyncNotifierProviderFamily(QString name, const Options &...options)
        : Base(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    // AsyncNotifierProviderFamily(name, factory, options...); overrideWith(factory) builds every
    // member with another notifier (each gets its argument).
    using Base::Base;
};
