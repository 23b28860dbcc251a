/*
 * Reads the command line into the options. Each option's default is the member's current value,
 * whole numbers are range-checked by readNumber, and the idle timeout is read as decimal seconds.
 * The other values are copied only after every number has passed. A false return with *exitCode 0
 * means help was printed, and 2 means a usage error was written to stderr. Checks that tie two
 * options together run last, once the members are set.
 */
#include "dev_server_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Leaves *target untouched when the option is absent, so the member keeps its initial value;
// otherwise the text must parse as an int within minimum and maximum, both ends included.
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int minimum, int maximum, int* target,
                QString* error)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // Example: --port 70000 parses but exceeds 65535, so the error reads "--port expects a whole
    // number from 0 to 65535".
    if (!ok || value < minimum || value > maximum) {
        *error = QStringLiteral("--%1 expects a whole number from %2 to %3").arg(option.names().constFirst()).arg(minimum).arg(maximum);
        return false;
    }
    *target = value;
    return true;
}

}

bool PDevServerOptions::parse(const QCoreApplication& application, int* exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local development backend of Parlivo: a private PostgreSQL cluster and the REST, auth, function and storage\n"
        "API on 127.0.0.1. Never meant for production."));
    parser.addHelpOption();
    // For the numeric options the default string only shows in the help text, since readNumber
    // reads a value only when the option was given; for data, demo-email, demo-password and pg-bin
    // the default is the member itself, which parser.value returns when the option is absent.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."), QStringLiteral("N"), QStringLiteral("54321"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder (cluster, keys, storage, logs)."), QStringLiteral("DIR"), dataDir);
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Create the demo owner and demo data."));
    const QCommandLineOption autoConfirmOption(QStringLiteral("auto-confirm"), QStringLiteral("Sign-ups need no e-mail confirmation."));
    const QCommandLineOption demoEmailOption(QStringLiteral("demo-email"), QStringLiteral("E-mail address of the demo owner."), QStringLiteral("EMAIL"), demoEmail);
    const QCommandLineOption demoPasswordOption(QStringLiteral("demo-password"), QStringLiteral("Password of the demo owner."), QStringLiteral("PASSWORD"), demoPassword);
    const QCommandLineOption portalOption(QStringLiteral("portal-url"), QStringLiteral("Web portal address used in account mails."), QStringLiteral("URL"));
    const QCommandLineOption siteOption(QStringLiteral("site-url"), QStringLiteral("Website address used for the app_urls demo rows."), QStringLiteral("URL"));
    const QCommandLineOption redirectOption(QStringLiteral("redirect-allow"), QStringLiteral("Accept auth redirects starting with this prefix (repeatable)."), QStringLiteral("PREFIX"));
    const QCommandLineOption templateOption(QStringLiteral("template-cache"), QStringLiteral("Keep a template cluster, built once, in this folder of this user's alone and copy it for new data folders."), QStringLiteral("DIR"));
    const QCommandLineOption pgBinOption(QStringLiteral("pg-bin"), QStringLiteral("Folder of the PostgreSQL 15 programs."), QStringLiteral("DIR"), pgBinDir);
    const QCommandLineOption pgUserOption(QStringLiteral("pg-user"), QStringLiteral("System user that runs PostgreSQL when started as root."), QStringLiteral("NAME"));
    const QCommandLineOption jwtExpiryOption(QStringLiteral("jwt-expiry"), QStringLiteral("Access token lifetime in seconds."), QStringLiteral("S"), QStringLiteral("3600"));
    const QCommandLineOption otpTtlOption(QStringLiteral("otp-ttl"), QStringLiteral("Lifetime of mailed tokens in seconds."), QStringLiteral("S"), QStringLiteral("3600"));
    const QCommandLineOption flowTtlOption(QStringLiteral("flow-state-ttl"), QStringLiteral("Lifetime of PKCE auth codes in seconds."), QStringLiteral("S"), QStringLiteral("300"));
    const QCommandLineOption mailIntervalOption(QStringLiteral("mail-interval"), QStringLiteral("Seconds between two mails of one kind to one address."), QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption maxRowsOption(QStringLiteral("max-rows"), QStringLiteral("Most rows one read answers (0: no cap)."), QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption requestTimeoutOption(QStringLiteral("request-timeout"), QStringLiteral("Seconds a client has to send one request (head and body)."), QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption idleTimeoutOption(QStringLiteral("idle-timeout"), QStringLiteral("Seconds a keep-alive connection may wait for its next request (decimals allowed)."), QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption maxConnectionsOption(QStringLiteral("max-connections"), QStringLiteral("Most client connections open at once."), QStringLiteral("N"), QStringLiteral("256"));
    const QCommandLineOption statementTimeoutOption(QStringLiteral("statement-timeout"), QStringLiteral("Seconds one statement of a REST request or an edge function may run."), QStringLiteral("S"), QStringLiteral("15"));
    const QCommandLineOption refreshReuseOption(QStringLiteral("refresh-reuse-interval"), QStringLiteral("Seconds a rotated refresh token may still be used once."), QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption guestPostsOption(QStringLiteral("guest-posts-per-minute"), QStringLiteral("Feedbacks one address may post per table and minute on the guest page (0: no limit)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption signUpsOption(QStringLiteral("sign-ups-per-5-minutes"), QStringLiteral("Sign-up, recovery and resend requests one address may make per 5 minutes, each (0: no limit)."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption mailsOption(QStringLiteral("mails-per-hour"), QStringLiteral("Mails the auth service sends per hour in all (0: no limit)."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption testHooksOption(QStringLiteral("test-hooks"), QStringLiteral("Serve the test hooks under /_dev (loopback only)."));
    const QCommandLineOption demoScaleOption(QStringLiteral("demo-scale"), QStringLiteral("With --demo: add a large restaurant with N generated feedback rows."), QStringLiteral("N"), QStringLiteral("0"));
    // An option is accepted on the command line only when it is listed here.
    parser.addOptions({portOption, dataOption, demoOption, autoConfirmOption, demoEmailOption, demoPasswordOption, portalOption,
                       siteOption, redirectOption, templateOption, pgBinOption, pgUserOption, jwtExpiryOption, otpTtlOption,
                       flowTtlOption, mailIntervalOption, maxRowsOption, requestTimeoutOption, idleTimeoutOption, maxConnectionsOption,
                       statementTimeoutOption, refreshReuseOption, guestPostsOption, signUpsOption, mailsOption, testHooksOption,
                       demoScaleOption});

    QTextStream err(stderr);
    // Unknown options and options missing their value end here with exit code 2.
    if (!parser.parse(application.arguments())) {
        err << parser.errorText() << '\n';
        *exitCode = 2;
        return false;
    }
    // Help goes to stdout with exit code 0, and parse returns false so the caller does not go on
    // as if options were read.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        *exitCode = 0;
        return false;
    }
    // No positional arguments are taken; the first one found is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        err << "unexpected argument: " << parser.positionalArguments().constFirst() << '\n';
        *exitCode = 2;
        return false;
    }

    QString error;
    // The port is read into an int first, so a value above 65535 is refused by the range check
    // before the quint16 conversion below.
    int portNumber = port;
    // The checks run in order and stop at the first failure, whose message is the one reported;
    // otp-ttl, flow-state-ttl, mail-interval, max-rows and the rate options accept 0, while
    // jwt-expiry, request-timeout, max-connections and statement-timeout need at least 1.
    if (!readNumber(parser, portOption, 0, 65535, &portNumber, &error) || !readNumber(parser, jwtExpiryOption, 1, 86400 * 365, &jwtExpirySeconds, &error)
        || !readNumber(parser, otpTtlOption, 0, 86400 * 30, &otpTtlSeconds, &error)
        || !readNumber(parser, flowTtlOption, 0, 86400, &flowStateTtlSeconds, &error)
        || !readNumber(parser, mailIntervalOption, 0, 86400, &mailIntervalSeconds, &error)
        || !readNumber(parser, maxRowsOption, 0, 100000000, &maxRows, &error)
        || !readNumber(parser, requestTimeoutOption, 1, 3600, &requestTimeoutSeconds, &error)
        || !readNumber(parser, maxConnectionsOption, 1, 4096, &maxConnections, &error)
        || !readNumber(parser, statementTimeoutOption, 1, 3600, &statementTimeoutSeconds, &error)
        || !readNumber(parser, refreshReuseOption, 0, 3600, &refreshReuseIntervalSeconds, &error)
        || !readNumber(parser, guestPostsOption, 0, 10000, &guestPostsPerMinute, &error)
        || !readNumber(parser, signUpsOption, 0, 100000, &signUpsPer5Minutes, &error)
        || !readNumber(parser, mailsOption, 0, 1000000, &mailsPerHour, &error)
        || !readNumber(parser, demoScaleOption, 0, 2000000, &demoScale, &error)) {
        err << error << '\n';
        *exitCode = 2;
        return false;
    }
    if (parser.isSet(idleTimeoutOption)) {
        bool ok = false;
        const double seconds = parser.value(idleTimeoutOption).toDouble(&ok);
        // Written as a negated range, so a value for which both comparisons fail, such as NaN, is
        // refused as well.
        if (!ok || !(seconds >= 0.01 && seconds <= 3600)) {
            err << "--idle-timeout expects a number of seconds from 0.01 to 3600\n";
            *exitCode = 2;
            return false;
        }
        // Rounded to whole milliseconds: 0.25 gives 250, and 0.0104 gives 10.
        idleTimeoutMs = qRound(seconds * 1000);
    }
    // The range check above keeps the value within 0 to 65535 for this conversion.
    port = quint16(portNumber);
    dataDir = parser.value(dataOption);
    demo = parser.isSet(demoOption);
    autoConfirm = parser.isSet(autoConfirmOption);
    // The address is trimmed and lowered, in the same form in which the demo seeder looks it up
    // and stores it.
    demoEmail = parser.value(demoEmailOption).trimmed().toLower();
    demoPassword = parser.value(demoPasswordOption);
    portalUrl = parser.value(portalOption);
    siteUrl = parser.value(siteOption);
    // Every --redirect-allow given is kept, in the order given.
    redirectAllowPrefixes = parser.values(redirectOption);
    templateCache = parser.value(templateOption);
    pgBinDir = parser.value(pgBinOption);
    pgUser = parser.value(pgUserOption);
    testHooks = parser.isSet(testHooksOption);
    // Runs after demo is set above, so it tests this command line's --demo whichever of the two
    // options came first.
    if (demoScale > 0 && !demo) {
        err << "--demo-scale needs --demo\n";
        *exitCode = 2;
        return false;
    }
    // The length is checked only with --demo; for example "abcde", five characters, is refused.
    if (demo && demoPassword.size() < 6) {
        err << "--demo-password needs at least 6 characters\n";
        *exitCode = 2;
        return false;
    }
    return true;
}
