// Benchmark of the QR card export. Prints one JSON line per figure (name, median, p95, unit, and
// extra fields where they tell more), then the speed-up of the parallel 100-card PDF over the
// single-threaded one with its goal. Run it on an optimised build (./scripts/bench).
//
//   bench_qr_export [--runs N]

#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_card_renderer.h"
#include "app/features/qr_codes/export/qr_code_export_service.h"
#include "app/features/qr_codes/export/qr_design_styling.h"
#include "app/ui/design/design.h"
#include "platform/qr/styled_qr.h"

#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using PBench::peakMemoryMiB;
using PBench::print;
using PBench::resetPeakMemory;
using PBench::Stats;
using PBench::statsOf;

// Runs the task on the event loop to its end; meanwhile a 5 ms timer measures the longest time
// the UI thread went without running it.
template<typename T>
T settle(QCoro::Task<T> task, double *longestStallMs)
{
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    ticker.start();
    auto running = runner();
    if (!done)
        loop.exec();
    ticker.stop();
    if (longestStallMs)
        *longestStallMs = std::max(*longestStallMs, longest);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

QList<PQrCodeExportItem> items(int count)
{
    QList<PQrCodeExportItem> result;
    for (int i = 0; i < count; ++i) {
        result.append({QStringLiteral("Table %1").arg(i + 1),
                       QStringLiteral("https://feedback.parlivo.example/feedback/6f1c1c3e-51a8-4c3c-9a0a-%1")
                           .arg(i + 1, 12, 10, QLatin1Char('0')),
                       QStringLiteral("Bistro Rosa")});
    }
    return result;
}

QImage logo()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor(0xE1, 0x1D, 0x48));
    QPainter painter(&image);
    painter.setBrush(QColor(0xFF, 0xD7, 0x00));
    painter.drawEllipse(QRect(48, 48, 160, 160));
    return image;
}

// A designed card with a gradient, a logo and two text lines: the heaviest template.
PQrCodeDesign benchDesign()
{
    return PQrCodeTemplate::byId(QStringLiteral("smooth-brand"))->toDesign();
}

PQrCodeExportService service(bool parallel)
{
    PQrCodeExportService::Parts parts;
    const QByteArray logoBytes = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(logo());
        return bytes;
    }();
    parts.logoLoader = PQrLogoLoader([logoBytes](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray(logoBytes); });
    parts.parallel = parallel;
    return PQrCodeExportService(std::move(parts));
}

template<typename Function>
Stats time(int runs, Function function)
{
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        function();
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    return statsOf(samples);
}

// CPU time of the whole process (all threads), in ms: with the wall time it shows how many cores a
// run really had, which on a busy machine is fewer than it has.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// How many times faster `threads` threads do `work` (each its own) than one thread does it once:
// `threads` on a machine whose cores keep their speed when all are busy. The PDF's speed-up can be
// no better than that of the work it is made of.
double scaling(int threads, const std::function<void()> &work)
{
    QList<double> ratios;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double one = timer.nsecsElapsed() / 1e6;
        std::vector<std::thread> running;
        timer.restart();
        for (int i = 0; i < threads; ++i)
            running.emplace_back(work);
        for (std::thread &thread : running)
            thread.join();
        ratios.append(threads * one / (timer.nsecsElapsed() / 1e6));
    }
    return statsOf(ratios).median;
}

// Text like a page's drawing commands (numbers in columns), as the PDF writer compresses it.
QByteArray pageLikeText()
{
    QByteArray text;
    quint32 seed = 12345;
    while (text.size() < 2 * 1024 * 1024) {
        seed = seed * 1664525u + 1013904223u;
        text += QByteArray::number(100 + (seed >> 16) % 600, 'f', 6) + ' '
            + QByteArray::number(100 + (seed & 0xFFFF) % 700, 'f', 6) + ((seed >> 8) % 3 ? " l\n" : " m\n");
    }
    return text;
}

struct PdfRun
{
    Stats ms;
    Stats cpuMs;
    qint64 bytes = 0;
    double peakMiB = 0;
};

PdfRun pdfRun(bool parallel, const QList<PQrCodeExportItem> &cards, int copies, int runs, double *longestStallMs)
{
    PQrCodeExportOptions options;
    PQrCodeDesign design = benchDesign().copyWith({.logoUrl = QStringLiteral("https://cdn.example/logo.png")});
    options.design = design;
    options.copies = copies;
    const PQrCodeExportService exporter = service(parallel);
    PdfRun run;
    QList<double> samples;
    QList<double> cpu;
    for (int i = 0; i < runs; ++i) {
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMs();
        const QByteArray pdf = settle(exporter.buildPdf(cards, options), longestStallMs);
        samples.append(timer.nsecsElapsed() / 1e6);
        cpu.append(processCpuMs() - cpuBefore);
        run.bytes = pdf.size();
        run.peakMiB = std::max(run.peakMiB, peakMemoryMiB());
    }
    run.ms = statsOf(samples);
    run.cpuMs = statsOf(cpu);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    PBench::Options benchOptions(QStringLiteral("Styled codes, designed cards and PDF sheets of QR cards, on one thread and on every core."));
    benchOptions.process(app);
    PDesign::registerFonts();
    const int cores = QThread::idealThreadCount();
    const QString link = items(1).first().qrUrl;

    // Styled codes: the smooth-brand decoration with a logo.
    const PQrMatrix matrix = PQrMatrix::encode(link.toUtf8(), PQrErrorCorrection::high);
    const PQrDecoration decoration = PQrDesignStyling::decorationFor(benchDesign(), logo());
    for (const int size : {320, 1890}) {
        const Stats stats = time(benchOptions.runs(size < 1000 ? 200 : 40), [&] { PStyledQr::render(matrix, decoration, size); });
        print(QStringLiteral("styled_code_%1px").arg(size), stats, QStringLiteral("ms"),
              {{QStringLiteral("modules"), matrix.size()}});
    }

    // One designed card at 300 dpi (layout, code, texts; PNG encoding separately).
    PQrCodeExportOptions designed;
    designed.design = benchDesign();
    const PQrCodeExportOptions normalized = designed.normalizedForRendering();
    const PQrCodeExportItem item = items(1).first();
    const QImage logoImage = logo();
    print(QStringLiteral("designed_card_300dpi"),
          time(benchOptions.runs(30), [&] { PQrCardRenderer::render(item, normalized, 300, logoImage, {}); }), QStringLiteral("ms"));
    const QImage card = PQrCardRenderer::render(item, normalized, 300, logoImage, {}).image;
    print(QStringLiteral("designed_card_300dpi_png_encoding"), time(benchOptions.runs(20), [&] {
              QByteArray bytes;
              QBuffer buffer(&bytes);
              buffer.open(QIODevice::WriteOnly);
              QImageWriter(&buffer, "png").write(card);
          }),
          QStringLiteral("ms"), {{QStringLiteral("width"), card.width()}, {QStringLiteral("height"), card.height()}});

    // PDF sheets, each single-threaded and parallel in the same run.
    double longestStallMs = 0;
    const QList<PQrCodeExportItem> hundred = items(100);
    const QList<PQrCodeExportItem> ten = items(10);
    PdfRun distinctSingle = pdfRun(false, hundred, 1, benchOptions.runs(3), &longestStallMs);
    PdfRun distinctParallel = pdfRun(true, hundred, 1, benchOptions.runs(5), &longestStallMs);
    PdfRun copiesSingle = pdfRun(false, ten, 100, benchOptions.runs(3), &longestStallMs);
    PdfRun copiesParallel = pdfRun(true, ten, 100, benchOptions.runs(5), &longestStallMs);
    const auto printPdf = [](const QString &name, const PdfRun &run, int threads) {
        print(name, run.ms, QStringLiteral("ms"),
              {{QStringLiteral("bytes"), double(run.bytes)},
               {QStringLiteral("peak_mib"), run.peakMiB},
               {QStringLiteral("cpu_ms"), run.cpuMs.median},
               {QStringLiteral("cores_used"), run.cpuMs.median / run.ms.median},
               {QStringLiteral("threads"), threads}});
    };
    printPdf(QStringLiteral("pdf_100_distinct_cards_single_thread"), distinctSingle, 1);
    printPdf(QStringLiteral("pdf_100_distinct_cards_parallel"), distinctParallel, cores);
    printPdf(QStringLiteral("pdf_10_tables_x_100_copies_single_thread"), copiesSingle, 1);
    printPdf(QStringLiteral("pdf_10_tables_x_100_copies_parallel"), copiesParallel, cores);

    // One thread's painting of the 100 cards prepared beforehand into one PDF (shapes, texts and
    // their compression): what the parallel export spreads over its parts.
    {
        PQrCodeExportOptions options;
        options.design = benchDesign();
        const PQrCodeExportOptions sheetOptions = options.normalizedForRendering();
        QList<std::shared_ptr<const PQrCardRenderer::Prepared>> prepared;
        for (const PQrCodeExportItem &card : hundred) {
            prepared.append(std::make_shared<const PQrCardRenderer::Prepared>(
                PQrCardRenderer::prepare(card, sheetOptions, PQrCodeExportService::sheetDpi, logoImage, {})));
        }
        const PQrCardRenderer::Plan &plan = prepared.first()->plan;
        PQrRenderedCard size;
        size.widthMm = plan.widthMm;
        size.heightMm = plan.heightMm;
        size.designed = plan.designed;
        const Stats painting = time(benchOptions.runs(3), [&] {
            const PQrCardSheet sheet(int(prepared.size()), 1, size, false,
                                     PQrCardSheet::CardPreparer([&prepared](int index) -> PQrCardSheet::CardArt {
                                         const auto card = prepared.at(index);
                                         return [card](QPainter &painter, const QRectF &area) { card->paint(painter, area); };
                                     }),
                                     nullptr);
            PPagedDocuments::toPdf(sheet, QStringLiteral("bench"));
        });
        print(QStringLiteral("pdf_100_distinct_cards_painting_thread_only"), painting, QStringLiteral("ms"));
    }

    const double speedUp = distinctSingle.ms.median / distinctParallel.ms.median;
    QJsonObject ratio{{QStringLiteral("name"), QStringLiteral("pdf_100_distinct_cards_parallel_speed_up")},
                      {QStringLiteral("ratio"), speedUp},
                      {QStringLiteral("goal"), 0.7 * cores},
                      {QStringLiteral("cores"), cores},
                      {QStringLiteral("met"), speedUp >= 0.7 * cores}};
    std::printf("%s\n", QJsonDocument(ratio).toJson(QJsonDocument::Compact).constData());

    // What the machine allows: the same speed-up for a plain arithmetic loop and for compressing
    // page-like text (most of what writing a PDF page costs), each thread doing its own.
    const double loop = scaling(cores, [] {
        volatile double sink = 0;
        double x = 1;
        for (int i = 0; i < 60'000'000; ++i)
            x = x * 1.0000001 + 1e-9;
        sink = x;
        Q_UNUSED(sink);
    });
    const QByteArray text = pageLikeText();
    const double compression = scaling(cores, [&text] { qCompress(text); });
    for (const auto &[name, value] : {std::pair{QStringLiteral("cpu_loop_speed_up"), loop},
                                      std::pair{QStringLiteral("page_compression_speed_up"), compression}}) {
        QJsonObject figure{{QStringLiteral("name"), name},
                           {QStringLiteral("ratio"), value},
                           {QStringLiteral("threads"), cores}};
        std::printf("%s\n", QJsonDocument(figure).toJson(QJsonDocument::Compact).constData());
    }
    QJsonObject stall{{QStringLiteral("name"), QStringLiteral("ui_thread_longest_stall_during_exports")},
                      {QStringLiteral("max"), longestStallMs},
                      {QStringLiteral("unit"), QStringLiteral("ms")},
                      {QStringLiteral("goal"), 50},
                      {QStringLiteral("met"), longestStallMs <= 50}};
    std::printf("%s\n", QJsonDocument(stall).toJson(QJsonDocument::Compact).constData());
    return 0;
}
