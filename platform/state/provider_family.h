#pragma once

#include "platform/state/provider_base.h"

#include <QDebug>
#include <QHash>
#include <QString>

#include <concepts>
#include <map>
#include <memory>
#include <unordered_map>

// A family makes one provider per argument: `family(arg)` returns the provider for that key,
// always the same object for equal keys, so each key has its own state (and, with AutoDispose,
// is disposed on its own). The argument type needs operator< or qHash with operator==
// (QString and int have both).
class ProviderFamilyBase
{
public:
    ProviderFamilyBase(const ProviderFamilyBase &) = delete;
    ProviderFamilyBase &operator=(const ProviderFamilyBase &) = delete;

    const QString &name() const { return m_name; }
    const ProviderSettings &settings() const { return m_settings; }

protected:
    ProviderFamilyBase(QString name, ProviderSettings settings);
    ~ProviderFamilyBase();

private:
    QString m_name;
    ProviderSettings m_settings;
};

namespace PStateDetail {

template<typename Arg>
concept OrderedKey = requires(const Arg &a, const Arg &b) {
    { a < b } -> std::convertible_to<bool>;
};

template<typename Arg>
concept HashedKey = std::equality_comparable<Arg> && requires(const Arg &a) {
    { qHash(a) } -> std::convertible_to<size_t>;
};

// "name(arg)" for logs and errors, when the argument can be printed.
template<typename Arg>
QString familyMemberName(const QString &familyName, const Arg &arg)
{
    if constexpr (requires(QDebug debug, const Arg &value) { debug << value; }) {
        QString text;
        QDebug(&text).noquote().nospace() << arg;
        return familyName + QLatin1Char('(') + text + QLatin1Char(')');
    } else {
        return familyName;
    }
}

template<typename Arg>
struct QtHash
{
    size_t operator()(const Arg &arg) const { return size_t(qHash(arg)); }
};

// The providers a family made so far, one per key. A member stays while some container holds
// its state (or an override names it) and leaves once none does, so a family keyed by ever new
// values (feed items, ids) does not grow for ever. Do not keep a member's reference past that:
// ask the family again, which gives the same member while it lives and a fresh one after.
template<typename Arg, typename Member>
class FamilyMembers
{
    static_assert(OrderedKey<Arg> || HashedKey<Arg>, "a family argument needs operator< or qHash");

    using Map = std::conditional_t<OrderedKey<Arg>, std::map<Arg, std::unique_ptr<Member>>,
                                   std::unordered_map<Arg, std::unique_ptr<Member>, QtHash<Arg>>>;

public:
    // `make(release)` creates the member of `arg`; the member makes `release` its release (see
    // ProviderBase::pin), which takes it off this list.
    template<typename Make>
    const Member &get(const Arg &arg, Make make) const
    {
        auto it = m_members->find(arg);
        if (it == m_members->end()) {
            std::weak_ptr<Map> members = m_members;
            it = m_members->emplace(arg, make([members, arg] { forget(members, arg); })).first;
        }
        return *it->second;
    }

    int count() const { return int(m_members->size()); }

private:
    static void forget(const std::weak_ptr<Map> &weakMembers, const Arg &arg)
    {
        const auto members = weakMembers.lock();
        if (!members)
            return; // the family is gone
        const auto it = members->find(arg);
        if (it != members->end() && !it->second->isPinned())
            members->erase(it);
    }

    std::shared_ptr<Map> m_members = std::make_shared<Map>();
};

} // namespace PStateDetail
