#pragma once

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

namespace PStateDetail {

template<typename N>
class NotifierElement final : public SyncElement<typename N::StateType>
{
public:
    using T = typename N::StateType;

    NotifierElement(const ProviderBase &provider, std::unique_ptr<N> notifier)
        : SyncElement<T>(provider)
        , m_notifier(std::move(notifier))
    {
        if (!m_notifier)
            throw PStateError(provider.name() + QStringLiteral(": the notifier factory gave no notifier"));
        NotifierAccess::bindElement(*m_notifier, this);
    }

    N &notifier() const { return *m_notifier; }

protected:
    void onRefChanged(const std::shared_ptr<RefState> &ref) override { NotifierAccess::bindRef(*m_notifier, ref); }
    T compute(Ref &) override { return static_cast<Notifier<T> &>(*m_notifier).build(); }

private:
    std::unique_ptr<N> m_notifier;
};

} // namespace PStateDetail

template<typename N>
class NotifierProvider : public ProviderBase
{
public:
    using NotifierType = N;
    using ValueType = typename N::StateType;
    using State = ValueType;
    using Element = PStateDetail::NotifierElement<N>;
    using Factory = std::function<std::unique_ptr<N>()>;

    template<ProviderOption... Options>
    explicit NotifierProvider(QString name, const Options &...options)
        : NotifierProvider(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    template<ProviderOption... Options>
    NotifierProvider(QString name, Factory factory, const Options &...options)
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

// One notifier provider per argument; N derives from FamilyNotifier<T, Arg>.
template<typename N, typename Arg>
class NotifierProviderFamily : public ProviderFamilyBase
{
public:
    using Factory = std::function<std::unique_ptr<N>()>;

    template<ProviderOption... Options>
    explicit NotifierProviderFamily(QString name, const Options &...options)
        : NotifierProviderFamily(std::move(name), Factory([] { return std::make_unique<N>(); }), options...)
    {
    }

    template<ProviderOption... Options>
    NotifierProviderFamily(QString name, Factory factory, const Options &...options)
        : ProviderFamilyBase(std::move(name), ProviderSettings::from(options...))
        , m_factory(std::move(factory))
    {
    }

    const NotifierProvider<N> &operator()(const Arg &arg) const
    {
        return m_members.get(arg, [&] { return std::make_unique<Member>(*this, arg); });
    }

    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(this, [factory](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            const Arg &arg = static_cast<const Member &>(provider).arg();
            return std::make_shared<typename NotifierProvider<N>::Element>(provider, withArg(factory, arg)());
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

    class Member : public NotifierProvider<N>
    {
    public:
        Member(const NotifierProviderFamily &family, const Arg &arg)
            : NotifierProvider<N>(PStateDetail::familyMemberName(family.name(), arg), withArg(family.m_factory, arg),
                                  family.settings())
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
