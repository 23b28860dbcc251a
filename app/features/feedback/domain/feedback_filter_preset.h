#pragma once

#include "app/features/feedback/domain/feedback_filters.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QDebug;

// A saved filter: the feed filters under a name, for one restaurant (a row of the backend table
// restaurant_feedback_filter_presets). An immutable value.
class FeedbackFilterPreset
{
public:
    // The backend table the rows come from.
    static inline const QString table = QStringLiteral("restaurant_feedback_filter_presets");

    FeedbackFilterPreset(QString id, QString restaurantId, QString name, FeedbackFiltersState filters,
                         PUtcTimestamp createdAt, PUtcTimestamp updatedAt);

    // Reads a row: "id" and "restaurant_id" texts, "name" text or null ("Filter"), "filters" an
    // object read by FeedbackFiltersState::fromPresetJson (anything else gives the default filters),
    // "created_at" and "updated_at" ISO-8601 texts. A missing or mistyped required value fails with
    // PTypeError, a time that does not read with PFormatException.
    static FeedbackFilterPreset fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &restaurantId() const { return m_restaurantId; }
    const QString &name() const { return m_name; }
    const FeedbackFiltersState &filters() const { return m_filters; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }
    const PUtcTimestamp &updatedAt() const { return m_updatedAt; }

    bool operator==(const FeedbackFilterPreset &other) const = default;

private:
    QString m_id;
    QString m_restaurantId;
    QString m_name;
    FeedbackFiltersState m_filters;
    PUtcTimestamp m_createdAt;
    PUtcTimestamp m_updatedAt;
};

// The name offered for a new saved filter: "Filter " and one more than the largest N among the
// names that read "Filter N" (trimmed; Unicode white space between the word and the digits 0-9). A
// number that does not fit a signed 64-bit integer, or whose successor would not, does not count.
QString nextGeneratedFilterName(const QList<FeedbackFilterPreset> &presets);

QDebug operator<<(QDebug debug, const FeedbackFilterPreset &preset);
