// Costs of the state container as the number of live providers grows.
//
//   subscribe_unsubscribe.many_providers  one listener opened on each of N providers, then all closed
//   subscribe_unsubscribe.one_provider    N listeners opened on one provider, then all closed in order
//   invalidate_per_turn                   N listened providers; each event-loop turn a few of them are
//                                         invalidated and the turn rebuilds them and tells their listeners
//
// One operation is one listener opened and closed, or one invalidated provider carried through its
// turn. Each figure is one JSON line (per-operation median and 95th percentile in nanoseconds); a
// ".linearity" line gives the per-operation cost at the largest size divided by the one at the
// smallest (1 means linear).
//
// Each measurement is repeated as often as fits in two seconds (at most 2 000 times), or --runs times.
//
//   bench_state [--runs N] [--sizes 1000,10000,100000] [--only <part of a figure name>]

#include "platform/state/state.h"

#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Repetitions of one measurement: as many as fit in the time budget (at least one), at most
// `maximum`.
struct Budget
{
    int maximum = 2000;
    std::chrono::milliseconds time{2000};

    bool more(size_t samples, Clock::time_point start) const
    {
        return samples == 0 || (int(samples) < maximum && Clock::now() - start < time);
    }
};

using Summary = PBench::Stats;

Summary summarize(const std::vector<double> &samples)
{
    return PBench::statsOf(QList<double>(samples.begin(), samples.end()));
}

void printFigure(const QString &name, const Summary &summary, const char *unit = "ns/op")
{
    std::printf("{\"name\": \"%s\", \"median\": %.1f, \"p95\": %.1f, \"unit\": \"%s\"}\n", qPrintable(name),
                summary.median, summary.p95, unit);
    std::fflush(stdout);
}

void printLinearity(const QString &name, const Summary &small, const Summary &large, int smallSize, int largeSize)
{
    std::printf("{\"name\": \"%s.linearity\", \"median\": %.2f, \"p95\": %.2f, \"unit\": \"ratio per-op %d / %d\"}\n",
                qPrintable(name), large.median / small.median, large.p95 / small.p95, largeSize, smallSize);
    std::fflush(stdout);
}

double nanosecondsPerOp(Clock::duration elapsed, int operations)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / operations;
}

std::vector<std::unique_ptr<Provider<int>>> makeProviders(int count, int *builds)
{
    std::vector<std::unique_ptr<Provider<int>>> providers;
    providers.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        providers.push_back(std::make_unique<Provider<int>>(QStringLiteral("p%1").arg(i), [builds](Ref &) {
            return ++*builds; // every build gives a new value, so every rebuild is news
        }));
    }
    return providers;
}

// Opens one listener per entry of `targets` (indexes into providers), then closes them in the
// order they were opened.
Summary subscribeUnsubscribe(int size, bool oneProvider, const Budget &budget)
{
    int builds = 0;
    const auto providers = makeProviders(oneProvider ? 1 : size, &builds);
    ProviderContainer container;
    for (const auto &provider : providers)
        container.read(*provider);

    int heard = 0;
    std::vector<ProviderSubscription> subscriptions;
    subscriptions.reserve(size_t(size));
    std::vector<double> samples;
    const Clock::time_point start = Clock::now();
    while (budget.more(samples.size(), start)) {
        const Clock::time_point begin = Clock::now();
        for (int i = 0; i < size; ++i) {
            const Provider<int> &provider = *providers[oneProvider ? 0 : size_t(i)];
            subscriptions.push_back(container.listen(provider, [&heard](const int &) { ++heard; }));
        }
        for (ProviderSubscription &subscription : subscriptions)
            subscription.close();
        const Clock::time_point end = Clock::now();
        subscriptions.clear();
        samples.push_back(nanosecondsPerOp(end - begin, size));
        QCoreApplication::sendPostedEvents();
    }
    if (heard != 0)
        qFatal("a listener was told of a change nobody made");
    return summarize(samples);
}

Summary invalidatePerTurn(int size, int perTurn, const Budget &budget)
{
    int builds = 0;
    const auto providers = makeProviders(size, &builds);
    ProviderContainer container;
    int heard = 0;
    std::vector<ProviderSubscription> subscriptions;
    subscriptions.reserve(size_t(size));
    for (const auto &provider : providers)
        subscriptions.push_back(container.listen(*provider, [&heard](const int &) { ++heard; }));
    QCoreApplication::sendPostedEvents();

    std::vector<double> samples;
    const int warmup = 50;
    quint64 next = 0;
    const Clock::time_point start = Clock::now();
    for (int turn = 0; turn < warmup || budget.more(samples.size(), start); ++turn) {
        const int heardBefore = heard;
        const Clock::time_point begin = Clock::now();
        for (int i = 0; i < perTurn; ++i) {
            next = (next + 7919) % quint64(size); // spread over the whole set
            container.invalidate(*providers[size_t(next)]);
        }
        QCoreApplication::sendPostedEvents(); // the event-loop turn that rebuilds them
        const Clock::time_point end = Clock::now();
        if (heard - heardBefore != perTurn)
            qFatal("a turn rebuilt %d providers instead of %d", heard - heardBefore, perTurn);
        if (turn >= warmup)
            samples.push_back(nanosecondsPerOp(end - begin, perTurn));
    }
    return summarize(samples);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    PBench::Options options(QStringLiteral("Costs of the state container as the number of live providers grows."));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("Provider counts, comma-separated."),
                                         QStringLiteral("N,N"), QStringLiteral("1000,10000,100000"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Only the figures whose name holds this."),
                                        QStringLiteral("TEXT"));
    options.parser().addOptions({sizesOption, onlyOption});
    options.process(application);
    std::vector<int> sizes;
    for (const QString &size : options.parser().value(sizesOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes.push_back(size.toInt());
    const QString filter = options.parser().value(onlyOption);
    const int perTurn = 8;
    Budget budget;
    if (options.runsGiven())
        budget = Budget{options.runs(1), std::chrono::hours(24)};

    struct Series
    {
        QString name;
        std::function<Summary(int)> measure;
        std::vector<Summary> results;
    };
    std::vector<Series> series{
        {QStringLiteral("state.subscribe_unsubscribe.many_providers"),
         [&budget](int size) { return subscribeUnsubscribe(size, false, budget); }, {}},
        {QStringLiteral("state.subscribe_unsubscribe.one_provider"),
         [&budget](int size) { return subscribeUnsubscribe(size, true, budget); }, {}},
        {QStringLiteral("state.invalidate_per_turn"),
         [&budget, perTurn](int size) { return invalidatePerTurn(size, perTurn, budget); }, {}},
    };
    for (Series &entry : series) {
        if (!entry.name.contains(filter))
            continue;
        for (const int size : sizes) {
            entry.results.push_back(entry.measure(size));
            printFigure(entry.name + QStringLiteral(".%1").arg(size), entry.results.back());
        }
        if (sizes.size() > 1)
            printLinearity(entry.name, entry.results.front(), entry.results.back(), sizes.front(), sizes.back());
    }
    return 0;
}
