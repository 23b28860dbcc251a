#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// Where the running test program's build lives, found at run time so that no compile command
// carries the checkout's path: test programs are written to <build folder>/bin/tests.
namespace PBuildPaths {

inline QString testProgramDirectory()
{
    return QCoreApplication::applicationDirPath();
}

inline QString buildDirectory()
{
    return QDir::cleanPath(testProgramDirectory() + QStringLiteral("/../.."));
}

// A value of the build folder's CMake cache ("Parlivo_SOURCE_DIR:STATIC" and the like: the name
// with its type); empty when the cache or the entry is missing.
inline QString cacheValue(const QByteArray &nameAndType)
{
    QFile cache(buildDirectory() + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = nameAndType + '=';
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key))
            return QString::fromUtf8(line.mid(key.size()));
    }
    return {};
}

// The checkout the build was configured from, as the build folder's CMake cache names it.
inline QString sourceDirectory()
{
    return cacheValue("Parlivo_SOURCE_DIR:STATIC");
}

} // namespace PBuildPaths
