#pragma once

#include <QDir>
#include <QString>
#include <QtGlobal>

// The folder of this user's own where the local backends of the tests and the benchmarks keep their cluster
// templates: $XDG_CACHE_HOME/parlivo when that names an absolute path, else ~/.cache/parlivo. Only this user
// may write there (the server makes it, for this user alone, and refuses it otherwise), so nobody else can put a
// link or a lock where a template is built or cleaned up, nor take its name first as in the shared temp folder.
inline QString parlivoCacheFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(configured) ? configured : QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/parlivo"));
}
