#pragma once

#include "app/data/app_version_info.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PSupabaseDataSource;

// Reads the newest public release of a platform from the backend table app_versions.
class PAppVersionRepository
{
public:
    explicit PAppVersionRepository(std::shared_ptr<PSupabaseDataSource> supabase);
    ~PAppVersionRepository();

    PAppVersionRepository(const PAppVersionRepository &) = delete;
    PAppVersionRepository &operator=(const PAppVersionRepository &) = delete;

    // The public release with the highest build number (then the newest release time, then the
    // highest id), or nullopt when the platform has none. Backend failures propagate.
    QCoro::Task<std::optional<AppVersionInfo>> getLatestVersionFor(QString platform);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
};
