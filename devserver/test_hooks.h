#pragma once

#include "server_request.h"
#include "server_response.h"

class PDatabase;
class PFunctionScript;

// The test hooks under /_dev, served only with --test-hooks (and, like the outbox, only to loopback peers with
// the dev key; see PDevAccess). They write what no owner may write through /rest/v1, and nothing else (never
// auth data):
//   POST /_dev/feedback                  explicit feedback rows (any created_at to the microsecond, any analysis)
//   POST /_dev/feedback/generate         {restaurantId, count, since?, until?, seed?}: generated traffic
//   POST /_dev/ai_summaries              explicit summary rows (raw summary_text, any period type)
//   POST /_dev/functions/<name>/next     {status?, body?, delayMs?}: the next call of that function answers so
// Every body is checked; bad input gets 400 {"message": reason}.
class PTestHooks
{
public:
    PTestHooks(const PDatabase& database, PFunctionScript& script);

    PServerResponse handle(const PServerRequest& request) const;

private:
    PServerResponse insertFeedback(const QByteArray& body) const;
    PServerResponse generateFeedback(const QByteArray& body) const;
    PServerResponse insertSummaries(const QByteArray& body) const;
    PServerResponse scriptFunction(const QString& name, const QByteArray& body) const;

    const PDatabase& m_database;
    PFunctionScript& m_script;
};
