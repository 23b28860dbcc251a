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
    // Longest a statement of a REST request or an edge function may run.
    int statementTimeoutSeconds = 15;
    // How long after its rotation a refresh token may still be used once (see the auth service).
    int refreshReuseIntervalSeconds = 10;
    // Sign-up, recovery and resend requests one client address may make per 5 minutes, each kind with bursts of
    // up to as many (0: no limit); and mails the auth service sends per hour in all (0: no limit).
    int signUpsPer5Minutes = 30;
    int mailsPerHour = 30;
    // Secret of this run (printed at start) that the /_dev endpoints require as a bearer token.
    QByteArray devKey;
};
