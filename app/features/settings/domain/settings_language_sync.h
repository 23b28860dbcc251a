#pragma once

#include <QString>

// What the settings bootstrap does about the interface language after reading the user's row.
enum class PSettingsLanguageSyncAction {
    none,
    // The stored language differs from the app's: the app takes the stored one.
    hydrateLocalFromSettings,
};

// none when the app locale's tag and the stored language resolve to the same supported locale;
// hydrateLocalFromSettings otherwise.
PSettingsLanguageSyncAction resolveSettingsLanguageSyncAction(const QString &appLocaleTag,
                                                              const QString &storedLanguage);
