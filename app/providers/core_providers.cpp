#include "app/providers/core_providers.h"

#include "app/ui/widgets/message_toast.h"
#include "platform/backend/bounded_http_client.h"

const Provider<ParlivoLoggerPtr> loggerProvider = Provider<ParlivoLoggerPtr>::mustBeOverridden(QStringLiteral("loggerProvider"));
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
        ref.onDispose([client] { client->close(); });
        return client;
    }};

const Provider<std::shared_ptr<PMessageToast>> messageToastProvider{
    QStringLiteral("messageToastProvider"),
    [](Ref &ref) { return std::make_shared<PMessageToast>(ref.watch(loggerProvider)); }};

namespace {
ProviderContainer *g_appContainer = nullptr;
}

ProviderContainer *appContainer()
{
    return g_appContainer;
}

void setAppContainer(ProviderContainer *container)
{
    g_appContainer = container;
}
