#pragma once

// The AI insights tests against the local backend: one server with its test hooks, owners with a
// restaurant each, and summary rows written through the hooks.

#include "app/features/insights/data/ai_insights_repository.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "platform/backend/auth_client.h"

#include "app/features/insights/insights_test_support.h"
#include "support/devserver_launcher.h"
#include "support/recording_transport.h"

namespace PInsightsTest {

struct Backend
{
    std::unique_ptr<PDevServerLauncher> server;
    LogCapture log;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::unique_ptr<PRestaurantRepository> restaurants;
    // Every request the data source sends (the local backend records none itself).
    std::shared_ptr<PRecordingTransport> transport = std::make_shared<PRecordingTransport>();

    bool start(std::optional<int> maxRows = std::nullopt)
    {
        PDevServerLauncher::Options options;
        options.autoConfirm = true;
        options.testHooks = true;
        options.maxRows = maxRows;
        server = std::make_unique<PDevServerLauncher>(options);
        if (!server->start())
            return false;
        PTestDataSourceSetup setup;
        setup.url = server->url();
        setup.anonKey = server->anonKey();
        setup.transportFactory = [recording = transport] { return recording; };
        supabase = PTestDataSource::make(setup, log.logger);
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

} // namespace PInsightsTest
