/*
 * Decodes feedback rows and their optional AI analysis from JSON and answers category questions
 * about them. FeedbackModel::fromJson reads each column through a PJsonReader named after the
 * table, delegates the rating and the two tag lists to helpers, and hands ai_analysis to
 * FeedbackAIAnalysis::parse, which gives none for anything but an object. A decoded analysis holds
 * an entry for each category, with notMentioned standing in for missing or non-object entries.
 * relevantCategories and hasNegativeIssueSignal combine the user's tags with that analysis.
 */
#include "app/features/feedback/domain/feedback_model.h"

#include "app/features/qr_codes/domain/table_model.h"
#include "app/utils/json_reader.h"
#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The path prefix that error messages from the analysis and its category entries start with.
const QString analysisPath = u"feedbacks.ai_analysis"_s;

// A list of category ids, or null/missing for none. Elements that name no category are dropped.
QList<FeedbackCategory> readCategories(const QJsonObject &row, const PJsonReader &reader, const QString &key)
{
    const QJsonValue value = row.value(key);
    // Null and missing both give an empty list rather than an error.
    if (value.isNull() || value.isUndefined())
        return {};
    // Any other non-array value is reported through reader.fail with the expectation "a list or
    // null".
    if (!value.isArray())
        reader.fail(key, u"a list or null"_s);
    const QJsonArray ids = value.toArray();
    QList<FeedbackCategory> categories;
    categories.reserve(ids.size());
    for (const QJsonValue &id : ids) {
        // Elements that name no category are skipped silently; duplicates are kept as given.
        if (const std::optional<FeedbackCategory> category = FeedbackCategoryX::fromId(id))
            categories.append(*category);
    }
    return categories;
}

// The star rating with its fraction dropped; a number that no int holds is refused before the cast.
} // namespace

// The shared default for categories without a usable entry; analysisFor returns it by reference,
// which a static object keeps valid.
const FeedbackCategoryAnalysis FeedbackCategoryAnalysis::notMentioned{};

FeedbackCategoryAnalysis::FeedbackCategoryAnalysis(bool mentioned, FeedbackPolarity polarity, double confidence,
                                                   std::optional<QString> evidence)
    : m_mentioned(mentioned)
    , m_polarity(polarity)
    , m_confidence(confidence)
    , m_evidence(std::move(evidence))
{
}

FeedbackCategoryAnalysis FeedbackCategoryAnalysis::fromJson(const QJsonObject &json, const QString &path)
{
    const PJsonReader reader(json, path);
    // Only the JSON value true counts; a string "true" or the number 1 gives false.
    const bool mentioned = json.value(u"mentioned"_s) == QJsonValue(true);
    const std::optional<QString> polarity = reader.optionalText(u"polarity"_s);
    // An absent confidence reads as 0.0.
    const double confidence = reader.optionalNumber(u"confidence"_s).value_or(0.0);
    // Equality and sorting rely on a real number; JSON cannot carry NaN or infinity, but a decoded
    // value can.
    if (!std::isfinite(confidence))
        throw PFormatException(path + u".confidence: not a finite number"_s, QString::number(confidence));
    // A missing polarity becomes FeedbackPolarity::none; a given one is mapped by its id.
    return FeedbackCategoryAnalysis(mentioned, polarity ? FeedbackPolarityX::fromId(*polarity) : FeedbackPolarity::none,
                                    confidence, reader.optionalText(u"evidence"_s));
}

FeedbackAIAnalysis::FeedbackAIAnalysis()
{
    // The default analysis: an empty summary and every category not mentioned.
    for (const FeedbackCategory category : FeedbackCategoryX::all())
        m_categories.emplace(category, FeedbackCategoryAnalysis::notMentioned);
}

FeedbackAIAnalysis::FeedbackAIAnalysis(QString summary, std::map<FeedbackCategory, FeedbackCategoryAnalysis> categories)
    : m_summary(std::move(summary))
    , m_categories(std::move(categories))
{
}

FeedbackAIAnalysis FeedbackAIAnalysis::fromJson(const QJsonObject &json)
{
    const PJsonReader reader(json, analysisPath);
    QString summary = reader.optionalText(u"summary"_s).value_or(QString());
    const QJsonValue categoriesValue = json.value(u"categories"_s);
    // A categories value that is not an object is treated as empty, so every category ends up not
    // mentioned instead of failing.
    const QJsonObject categories = categoriesValue.isObject() ? categoriesValue.toObject() : QJsonObject();
    std::map<FeedbackCategory, FeedbackCategoryAnalysis> analyses;
    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        const QString id = FeedbackCategoryX::id(category);
        const QJsonValue entry = categories.value(id);
        // A non-object entry, such as null or a string, becomes notMentioned, while an object with
        // a bad field throws with a path such as "feedbacks.ai_analysis.categories.food".
        analyses.emplace(category, entry.isObject() ? FeedbackCategoryAnalysis::fromJson(
                                                          entry.toObject(), analysisPath + u".categories."_s + id)
                                                    : FeedbackCategoryAnalysis::notMentioned);
    }
    return FeedbackAIAnalysis(std::move(summary), std::move(analyses));
}

std::optional<FeedbackAIAnalysis> FeedbackAIAnalysis::parse(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return fromJson(value.toObject());
}

const FeedbackCategoryAnalysis &FeedbackAIAnalysis::analysisFor(FeedbackCategory category) const
{
    const auto found = m_categories.find(category);
    // The fallback covers maps passed to the two-argument constructor that lack a category.
    return found == m_categories.end() ? FeedbackCategoryAnalysis::notMentioned : found->second;
}

QList<FeedbackCategory> FeedbackAIAnalysis::mentionedCategories() const
{
    QList<FeedbackCategory> mentioned;
    // Iterates in FeedbackCategoryX::all order, so the result order is fixed whatever the map
    // holds.
    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        if (analysisFor(category).mentioned())
            mentioned.append(category);
    }
    return mentioned;
}

FeedbackModel::FeedbackModel(QString id, QString restaurantId, std::optional<QString> tableId, int rating,
                             std::optional<QString> comment, std::optional<QString> ipHash,
                             QList<FeedbackCategory> tags, QList<FeedbackCategory> negativeTags,
                             std::optional<FeedbackAIAnalysis> aiAnalysis, PUtcTimestamp createdAt)
    : m_id(std::move(id))
    , m_restaurantId(std::move(restaurantId))
    , m_tableId(std::move(tableId))
    , m_rating(rating)
    , m_comment(std::move(comment))
    , m_ipHash(std::move(ipHash))
    , m_tags(std::move(tags))
    , m_negativeTags(std::move(negativeTags))
    , m_aiAnalysis(std::move(aiAnalysis))
    , m_createdAt(createdAt)
{
}

int FeedbackModel::ratingFromJson(const QJsonObject &json)
{
    const PJsonReader reader(json, FeedbackModel::table);
    // A string or missing rating is refused here with "a number", so the truncating read that
    // follows only sees numbers; e.g. 4.7 gives 4.
    if (!json.value(u"rating"_s).isDouble())
        reader.fail(u"rating"_s, u"a number"_s);
    return *reader.optionalTruncatedInt(u"rating"_s, PJsonReader::OutOfRange::fail);
}

FeedbackModel FeedbackModel::fromJson(const QJsonObject &json)
{
    const PJsonReader reader(json, FeedbackModel::table);
    QString id = reader.text(u"id"_s);
    QString restaurantId = reader.text(u"restaurant_id"_s);
    std::optional<QString> tableId = reader.optionalText(u"table_id"_s);
    const int rating = ratingFromJson(json);
    std::optional<QString> comment = reader.optionalText(u"comment"_s);
    std::optional<QString> ipHash = reader.optionalText(u"ip_hash"_s);
    QList<FeedbackCategory> tags = readCategories(json, reader, u"tags"_s);
    QList<FeedbackCategory> negativeTags = readCategories(json, reader, u"negative_tags"_s);
    // A missing, null or non-object analysis gives none rather than an error.
    std::optional<FeedbackAIAnalysis> analysis = FeedbackAIAnalysis::parse(json.value(u"ai_analysis"_s));
    const PUtcTimestamp createdAt = reader.timestamp(u"created_at"_s);
    return FeedbackModel(std::move(id), std::move(restaurantId), std::move(tableId), rating, std::move(comment),
                         std::move(ipHash), std::move(tags), std::move(negativeTags), std::move(analysis), createdAt);
}

QList<FeedbackCategory> FeedbackModel::relevantCategories() const
{
    QList<FeedbackCategory> relevant;
    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        // A category counts when it is tagged, negatively tagged or mentioned by the analysis;
        // each appears once, in FeedbackCategoryX::all order.
        if (m_tags.contains(category) || m_negativeTags.contains(category)
            || (m_aiAnalysis && m_aiAnalysis->analysisFor(category).mentioned())) {
            relevant.append(category);
        }
    }
    return relevant;
}

bool FeedbackModel::hasNegativeIssueSignal(FeedbackCategory category) const
{
    // A negative tag alone is enough, even without any analysis.
    if (m_negativeTags.contains(category))
        return true;
    if (!m_aiAnalysis)
        return false;
    const FeedbackCategoryAnalysis &analysis = m_aiAnalysis->analysisFor(category);
    // Mixed counts as an issue as well: mentioned with mixed gives true, while negative but not
    // mentioned gives false.
    return analysis.mentioned()
        && (analysis.polarity() == FeedbackPolarity::negative || analysis.polarity() == FeedbackPolarity::mixed);
}

std::optional<QString> resolveFeedbackTableLabel(const std::optional<QString> &tableId, const QList<TableModel> &tables)
{
    if (!tableId)
        return std::nullopt;
    // The first table with a matching id wins; an unknown id gives none, the same as no table.
    for (const TableModel &table : tables) {
        if (table.id() == *tableId)
            return table.label();
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const FeedbackModel &feedback)
{
    // The saver restores the stream's formatting after nospace once this function returns.
    QDebugStateSaver saver(debug);
    debug.nospace() << "FeedbackModel(" << feedback.id() << ", " << feedback.createdAt() << ", rating "
                    << feedback.rating() << ")";
    return debug;
}
