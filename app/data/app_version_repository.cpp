/*
 * Fetches the newest public release of one platform from app_versions through the data source's
 * shared backend client and converts the row with AppVersionInfo::fromJson.
 */
#include "app/data/app_version_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"

#include <QJsonObject>

PAppVersionRepository::PAppVersionRepository(std::shared_ptr<PSupabaseDataSource> supabase)
    : m_supabase(std::move(supabase))
{
}

PAppVersionRepository::~PAppVersionRepository() = default;

QCoro::Task<std::optional<AppVersionInfo>> PAppVersionRepository::getLatestVersionFor(QString platform)
{
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // limit(1) leaves maybeSingle at most one row, and the order calls act as tie-breakers in the
    // sequence given.
    const std::optional<QJsonObject> row = co_await client->from(QStringLiteral("app_versions"))
                                               .select(QStringLiteral("platform, version, build_number"))
                                               .eq(QStringLiteral("platform"), platform)
                                               .eq(QStringLiteral("is_public"), true)
                                               .order(QStringLiteral("build_number"))
                                               .order(QStringLiteral("released_at"))
                                               .order(QStringLiteral("id"))
                                               .limit(1)
                                               .maybeSingle();
    // No public row gives nullopt rather than a default AppVersionInfo, so callers can tell an
    // unknown release from an empty version.
    if (!row)
        co_return std::nullopt;
    co_return AppVersionInfo::fromJson(*row);
}
