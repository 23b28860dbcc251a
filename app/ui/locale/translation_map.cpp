/*
 * Holds a key's texts as an ordered list of locale-key and text pairs that is searched linearly.
 * Lookups return the first match, and insert() overwrites an existing entry in place.
 */
#include "app/ui/locale/translation_map.h"

#include <QStringList>

PTranslationMap::PTranslationMap(std::initializer_list<Entry> entries)
{
    // Kept as written, so that a key written twice by mistake stays visible to the table checks.
    m_entries.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        m_entries.append(entry);
}

std::optional<QString> PTranslationMap::value(QStringView localeKey) const
{
    // Stops at the earliest match, so the later entries of a duplicated key are never returned.
    for (const Entry &entry : m_entries) {
        if (entry.first == localeKey)
            return entry.second;
    }
    return std::nullopt;
}

std::optional<QString> PTranslationMap::firstValue() const
{
    if (m_entries.isEmpty())
        return std::nullopt;
    return m_entries.constFirst().second;
}

QStringList PTranslationMap::localeKeys() const
{
    QStringList keys;
    keys.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        keys.append(entry.first);
    return keys;
}

void PTranslationMap::insert(const QString &localeKey, const QString &text)
{
    // Only the first entry of a duplicated key is overwritten. A new key goes to the end, which
    // keeps the declared order.
    for (Entry &entry : m_entries) {
        if (entry.first == localeKey) {
            entry.second = text;
            return;
        }
    }
    m_entries.append({localeKey, text});
}
