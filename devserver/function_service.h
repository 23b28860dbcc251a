#pragma once

#include "request_authenticator.h"
#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <QJsonObject>

#include <functional>

class PDatabase;
class PFunctionScript;
class PMailOutbox;
class PPgConnection;

// /functions/v1: the five account functions (e-mail change in three steps, account deletion in two, with
// mailed one-time tokens), and deterministic stand-ins of the issue-theme and weekly-summary functions that
// compute their answers from the stored feedback. Answers are JSON; failures are {"error": "…"} with a 4xx/5xx.
// A user's access token is accepted only while its session exists (not after a logout). A scripted answer
// (PFunctionScript) replaces the next call's answer once the gateway's checks passed.
class PFunctionService
{
public:
    PFunctionService(const PDatabase& database, const PRequestAuthenticator& authenticator, const PMailOutbox& outbox,
                     PFunctionScript& script, const PServiceConfig& config);

    PServerResponse handle(const PServerRequest& request) const;
    // The names of the served functions.
    static const QStringList& names();

private:
    using Caller = PRequestAuthenticator::Caller;

    // The two requests about the caller's own account run with the caller's user row locked (see handle()).
    PServerResponse requestEmailChange(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const;
    PServerResponse verifyEmailChange(PPgConnection& connection, const QJsonObject& body) const;
    PServerResponse completeEmailChange(PPgConnection& connection, const QJsonObject& body) const;
    PServerResponse requestAccountDeletion(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const;
    PServerResponse completeAccountDeletion(PPgConnection& connection, const QJsonObject& body) const;
    PServerResponse issueTheme(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const;
    PServerResponse weeklySummaryTrigger(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const;

    QString createToken(PPgConnection& connection, const QString& userId, const QString& type, const QString& relatesTo) const;
    // The token's row (id, user_id, relates_to) when it is of the type and not expired, read under the lock of its
    // user (see PAccountLock); consumed by the caller.
    QStringList findToken(PPgConnection& connection, const QString& token, const QString& type) const;
    QString portalLink(const QString& path, const QString& token) const;
    // Makes a one-time token of `kind` for the user (relating to `recipient`) and mails its portal link at
    // `linkPath` to `recipient`, in the body's "language"; `text` writes the message around the link.
    void mailTokenLink(PPgConnection& connection, const QString& userId, const QString& recipient, const QString& kind,
                       const QString& subject, const QString& linkPath, const QJsonObject& body,
                       const std::function<QString(const QString& link)>& text) const;

    const PDatabase& m_database;
    const PRequestAuthenticator& m_authenticator;
    const PMailOutbox& m_outbox;
    PFunctionScript& m_script;
    const PServiceConfig& m_config;
};
