// A stand-in for a Parlivo start, for the link hand-over tests: runs the same start as the host
// (forward to a running instance, otherwise listen) and reports on standard output what happens.
// Usage: link_handover_peer <server name> [links...]
#include "host/link_handover.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    QTextStream out(stdout);
    auto say = [&out](const QString &line) {
        out << line << '\n';
        out.flush();
    };

    PLinkHandover handover(arguments.at(1));
    QObject::connect(&handover, &PLinkHandover::linkReceived, &app,
                     [&say](const QString &link) { say(QStringLiteral("link ") + link); });
    QObject::connect(&handover, &PLinkHandover::activationRequested, &app,
                     [&say] { say(QStringLiteral("activated")); });

    switch (handover.start(arguments.mid(2))) {
    case PLinkHandover::Start::Forwarded:
        say(QStringLiteral("forwarded"));
        return 0;
    case PLinkHandover::Start::Failed:
        say(QStringLiteral("failed"));
        return 1;
    case PLinkHandover::Start::Listening:
        say(QStringLiteral("listening"));
        break;
    }
    QTimer::singleShot(60000, &app, &QCoreApplication::quit); // never outlives a stuck test
    return app.exec();
}
