#include "portal_page.h"

#include "guest_page.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace {
// The application's pages that the auth service redirects to, on the portal's origin.
const QStringList rootRoutes{QStringLiteral("/verify-email"), QStringLiteral("/password-reset/update"),
                             QStringLiteral("/password-reset")};
}

PPortalPage::PPortalPage(QString portalUrl)
    : m_portalPath(QUrl(portalUrl).path())
{
    while (m_portalPath.endsWith(QLatin1Char('/')))
        m_portalPath.chop(1);
}

QString PPortalPage::routeFor(const QString& path) const
{
    if (rootRoutes.contains(path))
        return path;
    // The portal's own address: where the auth service sends a link whose redirect it does not accept (that of
    // an application built for another port, say), with the sign-in code or tokens the application takes.
    if (!m_portalPath.isEmpty() && (path == m_portalPath || path == m_portalPath + QLatin1Char('/')))
        return QStringLiteral("/");
    if (!m_portalPath.isEmpty() && path.startsWith(m_portalPath + QLatin1Char('/'))) {
        const QString route = path.mid(m_portalPath.size());
        if (route.size() > 1 && !route.contains(QLatin1String("..")))
            return route;
    }
    return {};
}

PServerResponse PPortalPage::handle(const PServerRequest& request) const
{
    if (request.method != "GET" && request.method != "HEAD")
        return PServerResponse::json(405, QJsonObject{{QStringLiteral("message"), QStringLiteral("Only GET and HEAD are served")}});
    const QString route = routeFor(request.path);
    if (route.isEmpty())
        return PServerResponse::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}});

    QString link = QStringLiteral("parlivo:/") + route;
    if (!request.rawQuery.isEmpty())
        link += QLatin1Char('?') + QString::fromUtf8(request.rawQuery);
    const QString href = PGuestPage::escapeHtml(link);
    // The fragment never reaches a server: the page adds it to the link itself.
    const QString html = QStringLiteral(
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Parlivo</title>"
        "<style>body{font-family:sans-serif;max-width:32rem;margin:4rem auto;padding:0 1rem;color:#1a1a1a}"
        "a.open{display:inline-block;padding:.75rem 1.5rem;border-radius:.5rem;background:#1152d4;color:#fff;"
        "text-decoration:none}</style></head><body>"
        "<h1>Continue in Parlivo</h1><p>This link is opened in the Parlivo application.</p>"
        "<p><a class=\"open\" id=\"open\" href=\"%1\">Open Parlivo</a></p>"
        "<p>Nothing happens? Install the application's desktop entry (scripts/install-desktop-entry) and "
        "try again.</p>"
        "<script>var a=document.getElementById('open');a.href=a.href.split('#')[0]+location.hash;"
        "window.location.replace(a.href);</script></body></html>\n").arg(href);
    PServerResponse response;
    response.status = 200;
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.body = request.method == "HEAD" ? QByteArray() : html.toUtf8();
    return response;
}
