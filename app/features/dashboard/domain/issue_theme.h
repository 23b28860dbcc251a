#pragma once

#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/features/feedback/domain/feedback_category.h"
#include "platform/errors/exceptions.h"

#include <QString>

#include <optional>

// The key of one biggest-issue theme request.
struct IssueThemeRequest
{
    QString restaurantId;
    DashboardPeriod period = DashboardPeriod::weekly; // the statistics' period
    FeedbackCategory category = FeedbackCategory::food;
    QString fingerprint;

    bool operator==(const IssueThemeRequest &other) const = default;
    bool operator<(const IssueThemeRequest &other) const;
};

// The server's name for a category's recurring issue.
struct IssueTheme
{
    QString headline;    // trimmed, never empty
    QString description; // trimmed; may be empty
    bool cached = false; // answered from the server's cache (not shown)

    bool operator==(const IssueTheme &other) const = default;
};

enum class IssueThemeError { insufficientEvidence, transport };

// A failed theme request. Its text form: "IssueThemeException(IssueThemeError.transport: message)".
class IssueThemeException : public PException
{
public:
    IssueThemeException(IssueThemeError kind, std::optional<QString> message = std::nullopt,
                        std::optional<int> status = std::nullopt);

    IssueThemeError kind() const { return m_kind; }
    const std::optional<QString> &detail() const { return m_detail; }
    // The HTTP status of an answer other than 200, when there was one.
    std::optional<int> status() const { return m_status; }
    // A new try could change the outcome: a transport failure, a server error, 408 or 429; never
    // too little evidence or another client error.
    bool isRetryable() const;

    QString typeName() const override { return QStringLiteral("IssueThemeException"); }
    QString toText() const override;

private:
    IssueThemeError m_kind;
    std::optional<QString> m_detail;
    std::optional<int> m_status;
};

// "<period name>|<category id>|<issue count>|<newest evidence time in ms, or 0>": changes whenever
// new issue feedback changes the count or the newest quote, so the theme is asked for again.
QString computeIssueFingerprint(FeedbackCategory category, const ExpandedCategoryStat &row, DashboardPeriod period);
