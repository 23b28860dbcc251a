#pragma once

#include "app/features/feedback/domain/feedback_category.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <map>
#include <optional>

class QDebug;
class TableModel;

// The AI verdict on one category of a feedback. An immutable value.
class FeedbackCategoryAnalysis
{
public:
    FeedbackCategoryAnalysis() = default; // notMentioned
    FeedbackCategoryAnalysis(bool mentioned, FeedbackPolarity polarity, double confidence,
                             std::optional<QString> evidence);

    // (false, none, 0.0, no evidence): stands in for every missing or unreadable category entry.
    static const FeedbackCategoryAnalysis notMentioned;

    // "mentioned" counts only as the boolean true; "polarity" must be text or null (an unknown text
    // gives none), "confidence" a finite number or null (0.0), "evidence" text or null. A value of
    // another kind fails with PTypeError, a confidence that is not finite with PFormatException.
    // `path` names the entry in those failures.
    static FeedbackCategoryAnalysis fromJson(const QJsonObject &json, const QString &path);

    bool mentioned() const { return m_mentioned; }
    FeedbackPolarity polarity() const { return m_polarity; }
    // As the backend delivered it (0 to 1 in practice); not clamped.
    double confidence() const { return m_confidence; }
    const std::optional<QString> &evidence() const { return m_evidence; }

    bool operator==(const FeedbackCategoryAnalysis &other) const = default;

private:
    bool m_mentioned = false;
    FeedbackPolarity m_polarity = FeedbackPolarity::none;
    double m_confidence = 0.0;
    std::optional<QString> m_evidence;
};

// The backend's AI analysis of one feedback: a summary and a verdict for each of the five
// categories (always all five). An immutable value.
class FeedbackAIAnalysis
{
public:
    FeedbackAIAnalysis(); // summary "", every category not mentioned
    FeedbackAIAnalysis(QString summary, std::map<FeedbackCategory, FeedbackCategoryAnalysis> categories);

    // "summary" text or null (""); "categories" an object keyed by category id (anything else reads
    // as an empty object); each of the five ids holding an object is read by
    // FeedbackCategoryAnalysis::fromJson, anything else gives notMentioned.
    static FeedbackAIAnalysis fromJson(const QJsonObject &json);
    // The "ai_analysis" value of a row: an object is read by fromJson, anything else is no analysis.
    static std::optional<FeedbackAIAnalysis> parse(const QJsonValue &value);

    const QString &summary() const { return m_summary; }
    // Keyed in the fixed category order.
    const std::map<FeedbackCategory, FeedbackCategoryAnalysis> &categories() const { return m_categories; }
    const FeedbackCategoryAnalysis &analysisFor(FeedbackCategory category) const;
    // The categories the analysis marks as mentioned, in the fixed order.
    QList<FeedbackCategory> mentionedCategories() const;

    bool operator==(const FeedbackAIAnalysis &other) const = default;

private:
    QString m_summary;
    std::map<FeedbackCategory, FeedbackCategoryAnalysis> m_categories;
};

// One guest feedback: a row of the backend table feedbacks (or of the feed function). Read-only in
// the client. An immutable value.
class FeedbackModel
{
public:
    // The backend table the rows come from.
    static inline const QString table = QStringLiteral("feedbacks");

    FeedbackModel(QString id, QString restaurantId, std::optional<QString> tableId, int rating,
                  std::optional<QString> comment, std::optional<QString> ipHash, QList<FeedbackCategory> tags,
                  QList<FeedbackCategory> negativeTags, std::optional<FeedbackAIAnalysis> aiAnalysis,
                  PUtcTimestamp createdAt);

    // Reads a row. "id", "restaurant_id" must be texts, "rating" a number (its fraction dropped; one
    // outside the integer range fails with PFormatException), "created_at" an ISO-8601 text
    // (PFormatException otherwise, microseconds kept); "table_id", "comment", "ip_hash" text or
    // null; "tags" and "negative_tags" lists or null, whose elements that name no category are
    // dropped (order and repeats kept); "ai_analysis" anything (see FeedbackAIAnalysis::parse).
    // A value of the wrong kind fails with PTypeError naming the key.
    static FeedbackModel fromJson(const QJsonObject &json);
    // The "rating" of a row as fromJson reads it: a number, its fraction dropped, inside int's range.
    static int ratingFromJson(const QJsonObject &json);

    const QString &id() const { return m_id; }
    const QString &restaurantId() const { return m_restaurantId; }
    const std::optional<QString> &tableId() const { return m_tableId; }
    int rating() const { return m_rating; }
    const std::optional<QString> &comment() const { return m_comment; }
    const std::optional<QString> &ipHash() const { return m_ipHash; }
    const QList<FeedbackCategory> &tags() const { return m_tags; }
    const QList<FeedbackCategory> &negativeTags() const { return m_negativeTags; }
    const std::optional<FeedbackAIAnalysis> &aiAnalysis() const { return m_aiAnalysis; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }

    // The categories, in the fixed order and each once, that are tagged (either way) or that the
    // analysis marks as mentioned.
    QList<FeedbackCategory> relevantCategories() const;
    // The issue signal the dashboard counts: the category is a negative tag, or the analysis marks
    // it mentioned with a negative or mixed verdict. A positive tag never counts.
    bool hasNegativeIssueSignal(FeedbackCategory category) const;

    // Over the ten fields, in the order above.
    bool operator==(const FeedbackModel &other) const = default;

private:
    QString m_id;
    QString m_restaurantId;
    std::optional<QString> m_tableId;
    int m_rating = 0;
    std::optional<QString> m_comment;
    std::optional<QString> m_ipHash;
    QList<FeedbackCategory> m_tags;
    QList<FeedbackCategory> m_negativeTags;
    std::optional<FeedbackAIAnalysis> m_aiAnalysis;
    PUtcTimestamp m_createdAt;
};

// The label of the first table with that id, or none when the id is absent or no table has it.
std::optional<QString> resolveFeedbackTableLabel(const std::optional<QString> &tableId, const QList<TableModel> &tables);

// For test output and logs.
QDebug operator<<(QDebug debug, const FeedbackModel &feedback);
