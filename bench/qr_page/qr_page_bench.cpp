// Benchmark of the QR codes page: the first paint of a restaurant with 500 tables, the time of
// each frame while the list is scrolled from top to bottom (median, p95), and of each Tab step from
// the top through the first 200 controls (the next control in reading order found, focused and
// scrolled to, the cards it brings in made, the window painted). Prints one JSON line per figure.
// Run it on an optimised build with QT_QPA_PLATFORM=offscreen.
//
//   bench_qr_page [--runs N (pages opened and scrolled, 5)]

#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/ui/qr_code_preview.h"
#include "app/features/qr_codes/ui/qr_management_page.h"
#include "app/features/qr_codes/ui/table_qr_grid.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/ui/navigation.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/message_toast.h"

#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"
#include "platform/widgets/reading_order.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const PUtcTimestamp kCreated = *PUtcTimestamp::parse(u"2025-03-05T10:00:00Z"_s);

class FixedRestaurantNotifier : public RestaurantNotifier
{
public:
    QCoro::Task<std::optional<RestaurantModel>> build() override
    {
        co_return RestaurantModel(u"restaurant-1"_s, u"owner-1"_s, u"Bistro Rosa"_s, std::nullopt, std::nullopt,
                                  kCreated, kCreated);
    }
};

class FixedTablesNotifier : public QRCodeNotifier
{
public:
    QCoro::Task<QList<TableModel>> build() override
    {
        QList<TableModel> tables;
        for (int i = 1; i <= 500; ++i) {
            tables.append(TableModel(u"table-%1"_s.arg(i), u"restaurant-1"_s, u"Table %1"_s.arg(i),
                                     u"6f1c1c3e-51a8-4c3c-9a0a-%1"_s.arg(i, 12, 10, QLatin1Char('0')), kCreated));
        }
        co_return tables;
    }
};

using PBench::percentile;
using PBench::print;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PBench::Options options(QStringLiteral("The QR codes page with 500 tables: its first paint and its frames while scrolled."));
    options.process(app);
    PDesign::registerFonts();
    auto logger = std::make_shared<ParlivoLogger>(false);
    auto design = std::make_shared<PDesign>();
    design->initialize(logger);

    PBench::NoNavigation navigation;
    QList<double> firstPaints;
    QList<double> frames;
    QList<double> tabSteps;
    int widgets = 0;
    for (int run = 0; run < options.runs(5); ++run) {
        ProviderContainer container({
            loggerProvider.overrideWithValue(logger),
            designProvider.overrideWithValue(design),
            messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(logger)),
            compactRestaurantSwitcherProvider.overrideWithValue(
                PCompactRestaurantSwitcherBuilder([](ProviderContainer &, QWidget *) -> QWidget * { return nullptr; })),
            restaurantNotifierProvider.overrideWith([] { return std::make_unique<FixedRestaurantNotifier>(); }),
            qrCodeNotifierProvider.overrideWith([] { return std::make_unique<FixedTablesNotifier>(); }),
        });
        // The tables are loaded before the page opens, as when the owner comes back to it.
        (void)container.read(qrCodeNotifierProvider);
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        QWidget window;
        window.resize(1280, 820);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new QRManagementPage(container, navigation, &window);
        layout->addWidget(page);
        window.show();
        while (page->grid()->tables().size() < 500)
            QCoreApplication::processEvents();
        (void)window.grab();
        firstPaints.append(timer.nsecsElapsed() / 1e6);

        // Scrolling top to bottom, 120 pixels a frame; a frame is the scroll, the cards it brings in
        // and a paint of the whole window (grab paints every widget, so it is an upper bound).
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += 120) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            (void)window.grab();
            frames.append(frame.nsecsElapsed() / 1e6);
        }

        // Tab from the top, as the application's root moves the keyboard.
        bar->setValue(0);
        QWidget *focused = nullptr;
        for (int step = 0; step < 200; ++step) {
            QElapsedTimer tab;
            tab.start();
            QWidget *next = PReadingOrder::nextStop(&window, focused, true);
            if (!next)
                break;
            PReadingOrder::focus(next, true);
            focused = next;
            QCoreApplication::processEvents();
            (void)window.grab();
            tabSteps.append(tab.nsecsElapsed() / 1e6);
        }
        widgets = int(window.findChildren<QWidget *>().size());
    }
    print(u"qr_page_first_paint_500_tables"_s, percentile(firstPaints, 0.5), percentile(firstPaints, 0.95), u"ms"_s,
          {{u"goal_ms"_s, 150}, {u"met"_s, percentile(firstPaints, 0.5) < 150}});
    print(u"qr_page_scroll_frame_500_tables"_s, percentile(frames, 0.5), percentile(frames, 0.95), u"ms"_s,
          {{u"frames"_s, int(frames.size())}, {u"goal_p95_ms"_s, 16}, {u"met"_s, percentile(frames, 0.95) <= 16}});
    print(u"qr_page_tab_step_500_tables"_s, percentile(tabSteps, 0.5), percentile(tabSteps, 0.95), u"ms"_s,
          {{u"steps"_s, int(tabSteps.size())}, {u"widgets"_s, widgets},
           {u"goal_p95_ms"_s, 16}, {u"met"_s, percentile(tabSteps, 0.95) <= 16}});
    return 0;
}
