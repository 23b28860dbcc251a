#pragma once

// Shared set-up of the settings notifier tests: a time-zone plug-in whose answer the test sets, a
// stand-in for the backend's user_settings table on the scripted server, and the container of the
// settings chain.

#include "app/features/settings/domain/settings_mutation_superseded_exception.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"

#include "app/data/user_settings_to_string.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <optional>

// The device's time zone as the test sets it.
class PTestTimeZonePlugin : public PTimeZonePlugin
{
public:
    using PTimeZonePlugin::PTimeZonePlugin;

    QCoro::Task<QString> localTimeZoneName() override
    {
        ++calls;
        const QString answer = zone;
        co_return answer;
    }

    QString zone = QStringLiteral("Europe/Vienna");
    int calls = 0;
};

namespace PSettingsTest {

using namespace std::chrono_literals;

// The settings once they have loaded; a failure is reported and gives the defaults of "<failed>".
inline UserSettings settledSettings(ProviderContainer &container)
{
    const auto outcome = PTestWait::settle(container.future(settingsNotifierProvider));
    if (outcome.error)
        qWarning("settings did not load: %s", PTestWait::describe(outcome.error).constData());
    return outcome.value.value_or(SettingsNotifier::defaultSettings(QStringLiteral("<failed>")));
}

// Registers a fresh time-zone plug-in in the process-wide registry.
inline std::shared_ptr<PTestTimeZonePlugin> installTimeZone(const QString &zone)
{
    auto plugin = std::make_shared<PTestTimeZonePlugin>();
    plugin->zone = zone;
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName), plugin);
    return plugin;
}

// The interface language the device prefers, before anything is stored.
inline void preferLocale(const QString &tag)
{
    LocaleNotifier::setPreferredLocalesOverride([tag] { return QList<PLocale>{PLocale::fromTag(tag)}; });
}

// The user's row of user_settings on the scripted server: reads answer it (or nothing), writes are
// merged into it and answered with it. Either can be held until the test releases it.
struct ScriptedSettingsTable
{
    std::optional<QJsonObject> row;
    bool holdReads = false;
    bool holdWrites = false;
    // Pause before each write answer.
    int writeDelayMs = 0;
    // Status of the write answers; a failure answers with a backend error body.
    int writeStatus = 200;
    // Columns the write answer shows differently from what was stored (another client's view).
    QJsonObject answerOverrides;

    void install(PScriptedHttpServer &server)
    {
        server.route("GET", QStringLiteral("/rest/v1/user_settings"), [this](const PRecordedRequest &) {
            const QJsonArray rows = row ? QJsonArray{*row} : QJsonArray{};
            PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
            reply.holdUntilReleased = holdReads;
            return reply;
        });
        server.route("POST", QStringLiteral("/rest/v1/user_settings"), [this](const PRecordedRequest &request) {
            PScriptedReply reply;
            if (writeStatus != 200) {
                reply = PScriptedReply::json(writeStatus, R"({"code": "XX000", "message": "write failed"})");
            } else {
                QJsonObject stored = row.value_or(QJsonObject());
                const QJsonObject body = request.json().object();
                for (auto it = body.begin(); it != body.end(); ++it)
                    stored.insert(it.key(), it.value());
                row = stored;
                QJsonObject answer = stored;
                for (auto it = answerOverrides.begin(); it != answerOverrides.end(); ++it)
                    answer.insert(it.key(), it.value());
                reply = PScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
            }
            reply.holdUntilReleased = holdWrites;
            reply.headerDelayMs = writeDelayMs;
            return reply;
        });
    }
};

// A full row as the backend stores it.
inline QJsonObject settingsRow(const QString &userId, const QString &timezone = QStringLiteral("Europe/Berlin"),
                               const QString &language = QStringLiteral("en-US"))
{
    return QJsonObject{{"user_id", userId},
                       {"language", language},
                       {"newsletter_subscribed", false},
                       {"email_weekly_summary", true},
                       {"email_critical_alerts", true},
                       {"weekly_summary_weekday", "monday"},
                       {"weekly_summary_time_minutes", 540},
                       {"timezone", timezone},
                       {"critical_rating_threshold", 2},
                       {"selected_restaurant_id", QJsonValue::Null},
                       {"updated_at", "2026-01-02T03:04:05.000001Z"}};
}

inline ProviderContainerOptions noRetry()
{
    ProviderContainerOptions options;
    options.retry = [](int, const std::exception_ptr &) -> std::optional<std::chrono::milliseconds> {
        return std::nullopt;
    };
    return options;
}

// The settings chain over the given data sources, with the auth state set by hand and the two
// time-outs of the notifier.
inline std::unique_ptr<PTestContainer>
makeContainer(PTestLog &log, const std::shared_ptr<PSupabaseDataSource> &supabase,
              const std::shared_ptr<PSharedPrefsDataSource> &prefs, PAuthState state,
              std::chrono::milliseconds bootstrapTimeout = 5000ms, std::chrono::milliseconds mutationTimeout = 5000ms,
              ProviderContainerOptions options = noRetry())
{
    return std::make_unique<PTestContainer>(
        PTestContainerOptions{.supabase = supabase,
                              .prefs = prefs,
                              .authState = state,
                              .overrides = {settingsBootstrapTimeoutProvider.overrideWithValue(bootstrapTimeout),
                                            settingsMutationTimeoutProvider.overrideWithValue(mutationTimeout)},
                              .retry = options.retry},
        &log);
}

inline QString text(const std::exception_ptr &error)
{
    return error ? PErrors::text(error) : QStringLiteral("no error");
}

inline bool isSuperseded(const std::exception_ptr &error)
{
    return PErrors::as<PSettingsMutationSupersededException>(error) != nullptr;
}

} // namespace PSettingsTest

