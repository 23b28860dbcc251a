#pragma once

#include "app/features/dashboard/domain/dashboard_stats.h"

#include <QHash>

#include <array>

// Folds feedbacks into the dashboard's statistics one at a time, keeping only running sums and the
// best few evidence quotes of each category: a period of any size is summarised in constant
// memory, page by page as its rows arrive. Pages can be folded apart (on several threads) and
// merged in their order afterwards. Not thread-safe; one thread at a time may use one accumulator.
class DashboardStatsAccumulator
{
public:
    static constexpr int maxEvidences = 5;

    DashboardStatsAccumulator();

    void add(const FeedbackModel &feedback);
    void add(const QList<FeedbackModel> &feedbacks);
    // Takes in what `later` folded, as if its feedbacks had been added here one by one after all
    // added so far: the same figures and the same evidence quotes, ties included (sums of the
    // mention weights may differ in their last bits).
    void merge(const DashboardStatsAccumulator &later);
    qint64 count() const { return m_total; }

    // The statistics of everything added so far.
    DashboardStats result(DashboardPeriod period) const;

private:
    struct Candidate
    {
        IssueEvidence evidence;
        QString key;
        quint64 order = 0; // arrival, for full ties
    };
    struct Category
    {
        qint64 positiveTags = 0;
        qint64 negativeTags = 0;
        qint64 aiMentions = 0;
        qint64 aiOnly = 0;
        qint64 mentions = 0;
        double positiveWeight = 0;
        double negativeWeight = 0;
        qint64 issueCount = 0;
        qint64 issueRatingSum = 0;
        qint64 otherCount = 0;
        qint64 otherRatingSum = 0;
        // The best evidence of each quote key among the best maxEvidences keys.
        QList<Candidate> evidences;
    };

    void addCategory(Category &row, FeedbackCategory category, const FeedbackModel &feedback);
    void offerEvidence(Category &row, IssueEvidence evidence);
    static void keepEvidence(Category &row, Candidate candidate);

    qint64 m_total = 0;
    qint64 m_ratingSum = 0;
    qint64 m_tagged = 0;
    qint64 m_tagMentions = 0;
    quint64 m_arrivals = 0;
    std::array<Category, 5> m_categories;
};
