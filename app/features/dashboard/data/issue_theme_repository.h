#pragma once

#include "app/features/dashboard/domain/issue_theme.h"
#include "app/utils/parlivo_logger.h"

#include <QFuture>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class PBoundedHttpClient;
class PSupabaseDataSource;

// The client of the edge function dashboard-issue-theme: one POST per request through the backend's
// authorised transport over the bounded client (PBackendClient::functionsOver), a single attempt
// with a total time-out of 30 s, cancelled when `cancel` finishes. Failures are
// IssueThemeException (insufficientEvidence for 422; transport for everything else: no session,
// the text of a failed request, the status of an answer other than 200), or the failure of a
// session refresh as it came. A body that is not a JSON object, or a headline or description that
// is not text, fails with that decoding error unwrapped.
class PIssueThemeRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    // http: the bounded client to send with; a private one with the default settings when null.
    PIssueThemeRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                          std::shared_ptr<PBoundedHttpClient> http = nullptr,
                          std::chrono::milliseconds timeout = defaultTimeout);
    ~PIssueThemeRepository();

    QCoro::Task<IssueTheme> fetchTheme(IssueThemeRequest request, QFuture<void> cancel);

    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    std::shared_ptr<PBoundedHttpClient> m_http;
    std::chrono::milliseconds m_timeout;
};
