/*
 * Maps both the app locale and the stored language to a supported locale's tag before comparing,
 * so a bare code and a full tag that resolve to the same locale give none.
 */
#include "app/features/settings/domain/settings_language_sync.h"

#include "app/ui/locale/localization.h"

PSettingsLanguageSyncAction resolveSettingsLanguageSyncAction(const QString &appLocaleTag, const QString &storedLanguage)
{
    const QString appTag = PLocalization::localeTag(PLocalization::localeForLanguageCode(appLocaleTag));
    const QString storedTag = PLocalization::localeTag(PLocalization::localeForLanguageCode(storedLanguage));
    return appTag == storedTag ? PSettingsLanguageSyncAction::none
                               : PSettingsLanguageSyncAction::hydrateLocalFromSettings;
}
