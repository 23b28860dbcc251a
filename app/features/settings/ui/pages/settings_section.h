#pragma once

#include <QList>
#include <QString>

// The sections a settings detail page can show, in the order the page places them.
enum class PSettingsSection {
    restaurants,
    notifications,
    preferences,
    account,
    debug,
};

using PSettingsSections = QList<PSettingsSection>;

// "_SettingsSection." followed by the value's name.
inline QString toString(PSettingsSection section)
{
    const char *name = "";
    switch (section) {
    case PSettingsSection::restaurants:
        name = "restaurants";
        break;
    case PSettingsSection::notifications:
        name = "notifications";
        break;
    case PSettingsSection::preferences:
        name = "preferences";
        break;
    case PSettingsSection::account:
        name = "account";
        break;
    case PSettingsSection::debug:
        name = "debug";
        break;
    }
    return QStringLiteral("_SettingsSection.") + QLatin1String(name);
}
