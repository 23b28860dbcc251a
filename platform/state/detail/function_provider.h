#pragma once

#include "platform/state/detail/notifier_base.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace PStateDetail {

// What every provider kind shares: it keeps the one function its element is made from and an
// override swaps that function. The function is either a build function (handed to the element,
// which calls it with a Ref) or a notifier factory (called at once; the element owns the notifier).
template<typename Element, typename F>
class FunctionProvider : public ProviderBase
{
public:
    using Function = F;

    template<ProviderOption... Options>
    FunctionProvider(QString name, Function function, const Options &...options)
        : ProviderBase(std::move(name), ProviderSettings::from(options...))
        , m_function(std::move(function))
    {
    }

    ProviderOverride overrideWith(Function function) const
    {
        return ProviderOverride(this, [function](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            return makeElement(provider, function);
        });
    }

protected:
    static ProviderOverride::ElementPtr makeElement(const ProviderBase &provider, const Function &function)
    {
        if constexpr (std::is_invocable_v<const Function &>)
            return std::make_shared<Element>(provider, function());
        else
            return std::make_shared<Element>(provider, function);
    }

private:
    std::shared_ptr<ElementBase> createElement() const override { return makeElement(*this, m_function); }

    Function m_function;
};

template<typename N>
using NotifierFactory = std::function<std::unique_ptr<N>()>;

// The function of a family member: the family's function bound to the member's argument. A
// notifier factory hands the argument to each notifier it makes; a build function gets it as
// its second parameter.
template<typename Function, typename FamilyFunction, typename Arg>
Function bindFamilyArg(FamilyFunction function, Arg arg)
{
    if constexpr (std::is_invocable_v<const FamilyFunction &>) {
        return [function, arg] {
            auto notifier = function();
            if (notifier)
                NotifierAccess::setArg(*notifier, arg);
            return notifier;
        };
    } else {
        return [function, arg](Ref &ref) { return function(ref, arg); };
    }
}

// What every provider family shares: one member provider P per argument, each made from the
// family's function bound to its argument; an override replaces the function of every member.
template<typename P, typename Arg, typename FamilyFunction>
class FunctionProviderFamily : public ProviderFamilyBase
{
public:
    template<ProviderOption... Options>
    FunctionProviderFamily(QString name, FamilyFunction function, const Options &...options)
        : ProviderFamilyBase(std::move(name), ProviderSettings::from(options...))
        , m_function(std::move(function))
    {
    }

    const P &operator()(const Arg &arg) const
    {
        return m_members.get(arg, [&](std::function<void()> release) {
            return std::make_unique<Member>(*this, arg, std::move(release));
        });
    }

    // The members that exist now: those some container holds (or an override names), and those
    // asked for that no container took up yet.
    int memberCount() const { return m_members.count(); }

    // Makes every member with another function (each gets its argument).
    ProviderOverride overrideWith(FamilyFunction function) const
    {
        return ProviderOverride(this, [function](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            return Member::overriddenElement(provider, function);
        });
    }

private:
    using MemberFunction = typename P::Function;

    class Member : public P
    {
    public:
        Member(const FunctionProviderFamily &family, const Arg &arg, std::function<void()> release)
            : P(familyMemberName(family.name(), arg), bindFamilyArg<MemberFunction>(family.m_function, arg),
                family.settings())
            , m_arg(arg)
        {
            this->setFamily(&family);
            this->setRelease(std::move(release));
        }
        const Arg &arg() const { return m_arg; }

        static ProviderOverride::ElementPtr overriddenElement(const ProviderBase &provider,
                                                              const FamilyFunction &function)
        {
            const Arg &arg = static_cast<const Member &>(provider).arg();
            return P::makeElement(provider, bindFamilyArg<MemberFunction>(function, arg));
        }

    private:
        Arg m_arg;
    };

    FamilyFunction m_function;
    FamilyMembers<Arg, Member> m_members;
};

// What the elements of synchronous and asynchronous notifiers share: Base is the element kind;
// the element owns the notifier and tells it the ref of each build.
template<typename Base, typename N>
class NotifierElementBase : public Base
{
public:
    NotifierElementBase(const ProviderBase &provider, std::unique_ptr<N> notifier)
        : Base(provider)
        , m_notifier(std::move(notifier))
    {
        if (!m_notifier)
            throw PStateError(provider.name() + QStringLiteral(": the notifier factory gave no notifier"));
        NotifierAccess::bindElement(*m_notifier, this);
    }

    N &notifier() const { return *m_notifier; }

protected:
    void onRefChanged(const std::shared_ptr<RefState> &ref) override { NotifierAccess::bindRef(*m_notifier, ref); }

private:
    std::unique_ptr<N> m_notifier;
};

} // namespace PStateDetail
