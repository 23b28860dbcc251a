// Benchmark of links from outside. Prints one JSON line per figure (name, median, p95, unit, extra
// fields), for each link:
//   links.<link>.app       the link handed to the running application through its link service, to
//                          the moment it was followed or refused; goal: no link holds the window,
//                          with followed and peakMiB (the growth of the process's peak resident
//                          memory while it is handled) beside it
//   links.<link>.handover  a later start taking the link from its command line, to hand it to the
//                          running one, with handed (whether it would)
// The links: settings120KiB (a route of 120 KiB), parameters10000 (10 000 parameters),
// verifyEmail1MiB (a 1 MiB value), parameters2047In8KiB (as many parameters as fit in 8 KiB) and
// signIn (a sign-in link as the portal sends it, followed).
// Run it on an optimised build (./scripts/bench links).
//
//   bench_links [--runs N]

#include "app/features/app/domain/app_link_notifier.h"
#include "app/features/app/domain/app_link_providers.h"
#include "app/utils/base_providers.h"
#include "host/link_handover.h"
#include "platform/plugins/plugin_registry.h"

#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"
#include "support/fake_plugins.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

namespace {

using PBench::peakMemoryMiB;
using PBench::print;
using PBench::resetPeakMemory;
using PBench::statsOf;

struct Link
{
    QString name;
    QString text;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PBench::Options options(QStringLiteral("Refuses or follows long deep links."));
    options.process(app);
    // Runs per link.
    const int runs = options.runs(20);

    QString within8KiB = QStringLiteral("parlivo://feedback?a=1");
    // Room is left for the mark each run adds.
    while (within8KiB.size() + 4 <= 8 * 1024 - 16)
        within8KiB += QStringLiteral("&b=1");
    const QList<Link> links{
        {QStringLiteral("settings120KiB"), QStringLiteral("parlivo://settings/") + QString(120 * 1024, u'a')},
        {QStringLiteral("parameters10000"), QStringLiteral("parlivo://feedback?a=1") + QStringLiteral("&b=1").repeated(10000)},
        {QStringLiteral("verifyEmail1MiB"),
         QStringLiteral("parlivo://verify-email?type=signup&token_hash=") + QString(1024 * 1024, u'f')},
        {QStringLiteral("parameters2047In8KiB"), within8KiB},
        {QStringLiteral("signIn"), QStringLiteral("parlivo://login#access_token=a.b.c&expires_at=1&expires_in=3600"
                                                  "&refresh_token=r&token_type=bearer&type=signup")},
    };

    auto plugin = std::make_shared<PFakeDeepLinkPlugin>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PDeepLinkPlugin::pluginName), plugin);
    int followed = 0;
    ProviderContainer container({
        loggerProvider.overrideWithValue(std::make_shared<ParlivoLogger>(false)),
        appLinkNavigationProvider.overrideWithValue([&followed](const QString &) { ++followed; }),
        // Every link counts: a repeat within the window would be skipped unread.
        appLinkForgetDelayProvider.overrideWithValue(std::chrono::milliseconds(0)),
    });
    container.notifier(appLinkProvider);

    for (const Link &link : links) {
        QList<double> times, peaks, handover;
        bool wasFollowed = false;
        bool wasHanded = false;
        for (int run = 0; run < runs; ++run) {
            // A different link each time, so no repeat is skipped.
            const QString text = link.text + (link.text.contains(u'#') ? QStringLiteral("&n=") : QStringLiteral("#n="))
                                 + QString::number(run);
            QCoreApplication::processEvents();
            malloc_trim(0);
            resetPeakMemory();
            const double before = peakMemoryMiB(); // the resident memory now
            const int followedBefore = followed;
            QElapsedTimer clock;
            clock.start();
            plugin->handleLink(text);
            times.append(clock.nsecsElapsed() / 1e6);
            peaks.append(peakMemoryMiB() - before);
            wasFollowed = followed > followedBefore;

            clock.restart();
            const QStringList handed = PLinkHandover::linksFromArguments({QStringLiteral("parlivo"), text});
            handover.append(clock.nsecsElapsed() / 1e6);
            wasHanded = !handed.isEmpty();
        }
        const QString prefix = QStringLiteral("links.") + link.name;
        print(prefix + QStringLiteral(".app"), statsOf(times), QStringLiteral("ms"),
              {{QStringLiteral("maxMs"), statsOf(times).max},
               {QStringLiteral("followed"), wasFollowed},
               {QStringLiteral("peakMiB"), statsOf(peaks).max},
               {QStringLiteral("chars"), double(link.text.size())}});
        print(prefix + QStringLiteral(".handover"), statsOf(handover), QStringLiteral("ms"),
              {{QStringLiteral("maxMs"), statsOf(handover).max}, {QStringLiteral("handed"), wasHanded}});
    }
    PPluginRegistry::instance().clear();
    return 0;
}
