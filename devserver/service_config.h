#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Settings shared by the services. baseUrl is filled in once the server listens (the port may be chosen by
// the system) and before the first request is served.
struct PServiceConfig
{
    QString baseUrl;
    QString portalUrl;
    QString siteUrl;
    QStringList redirectAllowPrefixes;
    bool autoConfirm = false;
    int jwtExpirySeconds = 3600;
    int otpTtlSeconds = 3600;
    int flowStateTtlSeconds = 300;
    int mailIntervalSeconds = 60;
    // Most rows a read answers (0: no cap).
    int maxRows = 1000;
    // Secret of this run (printed at start) that the /_dev endpoints require as a bearer token.
    QByteArray devKey;
};
