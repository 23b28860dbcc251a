/*
 * Simulates the Supabase design store for the QR design tests on a PScriptedHttpServer, keeping
 * each restaurant's designs in memory. Three routes serve loading, upsert and delete; each one
 * counts the call and runs an optional Shaper that can change the reply before the route uses it.
 * Upsert and delete change the stored designs only when the shaped reply still succeeds, so a
 * failed call leaves the store as it was. overrides wires a signed-in data source for this server,
 * a repository over it and a ManualRestaurantNotifier into the container; the data source is
 * created once and disposed of with the backend.
 */
#pragma once

// The saved designs of a few restaurants on the scripted loopback server, with the restaurant made
// current by hand: for the tests of the design notifier, the export flow and the designer, which
// need to hold, delay and fail single backend calls.

#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/data/qr_code_repository_providers.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QUuid>

#include <functional>
#include <map>

namespace PQrTest {

// The current restaurant, as the test sets it.
class ManualRestaurantNotifier : public RestaurantNotifier
{
public:
    // The pointer is shared with the test, so build returns whatever the test last wrote into it.
    explicit ManualRestaurantNotifier(std::shared_ptr<std::optional<RestaurantModel>> current)
        : m_current(std::move(current))
    {
    }
    // Each build returns a copy of the current value; nullopt means there is no restaurant.
    QCoro::Task<std::optional<RestaurantModel>> build() override { co_return *m_current; }

private:
    std::shared_ptr<std::optional<RestaurantModel>> m_current;
};

// The owner is owner-1, the same user that overrides signs in as; both timestamps are the same
// moment.
inline RestaurantModel restaurant(const QString &id, const QString &name, std::optional<QString> logoUrl = std::nullopt)
{
    const PUtcTimestamp at = *PUtcTimestamp::parse(u"2026-01-01T10:00:00Z");
    return RestaurantModel(id, QStringLiteral("owner-1"), name, std::move(logoUrl), std::nullopt, at, at);
}

class DesignBackend
{
public:
    // One stored design; order records the order of insertion, used to sort designs that are not
    // the default.
    struct Design
    {
        QString id;
        QString name;
        QJsonObject design;
        bool isDefault = false;
        int order = 0;
    };

    // Changes the reply of one call before it is sent (delay, hold, failure).
    using Shaper = std::function<void(PScriptedReply &reply)>;

    PScriptedHttpServer server;
    // A restaurant with no entry reads as having no designs.
    std::map<QString, QList<Design>> designs; // by restaurant id
    Shaper shapeLoad;
    Shaper shapeUpsert;
    Shaper shapeDelete;
    // Calls are counted before shaping, so failed or delayed calls count too.
    int loads = 0;
    int upserts = 0;
    int deletes = 0;

    DesignBackend()
    {
        server.route("GET", QStringLiteral("/rest/v1/restaurant_qr_designs"), [this](const PRecordedRequest &request) {
            ++loads;
            // The filter value starts with a three-character operator prefix, such as PostgREST's
            // eq., which mid(3) removes to leave the id.
            const QString restaurantId = request.query.queryItemValue(QStringLiteral("restaurant_id")).mid(3);
            PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(rows(restaurantId)).toJson());
            // The shaper may replace the whole reply, for example with fail, after the rows have
            // been serialized.
            if (shapeLoad)
                shapeLoad(reply);
            return reply;
        });
        server.route("POST", QStringLiteral("/rest/v1/rpc/upsert_restaurant_qr_design"),
                     [this](const PRecordedRequest &request) {
                         ++upserts;
                         PScriptedReply reply = PScriptedReply::json(200, "{}");
                         if (shapeUpsert)
                             shapeUpsert(reply);
                         // The store changes only if the shaped reply still has status 200; any
                         // other status sends the shaped reply unchanged and leaves the designs as
                         // they were.
                         if (reply.status == 200)
                             reply.body = QJsonDocument(upsert(request.json().object())).toJson();
                         return reply;
                     });
        server.route("POST", QStringLiteral("/rest/v1/rpc/delete_restaurant_qr_design"),
                     [this](const PRecordedRequest &request) {
                         ++deletes;
                         // By default, delete answers 204 with an empty body.
                         PScriptedReply reply = PScriptedReply::json(204, "");
                         if (shapeDelete)
                             shapeDelete(reply);
                         // Any status below 300 counts as success here, while upsert requires
                         // exactly 200.
                         if (reply.status < 300) {
                             const QJsonObject body = request.json().object();
                             QList<Design> &list = designs[body.value(QStringLiteral("p_restaurant_id")).toString()];
                             const QString id = body.value(QStringLiteral("p_design_id")).toString();
                             // An unknown id removes nothing, and operator[] has already created
                             // an empty list for an unknown restaurant.
                             list.removeIf([&id](const Design &design) { return design.id == id; });
                         }
                         return reply;
                     });
    }

    // The backend client is one per process: it goes with the backend.
    ~DesignBackend() { PTestDataSource::dispose(m_supabase); }
    DesignBackend(const DesignBackend &) = delete;
    DesignBackend &operator=(const DesignBackend &) = delete;

    static void fail(PScriptedReply &reply)
    {
        // A 500 reply with a PostgREST-style error body, with the signature of a Shaper so it can
        // be assigned directly.
        reply = PScriptedReply::json(500, R"({"code":"XX000","message":"design store broke","details":null,"hint":null})");
    }

    // Seeds a design without going through the server: each call gets a fresh id and the next
    // order number, and returns the id so the test can find the design later.
    QString add(const QString &restaurantId, const QString &name, bool isDefault, QJsonObject design = {})
    {
        Design entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.name = name;
        entry.design = design;
        entry.isDefault = isDefault;
        entry.order = ++m_order;
        designs[restaurantId].append(entry);
        return entry.id;
    }

    QJsonArray rows(const QString &restaurantId) const
    {
        const auto found = designs.find(restaurantId);
        QList<Design> list = found == designs.end() ? QList<Design>() : found->second;
        // The default design comes first, then the others in the order they were added.
        std::stable_sort(list.begin(), list.end(), [](const Design &a, const Design &b) {
            if (a.isDefault != b.isDefault)
                return a.isDefault;
            return a.order < b.order;
        });
        QJsonArray array;
        for (const Design &design : list)
            array.append(row(restaurantId, design));
        return array;
    }

    // The data source is created on the first call and reused afterwards, so repeated overrides
    // share one client signed in as owner-1.
    std::vector<ProviderOverride> overrides(const ParlivoLoggerPtr &logger,
                                            std::shared_ptr<std::optional<RestaurantModel>> current)
    {
        if (!m_supabase)
            m_supabase = makeSignedInDataSource(server.url(), QStringLiteral("owner-1"), logger);
        auto supabase = m_supabase;
        auto repository = std::make_shared<PQRCodeRepository>(supabase, logger);
        return {loggerProvider.overrideWithValue(logger), supabaseDataSourceProvider.overrideWithValue(supabase),
                sharedPrefsDataSourceProvider.overrideWithValue(makePrefs(logger)),
                qrCodeRepositoryProvider.overrideWithValue(repository),
                restaurantNotifierProvider.overrideWith(
                    [current] { return std::make_unique<ManualRestaurantNotifier>(current); })};
    }

private:
    // One row in the shape the server returns, with fixed timestamps.
    static QJsonObject row(const QString &restaurantId, const Design &design)
    {
        return QJsonObject{{"id", design.id},
                           {"restaurant_id", restaurantId},
                           {"name", design.name},
                           {"design", design.design},
                           {"is_default", design.isDefault},
                           {"created_at", "2026-01-01T10:00:00.000000Z"},
                           {"updated_at", "2026-01-01T10:00:00.000000Z"}};
    }

    QJsonObject upsert(const QJsonObject &arguments)
    {
        const QString restaurantId = arguments.value(QStringLiteral("p_restaurant_id")).toString();
        QList<Design> &list = designs[restaurantId];
        // Every upsert makes its design the restaurant's only default, so the flag is first
        // cleared on all designs.
        for (Design &design : list)
            design.isDefault = false;
        const QString id = arguments.value(QStringLiteral("p_design_id")).toString();
        for (Design &design : list) {
            // An empty or unknown p_design_id falls through to inserting a new design with a fresh
            // id.
            if (!id.isEmpty() && design.id == id) {
                design.name = arguments.value(QStringLiteral("p_name")).toString();
                design.design = arguments.value(QStringLiteral("p_design")).toObject();
                design.isDefault = true;
                return row(restaurantId, design);
            }
        }
        Design entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.name = arguments.value(QStringLiteral("p_name")).toString();
        entry.design = arguments.value(QStringLiteral("p_design")).toObject();
        entry.isDefault = true;
        // A new design takes the next order number, so it lists after older designs once another
        // design becomes the default.
        entry.order = ++m_order;
        list.append(entry);
        return row(restaurantId, entry);
    }

    // One counter shared by add and upsert across all restaurants.
    int m_order = 0;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
};

} // namespace PQrTest
