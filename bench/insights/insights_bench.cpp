// Benchmark of the AI insights. Prints one JSON line per figure:
//   insights_parse_11_cut_off_50kb  reading the page's worth of summaries (the running week and ten
//                                   weekly ones) whose summary_text is a 50 KB answer cut off in its
//                                   topic list, so every row takes the tolerant scan (median and p95
//                                   of the eleven rows, in milliseconds)
//   insights.openLongSummary        the wide insights page opened on a list whose newest summary is
//                                   1 MB long (--long-mb), from the page's construction to its cards
//                                   and the detail pane shown, the answers of the local backend
//                                   already read (the screen's own work), with the longest stretch
//                                   the UI thread was busy (uiBlockMs); goal: the feed's 100 ms.
//                                   Beside it the same open with the reads from the backend
//                                   (fromBackend*) and one read of that summary alone (backendRead*)
//   insightsDetail.openLongSummary  that summary on the narrow detail page
//
//   bench_insights [--runs N] [--long-mb N] [--skip-backend]

#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/insights/data/ai_insights_repository.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/domain/ai_summary_model.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/insights/ui/summary_detail_view.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/navigation.h"

#include "bench/support/bench_backend.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <time.h>
#include <vector>

namespace {

// Builds one stored summary row whose summary_text is a model answer cut off partway through its
// topic list. The row's own topics array is empty and its highlights field is null, so the single
// highlight exists only inside the text. main counts one highlight per row and fails unless all
// eleven rows yield it. Row 0 is current_weekly and the rest are weekly.
QJsonObject cutOffRow(int index)
{
    // The answer puts escaped quotes and square brackets inside string values, so a scan of the
    // text meets them before the cut.
    QString answer = QStringLiteral("{\"summary_text\": \"Week %1: guests liked the food; \\\"service\\\" was slow.\", "
                                    "\"highlights\": [{\"summary\": \"Slow [bar] service\", \"type\": \"problem\"}], "
                                    "\"topics\": [")
                         .arg(index);
    int topic = 0;
    // The size is checked before each append, so the answer ends just past 50 * 1024 characters.
    // That takes several hundred topic entries, each about seventy characters long.
    while (answer.size() < 50 * 1024)
        answer += QStringLiteral("{\"label\": \"Topic %1 [x]\", \"mention_count\": %1, \"polarity\": \"mixed\"}, ").arg(topic++);
    // The final fragment opens a label string and stops there, which leaves the string, the topics
    // array and the outer object all unclosed.
    answer += QStringLiteral("{\"label\": \"cut");
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("s%1").arg(index)},
                       {QStringLiteral("restaurant_id"), QStringLiteral("r")},
                       {QStringLiteral("period_type"), index == 0 ? QStringLiteral("current_weekly") : QStringLiteral("weekly")},
                       {QStringLiteral("period_start"), QStringLiteral("2026-12-07")},
                       {QStringLiteral("period_end"), QStringLiteral("2026-12-13")},
                       {QStringLiteral("summary_text"), answer},
                       {QStringLiteral("topics"), QJsonArray()},
                       {QStringLiteral("highlights"), QJsonValue::Null},
                       {QStringLiteral("created_at"), QStringLiteral("2026-12-14T09:00:00Z")}};
}

// Starts the local backend and seeds ten weekly summaries, of which only the newest is long and
// carries a fixed id. It times direct reads of that summary, then opens the wide insights page and
// the narrow detail page 2 * runs times each. Each open prints one figure. It returns 1 if the
// backend fails to start, the seeding fails, a read fails or a page is not shown within 60 s, and
// 0 otherwise.
int benchLongSummary(int runs, int megabytes)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Long Summaries"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const RestaurantModel restaurant = *started->restaurant;
    const QString longId = QStringLiteral("7a2b3c4d-2222-4b7a-9c3d-5e6f7a8b9c0d");
    const QString sentence = QStringLiteral("Guests loved the terrace and the risotto; several waited long for the bill. ");
    QJsonArray rows;
    const QDate monday(2026, 11, 30);
    for (int week = 0; week < 10; ++week) {
        const bool isLong = week == 0;
        // The long text is megabytes << 20 characters. With an n-character sentence, size / n + 1
        // copies always reach at least that size, and left() trims the result to the exact length.
        // Every other week gets three sentences.
        const QString text = isLong ? sentence.repeated((qsizetype(megabytes) << 20) / sentence.size() + 1).left(qsizetype(megabytes) << 20)
                                    : sentence.repeated(3);
        // Each week steps seven days further back from the same Monday and ends six days after its
        // start, so the weeks never overlap and week 0 is the newest.
        QJsonObject row{{"restaurant_id", restaurant.id()},
                        {"period_type", "weekly"},
                        {"period_start", monday.addDays(-7 * week).toString(Qt::ISODate)},
                        {"period_end", monday.addDays(-7 * week + 6).toString(Qt::ISODate)},
                        {"summary_text", text},
                        {"topics", QJsonArray{QJsonObject{{"label", "Terrace"}, {"mention_count", 4}, {"polarity", "positive"}}}},
                        {"highlights", QJsonArray{QJsonObject{{"summary", "Slow bill"}, {"type", "problem"}}}},
                        {"avg_rating", 4.2},
                        {"feedback_count", 12}};
        // Only the long row is looked up later, so only it is given a known id.
        if (isLong)
            row.insert("id", longId);
        rows.append(row);
    }
    const auto inserted = server.insertSummaries(rows);
    // Any status other than 201 aborts the run and prints the first 300 bytes of the response
    // body.
    if (inserted.status != 201) {
        std::fprintf(stderr, "seeding failed: %d %s\n", inserted.status, inserted.body.left(300).constData());
        return 1;
    }

    // How long the local backend takes to answer a read of that one summary, for comparison.
    QList<double> reads;
    PAIInsightsRepository repository(started->supabase, started->logger);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each read is awaited to its end through the repository, the same path the screen uses.
        if (PTestWait::settle(repository.getWeeklySummaryById(restaurant.id(), longId)).error) {
            std::fprintf(stderr, "the long summary did not read\n");
            return 1;
        }
        reads.append(timer.nsecsElapsed() / 1e6);
    }
    const PBench::Stats read = PBench::statsOf(reads);

    PBench::NoNavigation navigation;
    // The wide pass builds AIInsightsPage in a 1280-pixel window and prints
    // insights.openLongSummary. The narrow pass builds SummaryDetailPage in a 600-pixel window and
    // prints insightsDetail.openLongSummary.
    for (const bool wide : {true, false}) {
        // Opened with the answers already read (the screen's own work), then from the backend.
        QList<double> samples;
        QList<double> blocks;
        QList<double> cpu;
        QList<double> fromBackend;
        for (int run = 0; run < 2 * runs; ++run) {
            // Even runs open with the answers already read, and odd runs open straight from the
            // backend. Each run gets a fresh container, so an odd run starts with no cached
            // answers. With --runs 10 that gives ten samples of each kind.
            const bool answersRead = run % 2 == 0;
            std::vector<ProviderOverride> overrides = started->signedInOverrides();
            overrides.push_back(
                restaurantNotifierProvider.overrideWith([restaurant] { return std::make_unique<PBench::FixedRestaurant>(restaurant); }));
            ProviderContainer container(std::move(overrides));
            std::vector<ProviderSubscription> held;
            // The subscriptions keep the four providers alive while the loop pumps events in 5 ms
            // slices until all four have settled. After 60 s the run goes on anyway, and the page
            // then has to finish the loading itself.
            if (answersRead) {
                held.push_back(container.listen(aiInsightsNotifierProvider, [](const auto &) {}));
                held.push_back(container.listen(aiSummaryDetailNotifierProvider(longId), [](const auto &) {}));
                held.push_back(container.listen(currentWeeklySummaryStatusProvider, [](const auto &) {}));
                held.push_back(container.listen(settingsNotifierProvider, [](const auto &) {}));
                QElapsedTimer limit;
                limit.start();
                while (!(container.read(aiInsightsNotifierProvider).hasValue()
                         && container.read(aiSummaryDetailNotifierProvider(longId)).hasValue()
                         && !container.read(currentWeeklySummaryStatusProvider).isLoading()
                         && container.read(settingsNotifierProvider).hasValue())
                       && limit.elapsed() < 60000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            window.resize(wide ? 1280 : 600, 900);
            // The watch is created before the page is constructed, so construction counts toward
            // the longest busy stretch.
            PBench::BusyWatch busy;
            QElapsedTimer timer;
            timer.start();
            // Thread CPU time is set beside the wall time, so time the UI thread spent waiting can
            // be told apart from time it spent working.
            const double cpuStart = PBench::threadCpuMs();
            auto *insights = wide ? new AIInsightsPage(container, navigation, std::nullopt) : nullptr;
            QWidget *page = insights ? static_cast<QWidget *>(insights) : new SummaryDetailPage(container, navigation, longId);
            layout->addWidget(page);
            window.show();
            const auto shown = [&] {
                const auto *view = page->findChild<SummaryDetailView *>();
                // For the wide page, ten cards are required, matching the ten seeded rows. The
                // detail view must also show the long summary, not just any summary.
                return view && view->isVisibleTo(&window) && view->summary().id() == longId
                       && (!insights || insights->summaryCards().size() == 10);
            };
            // Looks only after events (the busy watch's 5 ms timer wakes it), so that the looking
            // costs nothing next to the work measured.
            QElapsedTimer limit;
            limit.start();
            while (!shown()) {
                if (limit.elapsed() > 60000) {
                    std::fprintf(stderr, "the long summary did not show\n");
                    return 1;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            }
            // A synchronous repaint makes the first paint part of the measured time.
            window.repaint();
            // Only the runs with pre-read answers feed the time, CPU and busy figures. The backend
            // runs feed only fromBackend.
            if (answersRead) {
                samples.append(timer.nsecsElapsed() / 1e6);
                cpu.append(PBench::threadCpuMs() - cpuStart);
                blocks.append(busy.longest());
            } else {
                fromBackend.append(timer.nsecsElapsed() / 1e6);
            }
        }
        const PBench::Stats backend = PBench::statsOf(fromBackend);
        PBench::print(wide ? QStringLiteral("insights.openLongSummary") : QStringLiteral("insightsDetail.openLongSummary"),
                      PBench::statsOf(samples), QStringLiteral("ms"),
                      {{"summaryMB", megabytes}, {"uiBlockMs", PBench::statsOf(blocks).max},
                       {"uiCpuMedianMs", PBench::statsOf(cpu).median},
                       {"fromBackendMedianMs", backend.median}, {"fromBackendP95Ms", backend.p95},
                       {"backendReadMedianMs", read.median}, {"goalMs", 100}});
    }
    // The backend client is disposed and waited on before the server is stopped.
    PTestWait::settle(started->supabase->dispose());
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when no platform is already set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PBench::Options options(QStringLiteral("The insights page: parsing cut-off summaries and a long summary on the local backend."));
    QCommandLineParser &parser = options.parser();
    const QCommandLineOption longOption(QStringLiteral("long-mb"), QStringLiteral("Size of the long summary, in MB."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption skipBackend(QStringLiteral("skip-backend"), QStringLiteral("Leave out the local backend."));
    parser.addOptions({longOption, skipBackend});
    options.process(app);
    std::vector<QJsonObject> rows;
    // Row 0 is the running week and rows 1 to 10 are weekly, giving the eleven rows the figure is
    // named after.
    for (int i = 0; i < 11; ++i)
        rows.push_back(cutOffRow(i));
    QList<double> runs;
    for (int run = 0; run < options.runs(40); ++run) {
        QElapsedTimer timer;
        timer.start();
        qsizetype highlights = 0;
        for (const QJsonObject &row : rows)
            highlights += AISummaryModel::fromJson(row).highlights().size();
        runs.append(timer.nsecsElapsed() / 1e6);
        // Each row yields exactly one highlight from its cut-off text. Any other total ends the
        // bench with status 1 instead of printing a misleading time.
        if (highlights != 11)
            return 1;
    }
    PBench::print(QStringLiteral("insights_parse_11_cut_off_50kb"), PBench::statsOf(runs), QStringLiteral("ms"), {}, 2);
    // With --skip-backend only the parse figure is printed.
    if (parser.isSet(skipBackend))
        return 0;
    // Runs of each page figure.
    return benchLongSummary(options.runs(10), std::clamp(parser.value(longOption).toInt(), 1, 8));
}
