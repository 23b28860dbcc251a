#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>

// The texts of one string-table key (or of one inline localized text): a map from locale key
// ("en_US", "pt_BR", or a bare language such as "en") to text, in declared order.
class PTranslationMap
{
public:
    using Entry = std::pair<QString, QString>;

    PTranslationMap() = default;
    // Entries as written; a locale key should appear once (the first one counts).
    PTranslationMap(std::initializer_list<Entry> entries);

    // The (first) text under the locale key, or nothing when there is no such entry. An empty text is
    // returned as it is: callers decide whether it counts.
    std::optional<QString> value(QStringView localeKey) const;
    bool contains(QStringView localeKey) const { return value(localeKey).has_value(); }
    // The first text in declared order, or nothing when the map is empty.
    std::optional<QString> firstValue() const;

    const QList<Entry> &entries() const { return m_entries; }
    QStringList localeKeys() const;
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Sets the text of a locale key: replaces an existing entry in place, else appends one.
    void insert(const QString &localeKey, const QString &text);

private:
    QList<Entry> m_entries;
};
