/*
 * Converts saved-filter rows to and from JSON and picks the default name for a new saved filter.
 * fromJson reads through PJsonReader: it is strict about the ids and times but lenient about the
 * name and filters, so a bad filters value still produces a preset with default filters. toJson
 * writes the same keys back, encoding the filters with toPresetJson.
 */
#include "app/features/feedback/domain/feedback_filter_preset.h"

#include "app/utils/json_reader.h"

#include <QDebug>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

FeedbackFilterPreset::FeedbackFilterPreset(QString id, QString restaurantId, QString name,
                                           FeedbackFiltersState filters, PUtcTimestamp createdAt,
                                           PUtcTimestamp updatedAt)
    : m_id(std::move(id))
    , m_restaurantId(std::move(restaurantId))
    , m_name(std::move(name))
    , m_filters(std::move(filters))
    , m_createdAt(createdAt)
    , m_updatedAt(updatedAt)
{
}

FeedbackFilterPreset FeedbackFilterPreset::fromJson(const QJsonObject &json)
{
    const PJsonReader reader(json, FeedbackFilterPreset::table);
    QString id = reader.text(u"id"_s);
    QString restaurantId = reader.text(u"restaurant_id"_s);
    // When the name is absent, the preset is called "Filter".
    QString name = reader.optionalText(u"name"_s).value_or(u"Filter"_s);
    // Read from the raw object rather than through the reader, so a null, array or text value
    // falls back to the default filters instead of failing.
    const QJsonValue filters = json.value(u"filters"_s);
    FeedbackFiltersState state =
        filters.isObject() ? FeedbackFiltersState::fromPresetJson(filters.toObject()) : FeedbackFiltersState();
    const PUtcTimestamp createdAt = reader.timestamp(u"created_at"_s);
    const PUtcTimestamp updatedAt = reader.timestamp(u"updated_at"_s);
    return FeedbackFilterPreset(std::move(id), std::move(restaurantId), std::move(name), std::move(state), createdAt,
                                updatedAt);
}

QJsonObject FeedbackFilterPreset::toJson() const
{
    // The times are written with toIsoString, not with the repository's shortened form.
    return QJsonObject{{u"id"_s, m_id},
                       {u"restaurant_id"_s, m_restaurantId},
                       {u"name"_s, m_name},
                       {u"filters"_s, m_filters.toPresetJson()},
                       {u"created_at"_s, m_createdAt.toIsoString()},
                       {u"updated_at"_s, m_updatedAt.toIsoString()}};
}

// Example: names "Filter 2", " Filter 10 ", "Filter3" and "Mine" are checked. Trimming lets "
// Filter 10 " match; "Filter3" fails because \s+ needs at least one space. The largest number is
// 10, so the result is "Filter 11". An empty list gives "Filter 1".
QString nextGeneratedFilterName(const QList<FeedbackFilterPreset> &presets)
{
    static const QRegularExpression pattern(u"^Filter\\s+([0-9]+)$"_s, QRegularExpression::UseUnicodePropertiesOption);
    qint64 largest = 0;
    for (const FeedbackFilterPreset &preset : presets) {
        const QRegularExpressionMatch match = pattern.match(preset.name().trimmed());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        // ok is false for a digit run too long for qint64, so that name is skipped.
        const qint64 number = match.captured(1).toLongLong(&ok);
        // The largest 64-bit value has no successor to offer: such a name is skipped.
        if (ok && number < std::numeric_limits<qint64>::max() && number > largest)
            largest = number;
    }
    return u"Filter "_s + QString::number(largest + 1);
}

QDebug operator<<(QDebug debug, const FeedbackFilterPreset &preset)
{
    // Restores the stream's spacing after nospace, so later output to the same stream is not
    // affected.
    QDebugStateSaver saver(debug);
    debug.nospace() << "FeedbackFilterPreset(" << preset.id() << ", " << preset.name() << ", "
                    << preset.filters().toText() << ")";
    return debug;
}
