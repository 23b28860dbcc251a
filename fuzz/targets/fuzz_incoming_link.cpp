// Incoming links: command-line arguments and hand-over messages become links, links become routes.

#include "app/features/app/domain/app_link_routes.h"
#include "fuzz_support.h"
#include "host/link_handover.h"

#include <QStringList>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(PFuzz::bytes(data, size));
    // Each input line becomes one argument, so one input tests several arguments at once.
    const QStringList arguments = text.split(QLatin1Char('\n'));
    const QStringList links = PLinkHandover::linksFromArguments(arguments);
    for (const QString &link : links) {
        // linksFromArguments must already have dropped anything over the limit.
        if (link.size() > PLinkHandover::maxLinkLength)
            PFuzz::fail("a link over the length limit was accepted", link.toUtf8());
    }
    for (const QString &argument : arguments) {
        // Each argument is parsed in the default tolerant mode and in strict mode. Either URL must
        // give a route that begins with /, and the route's logged form must keep no query or
        // fragment, plain or percent-encoded.
        for (const QUrl &url : {QUrl(argument), QUrl(argument, QUrl::StrictMode)}) {
            const QString route = routeFromIncomingLink(url);
            if (!route.startsWith(QLatin1Char('/')))
                PFuzz::fail("a route that does not start with /", route.toUtf8());
            const QString logged = appLinkPathForLogging(route);
            if (logged.contains(QLatin1Char('?')) || logged.contains(QLatin1Char('#'))
                || logged.contains(QLatin1String("%3f"), Qt::CaseInsensitive)
                || logged.contains(QLatin1String("%23")))
                PFuzz::fail("the logged form of a route keeps its query or fragment", logged.toUtf8());
        }
        // The raw argument, which need not be a route, is logged too, only to catch a crash; its
        // result is not checked.
        appLinkPathForLogging(argument);
    }
    return 0;
}
