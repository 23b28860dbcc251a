/*
 * Holds the settings of the development server with their defaults, covering the listening port,
 * demo data and account, portal and site links, the database tools and user, and the timeouts, row
 * caps, rate limits and test hooks. parse fills them from the application's command line. It
 * returns false when the program should stop, with exitCode set.
 */
#pragma once

#include <QString>
#include <QStringList>

// Declared only, because parse takes the application by reference and this header needs nothing
// more of it.
class QCoreApplication;

// Command line of parlivo-devserver.
class PDevServerOptions
{
public:
    quint16 port = 54321;
    QString dataDir = QStringLiteral("devserver-data");
    bool demo = false;
    bool autoConfirm = false;
    QString demoEmail = QStringLiteral("demo@parlivo.test");
    QString demoPassword = QStringLiteral("parlivo-demo");
    QString portalUrl;
    QString siteUrl;
    QStringList redirectAllowPrefixes;
    QString templateCache;
    QString pgBinDir = QStringLiteral("/usr/lib/postgresql/15/bin");
    QString pgUser;
    int jwtExpirySeconds = 3600;
    int otpTtlSeconds = 3600;
    int flowStateTtlSeconds = 300;
    int mailIntervalSeconds = 60;
    int maxRows = 1000;
    int requestTimeoutSeconds = 30;
    int idleTimeoutMs = 5000;
    int maxConnections = 256;
    int statementTimeoutSeconds = 15;
    int refreshReuseIntervalSeconds = 10;
    int guestPostsPerMinute = 5;
    int signUpsPer5Minutes = 30;
    int mailsPerHour = 30;
    bool testHooks = false;
    int demoScale = 0;

    // Parses the arguments; prints help or the error and returns false when the program should stop.
    bool parse(const QCoreApplication& application, int* exitCode);
};
