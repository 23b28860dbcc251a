#pragma once

#include "platform/time/utc_timestamp.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QDebug;

// A recurring subject of a summary: what guests talked about, how, and how often.
class AISummaryTopic
{
public:
    AISummaryTopic(QString label, std::optional<QString> category, std::optional<QString> polarity, int mentionCount);

    // Reads one entry. The label is the first non-null of "label", "topic" and "name" ("" when
    // none); missing keys take their defaults, only a key of the wrong JSON type fails (PTypeError).
    static AISummaryTopic fromJson(const QJsonObject &json);

    const QString &label() const { return m_label; }
    // A feedback category id (food, drinks, service, atmosphere, value) or any other text.
    const std::optional<QString> &category() const { return m_category; }
    // "positive", "negative" or "mixed" are shown as such; anything else counts as neutral.
    const std::optional<QString> &polarity() const { return m_polarity; }
    int mentionCount() const { return m_mentionCount; }

    bool operator==(const AISummaryTopic &other) const = default;

private:
    QString m_label;
    std::optional<QString> m_category;
    std::optional<QString> m_polarity;
    int m_mentionCount = 0;
};

// A problem or an opportunity the summary points out.
class AISummaryHighlight
{
public:
    AISummaryHighlight(QString summary, QString type, QString severity, std::optional<QString> category);

    // Reads one entry: "summary" "" , "type" "problem" and "severity" "medium" when absent or null;
    // only a key of the wrong JSON type fails (PTypeError).
    static AISummaryHighlight fromJson(const QJsonObject &json);

    const QString &summary() const { return m_summary; }
    const QString &type() const { return m_type; }
    const QString &severity() const { return m_severity; }
    const std::optional<QString> &category() const { return m_category; }
    bool isProblem() const { return m_type == QLatin1String("problem"); }
    bool isOpportunity() const { return m_type == QLatin1String("opportunity"); }

    bool operator==(const AISummaryHighlight &other) const = default;

private:
    QString m_summary;
    QString m_type;
    QString m_severity;
    std::optional<QString> m_category;
};

// One row of the backend table ai_summaries: the AI's summary of a restaurant's feedback over one
// period. The generator sometimes writes its whole answer, JSON in a Markdown fence, perhaps cut
// off, into summary_text; fromJson digs the text, the topics and the highlights out of it. An
// immutable value; read and deleted by the client, never written.
class AISummaryModel
{
public:
    // The backend table the rows come from.
    static inline const QString table = QStringLiteral("ai_summaries");

    AISummaryModel(QString id, QString restaurantId, QString periodType, QDate periodStart, QDate periodEnd,
                   QString summaryText, QList<AISummaryTopic> topics, QList<AISummaryHighlight> highlights,
                   std::optional<double> avgRating, std::optional<int> feedbackCount, PUtcTimestamp createdAt);

    // Reads a row. Required texts and dates missing or mistyped fail with PTypeError, an unreadable
    // date or time with PFormatException, an optional key of the wrong JSON type with PTypeError.
    // Nothing in the embedded answer fails: what cannot be read is left out.
    static AISummaryModel fromJson(const QJsonObject &json);

    const QString &id() const { return m_id; }
    const QString &restaurantId() const { return m_restaurantId; }
    // "weekly" for a closed week, "current_weekly" for the running week.
    const QString &periodType() const { return m_periodType; }
    // Calendar dates, as the backend writes them (a time written with them is not shifted into
    // another zone: the date as written is the date).
    QDate periodStart() const { return m_periodStart; }
    QDate periodEnd() const { return m_periodEnd; }
    const QString &summaryText() const { return m_summaryText; }
    const QList<AISummaryTopic> &topics() const { return m_topics; }
    const QList<AISummaryHighlight> &highlights() const { return m_highlights; }
    const std::optional<double> &avgRating() const { return m_avgRating; }
    const std::optional<int> &feedbackCount() const { return m_feedbackCount; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }

    // The highlights of type "problem" / "opportunity", in list order; other types are in neither.
    QList<AISummaryHighlight> problemHighlights() const;
    QList<AISummaryHighlight> opportunityHighlights() const;

    bool operator==(const AISummaryModel &other) const = default;

private:
    QString m_id;
    QString m_restaurantId;
    QString m_periodType;
    QDate m_periodStart;
    QDate m_periodEnd;
    QString m_summaryText;
    QList<AISummaryTopic> m_topics;
    QList<AISummaryHighlight> m_highlights;
    std::optional<double> m_avgRating;
    std::optional<int> m_feedbackCount;
    PUtcTimestamp m_createdAt;
};

// For test output and logs.
QDebug operator<<(QDebug debug, const AISummaryTopic &topic);
QDebug operator<<(QDebug debug, const AISummaryHighlight &highlight);
QDebug operator<<(QDebug debug, const AISummaryModel &summary);
