#pragma once

// The AI insights tests against the local backend: one server with its test hooks, owners with a
// restaurant each, and summary rows written through the hooks.

#include "app/features/insights/data/ai_insights_repository.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "platform/backend/auth_client.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/devserver_launcher.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace PInsightsTest {

using namespace PQrTest;

// Wednesday 16 December 2026, 12:00 UTC: with the default schedule (Monday 09:00, no zone: UTC) the
// running week began on Monday 14 December.
inline const QDateTime wednesdayNoon(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
inline const QDate runningWeekStart(2026, 12, 14);

struct Backend
{
    std::unique_ptr<PDevServerLauncher> server;
    LogCapture log;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::unique_ptr<PRestaurantRepository> restaurants;

    bool start(std::optional<int> maxRows = std::nullopt)
    {
        PDevServerLauncher::Options options;
        options.autoConfirm = true;
        options.testHooks = true;
        options.maxRows = maxRows;
        server = std::make_unique<PDevServerLauncher>(options);
        if (!server->start())
            return false;
        supabase = makeDataSource(server->url(), server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                  log.logger);
        restaurants = std::make_unique<PRestaurantRepository>(supabase, log.logger);
        return true;
    }

    void stop()
    {
        restaurants.reset();
        if (supabase)
            PTestWait::settle(supabase->dispose());
        supabase.reset();
        if (server)
            server->stop();
    }

    // Signs a new owner in and gives them a restaurant; its id, empty on failure.
    QString newOwnerWithRestaurant()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("insights"));
        if (server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        if (PTestWait::settle(supabase->auth().signInWithPassword(email, QStringLiteral("secret-123"))).error)
            return {};
        const auto created = PTestWait::settle(restaurants->createRestaurant(QStringLiteral("Aurora")));
        return created.error ? QString() : created.value->id();
    }

    // Stores summary rows through the test hook; their ids in order, empty on failure.
    QStringList insertSummaries(const QJsonArray &rows) const
    {
        const auto reply = server->insertSummaries(rows);
        if (reply.status != 201) {
            qWarning("summaries not stored: %d %s", reply.status, reply.body.constData());
            return {};
        }
        QStringList ids;
        for (const QJsonValue &stored : QJsonDocument::fromJson(reply.body).array())
            ids.append(stored.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }
};

inline QJsonObject summaryRow(const QString &restaurantId, const QString &type, const QDate &start,
                              const QString &createdAt = QStringLiteral("2026-12-01T10:00:00Z"))
{
    return QJsonObject{{QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("period_type"), type},
                       {QStringLiteral("period_start"), start.toString(Qt::ISODate)},
                       {QStringLiteral("period_end"), start.addDays(6).toString(Qt::ISODate)},
                       {QStringLiteral("summary_text"), QStringLiteral("Week of ") + start.toString(Qt::ISODate)},
                       {QStringLiteral("created_at"), createdAt}};
}

inline QStringList idsOf(const QList<AISummaryModel> &summaries)
{
    QStringList ids;
    for (const AISummaryModel &summary : summaries)
        ids.append(summary.id());
    return ids;
}

} // namespace PInsightsTest
