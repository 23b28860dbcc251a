/*
 * Declares the services that start-up must supply as providers that cannot build on their own. It
 * also builds the two defaults it can create itself: an HTTP client tied to this provider's
 * lifetime, and the system clock.
 */
#include "app/providers/core_providers.h"

#include "platform/backend/bounded_http_client.h"

const Provider<std::shared_ptr<PDesign>> designProvider =
    Provider<std::shared_ptr<PDesign>>::mustBeOverridden(QStringLiteral("designProvider"));
const Provider<std::shared_ptr<PConnection>> connectionProvider =
    Provider<std::shared_ptr<PConnection>>::mustBeOverridden(QStringLiteral("connectionProvider"));
const Provider<std::shared_ptr<PSharedPrefsDataSource>> sharedPrefsDataSourceProvider =
    Provider<std::shared_ptr<PSharedPrefsDataSource>>::mustBeOverridden(QStringLiteral("sharedPrefsDataSourceProvider"));
const Provider<std::shared_ptr<PSupabaseDataSource>> supabaseDataSourceProvider =
    Provider<std::shared_ptr<PSupabaseDataSource>>::mustBeOverridden(QStringLiteral("supabaseDataSourceProvider"));

const Provider<std::shared_ptr<PBoundedHttpClient>> boundedHttpClientProvider{
    QStringLiteral("boundedHttpClientProvider"), [](Ref &ref) {
        auto client = std::make_shared<PBoundedHttpClient>();
        // The disposer holds its own shared_ptr copy, so the client still exists when close is
        // called even if every reader has dropped theirs.
        ref.onDispose([client] { client->close(); });
        return client;
    }};

const Provider<std::function<PUtcTimestamp()>> clockProvider{
    QStringLiteral("clockProvider"), [](Ref &) { return std::function<PUtcTimestamp()>(&PUtcTimestamp::now); }};
