/*
 * Implements the ordering of theme requests, the retry rule and text form of a theme failure, and
 * the fingerprint that ties a request to the issue figures it was asked for.
 */
#include "app/features/dashboard/domain/issue_theme.h"

#include <tuple>

using namespace Qt::StringLiterals;

bool IssueThemeRequest::operator<(const IssueThemeRequest &other) const
{
    // std::tie compares the fields in the order listed, so requests sort by restaurant first, then
    // by period, category and fingerprint.
    return std::tie(restaurantId, period, category, fingerprint)
           < std::tie(other.restaurantId, other.period, other.category, other.fingerprint);
}

IssueThemeException::IssueThemeException(IssueThemeError kind, std::optional<QString> message, std::optional<int> status)
    : PException(message.value_or(QString()))
    , m_kind(kind)
    , m_detail(std::move(message))
    , m_status(status)
{
}

bool IssueThemeException::isRetryable() const
{
    if (m_kind == IssueThemeError::insufficientEvidence)
        return false;
    // Client errors are final except timeout and rate limit. For example, 429 gives true and 404
    // gives false, while 500 or no status at all falls through to true.
    if (m_status && *m_status >= 400 && *m_status < 500)
        return *m_status == 408 || *m_status == 429;
    return true;
}

QString IssueThemeException::toText() const
{
    const QString kind = m_kind == IssueThemeError::insufficientEvidence ? u"IssueThemeError.insufficientEvidence"_s
                                                                         : u"IssueThemeError.transport"_s;
    return u"IssueThemeException("_s + kind + (m_detail ? u": "_s + *m_detail : QString()) + u")"_s;
}

QString computeIssueFingerprint(FeedbackCategory category, const ExpandedCategoryStat &row, DashboardPeriod period)
{
    qint64 newest = 0;
    bool any = false;
    for (const IssueEvidence &evidence : row.topEvidences) {
        const qint64 ms = evidence.createdAt.millisecondsSinceEpoch();
        // `any` makes the first quote's time count even if it is negative. With no quotes, the
        // newest time stays 0.
        if (!any || ms > newest)
            newest = ms;
        any = true;
    }
    return DashboardPeriodX::name(period) + u'|' + FeedbackCategoryX::id(category) + u'|'
           + QString::number(row.issueCount) + u'|' + QString::number(newest);
}
