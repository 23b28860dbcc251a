#pragma once

#include "platform/state/detail/function_provider.h"
#include "platform/state/detail/notifier_base.h"
#include "platform/state/detail/sync_element.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"

#include <functional>
#include <memory>

// A synchronous notifier: build() gives the initial state (again after a watched provider
// changed); methods change it with setState(). Setting a state equal to the current one notifies
// nobody.
//
//     class CounterNotifier : public Notifier<int>
//     {
//     public:
//         int build() override { return ref().watch(startProvider); }
//         void increment() { setState(state() + 1); }
//     };
//     inline const NotifierProvider<CounterNotifier> counterProvider{"counterProvider"};
//
//     container.notifier(counterProvider).increment();
template<typename T>
class Notifier : public PStateDetail::NotifierBase
{
public:
    using StateType = T;

    virtual T build() = 0;

    // The current state; during a rebuild the previous one. Rethrows a failed build's error.
    const T &state() const { return typedElement().valueRef(); }
    void setState(T value) { typedElement().setValue(std::move(value)); }

private:
    PStateDetail::SyncElement<T> &typedElement() const
    {
        if (!element())
            throwDetached();
        return static_cast<PStateDetail::SyncElement<T> &>(*element());
    }
};

// A synchronous notifier of a NotifierProviderFamily; arg() is its key.
template<typename T, typename Arg>
class FamilyNotifier : public Notifier<T>
{
public:
    using ArgType = Arg;
    const Arg &arg() const { return *m_arg; }

private:
    friend struct PStateDetail::NotifierAccess;
    std::optional<Arg> m_arg;
};

template<typename N>
class NotifierProvider;

namespace PStateDetail {

template<typename N>
class NotifierElement final : public NotifierElementBase<SyncElement<typename N::StateType>, N>
{
public:
    using T = typename N::StateType;
    using NotifierElementBase<SyncElement<T>, N>::NotifierElementBase;

protected:
    T compute(Ref &) override { return static_cast<Notifier<T> &>(this->notifier()).build(); }
};

template<typename N>
using NotifierProviderBase = FunctionProvider<NotifierElement<N>, NotifierFactory<N>>;
template<typename N, typename Arg>
using NotifierFamilyBase = FunctionProviderFamily<NotifierProvider<N>, Arg, NotifierFactory<N>>;

} // namespace PStateDetail

template<typename N>
class NotifierProvider : public PStateDetail::NotifierProviderBase<N>
{
    using Base = PStateDetail::NotifierProviderBase<N>;

public:
    using NotifierType = N;
    using ValueType = typename N::StateType;
    using State = ValueType;
    using Element = PStateDetail::NotifierElement<N>;
    using Factory = typename Base::Function;

    template<ProviderOption... Options>
    explicit NotifierProvider(QString name, const Options &...options)
        : Base(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    // NotifierProvider(name, factory, options...); overrideWith(factory) builds the provider's
    // state with another notifier (a test double deriving from N).
    using Base::Base;
};

// One notifier provider per argument; N derives from FamilyNotifier<T, Arg>.
template<typename N, typename Arg>
class NotifierProviderFamily : public PStateDetail::NotifierFamilyBase<N, Arg>
{
    using Base = PStateDetail::NotifierFamilyBase<N, Arg>;

public:
    using Factory = PStateDetail::NotifierFactory<N>;

    template<ProviderOption... Options>
    explicit NotifierProviderFamily(QString name, const Options &...options)
        : Base(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    // NotifierProviderFamily(name, factory, options...); overrideWith(factory) builds every
    // member with another notifier (each gets its argument).
    using Base::Base;
};
