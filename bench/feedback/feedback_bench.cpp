// Benchmark of the guest feedback feed. Prints one JSON line per figure (name, median, p95, unit, and
// extra fields where they tell more):
//   feedback.parse.page20 / page1000   a feed page (JSON text) parsed into models, per page, with the
//                                       rows/s and MB/s of the median; goal: a 20-row page under 1 ms
//   feedback.feedPage.roundTrip        one feed page from the local backend to models, paging through a
//                                       5 000-row restaurant by cursor; goal: under 20 ms
// Run it on an optimised build (./scripts/bench).
//
//   bench_feedback [--rows N] [--runs N]

#include "app/data/supabase_data_source.h"
#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_client.h"

#include "bench/support/bench_backend.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"
#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/test_wait.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

using PBench::print;
using PBench::Stats;
using PBench::statsOf;

// Rows shaped like the backend's: a comment of some 200 characters, tags, and an analysis of all five
// categories with evidence.
QByteArray pageText(int rows)
{
    // The five category ids; each row's categories vary with (i + c), so for row 0 "food" (c = 0)
    // gives 0 % 3 == 0, not mentioned, and 0 % 2 == 0, negative, while "drinks" (c = 1) is
    // mentioned and positive.
    const QStringList ids{QStringLiteral("food"), QStringLiteral("drinks"), QStringLiteral("service"),
                          QStringLiteral("atmosphere"), QStringLiteral("value")};
    QJsonArray page;
    for (int i = 0; i < rows; ++i) {
        QJsonObject categories;
        for (int c = 0; c < ids.size(); ++c) {
            categories.insert(ids.at(c), QJsonObject{{"mentioned", (i + c) % 3 != 0},
                                                     {"polarity", (i + c) % 2 ? "positive" : "negative"},
                                                     {"confidence", 0.5 + c / 10.0},
                                                     {"evidence", QStringLiteral("the %1 was remarkable tonight").arg(ids.at(c))}});
        }
        // The id embeds i as four hex digits (i = 26 gives "001a"), table_id is null on every
        // fourth row (i % 4 == 0), and created_at takes minute i % 60, so ids stay distinct up to
        // 65 536 rows.
        page.append(QJsonObject{
            {"id", QStringLiteral("6f1c2a4e-%1-4b7a-9c3d-5e6f7a8b9c0d").arg(i, 4, 16, QLatin1Char('0'))},
            {"restaurant_id", "0b7e3f0e-1111-4000-8000-000000000000"},
            {"table_id", i % 4 ? QJsonValue("0b7e3f0e-2222-4000-8000-000000000000") : QJsonValue(QJsonValue::Null)},
            {"rating", 1 + i % 5},
            {"comment", QStringLiteral("Lovely evening on the terrace. The risotto was creamy and the wine list "
                                       "well chosen, though the main course took a while and the bill had an error "
                                       "we had to point out twice. Would still come back. #%1").arg(i)},
            {"ip_hash", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
            {"tags", QJsonArray{"food", "atmosphere"}},
            {"negative_tags", QJsonArray{"service"}},
            {"ai_analysis", QJsonObject{{"summary", "Good food, slow service."}, {"categories", categories}}},
            {"created_at", QStringLiteral("2026-03-01T09:%1:07.123456+00:00").arg(i % 60, 2, 10, QLatin1Char('0'))}});
    }
    // Compact, so the byte count reported per page is the text without indentation.
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

// Times the same page text `runs` times, each sample covering both the QJsonDocument parse and the
// rows into models, in microseconds.
void benchParse(int rows, int runs)
{
    const QByteArray text = pageText(rows);
    QList<double> samples;
    QList<double> documentSamples;
    // Counts every model produced, so "checked" is true only when each run turned all rows into
    // models.
    qsizetype parsed = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Read from the same running timer, so the document time is the first part of the full
        // sample taken after modelsFromRows.
        documentSamples.append(timer.nsecsElapsed() / 1000.0);
        const QList<FeedbackModel> models = PFeedbackRepository::modelsFromRows(document.array());
        samples.append(timer.nsecsElapsed() / 1000.0);
        parsed += models.size();
    }
    const Stats stats = statsOf(samples);
    // How much of it is the JSON text itself (QJsonDocument) rather than the rows into models.
    const double documentMedian = statsOf(documentSamples).median;
    // The median in seconds drives both throughput fields: a 20-row page with a 500 us median is
    // 0.0005 s, or 40 000 rows per second.
    const double seconds = stats.median / 1e6;
    print(QStringLiteral("feedback.parse.page%1").arg(rows), stats, QStringLiteral("us"),
          {{"rows", rows},
           {"bytes", text.size()},
           {"rowsPerSecond", qRound64(rows / seconds)},
           {"megabytesPerSecond", text.size() / seconds / 1e6},
           {"jsonDocumentMedianUs", documentMedian},
           {"goalUs", rows == 20 ? QJsonValue(1000) : QJsonValue(QJsonValue::Null)},
           {"checked", parsed == qsizetype(rows) * runs}});
}

// Starts a local backend with one restaurant, seeds rowCount feedback rows with seed 7, then pages
// through the whole feed `runs` times, timing each page in milliseconds; returns 1 if the backend
// does not start, seeding does not answer 201, or any page has an error.
int benchRoundTrip(int rowCount, int runs)
{
    std::optional<PBenchBackend> started = PBenchBackend::start(QStringLiteral("Grand Brasserie"));
    if (!started)
        return 1;
    PDevServerLauncher &server = *started->server;
    const ParlivoLoggerPtr logger = started->logger;
    const std::shared_ptr<PSupabaseDataSource> supabase = started->supabase;
    const QString restaurantId = started->restaurant->id();
    const auto seeded = server.generateFeedback(QJsonObject{{"restaurantId", restaurantId}, {"count", rowCount}, {"seed", 7}});
    if (seeded.status != 201) {
        std::fprintf(stderr, "seeding failed: %s\n", seeded.body.constData());
        return 1;
    }

    PFeedbackRepository repository(supabase, logger);
    QList<double> samples;
    qsizetype rowsRead = 0;
    for (int run = 0; run < runs; ++run) {
        QList<FeedbackModel> held;
        while (true) {
            // The offset is the number of rows already held, and from the second page on the
            // cursor points after the last held row.
            FeedbackFeedRequest request{.restaurantId = restaurantId, .offset = held.size()};
            if (!held.isEmpty())
                request.cursor = FeedbackPageCursor::after(held.last());
            QElapsedTimer timer;
            timer.start();
            // settle waits for the asynchronous request, so each sample spans the request, the
            // response and the models.
            const auto page = PTestWait::settle(repository.getFeedbacks(request));
            samples.append(timer.nsecsElapsed() / 1e6);
            if (page.error)
                return 1;
            held.append(*page.value);
            // A page shorter than pageSize ends the pass; every page fetched, including that last
            // one, adds a sample.
            if (page.value->size() < PFeedbackRepository::pageSize)
                break;
        }
        // Only counts are compared, so "checked" is true when each pass read exactly rowCount
        // rows.
        rowsRead += held.size();
    }
    print(QStringLiteral("feedback.feedPage.roundTrip"), statsOf(samples), QStringLiteral("ms"),
          {{"restaurantRows", rowCount}, {"pages", samples.size()}, {"goalMs", 20},
           {"checked", rowsRead == qsizetype(rowCount) * runs}});
    // The data source is disposed and settled before the server stops.
    PTestWait::settle(supabase->dispose());
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PBench::Options options(QStringLiteral("Parses feed pages and pages through a restaurant's feed on the local backend."));
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the restaurant."), QStringLiteral("N"),
                                        QStringLiteral("5000"));
    options.parser().addOption(rowsOption);
    options.process(app);

    // options.runs(n) gives the run count, n being the default when --runs is not given; the
    // 20-row page gets more runs than the 1000-row one.
    benchParse(20, options.runs(2000));
    benchParse(1000, options.runs(100));
    // Passes through the feed.
    return benchRoundTrip(std::max(1, options.parser().value(rowsOption).toInt()), options.runs(2));
}
