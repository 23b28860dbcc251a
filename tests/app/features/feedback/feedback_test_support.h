#pragma once

// Shared set-up of the guest feedback tests: data sources over a running server (the local backend
// or a scripted one), a container with the authentication state and, for scripted servers, the
// current restaurant set by hand, a log capture, and seeding helpers.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include "support/backend_test_names.h"
#include "support/fake_plugins.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace PFeedbackTest {

using namespace PBackendTestNames;

// The feed function and the saved-filter table, as the scripted servers route them.
inline const QString feedPath = QStringLiteral("/rest/v1/rpc/feedback_feed_page");
inline const QString presetsPath = QStringLiteral("/rest/v1/restaurant_feedback_filter_presets");

// The current restaurant as the test sets it: the given one at first, then whatever the test
// publishes with setState.
class SettableRestaurantNotifier : public RestaurantNotifier
{
public:
    explicit SettableRestaurantNotifier(std::optional<RestaurantModel> initial)
        : m_initial(std::move(initial))
    {
    }
    QCoro::Task<std::optional<RestaurantModel>> build() override
    {
        auto copy = m_initial;
        co_return copy;
    }

private:
    std::optional<RestaurantModel> m_initial;
};

class SettableSelectedIdNotifier : public SelectedRestaurantIdNotifier
{
public:
    explicit SettableSelectedIdNotifier(std::optional<QString> initial)
        : m_initial(std::move(initial))
    {
    }
    QCoro::Task<std::optional<QString>> build() override
    {
        auto copy = m_initial;
        co_return copy;
    }

private:
    std::optional<QString> m_initial;
};

inline RestaurantModel restaurant(const QString &id)
{
    return RestaurantModel(id, QStringLiteral("owner-1"), QStringLiteral("Restaurant ") + id, std::nullopt,
                           std::nullopt, PUtcTimestamp(), PUtcTimestamp());
}

// baseOverrides, and the current restaurant (and selected id) set by the test instead of loaded.
inline std::vector<ProviderOverride> settableRestaurantOverrides(const ParlivoLoggerPtr &logger,
                                                                 const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                                 const std::shared_ptr<PSharedPrefsDataSource> &prefs,
                                                                 const std::optional<RestaurantModel> &current)
{
    std::vector<ProviderOverride> overrides = baseOverrides(logger, supabase, prefs);
    overrides.push_back(restaurantNotifierProvider.overrideWith(
        [current] { return std::make_unique<SettableRestaurantNotifier>(current); }));
    const std::optional<QString> id = current ? std::optional<QString>(current->id()) : std::nullopt;
    overrides.push_back(selectedRestaurantIdProvider.overrideWith(
        [id] { return std::make_unique<SettableSelectedIdNotifier>(id); }));
    return overrides;
}

// A feedback row as the feed function answers it.
inline QJsonObject feedRow(const QString &id, const QString &restaurantId, const QString &createdAt, int rating = 5)
{
    return QJsonObject{{"id", id},           {"restaurant_id", restaurantId}, {"table_id", QJsonValue::Null},
                       {"rating", rating},   {"comment", "Fine"},             {"ip_hash", QJsonValue::Null},
                       {"tags", QJsonArray{}}, {"negative_tags", QJsonArray{}}, {"ai_analysis", QJsonValue::Null},
                       {"created_at", createdAt}};
}

// A page of `count` rows whose ids start with `prefix`, one second apart going back from 2026-01-01.
inline QByteArray feedPage(const QString &prefix, const QString &restaurantId, int count, int firstIndex = 0)
{
    QJsonArray rows;
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        const PUtcTimestamp time = PUtcTimestamp::parse(u"2026-01-01T00:00:00Z").value() - std::chrono::seconds(i);
        rows.append(feedRow(prefix + QString::number(i), restaurantId, time.toIsoString()));
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

} // namespace PFeedbackTest

// Runs the task to its end and fails the test when it failed; `var` receives the value.
#define FB_AWAIT(var, task) P_AWAIT(var, task)
#define FB_AWAIT_DONE(task) P_AWAIT_DONE(task)
