/*
 * Turns one row of the ai_summaries table into an immutable value that holds its topics and
 * highlights, and prints these values for debugging. AISummaryModel::fromJson reads the columns
 * through PJsonReader and checks dates with readDate. It then gives summary_text to
 * tryParsePayload, which strips a Markdown fence and decodes the text as JSON. When decoding
 * fails, the extract helpers scan the text for summary_text, topics and highlights instead. For
 * each list, firstNonEmptyList picks the row's own column or the embedded one. readTopics and
 * readHighlights keep only entries that have a label or a summary.
 */
#include "app/features/insights/domain/ai_summary_model.h"

#include "app/utils/json_reader.h"
#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace {

// A calendar date column. The backend writes "YYYY-MM-DD"; a full ISO-8601 time is accepted too,
// and its date is the one written, whatever its zone.
QDate readDate(const PJsonReader &row, const QString &key)
{
    const QString text = row.text(key);
    // Only the first ten characters are parsed as the date, so a full timestamp gives the date
    // exactly as written, with no shift into another zone.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // A text of exactly ten characters counts as a bare date. A longer one must parse whole as a
    // timestamp, so a valid date followed by junk still fails.
    const bool wellFormed = text.size() == 10 || PUtcTimestamp::parse(text).has_value();
    // Either check failing throws, naming the table and the key and carrying the offending text.
    if (!date.isValid() || !wellFormed)
        throw PFormatException(QStringLiteral("%1.%2: invalid date format").arg(AISummaryModel::table, key), text);
    return date;
}

// The text form of a list entry that is not an object.
QString entryText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 in magnitude print as integers, for example 1234567.0 gives
        // "1234567" instead of the exponent form of QString's default 'g' format. The bound keeps
        // the qint64 cast in range.
        if (number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined leave the switch and fall through to the "null" text below.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// ---- The answer the generator may have written into summary_text ----

struct EmbeddedSummaryPayload
{
    // The decoded text, or the whole raw column when the answer has no usable summary_text.
    QString summaryText;
    // Empty when the answer has no topics list; the same holds for highlights.
    QJsonArray topics;
    QJsonArray highlights;
};

// Whether `content` is the inside of a JSON string by the letter of the standard: only its escapes,
// no raw control character. (Qt's parser quietly accepts an unknown escape such as "\q".)
bool isStrictJsonStringContent(const QString &content)
{
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        // A JSON string may not hold a raw control character below U+0020.
        if (c.unicode() < 0x20)
            return false;
        if (c != QLatin1Char('\\'))
            continue;
        // A backslash at the very end has nothing to escape.
        if (++i >= content.size())
            return false;
        const QChar escaped = content.at(i);
        if (QStringLiteral("\"\\/bfnrt").contains(escaped))
            continue;
        if (escaped != QLatin1Char('u') || i + 4 >= content.size())
            return false;
        for (int digit = 1; digit <= 4; ++digit) {
            const char16_t h = content.at(i + digit).unicode();
            const bool hex = (h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F');
            if (!hex)
                return false;
        }
        // This skips the four digits; the loop's ++i then moves past the last one.
        i += 4;
    }
    return true;
}

// The content of the first double-quoted string value of `key` (in practice summary_text), its
// escapes resolved; none when the key has no such value.
std::optional<QString> extractJsonStringField(const QString &source, const QString &key)
{
    // The value's body is any escaped pair or any character other than a quote or a backslash, so
    // an escaped quote does not end the match. DotMatchesEverything lets a backslash escape a raw
    // newline too.
    const QRegularExpression pattern(QLatin1Char('"') + QRegularExpression::escape(key)
                                         + QStringLiteral(R"re("\s*:\s*"((?:\\.|[^"\\])*)")re"),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(source);
    if (!match.hasMatch())
        return std::nullopt;
    const QString candidate = match.captured(1);
    QJsonParseError error;
    // Wrapping the content as ["..."] lets Qt's parser resolve the escapes, since QJsonDocument
    // only takes an array or an object at the top.
    const QJsonDocument decoded =
        QJsonDocument::fromJson((QLatin1String("[\"") + candidate + QLatin1String("\"]")).toUtf8(), &error);
    // The content is decoded only when the strict check and Qt's parser both accept it.
    if (isStrictJsonStringContent(candidate) && error.error == QJsonParseError::NoError && decoded.isArray()
        && decoded.array().first().isString())
        return decoded.array().first().toString();
    // Otherwise only \" and \n are resolved; every other backslash sequence stays as written.
    QString text = candidate;
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

// From the "[" at `start` to its matching "]", brackets inside quoted text not counted; none when
// the text ends first (a cut-off answer).
std::optional<QString> extractBalancedSection(const QString &source, qsizetype start)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // The character after a backslash is skipped, so an escaped quote does not toggle
        // inString.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = !inString;
        if (inString)
            continue;
        if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            // Depth 1 means this bracket closes the one at `start`: for "[[1],[2]]" the whole text
            // is returned.
            if (depth == 1)
                return source.mid(start, i - start + 1);
            --depth;
        }
    }
    return std::nullopt;
}

// The list after the first "<key>", when it closes and decodes as a JSON list.
std::optional<QJsonArray> extractJsonArrayField(const QString &source, const QString &key)
{
    // This takes the first quoted occurrence of the key anywhere in the text.
    const qsizetype keyAt = source.indexOf(QLatin1Char('"') + key + QLatin1Char('"'));
    if (keyAt < 0)
        return std::nullopt;
    // The list taken is the one opened by the first "[" at or after the key.
    const qsizetype open = source.indexOf(QLatin1Char('['), keyAt);
    if (open < 0)
        return std::nullopt;
    const std::optional<QString> section = extractBalancedSection(source, open);
    if (!section)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument decoded = QJsonDocument::fromJson(section->toUtf8(), &error);
    // The balanced section must also decode on its own as a JSON list.
    if (error.error != QJsonParseError::NoError || !decoded.isArray())
        return std::nullopt;
    return decoded.array();
}

// What a scan finds in an answer that is not valid JSON.
std::optional<EmbeddedSummaryPayload> recoverFromMalformedJson(const QString &raw)
{
    const std::optional<QString> text = extractJsonStringField(raw, QStringLiteral("summary_text"));
    const std::optional<QJsonArray> topics = extractJsonArrayField(raw, QStringLiteral("topics"));
    const std::optional<QJsonArray> highlights = extractJsonArrayField(raw, QStringLiteral("highlights"));
    // When nothing is found, none is returned, and the caller keeps the raw text.
    if (!text && !topics && !highlights)
        return std::nullopt;
    // Parts that are missing take defaults: the raw answer as text and empty lists.
    return EmbeddedSummaryPayload{text.value_or(raw), topics.value_or(QJsonArray()), highlights.value_or(QJsonArray())};
}

// Gives none for empty text, for text with no sign of an answer, for a bare JSON scalar, and for
// valid JSON that is not an object.
std::optional<EmbeddedSummaryPayload> tryParsePayload(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString fence = QStringLiteral("```");
    const bool fenced = text.startsWith(fence);
    // This cheap gate leaves plain prose alone: the text must start with "{" or a fence, or
    // contain the quoted summary_text key.
    if (!text.startsWith(QLatin1Char('{')) && !fenced && !text.contains(QLatin1String("\"summary_text\"")))
        return std::nullopt;
    if (fenced) {
        static const QRegularExpression openingWithLanguage(QStringLiteral("^```json\\s*"),
                                                            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression opening(QStringLiteral("^```\\s*"));
        static const QRegularExpression closing(QStringLiteral("\\s*```$"));
        // The language-tagged opening is tried before the bare one, so "```json" loses its tag as
        // a whole. The closing fence is removed last.
        for (const QRegularExpression *pattern : {&openingWithLanguage, &opening, &closing}) {
            const QRegularExpressionMatch match = pattern->match(text);
            if (match.hasMatch())
                text.remove(match.capturedStart(), match.capturedLength());
        }
    }
    QJsonParseError error;
    const QJsonDocument decoded = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // QJsonDocument only takes objects and arrays at the top; a bare scalar is no payload either way.
        const bool container = text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('['));
        if (!container) {
            // Wrapped in brackets, a lone scalar such as 42 or "text" decodes as a one-entry list,
            // which marks it as no payload.
            const QJsonDocument wrapped = QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8());
            if (wrapped.isArray() && wrapped.array().size() == 1)
                return std::nullopt;
        }
        // Recovery scans the raw text; its key searches do not depend on the fence.
        return recoverFromMalformedJson(raw);
    }
    // A valid top-level array is no payload.
    if (!decoded.isObject())
        return std::nullopt;
    const QJsonObject object = decoded.object();
    const QJsonValue summary = object.value(QStringLiteral("summary_text"));
    const QJsonValue topics = object.value(QStringLiteral("topics"));
    const QJsonValue highlights = object.value(QStringLiteral("highlights"));
    // A summary_text that is not a string keeps the raw text. topics or highlights that are not
    // lists become empty.
    return EmbeddedSummaryPayload{summary.isString() ? summary.toString() : raw,
                                  topics.isArray() ? topics.toArray() : QJsonArray(),
                                  highlights.isArray() ? highlights.toArray() : QJsonArray()};
}

// The row's own list when it has entries, else the embedded one when it has; else the row's value
// unless it is null or missing, else the embedded one.
QJsonValue firstNonEmptyList(const QJsonValue &primary, const QJsonValue &fallback)
{
    // Example: if the row's topics are [] and the embedded ones are [a], the result is the
    // embedded list. If both are [], the result is the row's []. If the row's value is null and
    // there is no payload, the result is an undefined value, which readTopics reads as empty.
    if (primary.isArray() && !primary.toArray().isEmpty())
        return primary;
    if (fallback.isArray() && !fallback.toArray().isEmpty())
        return fallback;
    if (!primary.isNull() && !primary.isUndefined())
        return primary;
    return fallback;
}

QList<AISummaryTopic> readTopics(const QJsonValue &source)
{
    QList<AISummaryTopic> topics;
    if (!source.isArray())
        return topics;
    // An entry that is not an object becomes a topic labelled with its text form, with no category
    // or polarity and 0 mentions. For example 7 gives "7", and null gives "null", so a null entry
    // is kept.
    for (const QJsonValue &entry : source.toArray()) {
        AISummaryTopic topic = entry.isObject() ? AISummaryTopic::fromJson(entry.toObject())
                                                : AISummaryTopic(entryText(entry), std::nullopt, std::nullopt, 0);
        // Dropped here: objects with none of label, topic or name, and empty strings.
        if (!topic.label().isEmpty())
            topics.append(std::move(topic));
    }
    return topics;
}

QList<AISummaryHighlight> readHighlights(const QJsonValue &source)
{
    QList<AISummaryHighlight> highlights;
    if (!source.isArray())
        return highlights;
    for (const QJsonValue &entry : source.toArray()) {
        // Entries that are not objects are skipped, unlike in readTopics.
        if (!entry.isObject())
            continue;
        AISummaryHighlight highlight = AISummaryHighlight::fromJson(entry.toObject());
        // A highlight whose summary is empty, missing or null is dropped.
        if (!highlight.summary().isEmpty())
            highlights.append(std::move(highlight));
    }
    return highlights;
}

} // namespace

AISummaryTopic::AISummaryTopic(QString label, std::optional<QString> category, std::optional<QString> polarity,
                               int mentionCount)
    : m_label(std::move(label))
    , m_category(std::move(category))
    , m_polarity(std::move(polarity))
    , m_mentionCount(mentionCount)
{
}

AISummaryTopic AISummaryTopic::fromJson(const QJsonObject &json)
{
    const PJsonReader entry(json, QStringLiteral("ai_summaries.topics"));
    std::optional<QString> label;
    // The keys are tried in this order; the first that optionalText yields wins.
    for (const QString &key : {QStringLiteral("label"), QStringLiteral("topic"), QStringLiteral("name")}) {
        label = entry.optionalText(key);
        if (label)
            break;
    }
    // The backend's counts are integers; a wild value is held inside int's range.
    const int mentions =
        entry.optionalTruncatedInt(QStringLiteral("mention_count"), PJsonReader::OutOfRange::clamp).value_or(0);
    return AISummaryTopic(label.value_or(QString()), entry.optionalText(QStringLiteral("category")),
                          entry.optionalText(QStringLiteral("polarity")), mentions);
}

AISummaryHighlight::AISummaryHighlight(QString summary, QString type, QString severity,
                                       std::optional<QString> category)
    : m_summary(std::move(summary))
    , m_type(std::move(type))
    , m_severity(std::move(severity))
    , m_category(std::move(category))
{
}

AISummaryHighlight AISummaryHighlight::fromJson(const QJsonObject &json)
{
    const PJsonReader entry(json, QStringLiteral("ai_summaries.highlights"));
    // When absent, the defaults are an empty summary, type "problem" and severity "medium".
    // Category stays optional.
    return AISummaryHighlight(entry.optionalText(QStringLiteral("summary")).value_or(QString()),
                              entry.optionalText(QStringLiteral("type")).value_or(QStringLiteral("problem")),
                              entry.optionalText(QStringLiteral("severity")).value_or(QStringLiteral("medium")),
                              entry.optionalText(QStringLiteral("category")));
}

AISummaryModel::AISummaryModel(QString id, QString restaurantId, QString periodType, QDate periodStart,
                               QDate periodEnd, QString summaryText, QList<AISummaryTopic> topics,
                               QList<AISummaryHighlight> highlights, std::optional<double> avgRating,
                               std::optional<int> feedbackCount, PUtcTimestamp createdAt)
    : m_id(std::move(id))
    , m_restaurantId(std::move(restaurantId))
    , m_periodType(std::move(periodType))
    , m_periodStart(periodStart)
    , m_periodEnd(periodEnd)
    , m_summaryText(std::move(summaryText))
    , m_topics(std::move(topics))
    , m_highlights(std::move(highlights))
    , m_avgRating(avgRating)
    , m_feedbackCount(feedbackCount)
    , m_createdAt(createdAt)
{
}

AISummaryModel AISummaryModel::fromJson(const QJsonObject &json)
{
    // Required columns are read first, so a bad id, date or timestamp throws before summary_text
    // is examined.
    const PJsonReader row(json, AISummaryModel::table);
    const QString id = row.text(QStringLiteral("id"));
    const QString restaurantId = row.text(QStringLiteral("restaurant_id"));
    const QString periodType = row.text(QStringLiteral("period_type"));
    const QDate periodStart = readDate(row, QStringLiteral("period_start"));
    const QDate periodEnd = readDate(row, QStringLiteral("period_end"));
    // A missing summary_text becomes "", which tryParsePayload rejects, so the text stays empty.
    const QString raw = row.optionalText(QStringLiteral("summary_text")).value_or(QString());
    const std::optional<double> avgRating = row.optionalNumber(QStringLiteral("avg_rating"));
    const std::optional<int> feedbackCount =
        row.optionalTruncatedInt(QStringLiteral("feedback_count"), PJsonReader::OutOfRange::clamp);
    const PUtcTimestamp createdAt = row.timestamp(QStringLiteral("created_at"));

    const std::optional<EmbeddedSummaryPayload> payload = tryParsePayload(raw);
    // The row's topics column takes precedence over the embedded list; see firstNonEmptyList. The
    // same applies to highlights.
    const QJsonValue topicSource = firstNonEmptyList(json.value(QStringLiteral("topics")),
                                                     payload ? QJsonValue(payload->topics) : QJsonValue());
    const QJsonValue highlightSource = firstNonEmptyList(json.value(QStringLiteral("highlights")),
                                                         payload ? QJsonValue(payload->highlights) : QJsonValue());
    // With a payload, its text replaces the raw column, which may be a whole fenced JSON answer.
    return AISummaryModel(id, restaurantId, periodType, periodStart, periodEnd, payload ? payload->summaryText : raw,
                          readTopics(topicSource), readHighlights(highlightSource), avgRating,
                          feedbackCount, createdAt);
}

QList<AISummaryHighlight> AISummaryModel::problemHighlights() const
{
    QList<AISummaryHighlight> problems;
    // Copies in list order. Highlights whose type is neither "problem" nor "opportunity" appear in
    // neither list.
    for (const AISummaryHighlight &highlight : m_highlights) {
        if (highlight.isProblem())
            problems.append(highlight);
    }
    return problems;
}

QList<AISummaryHighlight> AISummaryModel::opportunityHighlights() const
{
    QList<AISummaryHighlight> opportunities;
    for (const AISummaryHighlight &highlight : m_highlights) {
        if (highlight.isOpportunity())
            opportunities.append(highlight);
    }
    return opportunities;
}

namespace {

QString debugText(const std::optional<QString> &text)
{
    // An absent value prints "none"; a present empty string prints as empty.
    return text ? *text : QStringLiteral("none");
}

QString debugNumber(const std::optional<double> &number)
{
    return number ? QString::number(*number) : QStringLiteral("none");
}

} // namespace

QDebug operator<<(QDebug debug, const AISummaryTopic &topic)
{
    // The saver restores the stream's spacing settings when the operator returns, so nospace()
    // does not leak to the caller.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "AISummaryTopic(" << topic.label() << ", " << debugText(topic.category()) << ", " << debugText(topic.polarity())
                    << ", " << topic.mentionCount() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const AISummaryHighlight &highlight)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "AISummaryHighlight(" << highlight.summary() << ", " << highlight.type() << ", "
                    << highlight.severity() << ", " << debugText(highlight.category()) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const AISummaryModel &summary)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "AISummaryModel(" << summary.id() << ", " << summary.periodType() << ", "
                    << summary.periodStart() << ".." << summary.periodEnd() << ", " << summary.summaryText() << ", "
                    << summary.topics() << ", " << summary.highlights() << ", " << debugNumber(summary.avgRating()) << ", "
                    << (summary.feedbackCount() ? QString::number(*summary.feedbackCount()) : QStringLiteral("none")) << ')';
    return debug;
}
