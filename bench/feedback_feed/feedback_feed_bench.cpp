// Benchmark of the feedback feed page. Prints one JSON line per figure (name, median, p95, unit, and
// extra fields where they tell more):
//   feedbackFeed.filterToFirstCard   from a filter change to the first painted card on a 5 000-row
//                                    restaurant of the local backend, with the feed request's own time
//                                    (rpcMedianMs, rpcP95Ms) apart; goal: under 100 ms
//   feedbackFeed.scrollFrame         one frame (scroll step and paint of the viewport) while scrolling
//                                    through 10 000 loaded cards, with max; goal: p95 under 8 ms
//   feedbackFeed.relayoutWidth       laying 10 000 cards out again after a width change
//   feedbackFeed.memory1000 / 10000  heap memory the loaded cards take (rows and measurements), per
//                                    1 000 cards, with the resident growth, and the
//                                    widget count of the page; goal: under 5 MB per 1 000 cards and a
//                                    widget count that does not grow
//   feedbackFeed.openLongTexts       the wide feed opened on a feedback whose comment and AI summary
//                                    are 1 MB each (--long-mb), from the page's construction to the
//                                    card painted and the detail pane shown, the backend's answers
//                                    already read (the screen's own work), with the longest stretch
//                                    the UI thread was busy (uiBlockMs); goal: under the 100 ms above.
//                                    Beside it the same open with the reads from the local backend
//                                    (fromBackend*) and one read of that row alone (backendRead*)
//   feedbackDetail.openLongTexts     the same feedback on the narrow detail page
// Run it on an optimised build (./scripts/bench feedback_feed).
//
//   bench_feedback_feed [--rows N] [--runs N] [--long-mb N]

#include "app/features/app/ui/feature_bindings.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/navigation.h"
#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_client.h"

#include "bench/support/bench_backend.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"
#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/test_wait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <time.h>

namespace {

using PBench::print;
using PBench::residentMiB;
using PBench::Stats;
using PBench::statsOf;

// Heap bytes in use, in MiB (glibc): unlike the resident size it does not hide memory reused from
// earlier frees.
double heapMiB()
{
    // Bytes in use divided by 1 048 576, so 3 145 728 bytes read as 3.0.
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// A selected-restaurant notifier whose build always yields the id it was constructed with. The
// page under test therefore reads the benchmark's restaurant.
class FixedSelectedId : public SelectedRestaurantIdNotifier
{
public:
    explicit FixedSelectedId(QString id)
        : m_id(std::move(id))
    {
    }
    QCoro::Task<std::optional<QString>> build() override
    {
        std::optional<QString> copy = m_id;
        co_return copy;
    }

private:
    QString m_id;
};

// Runs events until the predicate holds, or returns false once more than timeoutMs (20 s by
// default) has passed. A predicate that already holds returns true before any event is processed.
template<typename Predicate>
bool spinUntil(Predicate predicate, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Each round returns within about 5 ms even while events keep arriving, so the predicate
        // is checked often. With nothing pending it returns at once and the loop keeps spinning.
        // This differs from waitUntil below, which sleeps until an event comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Builds count rows, each one minute older than the one before, so row 0 is the newest. For
// example, i = 21 gives rating 2 and id digits "0015". It has no comment because 21 % 7 == 0, and
// an empty second category list because 21 % 3 == 0.
QList<FeedbackModel> syntheticFeed(int count)
{
    QList<FeedbackModel> list;
    list.reserve(count);
    const PUtcTimestamp base = PUtcTimestamp::now();
    // One analysis map shared by every row. It covers each category of FeedbackCategoryX::all(),
    // with the first flag true where the enum value is even.
    std::map<FeedbackCategory, FeedbackCategoryAnalysis> categories;
    for (const FeedbackCategory category : FeedbackCategoryX::all())
        categories[category] = FeedbackCategoryAnalysis(int(category) % 2 == 0, FeedbackPolarity::mixed, 0.8,
                                                        QStringLiteral("the evening was lovely"));
    for (int i = 0; i < count; ++i) {
        const QString comment = QStringLiteral("Lovely evening on the terrace. The risotto was creamy and the wine list "
                                               "well chosen, though the main course took a while #%1").arg(i);
        // i is written as four zero-padded hex digits. 9 999 (the largest index for 10 000 cards)
        // is 270f, so ids stay the same length up to 65 535 rows.
        list.append(FeedbackModel(QStringLiteral("6f1c2a4e-%1-4b7a-9c3d-5e6f7a8b9c0d").arg(i, 4, 16, QLatin1Char('0')),
                                  QStringLiteral("r"), std::nullopt, 1 + i % 5,
                                  i % 7 == 0 ? std::nullopt : std::optional<QString>(comment), std::nullopt,
                                  {FeedbackCategory::food}, i % 3 ? QList<FeedbackCategory>{FeedbackCategory::service} : QList<FeedbackCategory>{},
                                  FeedbackAIAnalysis(QStringLiteral("Good food, slow service."), categories),
                                  base - std::chrono::minutes(i)));
    }
    return list;
}

// Loads cards synthetic rows into a bare feed view in a 1280×820 window. It then times one frame
// per scroll step, and afterwards ten width changes.
void benchScrolling(int cards)
{
    QWidget window;
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    auto *view = new PFeedbackFeedView;
    // The model is parented to the view, and the view is reparented to the window by the layout,
    // so both go when window leaves scope.
    auto *model = new PFeedbackListModel(view);
    view->setModel(model);
    layout->addWidget(view);
    window.show();
    QCoreApplication::processEvents();
    model->setFeedbacks(syntheticFeed(cards));
    // Lets the view handle the model's new rows before timing starts, so that work does not land
    // in the first frame's sample.
    QCoreApplication::processEvents();

    // One offscreen image of the viewport's size is reused. It is filled white each frame so
    // nothing of the previous frame remains, and render() paints synchronously so the timer covers
    // the paint.
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> samples;
    QScrollBar *bar = view->verticalScrollBar();
    const int step = 120;
    // bar->maximum() is re-read each step, and the last position itself is not rendered. For
    // example, a maximum of 600 gives frames at 0, 120, 240, 360 and 480: five samples.
    for (int value = 0; value < bar->maximum(); value += step) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        frame.fill(Qt::white);
        view->viewport()->render(&frame);
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    print(QStringLiteral("feedbackFeed.scrollFrame"), statsOf(samples), QStringLiteral("ms"),
          {{"cards", cards}, {"frames", samples.size()}, {"max", statsOf(samples).max}, {"goalP95Ms", 8}});

    QList<double> relayouts;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Starts from 1280, so run 0 goes to 1000 and run 1 back to 1280. Every run is a real
        // width change.
        window.resize(run % 2 ? 1280 : 1000, 820);
        // Delivers the posted resize and layout events now, inside the timed span, instead of on a
        // later event loop pass.
        QCoreApplication::sendPostedEvents();
        view->resize(view->width(), view->height()); // the resize has reached the view
        relayouts.append(timer.nsecsElapsed() / 1e6);
    }
    print(QStringLiteral("feedbackFeed.relayoutWidth"), statsOf(relayouts), QStringLiteral("ms"), {{"cards", cards}});
}

// For 1 000 and then 10 000 cards, builds a fresh window and compares heap, resident memory and
// widget count before and after the rows are loaded.
void benchMemory()
{
    for (const int cards : {1000, 10000}) {
        QWidget window;
        window.resize(1280, 820);
        auto *layout = new QVBoxLayout(&window);
        auto *view = new PFeedbackFeedView;
        auto *model = new PFeedbackListModel(view);
        view->setModel(model);
        layout->addWidget(view);
        window.show();
        QCoreApplication::processEvents();
        // Counted after the first event pass, so the view's own child widgets are already present.
        // A view that created a widget per card would show widgetsAfter growing with cards.
        const int widgetsBefore = int(window.findChildren<QWidget *>().size());
        const double before = residentMiB();
        const double heapBefore = heapMiB();
        // The rows as the feed holds them, and the view's measurements of every card.
        QList<FeedbackModel> feed = syntheticFeed(cards);
        model->setFeedbacks(feed);
        feed.clear(); // the model holds the only copy now
        QCoreApplication::processEvents();
        const double after = residentMiB();
        const double heapAfter = heapMiB();
        const int widgetsAfter = int(window.findChildren<QWidget *>().size());
        // The heap delta in MiB is scaled to 1 000 cards and converted to MB by 1.048576. For
        // example, 30 MiB for 10 000 cards gives 30 × 1000 / 10000 × 1.048576 ≈ 3.15 MB per 1 000
        // cards.
        const double perThousand = (heapAfter - heapBefore) * 1000.0 / cards * 1.048576;
        // There is a single measurement per size, so that one value fills every field of the
        // Stats.
        print(QStringLiteral("feedbackFeed.memory%1").arg(cards), {perThousand, perThousand, perThousand},
              QStringLiteral("MB per 1000 cards"),
              {{"cards", cards}, {"heapDeltaMiB", heapAfter - heapBefore}, {"residentDeltaMiB", after - before}, {"widgetsBefore", widgetsBefore},
               {"widgetsAfter", widgetsAfter}, {"goalMBPer1000", 5}});
    }
}

// Starts the local backend and seeds rowCount rows with seed 7. It shows the real feed page over a
// provider container, then times runs filter changes up to the painted first card. It returns 1 on
// any failure and 0 otherwise.
int benchFilterToFirstCard(int rowCount, int runs)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Grand Brasserie"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const ParlivoLoggerPtr logger = started->logger;
    const std::shared_ptr<PSupabaseDataSource> supabase = started->supabase;
    const std::shared_ptr<PSharedPrefsDataSource> prefs = started->prefs;
    const RestaurantModel restaurant = *started->restaurant;
    const auto seeded = server.generateFeedback(QJsonObject{{"restaurantId", restaurant.id()}, {"count", rowCount}, {"seed", 7}});
    if (seeded.status != 201) {
        std::fprintf(stderr, "seeding failed: %d %s\n", seeded.status, seeded.body.constData());
        return 1;
    }

    // The feed request's own time, from the repository's log lines.
    QElapsedTimer clock;
    clock.start();
    qint64 requestStart = 0;
    QList<double> rpc;
    // A line starting with "restaurantId" marks a request's start. A later "count" line records
    // the span since then. The requestStart check skips a count line seen before any start.
    const int sink = logger->addSink([&](const ParlivoLogger::Entry &entry) {
        if (entry.message.startsWith(QStringLiteral("PFeedbackRepository.getFeedbacks: restaurantId")))
            requestStart = clock.nsecsElapsed();
        else if (entry.message.startsWith(QStringLiteral("PFeedbackRepository.getFeedbacks: count")) && requestStart)
            rpc.append((clock.nsecsElapsed() - requestStart) / 1e6);
    });
    // The logger outlives these locals (the backend's shutdown still logs).
    const auto removeSink = qScopeGuard([&] { logger->removeSink(sink); });

    // The logger, data sources and restaurant come from the started backend, and auth is fixed.
    // The feature bindings are appended after these overrides.
    std::vector<ProviderOverride> overrides{
        loggerProvider.overrideWithValue(logger), supabaseDataSourceProvider.overrideWithValue(supabase),
        sharedPrefsDataSourceProvider.overrideWithValue(prefs),
        authNotifierProvider.overrideWith([] { return std::make_unique<PBench::FixedAuth>(); }),
        restaurantNotifierProvider.overrideWith([restaurant] { return std::make_unique<PBench::FixedRestaurant>(restaurant); }),
        selectedRestaurantIdProvider.overrideWith([restaurant] { return std::make_unique<FixedSelectedId>(restaurant.id()); })};
    for (ProviderOverride &binding : featureBindings())
        overrides.push_back(std::move(binding));
    ProviderContainer container(std::move(overrides));
    PBench::NoNavigation navigation;
    QWidget window;
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    // Owned by window through the layout. Deleting it by hand below also detaches it, so window's
    // destructor does not delete it again.
    auto *page = new FeedbackFeedPage(container, navigation);
    layout->addWidget(page);
    window.show();
    PFeedbackFeedView *view = page->listView();
    // True once the model has rows, the view reports no status, and the feed notifier is no longer
    // loading.
    const auto firstCardShown = [&] {
        return page->listModel()->rowCount() > 0 && !view->status()
               && !container.read(feedbackNotifierProvider).isLoading();
    };
    if (!spinUntil(firstCardShown)) {
        std::fprintf(stderr, "the feed did not load\n");
        return 1;
    }

    // Run i uses cycle[i % 6]. The six entries differ, so each run changes the filter. With 50
    // runs, food and drinks are used 9 times and the other four 8 times.
    const QList<FeedbackFilter> cycle{FeedbackFilter::food, FeedbackFilter::drinks, FeedbackFilter::service,
                                      FeedbackFilter::atmosphere, FeedbackFilter::value, FeedbackFilter::all};
    QList<double> samples;
    // Drops the initial load's request time, so the RPC figures cover only the filter changes.
    rpc.clear();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        container.notifier(feedbackFiltersNotifierProvider).setCategory(cycle.at(run % cycle.size()));
        if (!spinUntil([&] { return !container.read(feedbackNotifierProvider).isLoading() && firstCardShown(); })) {
            std::fprintf(stderr, "run %d did not settle\n", run);
            return 1;
        }
        // Paints synchronously, so each sample ends after the first card is actually painted.
        view->viewport()->repaint();
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    const Stats rpcStats = statsOf(rpc);
    print(QStringLiteral("feedbackFeed.filterToFirstCard"), statsOf(samples), QStringLiteral("ms"),
          {{"rows", rowCount}, {"runs", runs}, {"rpcMedianMs", rpcStats.median}, {"rpcP95Ms", rpcStats.p95}, {"goalMs", 100}});

    // The page goes first, then the data source is disposed and waited for, then the server stops.
    delete page;
    PTestWait::settle(supabase->dispose());
    server.stop();
    return 0;
}

// Processes events until `done` holds, looking only after events (the busy watch's 5 ms timer
// wakes it), so that the looking costs nothing next to the work measured.
template<typename Predicate>
bool waitUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A feedback whose comment and AI summary are `bytes` long each (words, so that they wrap), with a
// category the AI found, newest of the restaurant.
QJsonObject longFeedbackRow(const QString &restaurantId, const QString &id, qsizetype bytes)
{
    // The phrase is 72 characters. For 1 048 576, it is repeated 1 048 576 / 72 + 1 = 14 564 times
    // (1 048 608 characters), then cut to exactly 1 048 576. Sizes count QString characters, not
    // encoded bytes.
    const QString words = QStringLiteral("The risotto was creamy and the terrace lovely, though service was slow. ");
    const QString comment = words.repeated(bytes / words.size() + 1).left(bytes);
    // 54 is the length of this phrase, so the same repeat-then-cut rule gives exactly bytes
    // characters.
    const QString summary = QStringLiteral("Guests praise the food; several mention slow service. ").repeated(bytes / 54 + 1).left(bytes);
    const QJsonObject analysis{{"summary", summary},
                               {"categories", QJsonObject{{"service", QJsonObject{{"mentioned", true},
                                                                                  {"polarity", "negative"},
                                                                                  {"confidence", 0.9},
                                                                                  {"evidence", "service was slow"}}}}}};
    return QJsonObject{{"id", id},
                       {"restaurant_id", restaurantId},
                       {"rating", 3},
                       {"comment", comment},
                       {"negative_tags", QJsonArray{"service"}},
                       {"ai_analysis", analysis},
                       {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
}

// Seeds 40 ordinary rows ending an hour ago and one long row created now. It times a plain
// repository read of the long row. Then, for the wide feed and the narrow detail page, it
// alternates opens with the answers pre-read and opens that fetch from the backend.
int benchLongTexts(int runs, int megabytes)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Long Texts"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const RestaurantModel restaurant = *started->restaurant;
    const QString longId = QStringLiteral("6f1c2a4e-1111-4b7a-9c3d-5e6f7a8b9c0d");
    const auto seeded = server.generateFeedback(QJsonObject{{"restaurantId", restaurant.id()}, {"count", 40}, {"seed", 5},
                                                            {"until", QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate)}});
    // megabytes << 20 gives the character count, so 1 gives 1 048 576.
    const auto inserted = server.insertFeedback(QJsonArray{longFeedbackRow(restaurant.id(), longId, qsizetype(megabytes) << 20)});
    if (seeded.status != 201 || inserted.status != 201) {
        std::fprintf(stderr, "seeding failed: %d %s\n", inserted.status, inserted.body.left(300).constData());
        return 1;
    }

    // How long the local backend takes to answer a read of that one row, for comparison.
    QList<double> reads;
    PFeedbackRepository repository(started->supabase, started->logger);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Waits for each read to finish. A read that returns an error stops the whole benchmark
        // with 1.
        if (PTestWait::settle(repository.getFeedbackById(longId)).error) {
            std::fprintf(stderr, "the long feedback did not read\n");
            return 1;
        }
        reads.append(timer.nsecsElapsed() / 1e6);
    }
    const Stats read = statsOf(reads);

    PBench::NoNavigation navigation;
    for (const bool wide : {true, false}) {
        // Opened with the answers already read (the screen's own work), then from the backend.
        QList<double> samples;
        QList<double> blocks;
        QList<double> cpu;
        QList<double> fromBackend;
        // Even runs have the answers pre-read and odd runs fetch from the backend. With runs = 10
        // that is 20 opens, 10 of each kind.
        for (int run = 0; run < 2 * runs; ++run) {
            const bool answersRead = run % 2 == 0;
            // A new container each run, so no answer fetched in one run is reused by the next.
            std::vector<ProviderOverride> overrides = started->signedInOverrides();
            overrides.push_back(
                restaurantNotifierProvider.overrideWith([restaurant] { return std::make_unique<PBench::FixedRestaurant>(restaurant); }));
            overrides.push_back(selectedRestaurantIdProvider.overrideWith(
                [restaurant] { return std::make_unique<FixedSelectedId>(restaurant.id()); }));
            ProviderContainer container(std::move(overrides));
            std::vector<ProviderSubscription> held;
            // The listeners keep these providers subscribed while their answers arrive, and until
            // the page has opened.
            if (answersRead) {
                held.push_back(container.listen(feedbackNotifierProvider, [](const auto &) {}));
                held.push_back(container.listen(feedbackDetailNotifierProvider(longId), [](const auto &) {}));
                held.push_back(container.listen(qrCodeNotifierProvider, [](const auto &) {}));
                held.push_back(container.listen(feedbackFilterPresetsNotifierProvider, [](const auto &) {}));
                // The feed and detail need a value. The QR codes and filter presets only need to
                // have stopped loading.
                const auto read = [&] {
                    return container.read(feedbackNotifierProvider).hasValue()
                           && container.read(feedbackDetailNotifierProvider(longId)).hasValue()
                           && !container.read(qrCodeNotifierProvider).isLoading()
                           && !container.read(feedbackFilterPresetsNotifierProvider).isLoading();
                };
                if (!spinUntil(read, 60000)) {
                    std::fprintf(stderr, "the answers did not arrive\n");
                    return 1;
                }
            }
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            window.resize(wide ? 1280 : 600, 900);
            PBench::BusyWatch busy;
            QElapsedTimer timer;
            timer.start();
            // This thread's CPU time, taken just after the timer starts, so the difference covers
            // the same open.
            const double cpuStart = PBench::threadCpuMs();
            QWidget *page = nullptr;
            // In the wide layout the detail view sits in the feed page's detail pane. In the
            // narrow one it sits in the detail page itself.
            QWidget *detailHolder = nullptr; // where the detail view appears
            if (wide) {
                auto *feed = new FeedbackFeedPage(container, navigation);
                detailHolder = feed->detailPane();
                page = feed;
            } else {
                page = detailHolder = new FeedbackDetailPage(container, navigation, longId);
            }
            layout->addWidget(page);
            window.show();
            // Requires a detail view visible within window that shows longId. A view showing any
            // other feedback does not end the wait.
            const auto shown = [&] {
                const auto *view = detailHolder->findChild<PFeedbackDetailView *>();
                return view && view->isVisibleTo(&window) && view->feedback().id() == longId;
            };
            if (!waitUntil(shown, 60000)) {
                std::fprintf(stderr, "the long feedback did not show\n");
                return 1;
            }
            // Paints the whole window synchronously before the timer is read.
            window.repaint();
            if (answersRead) {
                samples.append(timer.nsecsElapsed() / 1e6);
                cpu.append(PBench::threadCpuMs() - cpuStart);
                // Only pre-read runs add to uiBlockMs, which reports the largest of these
                // stretches across runs.
                blocks.append(busy.longest());
            } else {
                fromBackend.append(timer.nsecsElapsed() / 1e6);
            }
        }
        // Taken from the odd runs only, which wait for the backend.
        const Stats backend = statsOf(fromBackend);
        print(wide ? QStringLiteral("feedbackFeed.openLongTexts") : QStringLiteral("feedbackDetail.openLongTexts"),
              statsOf(samples), QStringLiteral("ms"),
              {{"commentMB", megabytes}, {"aiSummaryMB", megabytes}, {"uiBlockMs", statsOf(blocks).max},
               {"uiCpuMedianMs", statsOf(cpu).median},
               {"fromBackendMedianMs", backend.median}, {"fromBackendP95Ms", backend.p95},
               {"backendReadMedianMs", read.median}, {"goalMs", 100}});
    }
    PTestWait::settle(started->supabase->dispose());
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform, so the benchmark runs without a display unless one is
    // asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PBench::Options options(QStringLiteral("The feedback feed: scrolling, memory, long texts and a filter change to the first card."));
    QCommandLineParser &parser = options.parser();
    // Defaults to 5 000 rows. A value of 0, a negative value or a non-number is raised to 1 below.
    QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the restaurant."), QStringLiteral("n"), QStringLiteral("5000"));
    QCommandLineOption longOption(QStringLiteral("long-mb"), QStringLiteral("Size of the long comment and summary, in MB."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({rowsOption, longOption});
    options.process(app);
    // Scrolling and memory use synthetic rows and need no backend. A failing long-text run returns
    // its code and skips the filter benchmark.
    benchScrolling(10000);
    benchMemory();
    // --long-mb is clamped to 1–8, so 20 becomes 8, and 0 or a non-number becomes 1. Ten runs are
    // the default here and fifty for the filter changes.
    if (const int failed = benchLongTexts(options.runs(10), std::clamp(parser.value(longOption).toInt(), 1, 8)))
        return failed;
    // Filter changes measured.
    return benchFilterToFirstCard(std::max(1, parser.value(rowsOption).toInt()), options.runs(50));
}
