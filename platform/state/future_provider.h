#pragma once

#include "platform/state/async_value.h"
#include "platform/state/detail/async_element.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_family.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <QCoro/QCoroTask>

#include <functional>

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
class FutureProvider : public ProviderBase
{
public:
    using ValueType = T;
    using State = AsyncValue<T>;
    using Element = PStateDetail::FutureProviderElement<T>;
    using BuildFunction = std::function<QCoro::Task<T>(Ref &)>;

    template<ProviderOption... Options>
    FutureProvider(QString name, BuildFunction build, const Options &...options)
        : ProviderBase(std::move(name), ProviderSettings::from(options...))
        , m_build(std::move(build))
    {
    }

    ProviderOverride overrideWith(BuildFunction build) const
    {
        return ProviderOverride(this, [build](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            return std::make_shared<Element>(provider, build);
        });
    }

    // Settles with `value` at once.
    ProviderOverride overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return ready(value); });
    }

private:
    static QCoro::Task<T> ready(T value) { co_return value; }

    std::shared_ptr<PStateDetail::ElementBase> createElement() const override
    {
        return std::make_shared<Element>(*this, m_build);
    }

    BuildFunction m_build;
};

// One asynchronous provider per argument: `family(arg)`.
//
//     inline const FutureProviderFamily<SummaryModel, QString> summaryProvider{"summaryProvider",
//         [](Ref &ref, const QString &id) -> QCoro::Task<SummaryModel> { ... }, AutoDispose};
template<typename T, typename Arg>
class FutureProviderFamily : public ProviderFamilyBase
{
public:
    using BuildFunction = std::function<QCoro::Task<T>(Ref &, const Arg &)>;

    template<ProviderOption... Options>
    FutureProviderFamily(QString name, BuildFunction build, const Options &...options)
        : ProviderFamilyBase(std::move(name), ProviderSettings::from(options...))
        , m_build(std::move(build))
    {
    }

    const FutureProvider<T> &operator()(const Arg &arg) const
    {
        return m_members.get(arg, [&] { return std::make_unique<Member>(*this, arg); });
    }

    // Replaces the build of every member (each gets its argument).
    ProviderOverride overrideWith(BuildFunction build) const
    {
        return ProviderOverride(this, [build](const ProviderBase &provider) -> ProviderOverride::ElementPtr {
            const Arg arg = static_cast<const Member &>(provider).arg();
            return std::make_shared<typename FutureProvider<T>::Element>(
                provider, [build, arg](Ref &ref) { return build(ref, arg); });
        });
    }

private:
    class Member : public FutureProvider<T>
    {
    public:
        Member(const FutureProviderFamily &family, const Arg &arg)
            : FutureProvider<T>(PStateDetail::familyMemberName(family.name(), arg),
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
