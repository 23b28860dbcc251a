// Benchmark of the dashboard. Prints one JSON line per figure (name, median, p95, unit, and extra
// fields where they tell more):
//   dashboard.stats.parse / models / fold   one 1 000-row page of statistics rows: JSON text parsed,
//                                            rows read into models, models folded into the statistics
//   dashboard.stats.total                   100 000 rows (some 100 MB of JSON, pages taken as fast as
//                                            they come) to statistics and trend, pages folded side by side on
//                                            the thread pool; goal under 500 ms
//   dashboard.stats.peakMemory              the process's peak resident memory during that; goal under 200 MB
//   dashboard.open.weekly / allTime         the dashboard page opened against the local backend on a
//                                            100 000-row restaurant until everything is painted, and the
//                                            longest the UI thread was blocked meanwhile; goals: the
//                                            week under 300 ms (p95, the first open included), all time
//                                            under 1 s, no block over 50 ms
//   dashboard.open.*.rtt50ms                 the same through a loopback proxy that adds 50 ms (--rtt-ms)
//                                            to every request's round trip; goal for all time under 2 s
//   dashboard.trendChart.paint1100          the trend chart with 1 100 points painted at 2x; goal under 8 ms
//   dashboard.open.longComments             the dashboard opened on a restaurant whose five newest comments
//                                            are 1 MB each (--long-mb) until its recent list is shown, the
//                                            answers already read (the screen's own work), with the longest
//                                            the UI thread was blocked; goal: the feed's 100 ms. Beside it the
//                                            same open with the reads from the local backend (fromBackend*)
//   dashboard.issueTheme.endless200 / 401    the issue theme's call answered by a server (on a thread of its
//                                            own, as fast as the machine goes) whose body never ends, with
//                                            the status named: time until the call failed, and the growth of
//                                            the process's peak resident memory meanwhile (peakGrowthMb);
//                                            goal: failed at the 1 MiB cap, holding no more than it plus a
//                                            network buffer. The server stops sending after --endless-mb (the
//                                            body stays open) and the call gives up after --endless-timeout-ms
//   dashboard.rest.gzipBomb                  a read of the backend client (the deadline client's 32 MiB
//                                            cap) answered with a gzip body of 6.5 MiB that inflates to
//                                            1 GiB: time until it failed at the cap and the growth of the
//                                            peak resident memory; goal: the cap plus a few MiB
// Run it on an optimised build (./scripts/bench dashboard).
//
//   bench_dashboard [--rows N] [--runs N] [--rtt-ms MS] [--slices N] [--long-mb N] [--skip-backend]
//                   [--endless-mb N] [--endless-timeout-ms MS]

#include "app/features/app/ui/feature_bindings.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/dashboard/ui/dashboard_sections.h"
#include "app/features/dashboard/ui/rating_trend_chart.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/providers/core_providers.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/parlivo_logger.h"
#include "platform/async/ordered_folds.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/functions_client.h"
#include "platform/state/state.h"

#include "bench/support/bench_backend.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"
#include "bench/support/latency_proxy.h"
#include "support/devserver_launcher.h"
#include "support/endless_server.h"
#include "support/fake_plugins.h"
#include "support/test_wait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <time.h>

using namespace std::chrono_literals;

namespace {

using PBench::peakMemoryMiB;
using PBench::print;
using PBench::resetPeakMemory;
using PBench::residentMiB;
using PBench::Stats;
using PBench::statsOf;

// One page of rows shaped like the backend's: comments of 20 to 600 characters (some in Cyrillic),
// tags, and an analysis of all five categories with evidence. About 770 bytes a row.
QByteArray pageText(int page, int rows)
{
    static const QStringList ids{QStringLiteral("food"), QStringLiteral("drinks"), QStringLiteral("service"),
                                 QStringLiteral("atmosphere"), QStringLiteral("value")};
    static const QString words = QStringLiteral(
        "Lovely evening on the terrace, the risotto was creamy and the wine list long. Service was slow at "
        "first but friendly. Очень вкусно, но долго ждали. Der Nachtisch war ausgezeichnet und die Preise fair. ");
    QJsonArray list;
    for (int i = 0; i < rows; ++i) {
        const int n = page * rows + i;
        QJsonObject categories;
        for (int c = 0; c < ids.size(); ++c) {
            if ((n + c) % 3 == 0)
                continue;
            categories.insert(ids.at(c), QJsonObject{{"mentioned", true},
                                                     {"polarity", (n + c) % 4 ? "positive" : "negative"},
                                                     {"confidence", 0.4 + c / 10.0},
                                                     {"evidence", words.mid((n * 7 + c * 13) % 120, 50)}});
        }
        const int length = 20 + (n * 37) % 400;
        QJsonObject row{{"id", QStringLiteral("6f1c2a4e-%1-4b7a-9c3d-5e6f7a8b9c0d").arg(n, 4, 16, QLatin1Char('0'))},
                        {"restaurant_id", "0b7e3f0e-1111-4000-8000-000000000000"},
                        {"table_id", n % 4 ? QJsonValue("0b7e3f0e-2222-4000-8000-000000000000") : QJsonValue(QJsonValue::Null)},
                        {"rating", 1 + (n * 7) % 5},
                        {"comment", n % 5 ? QJsonValue(words.repeated(4).mid(n % 50, length)) : QJsonValue(QJsonValue::Null)},
                        {"tags", QJsonArray{ids.at(n % 5)}},
                        {"negative_tags", n % 6 ? QJsonArray() : QJsonArray{ids.at((n + 2) % 5)}},
                        {"ai_analysis", n % 30 ? QJsonValue(QJsonObject{{"summary", words.left(80)}, {"categories", categories}})
                                               : QJsonValue(QJsonValue::Null)},
                        {"created_at", QStringLiteral("2026-%1-%2T%3:%4:%5.%6Z")
                                           .arg(1 + n % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                                           .arg(n % 24, 2, 10, QLatin1Char('0'))
                                           .arg(n % 60, 2, 10, QLatin1Char('0'))
                                           .arg((n / 60) % 60, 2, 10, QLatin1Char('0'))
                                           .arg(n % 1000000, 6, 10, QLatin1Char('0'))}};
        list.append(row);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// What the repository does with the pages of a period, pages taken from `texts` in turn.
QCoro::Task<DashboardStats> foldPeriod(const QList<QByteArray> &texts, int pages, double *megabytes)
{
    PDashboardRepository::StatsPage period;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    POrderedFolds<QByteArray, PDashboardRepository::StatsPage> folds(
        [zone](const QByteArray &body) { return PDashboardRepository::foldStatsPage(body, zone); },
        [&period](PDashboardRepository::StatsPage page) { period.merge(page); });
    for (int page = 0; page < pages; ++page) {
        const QByteArray &text = texts.at(page % texts.size());
        *megabytes += text.size() / 1e6;
        if (PDashboardRepository::pageEnd(text).rows != PDashboardRepository::pageSize)
            co_return DashboardStats::empty(DashboardPeriod::allTime);
        co_await folds.add(text);
    }
    co_await folds.finish();
    co_return period.stats.result(DashboardPeriod::allTime);
}

void benchStatistics(int rowCount, int runs)
{
    const int pages = std::max(1, rowCount / PDashboardRepository::pageSize);
    // The stages of one page, measured apart.
    QList<double> parse, models, fold;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        const QByteArray text = pageText(run, PDashboardRepository::pageSize);
        QElapsedTimer timer;
        timer.start();
        const QJsonArray rows = QJsonDocument::fromJson(text).array();
        parse.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        QList<FeedbackModel> read;
        read.reserve(rows.size());
        for (const QJsonValue &row : rows)
            read.append(FeedbackModel::fromJson(row.toObject()));
        models.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        DashboardStatsAccumulator accumulator;
        accumulator.add(read);
        fold.append(timer.nsecsElapsed() / 1e6);
    }
    // What the UI thread does with each page as it arrives: find its end (row count, last keyset).
    QList<double> ends;
    const QByteArray sample = pageText(1, PDashboardRepository::pageSize);
    for (int run = 0; run < std::max(runs * 4, 20); ++run) {
        QElapsedTimer timer;
        timer.start();
        const PDashboardRepository::PageEnd end = PDashboardRepository::pageEnd(sample);
        ends.append(timer.nsecsElapsed() / 1e6);
        if (end.rows != PDashboardRepository::pageSize)
            ends.last() = -1;
    }
    print(QStringLiteral("dashboard.stats.pageEnd"), statsOf(ends), QStringLiteral("ms"),
          {{"rowsPerPage", 1000}, {"what", "on the UI thread, per page"}});
    print(QStringLiteral("dashboard.stats.parse"), statsOf(parse), QStringLiteral("ms"), {{"rowsPerPage", 1000}});
    print(QStringLiteral("dashboard.stats.models"), statsOf(models), QStringLiteral("ms"), {{"rowsPerPage", 1000}});
    print(QStringLiteral("dashboard.stats.fold"), statsOf(fold), QStringLiteral("ms"), {{"rowsPerPage", 1000}});

    // The whole period as the repository reads it: the end of each page is read as it arrives and
    // the page handed to the thread pool, which folds pages side by side while the next ones come;
    // pages are merged in their order. Pages arrive here as fast as they can be taken (ten distinct
    // page texts, made beforehand, stand for the period's hundred), the worst case for the folding.
    QList<QByteArray> texts;
    for (int page = 0; page < std::min(pages, 10); ++page)
        texts.append(pageText(page, PDashboardRepository::pageSize));
    QList<double> totals;
    double megabytes = 0;
    qint64 counted = 0;
    const double before = peakMemoryMiB();
    for (int run = 0; run < runs; ++run) {
        megabytes = 0;
        QElapsedTimer timer;
        timer.start();
        const auto settled = PTestWait::settle(foldPeriod(texts, pages, &megabytes), 120000);
        totals.append(timer.nsecsElapsed() / 1e6);
        counted = settled.value ? settled.value->totalFeedbacks : 0;
    }
    print(QStringLiteral("dashboard.stats.total"), statsOf(totals), QStringLiteral("ms"),
          {{"rows", counted}, {"jsonMb", megabytes}, {"goalMs", 500}, {"checked", counted == qint64(pages) * 1000}});
    const double peak = peakMemoryMiB();
    print(QStringLiteral("dashboard.stats.peakMemory"), {peak, peak}, QStringLiteral("MB"),
          {{"beforeMb", before}, {"goalMb", 200}});
}

void benchChart(int runs)
{
    RatingTrendChart chart;
    chart.resize(760, 260);
    chart.setAnimationDuration(0ms);
    QList<RatingTrendPoint> points;
    for (int i = 0; i < 1100; ++i)
        points.append(RatingTrendPoint{QDate(2023, 1, 1).addDays(i).toString(Qt::ISODate),
                                       4.2 + 0.5 * std::sin(i / 9.0) + ((i * 37) % 11 - 5) / 20.0, 3 + i % 40});
    chart.setPoints(points);
    QImage image(chart.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The first paint draws the chart; later ones (hover, expose) copy what it drew.
    QList<double> first;
    for (int run = 0; run < std::max(runs, 3); ++run) {
        chart.setPoints({});
        chart.setPoints(points);
        image.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        first.append(timer.nsecsElapsed() / 1e6);
    }
    print(QStringLiteral("dashboard.trendChart.firstPaint1100"), statsOf(first), QStringLiteral("ms"));
    QList<double> samples;
    for (int run = 0; run < std::max(runs * 10, 30); ++run) {
        image.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    print(QStringLiteral("dashboard.trendChart.paint1100"), statsOf(samples), QStringLiteral("ms"), {{"goalMs", 8}, {"what", "repaint (hover, expose)"}});
}

int benchOpen(int rowCount, int runs, int roundTripMs, int slices)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Grand Brasserie"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const ParlivoLoggerPtr logger = started->logger;
    const std::shared_ptr<PSupabaseDataSource> supabase = started->supabase;
    const QString restaurantId = started->restaurant->id();
    // Six months of traffic; the last week holds a few thousand rows of it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto seeded = server.generateFeedback(QJsonObject{{"restaurantId", restaurantId},
                                                            {"count", rowCount},
                                                            {"since", now.addDays(-180).toString(Qt::ISODate)},
                                                            {"until", now.toString(Qt::ISODate)},
                                                            {"seed", 11}});
    if (seeded.status != 201) {
        std::fprintf(stderr, "seeding failed: %s\n", seeded.body.constData());
        return 1;
    }
    const std::shared_ptr<PSharedPrefsDataSource> prefs = started->prefs;

    // One small read, ten times: what a request costs before the dashboard's reads.
    const auto smallReads = [](const std::shared_ptr<PSupabaseDataSource> &source, const QString &name) {
        QList<double> samples;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer timer;
            timer.start();
            const auto read = PTestWait::settle(
                source->client().from(QStringLiteral("restaurants")).select(QStringLiteral("id")).list());
            samples.append(read.value ? timer.nsecsElapsed() / 1e6 : -1);
        }
        print(name, statsOf(samples), QStringLiteral("ms"));
    };
    smallReads(supabase, QStringLiteral("dashboard.backend.smallRead"));
    // The same backend behind a loopback proxy that adds a round trip to every request, as a backend
    // across a network would. The backend client is one per process: the direct one goes before the
    // owner signs in again through the proxy.
    std::unique_ptr<PLatencyProxy> proxy;
    std::shared_ptr<PSupabaseDataSource> distant;
    const auto goDistant = [&]() -> bool {
        proxy = std::make_unique<PLatencyProxy>(quint16(server.url().port()), std::chrono::milliseconds(roundTripMs));
        QUrl proxied = server.url();
        proxied.setPort(proxy->port());
        PTestWait::settle(supabase->dispose());
        distant = proxy->port() ? started->signIn(proxied) : nullptr;
        if (!distant)
            return false;
        smallReads(distant, QStringLiteral("dashboard.backend.smallRead.rtt%1ms").arg(roundTripMs));
        return true;
    };

    PBench::NoNavigation navigation;
    struct Setting
    {
        DashboardPeriod period;
        bool distant;
    };
    std::vector<Setting> settings{{DashboardPeriod::weekly, false}, {DashboardPeriod::allTime, false}};
    if (roundTripMs > 0) {
        settings.push_back({DashboardPeriod::weekly, true});
        settings.push_back({DashboardPeriod::allTime, true});
    }
    for (const auto &[period, throughProxy] : settings) {
        if (throughProxy && !distant && !goDistant())
            return 1;
        const std::shared_ptr<PSupabaseDataSource> source = throughProxy ? distant : supabase;
        QList<double> samples;
        QList<double> blocks;
        qint64 shownTotal = 0;
        for (int run = 0; run < runs; ++run) {
            std::vector<ProviderOverride> overrides{
                loggerProvider.overrideWithValue(logger), supabaseDataSourceProvider.overrideWithValue(source),
                sharedPrefsDataSourceProvider.overrideWithValue(prefs),
                authNotifierProvider.overrideWith([] { return std::make_unique<PBench::FixedAuth>(); }),
                messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(logger))};
            for (ProviderOverride &binding : featureBindings())
                overrides.push_back(std::move(binding));
            if (slices > 0) {
                auto repository = std::make_shared<PDashboardRepository>(source, logger);
                repository->setSlicesAtOnce(slices);
                overrides.push_back(dashboardRepositoryProvider.overrideWithValue(repository));
            }
            ProviderContainer container(std::move(overrides));
            // The period is chosen before the page opens (it lives in the notifier).
            container.notifier(dashboardNotifierProvider).changePeriod(period);
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);

            QElapsedTimer timer;
            timer.start();
            PBench::BusyWatch busy;
            auto *page = new DashboardPage(container, navigation);
            layout->addWidget(page);
            window.resize(1280, 1000);
            window.show();
            auto *total = page->findChild<OverviewCard *>(QStringLiteral("dashboardTotalCard"));
            auto *trend = page->findChild<RatingTrendSection *>();
            const auto painted = [&] {
                const AsyncValue<DashboardStats> stats = container.read(dashboardNotifierProvider);
                return stats.hasValue() && !stats.isLoading() && stats.value()->period == period
                       && total->isVisibleTo(&window) && trend->chart()->isVisibleTo(&window)
                       && page->findChildren<QWidget *>(QStringLiteral("dashboardRecentRow")).size() == 5;
            };
            QElapsedTimer limit;
            limit.start();
            while (!painted() && limit.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            window.repaint();
            samples.append(timer.nsecsElapsed() / 1e6);
            blocks.append(busy.longest());
            shownTotal = container.read(dashboardNotifierProvider).value()->totalFeedbacks;
        }
        QString name = period == DashboardPeriod::weekly ? QStringLiteral("weekly") : QStringLiteral("allTime");
        if (throughProxy)
            name += QStringLiteral(".rtt%1ms").arg(roundTripMs);
        QJsonObject extra{{"restaurantRows", rowCount}, {"periodRows", shownTotal},
                          {"addedRoundTripMs", throughProxy ? roundTripMs : 0},
                          {"slicesAtOnce", slices > 0 ? slices : PDashboardRepository::defaultSlicesAtOnce}};
        if (period == DashboardPeriod::weekly && !throughProxy)
            extra.insert("goalMs", 300);
        else if (period == DashboardPeriod::allTime)
            extra.insert("goalMs", throughProxy ? 2000 : 1000);
        if (period == DashboardPeriod::allTime)
            extra.insert("checked", shownTotal == rowCount);
        print(QStringLiteral("dashboard.open.") + name, statsOf(samples), QStringLiteral("ms"), extra);
        print(QStringLiteral("dashboard.open.") + name + QStringLiteral(".uiBlock"), statsOf(blocks), QStringLiteral("ms"),
              {{"goalMs", 50}});
    }
    PTestWait::settle((distant ? distant : supabase)->dispose());
    proxy.reset();
    server.stop();
    return 0;
}

int benchLongComments(int runs, int megabytes)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Long Comments"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const QString restaurantId = started->restaurant->id();
    const QString words = QStringLiteral("The risotto was creamy and the terrace lovely, though service was slow. ");
    const qsizetype bytes = qsizetype(megabytes) << 20;
    const QString comment = words.repeated(bytes / words.size() + 1).left(bytes);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5; ++i) {
        const auto inserted = server.insertFeedback(QJsonArray{QJsonObject{
            {"restaurant_id", restaurantId}, {"rating", 1 + i}, {"comment", comment},
            {"created_at", now.addSecs(-60 * (i + 1)).toString(Qt::ISODateWithMs)}}});
        if (inserted.status != 201) {
            std::fprintf(stderr, "seeding failed: %d %s\n", inserted.status, inserted.body.left(300).constData());
            return 1;
        }
    }
    PBench::NoNavigation navigation;
    // Opened with the answers already read (the screen's own work), then from the backend.
    QList<double> samples;
    QList<double> blocks;
    QList<double> cpu;
    QList<double> fromBackend;
    for (int run = 0; run < 2 * runs; ++run) {
        const bool answersRead = run % 2 == 0;
        std::vector<ProviderOverride> overrides = started->signedInOverrides();
        overrides.push_back(messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(started->logger)));
        ProviderContainer container(std::move(overrides));
        std::vector<ProviderSubscription> held;
        if (answersRead) {
            held.push_back(container.listen(dashboardNotifierProvider, [](const auto &) {}));
            held.push_back(container.listen(dashboardRecentFeedbacksProvider(restaurantId), [](const auto &) {}));
            QElapsedTimer limit;
            limit.start();
            while (!(container.read(dashboardNotifierProvider).hasValue()
                     && container.read(dashboardRecentFeedbacksProvider(restaurantId)).hasValue())
                   && limit.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 1000);
        QElapsedTimer timer;
        timer.start();
        PBench::BusyWatch busy;
        const double cpuStart = PBench::threadCpuMs();
        auto *page = new DashboardPage(container, navigation);
        layout->addWidget(page);
        window.show();
        auto *recent = page->findChild<RecentFeedbacksSection *>();
        const auto shown = [&] { return recent->findChildren<QWidget *>(QStringLiteral("dashboardRecentRow")).size() == 5; };
        // Looks only after events (the 5 ms heartbeat wakes it), so that the looking costs
        // nothing next to the work measured.
        QElapsedTimer limit;
        limit.start();
        while (!shown() && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!shown()) {
            std::fprintf(stderr, "the recent list did not show\n");
            return 1;
        }
        window.repaint();
        const double longest = busy.longest();
        if (answersRead) {
            samples.append(timer.nsecsElapsed() / 1e6);
            cpu.append(PBench::threadCpuMs() - cpuStart);
            blocks.append(longest);
        } else {
            fromBackend.append(timer.nsecsElapsed() / 1e6);
        }
    }
    const Stats backend = statsOf(fromBackend);
    print(QStringLiteral("dashboard.open.longComments"), statsOf(samples), QStringLiteral("ms"),
          {{"commentMB", megabytes}, {"comments", 5}, {"uiBlockMs", statsOf(blocks).max},
           {"uiCpuMedianMs", statsOf(cpu).median},
           {"fromBackendMedianMs", backend.median}, {"fromBackendP95Ms", backend.p95}, {"goalMs", 100}});
    PTestWait::settle(started->supabase->dispose());
    server.stop();
    return 0;
}

// A gzip body that inflates to `bytes` zeros: one deflate block of fixed codes, a literal "0" and
// then matches of 258 bytes at distance 1 (13 bits each). Its trailer (CRC-32 and length) is zeros:
// a client that stops at its cap never gets there.
QByteArray gzipBomb(qint64 bytes)
{
    QByteArray out = QByteArray::fromHex("1f8b0800000000000003");
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](quint32 value, int width) { // least significant bit first
        bits |= value << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8)
            out.append(char(bits & 0xff));
    };
    const auto putCode = [&](quint32 code, int width) { // Huffman codes go most significant bit first
        quint32 reversed = 0;
        for (int bit = 0; bit < width; ++bit)
            reversed |= ((code >> bit) & 1u) << (width - 1 - bit);
        put(reversed, width);
    };
    put(1, 1);               // the final block
    put(1, 2);               // fixed codes
    putCode(0x30 + '0', 8);  // the literal "0"
    for (qint64 made = 1; made + 258 <= bytes; made += 258) {
        putCode(0xc0 + 5, 8); // length 258 (code 285)
        putCode(0, 5);        // distance 1
    }
    putCode(0, 7); // end of block
    if (count > 0)
        put(0, 8 - count);
    return out + QByteArray(8, '\0');
}

// Runs of a call that is to fail: how long each took until it settled, how much the process's peak
// resident memory grew meanwhile, and what the last one failed with.
struct FailingCalls
{
    QList<double> times;
    QList<double> growth;
    QString failure;
};

template<typename Call>
FailingCalls measureFailingCalls(int runs, std::chrono::milliseconds limit, Call call)
{
    FailingCalls calls;
    for (int run = 0; run < runs; ++run) {
        resetPeakMemory();
        const double before = residentMiB();
        QElapsedTimer timer;
        timer.start();
        const auto settled = PTestWait::settle(call(), limit);
        calls.times.append(timer.nsecsElapsed() / 1e6);
        calls.growth.append(std::max(0.0, peakMemoryMiB() - before));
        calls.failure = PTestWait::typeNameOf(settled.error);
        // Lets the connections close and the memory go before the next run.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return calls;
}

// A read of the backend client (the deadline client and its default cap) answered with a gzip body
// that inflates to far more than the cap.
void benchCompressedBomb(int runs)
{
    const bool peakResets = resetPeakMemory();
    constexpr qint64 inflated = 1024LL * 1024 * 1024;
    const QByteArray body = gzipBomb(inflated);
    const PEndlessServer server = PEndlessServer::whole(
                         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    PDeadlineHttpClient client;
    PHttpRequest request;
    request.url = server.url().resolved(QUrl(QStringLiteral("/rest/v1/feedbacks?select=*")));
    const FailingCalls calls = measureFailingCalls(runs, 30s, [&] { return client.send(request); });
    const Stats memory = statsOf(calls.growth);
    print(QStringLiteral("dashboard.rest.gzipBomb"), statsOf(calls.times), QStringLiteral("ms"),
          {{"peakGrowthMb", memory.median}, {"peakGrowthMaxMb", memory.max}, {"failure", calls.failure},
           {"capMb", double(client.maxResponseBytes()) / (1024 * 1024)}, {"compressedMb", double(body.size()) / (1024 * 1024)},
           {"inflatesToMb", double(inflated) / (1024 * 1024)}, {"peakMeasuredPerRun", peakResets}});
    resetPeakMemory();
}

// The issue theme's call (the backend's functions over the bounded client, 1 MiB cap) against a server
// whose answers never end.
void benchEndlessAnswer(int runs, qint64 limitBytes, std::chrono::milliseconds timeout)
{
    const bool peakResets = resetPeakMemory();
    for (const int status : {200, 401}) {
        const PEndlessServer server(PEndlessServer::headOf(status), limitBytes);
        PBackendClient::Options options;
        options.url = server.url();
        options.anonKey = QStringLiteral("anon-key");
        options.autoRefreshToken = false;
        PBackendClient client(options);
        auto http = std::make_shared<PBoundedHttpClient>();
        const PFunctionsClient functions = client.functionsOver(http);
        PFunctionsClient::Request request;
        request.body = QJsonObject{{"restaurantId", "r1"}, {"period", "weekly"}, {"category", "food"}};
        request.options.timeout = timeout;
        const FailingCalls calls = measureFailingCalls(
            runs, timeout + 10s, [&] { return functions.invoke(QStringLiteral("dashboard-issue-theme"), request); });
        const Stats memory = statsOf(calls.growth);
        print(QStringLiteral("dashboard.issueTheme.endless%1").arg(status), statsOf(calls.times), QStringLiteral("ms"),
              {{"peakGrowthMb", memory.median}, {"peakGrowthMaxMb", memory.max}, {"failure", calls.failure},
               {"capMb", 1.0}, {"peakMeasuredPerRun", peakResets}, {"serverLimitMb", double(limitBytes) / (1024 * 1024)},
               {"timeoutMs", double(timeout.count())}});
    }
    resetPeakMemory(); // the figures after these measure their own peaks
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PBench::Options options(QStringLiteral("The dashboard: its statistics over a period, its chart, long comments, answers without "
                                           "end and opening it on the local backend."));
    QCommandLineParser &parser = options.parser();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the period and the restaurant."),
                                        QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption roundTripOption(QStringLiteral("rtt-ms"),
                                             QStringLiteral("Round trip added to every request of the proxied runs (0: none)."),
                                             QStringLiteral("MS"), QStringLiteral("50"));
    const QCommandLineOption slicesOption(QStringLiteral("slices"),
                                          QStringLiteral("Slices of a period read side by side (0: the repository's own)."),
                                          QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption skipBackend(QStringLiteral("skip-backend"), QStringLiteral("Leave out the local backend."));
    const QCommandLineOption longOption(QStringLiteral("long-mb"), QStringLiteral("Size of the long comments, in MB."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption endlessOption(QStringLiteral("endless-mb"),
                                          QStringLiteral("What the endless answers send at most, in MiB (then the body stays open)."),
                                          QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption endlessTimeoutOption(QStringLiteral("endless-timeout-ms"),
                                                  QStringLiteral("The time-out of the calls answered without end."),
                                                  QStringLiteral("MS"), QStringLiteral("5000"));
    parser.addOptions({rowsOption, roundTripOption, slicesOption, skipBackend, longOption, endlessOption,
                       endlessTimeoutOption});
    options.process(app);
    const int rows = std::max(1000, parser.value(rowsOption).toInt());
    // The runs of the slower figures; the quicker ones take at least as many.
    const int runs = options.runs(3);
    benchEndlessAnswer(std::max(runs, 5), std::max<qint64>(1, parser.value(endlessOption).toLongLong()) * 1024 * 1024,
                       std::chrono::milliseconds(std::max(100, parser.value(endlessTimeoutOption).toInt())));
    benchCompressedBomb(std::max(runs, 5));
    benchStatistics(rows, runs);
    benchChart(runs);
    if (parser.isSet(skipBackend))
        return 0;
    if (const int failed = benchLongComments(std::max(runs, 10), std::clamp(parser.value(longOption).toInt(), 1, 8)))
        return failed;
    return benchOpen(rows, runs, std::max(0, parser.value(roundTripOption).toInt()),
                     std::max(0, parser.value(slicesOption).toInt()));
}
