// Benchmark of the theme with every page of the application built: the whole application on the
// local backend with its demo data, signed in as the demo owner at 1 280 x 820, each page opened on
// top of the one before (the dashboard, the feed, the QR codes, the AI insights, the settings and
// each of theirs), the preferences with the appearance picker on top. Prints one JSON line per
// figure:
//   theme.change.preferences the theme mode stored as the appearance card stores it (light and dark
//                            in turn) until the window has laid out and painted the new theme, on
//                            the preferences page opened from the dashboard (the pages under it
//                            built): wall time, with the UI thread's CPU time (cpuMs) and the number
//                            of widgets beside it
//   theme.change.allPages    the same with every page built
//   theme.arrow.toChecked    an arrow key on the appearance picker until the segment it reaches is
//                            checked, which is when a screen reader is told; goal: within 200 ms
//   theme.arrow.toApplied    the same key until the window shows the theme the segment names
//   theme.arrow.busiest      the longest stretch the UI thread was busy from that key until the
//                            theme shows: how long a key pressed meanwhile waits
// Run it on an optimised build (./scripts/bench theme); offscreen, as the other benchmarks.
//
//   bench_theme [--runs N (changes and arrows, 10 each)]

#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "platform/backend/auth_client.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/locale_notifier.h"

#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"
#include "support/app_run.h"
#include "support/devserver_launcher.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using PBench::print;
using PBench::statsOf;

// Runs the event loop until `done` holds or `ms` pass; whether it held.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for `ms` whatever comes.
void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

// What is posted runs, layouts included, and the window paints what it shows now.
void laidOutAndPainted(QWidget *window)
{
    PTestWindow::layOut();
    window->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PBench::Options options(u"A change of the theme with every page built, and an arrow on the appearance picker."_s);
    options.process(app);
    const int runs = options.runs(10);

    PDevServerLauncher::Options serverOptions;
    serverOptions.demo = true;
    PDevServerLauncher server(serverOptions);
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PAppRunTest::Device device;
    PAppRunTest::AppRun run(server, device, 1280, 820);
    QWidget *window = run.window.get();
    if (!waitFor([&] { return run.location() == u"/login"_s; }, 30000)) {
        std::fprintf(stderr, "the login page did not come\n");
        return 1;
    }
    if (PTestWait::settle(run.supabase->auth().signInWithPassword(PAppRunTest::demoEmail, PAppRunTest::demoPassword)).error
        || !waitFor([&] { return run.location() == u"/"_s && run.currentRestaurant().has_value(); }, 30000)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // The theme stored as the appearance card stores it, light and dark in turn, `runs` times.
    const auto showsDark = [] { return PDesign::isDarkShown(); };
    const auto measureChanges = [&](const QString &name) {
        const int widgets = int(QApplication::allWidgets().size());
        QList<double> changes;
        QList<double> changeCpu;
        for (int i = 0; i < runs; ++i) {
            const bool dark = !showsDark();
            QElapsedTimer clock;
            const double cpuBefore = PBench::threadCpuMs();
            clock.start();
            auto storing = run.container->notifier(themeModeNotifierProvider).setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            if (!waitFor([&] { return showsDark() == dark; }, 30000)) {
                std::fprintf(stderr, "the theme did not change\n");
                return false;
            }
            laidOutAndPainted(window);
            changes.append(clock.nsecsElapsed() / 1e6);
            changeCpu.append(PBench::threadCpuMs() - cpuBefore);
            PTestWait::settle(std::move(storing));
            idle(300);
        }
        print(name, statsOf(changes), u"ms"_s, {{u"cpuMs"_s, statsOf(changeCpu).median}, {u"widgets"_s, widgets}, {u"runs"_s, runs}}, 1);
        return true;
    };

    // The preferences as the owner opens them, and the theme changed there.
    run.router().go(u"/settings/preferences"_s);
    if (!waitFor([&] { return run.location() == u"/settings/preferences"_s; }, 15000)) {
        std::fprintf(stderr, "the preferences did not open\n");
        return 1;
    }
    idle(1500);
    waitFor([&] { return PTestWindow::settled(window); }, 15000);
    if (!measureChanges(u"theme.change.preferences"_s))
        return 1;
    run.router().go(u"/"_s);
    waitFor([&] { return run.location() == u"/"_s; }, 15000);
    idle(1500);
    // The pages that went are gone before the others are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Every page, each over the one before; what each loads comes meanwhile.
    for (const QString &location : {u"/feedback"_s, u"/qr-codes"_s, u"/insights"_s, u"/settings"_s, u"/settings/restaurants"_s,
                                    u"/settings/notifications"_s, u"/settings/account"_s, u"/settings/help"_s,
                                    u"/settings/help/app-info"_s, u"/settings/preferences"_s}) {
        run.router().push(location);
        if (!waitFor([&] { return run.location() == location; }, 15000)) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(location));
            return 1;
        }
        idle(1500);
        waitFor([&] { return PTestWindow::settled(window); }, 15000);
    }
    PThemeModePicker *picker = nullptr;
    for (PThemeModePicker *shown : window->findChildren<PThemeModePicker *>(u"themeModePicker"_s)) {
        if (shown->isVisible())
            picker = shown;
    }
    if (!picker) {
        std::fprintf(stderr, "no appearance picker shows\n");
        return 1;
    }
    if (!measureChanges(u"theme.change.allPages"_s))
        return 1;

    // An arrow on the picker, between light and dark: the keyboard on the segment that names the
    // theme shown.
    const auto indexShown = [] { return PThemeModePicker::indexOf(PDesign::isDarkShown() ? ThemeMode::Dark : ThemeMode::Light); };
    picker->setFocus(Qt::TabFocusReason);
    if (picker->currentIndex() != indexShown()) {
        std::fprintf(stderr, "the picker does not show the theme shown\n");
        return 1;
    }
    QList<double> toChecked;
    QList<double> toApplied;
    QList<double> busiest;
    for (int i = 0; i < runs; ++i) {
        const int target = indexShown() == 1 ? 2 : 1;
        const bool dark = target == 2;
        PBench::BusyWatch busy;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(picker, target == 2 ? Qt::Key_Right : Qt::Key_Left);
        if (!waitFor([&] { return picker->currentIndex() == target; }, 30000)) {
            std::fprintf(stderr, "the arrow did not check its segment\n");
            return 1;
        }
        toChecked.append(clock.nsecsElapsed() / 1e6);
        if (!waitFor([&] { return showsDark() == dark; }, 30000)) {
            std::fprintf(stderr, "the arrow's theme did not show\n");
            return 1;
        }
        laidOutAndPainted(window);
        toApplied.append(clock.nsecsElapsed() / 1e6);
        busiest.append(busy.longest());
        idle(300);
    }
    print(u"theme.arrow.toChecked"_s, statsOf(toChecked), u"ms"_s, {{u"goalMs"_s, 200}, {u"runs"_s, runs}}, 1);
    print(u"theme.arrow.toApplied"_s, statsOf(toApplied), u"ms"_s, {{u"runs"_s, runs}}, 1);
    print(u"theme.arrow.busiest"_s, statsOf(busiest), u"ms"_s, {{u"runs"_s, runs}}, 1);
    return 0;
}
