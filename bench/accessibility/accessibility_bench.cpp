// What the password text handler (PPasswordText, platform/widgets/password_text.h) costs the
// accessibility events of the process: the same events sent through QAccessible::updateAccessibility
// with the handler installed and without it, accessibility on as when a screen reader runs. On the
// offscreen platform the bridge sends nothing, so the handler's share shows whole (Qt's AT-SPI bridge
// spends microseconds on D-Bus for each event it sends).
//
//   accessibility.event.<kind>.without   ns per event, no handler
//   accessibility.event.<kind>.with      ns per event, the handler in front of the bridge
//   accessibility.event.<kind>.ratio     with / without, from the medians of the same run
//
// Kinds: ordinary (a button's name change: most events), text (a plain field's insertion: a text
// event the handler looks at and hands on), password (a password field's insertion, which it
// rewrites in bullets).
//
//   bench_accessibility [--runs N] [--events N]

#include "platform/widgets/password_text.h"

#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cstdio>
#include <functional>

namespace {

// Nanoseconds per event for `events` calls of `send`.
double nanosecondsPerEvent(const std::function<void()> &send, int events)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < events; ++i)
        send();
    return double(timer.nsecsElapsed()) / events;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PBench::Options options(QStringLiteral("What the password text handler costs every accessibility event."));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Events per sample."),
                                          QStringLiteral("N"), QStringLiteral("20000"));
    options.parser().addOption(eventsOption);
    options.process(application);
    const int runs = options.runs(30);
    const int events = qMax(1, options.parser().value(eventsOption).toInt());

    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform) {
        std::fprintf(stderr, "bench_accessibility: the platform has no accessibility\n");
        return 1;
    }
    platform->setActive(true);

    QPushButton button(QStringLiteral("Refresh"));
    QLineEdit plain;
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    button.show();
    plain.show();
    password.show();

    struct Kind
    {
        const char *name;
        std::function<void()> send;
    };
    const QList<Kind> kinds{
        {"ordinary",
         [&button] {
             QAccessibleEvent renamed(&button, QAccessible::NameChanged);
             QAccessible::updateAccessibility(&renamed);
         }},
        {"text",
         [&plain] {
             QAccessibleTextInsertEvent inserted(&plain, 3, QStringLiteral("a"));
             QAccessible::updateAccessibility(&inserted);
         }},
        {"password",
         [&password] {
             QAccessibleTextInsertEvent inserted(&password, 3, QStringLiteral("a"));
             QAccessible::updateAccessibility(&inserted);
         }},
    };
    for (const Kind &kind : kinds) {
        QList<double> without;
        QList<double> with;
        for (int run = 0; run < runs; ++run) {
            PPasswordText::remove();
            without.append(nanosecondsPerEvent(kind.send, events));
            PPasswordText::install();
            with.append(nanosecondsPerEvent(kind.send, events));
        }
        const PBench::Stats plainStats = PBench::statsOf(without);
        const PBench::Stats handlerStats = PBench::statsOf(with);
        const QString name = QStringLiteral("accessibility.event.%1").arg(QString::fromLatin1(kind.name));
        PBench::print(name + QStringLiteral(".without"), plainStats, QStringLiteral("ns/event"), {}, 1);
        PBench::print(name + QStringLiteral(".with"), handlerStats, QStringLiteral("ns/event"), {}, 1);
        PBench::print(name + QStringLiteral(".ratio"), handlerStats.median / plainStats.median,
                      handlerStats.p95 / plainStats.p95, QStringLiteral("with / without"), {}, 2);
    }
    PPasswordText::remove();
    platform->setActive(false);
    return 0;
}
