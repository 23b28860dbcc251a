#pragma once

#include "app/data/user_settings.h"

#include <QByteArray>
#include <QJsonDocument>

// How Qt Test prints a settings row in a failed comparison: its JSON.
inline char *toString(const UserSettings &settings)
{
    return qstrdup(QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact).constData());
}
