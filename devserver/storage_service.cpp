/*
 * Serves read-only public files from a folder on disk and fills that folder from the built-in
 * resources. seed walks every file under the :/storage resource and copies it to the same relative
 * path under m_root; an existing file is replaced only when it lies under downloads and its
 * content differs. handle maps a GET or HEAD path below the public prefix to a file under m_root,
 * refuses segments and resolved paths that would leave the root, and answers the file with a
 * content type taken from its suffix. The config is held by reference, so baseUrl is read at each
 * request.
 */
#include "storage_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// Decides by the lower-cased suffix alone, so "Feed.XML" counts as xml; an unlisted suffix, or no
// suffix, is sent as generic binary.
QByteArray contentType(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xml"))
        return "application/xml; charset=utf-8";
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("json"))
        return "application/json";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("zip"))
        return "application/zip";
    return "application/octet-stream";
}

// handle uses this one answer for every refusal after the method check, so a missing file, a bad
// segment and a path outside the root all look the same to the client.
PServerResponse notFound()
{
    return PServerResponse::json(404, QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("404")},
                                                  {QStringLiteral("error"), QStringLiteral("not_found")},
                                                  {QStringLiteral("message"), QStringLiteral("Object not found")}});
}

}

PStorageService::PStorageService(QString root, const PServiceConfig& config)
    : m_root(std::move(root))
    , m_config(config)
{
}

namespace {
// False when either file cannot be opened, which makes seed treat the target as changed and
// replace it.
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll();
}
}

// Sets *error and stops at the first file that cannot be written; files copied before it stay in
// place.
bool PStorageService::seed(QString* error) const
{
    QDirIterator it(QStringLiteral(":/storage"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Drops the resource prefix, so ":/storage/x/y" lands at m_root + "/x/y".
        const QString target = m_root + source.mid(QStringLiteral(":/storage").size());
        // The release files (the appcast feed) follow the build; other files are left as they are.
        const bool release = source.contains(QLatin1String("/downloads/"));
        if (QFileInfo::exists(target)) {
            if (!release || sameContent(source, target))
                continue;
            // Gives the owner write access first, so an existing target left read-only can still
            // be removed.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(target);
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) {
            *error = QStringLiteral("cannot create %1").arg(target);
            return false;
        }
        // Sets owner read-write and read for everyone else on the new copy, whatever permissions
        // the copy came out with.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return true;
}

PServerResponse PStorageService::handle(const PServerRequest& request) const
{
    static const QString prefix = QStringLiteral("/storage/v1/object/public/");
    if (request.method != "GET" && request.method != "HEAD")
        return PServerResponse::json(405, QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("405")},
                                                      {QStringLiteral("error"), QStringLiteral("method_not_allowed")},
                                                      {QStringLiteral("message"), QStringLiteral("Only GET and HEAD are served")}});
    // Example: "/storage/v1/object/public/feeds/feed.xml" gives the segments "feeds" and
    // "feed.xml"; fewer than two segments cannot name both a bucket and a file.
    if (!request.path.startsWith(prefix))
        return notFound();
    const QStringList segments = request.path.mid(prefix.size()).split(QLatin1Char('/'));
    if (segments.size() < 2)
        return notFound();
    // Empty, ".", "..", backslash and NUL segments are refused before any file lookup, so "a//b"
    // or "a/../b" is refused even where it would resolve inside the root.
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return notFound();
    }
    const QString path = m_root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    const QFileInfo info(path);
    // canonicalFilePath resolves symbolic links and is empty for a path that does not exist, so a
    // missing root refuses every request. The added slash keeps a sibling folder such as "<root>2"
    // from passing the prefix test.
    const QString canonicalRoot = QFileInfo(m_root).canonicalFilePath();
    if (!info.isFile() || canonicalRoot.isEmpty() || !info.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/')))
        return notFound();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notFound();
    PServerResponse response;
    response.body = file.readAll();
    const QString suffix = info.suffix().toLower();
    // Only .xml and .html bodies get the substitution, made on the raw bytes with the UTF-8 of
    // baseUrl as it stands at this request.
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("html"))
        response.body.replace("@BACKEND_URL@", m_config.baseUrl.toUtf8());
    response.setHeader("Content-Type", contentType(path));
    // no-cache makes clients revalidate, so a feed reseeded after a build is picked up on the next
    // fetch.
    response.setHeader("Cache-Control", "no-cache");
    return response;
}
