#pragma once

// The feedback, dashboard and insights screens of one signed-in owner's restaurant over the fake
// backend, with the rows those screens read (feedback, AI summaries, tables) served from the
// test's own lists: the fake backend holds restaurants and settings, and these reads are answered
// in its place with the same wire format, filters and order the screens ask for.

#include "app/providers/core_providers.h"
#include "platform/time/utc_timestamp.h"

#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace PScreenRowsTest {

// The marks around every outside text a screen shows (FIRST STRONG ISOLATE ... POP DIRECTIONAL
// ISOLATE), and the ellipsis of a cut one.
inline const QChar fsi(0x2068);
inline const QChar pdi(0x2069);
inline const QChar ellipsis(0x2026);

// The first child of this type and name that is shown (in the root's window).
using ::visibleChild;

// The rows as the backend answers a read of them, with the row count (Content-Range) a read
// that asks for it gets.
inline PScriptedReply jsonRows(const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    const QByteArray range = rows.isEmpty() ? QByteArray("*/0") : "0-" + QByteArray::number(rows.size() - 1) + '/'
                                                                       + QByteArray::number(rows.size());
    return PScriptedReply::json(200, QJsonDocument(array).toJson(QJsonDocument::Compact), {{"Content-Range", range}});
}

// A query the backend refused: what a read meets when its table's policy turns it away.
inline PScriptedReply refusedQuery()
{
    return PScriptedReply::json(403, R"({"code":"42501","message":"permission denied for table","details":null,"hint":null})");
}

// The value of the "column=op.value" filter on `column`, without its operator; none when absent.
inline std::optional<QString> filterValue(const QUrlQuery &query, const QString &column, const QString &op = QStringLiteral("eq"))
{
    const QString prefix = op + QLatin1Char('.');
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == column && value.startsWith(prefix))
            return value.mid(prefix.size());
    }
    return std::nullopt;
}

// `rows` as a read of them answers: filtered by the equality filters on the given columns,
// ordered by `orderColumn` (descending when the query says so), then offset and limit.
inline QList<QJsonObject> select(QList<QJsonObject> rows, const QUrlQuery &query, const QStringList &equalityColumns,
                                 const QString &orderColumn)
{
    for (const QString &column : equalityColumns) {
        if (const std::optional<QString> wanted = filterValue(query, column)) {
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const QJsonObject &row) { return row.value(column).toString() != *wanted; }),
                       rows.end());
        }
    }
    const bool descending = query.queryItemValue(QStringLiteral("order")).contains(orderColumn + QStringLiteral(".desc"));
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const QString left = a.value(orderColumn).toString();
        const QString right = b.value(orderColumn).toString();
        return descending ? right < left : left < right;
    });
    const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
    rows = rows.mid(std::min<qsizetype>(offset, rows.size()));
    bool limited = false;
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limited);
    if (limited)
        rows = rows.mid(0, limit);
    return rows;
}

struct Fixture
{
    PTestLog log;
    std::optional<PTestBackend> backend;
    QString restaurantId;
    QList<QJsonObject> feedbacks;
    QList<QJsonObject> summaries;
    QList<QJsonObject> tables;
    std::unique_ptr<PTestContainer> app;
    std::unique_ptr<QWidget> window;
    PRecordingNavigation navigation;

    // A new owner with one restaurant, signed in, and the reads of the screens' tables served.
    bool start()
    {
        if (!backend)
            backend.emplace(log.logger);
        backend->reset();
        feedbacks.clear();
        summaries.clear();
        tables.clear();
        if (backend->signInNewOwner(QStringLiteral("screens")).isEmpty())
            return false;
        const QList<RestaurantModel> restaurants = backend->addRestaurants({QStringLiteral("Trattoria Sole")}, 0);
        if (restaurants.size() != 1)
            return false;
        restaurantId = restaurants.first().id();
        serveRows();
        return true;
    }

    void serveRows()
    {
        PFakeBackend &fake = backend->fake();
        fake.intercept("GET", QStringLiteral("/rest/v1/feedbacks"), [this](const PRecordedRequest &request) {
            return std::optional(jsonRows(select(feedbacks, request.query, {QStringLiteral("id"), QStringLiteral("restaurant_id")},
                                                 QStringLiteral("created_at"))));
        });
        fake.intercept("POST", QStringLiteral("/rest/v1/rpc/feedback_feed_page"), [this](const PRecordedRequest &request) {
            const QJsonObject arguments = request.json().object();
            // One page: the screens here never scroll past it.
            if (!arguments.value(QStringLiteral("p_cursor_id")).isNull())
                return std::optional(jsonRows({}));
            QUrlQuery newestFirst;
            newestFirst.addQueryItem(QStringLiteral("order"), QStringLiteral("created_at.desc"));
            newestFirst.addQueryItem(QStringLiteral("limit"), QString::number(arguments.value(QStringLiteral("p_limit")).toInt(20)));
            return std::optional(jsonRows(select(feedbacks, newestFirst, {}, QStringLiteral("created_at"))));
        });
        fake.intercept("GET", QStringLiteral("/rest/v1/ai_summaries"), [this](const PRecordedRequest &request) {
            QList<QJsonObject> rows = select(summaries, request.query,
                                             {QStringLiteral("id"), QStringLiteral("period_type"), QStringLiteral("period_start")},
                                             QStringLiteral("period_start"));
            return std::optional(jsonRows(rows));
        });
        fake.intercept("GET", QStringLiteral("/rest/v1/restaurant_tables"), [this](const PRecordedRequest &) {
            return std::optional(jsonRows(tables));
        });
        fake.intercept("GET", QStringLiteral("/rest/v1/restaurant_feedback_filter_presets"),
                       [](const PRecordedRequest &) { return std::optional(jsonRows({})); });
        // Too little evidence for a theme: the card shows its own headline.
        fake.intercept("POST", QStringLiteral("/functions/v1/dashboard-issue-theme"),
                       [](const PRecordedRequest &) { return std::optional(PScriptedReply::json(422, "{}")); });
    }

    // Reads of this table are refused from now on.
    void refuse(const QByteArray &method, const QString &path)
    {
        backend->fake().intercept(method, path, [](const PRecordedRequest &) { return std::optional(refusedQuery()); });
    }

    QJsonObject feedbackRow(const QString &id, int rating, const QString &createdAt, const QJsonValue &comment,
                            QJsonObject extra = {}) const
    {
        extra.insert(QStringLiteral("id"), id);
        extra.insert(QStringLiteral("restaurant_id"), restaurantId);
        extra.insert(QStringLiteral("rating"), rating);
        extra.insert(QStringLiteral("comment"), comment);
        extra.insert(QStringLiteral("created_at"), createdAt);
        return extra;
    }

    QJsonObject summaryRow(const QString &id, const QString &summaryText, QJsonObject extra = {}) const
    {
        extra.insert(QStringLiteral("id"), id);
        extra.insert(QStringLiteral("restaurant_id"), restaurantId);
        if (!extra.contains(QStringLiteral("period_type")))
            extra.insert(QStringLiteral("period_type"), QStringLiteral("weekly"));
        if (!extra.contains(QStringLiteral("period_start")))
            extra.insert(QStringLiteral("period_start"), QStringLiteral("2025-03-03"));
        if (!extra.contains(QStringLiteral("period_end")))
            extra.insert(QStringLiteral("period_end"), QStringLiteral("2025-03-09"));
        extra.insert(QStringLiteral("summary_text"), summaryText);
        if (!extra.contains(QStringLiteral("created_at")))
            extra.insert(QStringLiteral("created_at"), QStringLiteral("2025-03-10T06:00:00Z"));
        return extra;
    }

    // The container of the screens, its clock standing at `now`.
    ProviderContainer &container(PUtcTimestamp now, std::vector<ProviderOverride> overrides = {})
    {
        overrides.push_back(clockProvider.overrideWithValue(std::function<PUtcTimestamp()>([now] { return now; })));
        app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = backend->supabase(), .authState = PAuthState::authenticated,
                                  .overrides = std::move(overrides)},
            &log);
        return app->get();
    }

    // A window of this width holding `page`, shown.
    template<typename Page>
    Page *show(Page *page, int width, int height = 900)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(window.get());
        layout->addWidget(page);
        window->resize(width, height);
        window->show();
        return page;
    }

    void finish()
    {
        window.reset();
        app.reset();
        navigation.calls.clear();
    }
};

} // namespace PScreenRowsTest
