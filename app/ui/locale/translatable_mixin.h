#pragma once

#include "app/ui/locale/localization.h"
#include "app/ui/locale/string_table_row.h"
#include "app/ui/locale/translation_map.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <concepts>
#include <string_view>

class QObject;

namespace PStringTableDetail {

// Whether V is a declared enumerator: the compiler names a declared one ("...Key::save") and
// writes any other value as a cast ("(...Key)16").
template <auto V>
consteval bool isDeclaredEnumerator()
{
    const std::string_view function = __PRETTY_FUNCTION__;
    const std::size_t value = function.find("V = ");
    const std::size_t end = function.rfind(']');
    if (value == std::string_view::npos || end == std::string_view::npos)
        return true;
    const std::string_view text = function.substr(value + 4, end - value - 4);
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos || close + 1 >= text.size())
        return true;
    for (const char c : text.substr(close + 1)) {
        if ((c < '0' || c > '9') && c != '-')
            return true;
    }
    return false;
}

// The number of enumerators 0, 1, 2, ... declared without gaps.
template <typename Key, int N = 0>
consteval int declaredEnumeratorCount()
{
    if constexpr (isDeclaredEnumerator<static_cast<Key>(N)>())
        return declaredEnumeratorCount<Key, N + 1>();
    else
        return N;
}

} // namespace PStringTableDetail

// The lookups every string table gives its keys. A table derives from
// PTranslatableMixin<itself> and declares:
//
//     enum class Key { ... };                       // its keys, no explicit values
//     using enum Key;                               // so that PXStrings::save names a key
//     static constexpr QStringView tableName = u"PXStrings";
//     static const QList<PStringTableRow> &rows();  // one row per key, in key order
//
// and registers itself with PStringTableRegistry (general_strings.{h,cpp} is the model to copy).
// Then, inside any widget:
//
//     PXStrings::tr(PXStrings::save, this)
//     PXStrings::trArgs(PXStrings::daysAgo, this, {{u"n"_s, 3}})
//     PXStrings::tpArgs(PXStrings::tableCount, this, {{u"count"_s, n}}, n)
//
// `context` is the screen asking (PLocalization::of); every lookup also takes a PLocalization
// directly. A key that is a C++ keyword gets a trailing underscore in code (delete_) and keeps its
// own name in its row ("delete"), which the text form shows.
//
// Every key has a non-empty text under each of the 15 locale keys, with the placeholders of its
// en_US text and as many "|"-separated forms; the string-table test checks every registered
// table. The user is addressed formally in cs, de, el, fr and ru (vy, Sie, εσείς, vous, вы) and
// informally in da, es, it, nl, pl, sv (du, tú, tu, je, ty); pt-BR uses você, pt-PT the
// polite third person ("o seu").
template <typename Table>
class PTranslatableMixin
{
public:
    // The key's texts by locale key; an empty map for a key the table has no row for.
    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static const PTranslationMap &texts(Key key)
    {
        const QList<PStringTableRow> &rows = Table::rows();
        const int index = static_cast<int>(key);
        if (index >= 0 && index < rows.size() && rows.at(index).index == index)
            return rows.at(index).texts;
        for (const PStringTableRow &row : rows) {
            if (row.index == index)
                return row.texts;
        }
        static const PTranslationMap none;
        return none;
    }

    // The key's name ("save"); the text form of its number where the table has no row for it.
    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString keyName(Key key)
    {
        for (const PStringTableRow &row : Table::rows()) {
            if (row.index == static_cast<int>(key))
                return row.name;
        }
        return QString::number(static_cast<int>(key));
    }

    // The text form of a key: the table's name, a point and the key ("PGeneralStrings.save").
    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString toString(Key key)
    {
        return Table::tableName.toString() + QLatin1Char('.') + keyName(key);
    }

    // The number of keys the table declares (its rows must be as many).
    static consteval int keyCount()
    {
        return PStringTableDetail::declaredEnumeratorCount<typename Table::Key>();
    }

    // Every key, in table order.
    static auto keys()
    {
        QList<typename Table::Key> result;
        for (const PStringTableRow &row : Table::rows())
            result.append(static_cast<typename Table::Key>(row.index));
        return result;
    }

    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString tr(Key key, const QObject *context)
    {
        return PLocalization::of(context).tr(texts(key));
    }

    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString tr(Key key, const PLocalization &localization)
    {
        return localization.tr(texts(key));
    }

    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString trArgs(Key key, const QObject *context, const QVariantMap &args)
    {
        return PLocalization::of(context).trArgs(texts(key), args);
    }

    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString trArgs(Key key, const PLocalization &localization, const QVariantMap &args)
    {
        return localization.trArgs(texts(key), args);
    }

    // Throws PFormatException when the text has five or more "|"-separated forms.
    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString tpArgs(Key key, const QObject *context, const QVariantMap &args, qint64 count)
    {
        return PLocalization::of(context).tpArgs(texts(key), args, count);
    }

    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString tpArgs(Key key, const PLocalization &localization, const QVariantMap &args, qint64 count)
    {
        return localization.tpArgs(texts(key), args, count);
    }

    // The US English text, without a context: the "en_US" entry (even when empty), else the "en"
    // entry, else "".
    template <typename Key>
        requires std::same_as<Key, typename Table::Key>
    static QString en(Key key)
    {
        const PTranslationMap &map = texts(key);
        if (std::optional<QString> text = map.value(u"en_US"))
            return *text;
        return map.value(u"en").value_or(QString());
    }

protected:
    PTranslatableMixin() = default;
};
