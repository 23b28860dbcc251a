/*
 * Builds one repository from the watched Supabase data source and logger; the UUID generator is
 * left empty, so the repository falls back to QUuid's random UUIDs.
 */
#include "app/features/qr_codes/data/qr_code_repository_providers.h"

#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PQRCodeRepository>> qrCodeRepositoryProvider{
    QStringLiteral("qrCodeRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        return std::make_shared<PQRCodeRepository>(std::move(supabase), std::move(logger));
    }};
