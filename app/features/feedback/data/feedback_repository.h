#pragma once

#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "app/utils/parlivo_logger.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PSupabaseDataSource;

// The position after which the next feed page starts: the creation time (to the microsecond) and id
// of the last row already shown. Never stored; never converted to QDateTime (milliseconds would
// skip rows that differ only in their microseconds).
struct FeedbackPageCursor
{
    PUtcTimestamp createdAt;
    QString id;

    static FeedbackPageCursor after(const FeedbackModel &feedback) { return {feedback.createdAt(), feedback.id()}; }
};

// One feed page request: the restaurant, the filters as the feed function takes them, and where
// the page starts.
struct FeedbackFeedRequest
{
    QString restaurantId{};
    std::optional<FeedbackCategory> filterCategory = std::nullopt;
    // How many rows the caller already holds: checked against the cursor, never sent.
    qint64 offset = 0;
    FeedbackPolarityScope polarityScope = FeedbackPolarityScope::all;
    std::optional<int> rating = std::nullopt; // 1 to 5
    std::optional<PUtcTimestamp> since = std::nullopt;
    std::optional<QString> tableId = std::nullopt;
    std::optional<FeedbackPageCursor> cursor = std::nullopt; // none for the first page
};

// The feedback area's access to the backend: the feed, read in pages of 20 through the function
// feedback_feed_page by keyset (created_at, id; newest first). Keeps no state between calls and
// catches nothing: backend, transport and parsing failures reach the caller unchanged.
class PFeedbackRepository
{
public:
    static constexpr int pageSize = 20;

    PFeedbackRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger);
    ~PFeedbackRepository();

    PFeedbackRepository(const PFeedbackRepository &) = delete;
    PFeedbackRepository &operator=(const PFeedbackRepository &) = delete;

    // One page of at most 20 rows, in the function's order. A non-zero offset without a cursor
    // fails with PArgumentError before anything is sent (offsets shift when rows come and go). One
    // row that does not read fails the whole page; no partial page is returned.
    QCoro::Task<QList<FeedbackModel>> getFeedbacks(FeedbackFeedRequest request);

    // One feedback by id from the table feedbacks (without the hashed address), or none when no row
    // has it. An id that is not a UUID names no row and is answered without a request (the backend
    // would refuse it as malformed).
    QCoro::Task<std::optional<FeedbackModel>> getFeedbackById(QString id);

    // Deletes the feedback. A delete that removed no row (gone already, or refused silently), or an
    // answer that names another row, fails with PStateError "Feedback could not be deleted."; an
    // answer whose row has no text id fails with PTypeError.
    QCoro::Task<void> deleteFeedback(QString id);

    // The models of a page as the feed function answers it: an array of row objects. Anything else
    // fails with PTypeError; a row that does not read fails as FeedbackModel::fromJson does.
    static QList<FeedbackModel> modelsFromRows(const QJsonValue &rows);

    // The time as the feed function receives it: UTC ISO-8601 with milliseconds, and the
    // microseconds when there are any ("2025-03-01T09:05:07.123Z", "…07.123456Z").
    static QString isoText(const PUtcTimestamp &time);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
};
