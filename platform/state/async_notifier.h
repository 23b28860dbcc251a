#pragma once

#include "platform/state/async_value.h"
#include "platform/state/detail/async_element.h"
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
// After a co_await in a method, take care of `this` and of staleness:
//
//     QCoro::Task<RestaurantModel> RestaurantListNotifier::create(QString name)
//     {
//         const PAliveToken alive = aliveToken(); // `this` may be destroyed while waiting
//         const auto repository = ref().read(restaurantRepositoryProvider);
//         RestaurantModel row = co_await repository->createRestaurant(name);
//         if (alive && mounted()) {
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

namespace PStateDetail {

template<typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::ValueType>
{
public:
    using T = typename N::ValueType;

    AsyncNotifierElement(const ProviderBase &provider, std::unique_ptr<N> notifier)
        : AsyncElement<T>(provider)
        , m_notifier(std::move(notifier))
    {
        if (!m_notifier)
            throw PStateError(provider.name() + QStringLiteral(": the notifier factory gave no notifier"));
        NotifierAccess::bindElement(*m_notifier, this);
    }

    N &notifier() const { return *m_notifier; }

protected:
    void onRefChanged(const std::shared_ptr<RefState> &ref) override { NotifierAccess::bindRef(*m_notifier, ref); }
    QCoro::Task<T> startBuild(Ref &) override { return static_cast<AsyncNotifier<T> &>(*m_notifier).build(); }

private:
    std::unique_ptr<N> m_notifier;
};

} // namespace PStateDetail

template<typename N>
class AsyncNotifierProvider : public ProviderBase
{
public:
    using NotifierType = N;
    using ValueType = typename N::ValueType;
    using State = AsyncValue<ValueType>;
    using Element = PStateDetail::AsyncNotifierElement<N>;
    using Factory = std::function<std::unique_ptr<N>()>;

    template<ProviderOption... Options>
    explicit AsyncNotifierProvider(QString name, const Options &...options)
        : AsyncNotifierProvider(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    template<ProviderOption... Options>
    AsyncNotifierProvider(QString name, Factory factory, const Options &...options)
        : ProviderBase(std::move(name), ProviderSettings::from(options...))
        , m_factory(std::move(factory))
    {
    }

    // Builds the provider's state with another notifier (a test double deriving from N).
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(this, [factory](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            return std::make_shared<Element>(provider, factory());
        });
    }

private:
    std::shared_ptr<PStateDetail::ElementBase> createElement() const override
    {
        return std::make_shared<Element>(*this, m_factory());
    }

    Factory m_factory;
};

// One asynchronous notifier provider per argument; N derives from FamilyAsyncNotifier<T, Arg>.
//
//     class SummaryDetailNotifier : public FamilyAsyncNotifier<SummaryModel, QString> { ... arg() ... };
//     inline const AsyncNotifierProviderFamily<SummaryDetailNotifier, QString> summaryDetailProvider{
//         "summaryDetailProvider", AutoDispose};
//     container.read(summaryDetailProvider(id));
template<typename N, typename Arg>
class AsyncNotifierProviderFamily : public ProviderFamilyBase
{
public:
    using Factory = std::function<std::unique_ptr<N>()>;

    template<ProviderOption... Options>
    explicit AsyncNotifierProviderFamily(QString name, const Options &...options)
        : AsyncNotifierProviderFamily(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    template<ProviderOption... Options>
    AsyncNotifierProviderFamily(QString name, Factory factory, const Options &...options)
        : ProviderFamilyBase(std::move(name), ProviderSettings::from(options...))
        , m_factory(std::move(factory))
    {
    }

    const AsyncNotifierProvider<N> &operator()(const Arg &arg) const
    {
        return m_members.get(arg, [&] { return std::make_unique<Member>(*this, arg); });
    }

    // Builds every member with another notifier (each gets its argument).
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(this, [factory](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            const Arg &arg = static_cast<const Member &>(provider).arg();
            return std::make_shared<typename AsyncNotifierProvider<N>::Element>(provider, withArg(factory, arg)());
        });
    }

private:
    static Factory withArg(Factory factory, Arg arg)
    {
        return [factory, arg] {
            auto notifier = factory();
            if (notifier)
                PStateDetail::NotifierAccess::setArg(*notifier, arg);
            return notifier;
        };
    }

    class Member : public AsyncNotifierProvider<N>
    {
    public:
        Member(const AsyncNotifierProviderFamily &family, const Arg &arg)
            : AsyncNotifierProvider<N>(PStateDetail::familyMemberName(family.name(), arg),
                                       withArg(family.m_factory, arg), family.settings())
            , m_arg(arg)
        {
            this->setFamily(&family);
        }
        const Arg &arg() const { return m_arg; }

    private:
        Arg m_arg;
    };

    Factory m_factory;
    PStateDetail::FamilyMembers<Arg, Member> m_members;
};
