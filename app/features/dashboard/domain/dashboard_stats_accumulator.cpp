/*
 * Folds feedbacks one at a time into running sums: overall counts and, per category row indexed by
 * the category's value, tag counts, AI-weighted polarity, issue and other rating sums, and up to
 * maxEvidences deduplicated evidence candidates. Each candidate carries its normalised quote key
 * and an arrival number that breaks final ties. merge adds a later accumulator's sums and
 * re-offers its candidates with shifted arrival numbers, so merging matches adding both lists in
 * order. result turns the sums into DashboardStats: percentages, averages, sorted evidences and
 * the top, strongest and weakest rows.
 */
#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"

#include <algorithm>
#include <cmath>

namespace {

// The weight of one AI mention: its confidence limited to 0.15 .. 1.0; not a number counts fully.
double mentionWeight(double confidence)
{
    // Checked first because std::clamp would pass NaN through unchanged; otherwise 0.05 becomes
    // 0.15 and 1.4 becomes 1.0.
    if (std::isnan(confidence))
        return 1.0;
    return std::clamp(confidence, 0.15, 1.0);
}

// The analysis's evidence, else the comment, trimmed and cut; none when both are empty.
std::optional<QString> pickQuote(const FeedbackCategoryAnalysis *analysis, const FeedbackModel &feedback)
{
    // An evidence that is empty after trimming falls through to the comment.
    if (analysis && analysis->evidence()) {
        const QString evidence = analysis->evidence()->trimmed();
        if (!evidence.isEmpty())
            return DashboardEvidence::clampQuote(evidence);
    }
    if (feedback.comment()) {
        const QString comment = feedback.comment()->trimmed();
        if (!comment.isEmpty())
            return DashboardEvidence::clampQuote(comment);
    }
    return std::nullopt;
}

double mean(qint64 sum, qint64 count)
{
    // A zero count gives 0 instead of a division by zero.
    return count > 0 ? double(sum) / double(count) : 0.0;
}

double percentage(double part, double whole)
{
    // A zero whole gives 0, e.g. a category with no weight at all scores 0.
    return whole > 0 ? part / whole * 100.0 : 0.0;
}

} // namespace

DashboardStatsAccumulator::DashboardStatsAccumulator() = default;

void DashboardStatsAccumulator::add(const QList<FeedbackModel> &feedbacks)
{
    for (const FeedbackModel &feedback : feedbacks)
        add(feedback);
}

void DashboardStatsAccumulator::add(const FeedbackModel &feedback)
{
    ++m_total;
    m_ratingSum += feedback.rating();
    // Entries are counted as listed: two tags and one negative tag add three mentions but one
    // tagged feedback.
    const qsizetype tags = feedback.tags().size() + feedback.negativeTags().size();
    if (tags > 0)
        ++m_tagged;
    m_tagMentions += tags;
    // Every category sees every feedback, so a category without an issue signal still gets the
    // rating in its other sums.
    for (const FeedbackCategory category : FeedbackCategoryX::all())
        addCategory(m_categories[size_t(category)], category, feedback);
}

void DashboardStatsAccumulator::addCategory(Category &row, FeedbackCategory category, const FeedbackModel &feedback)
{
    const bool positiveTag = feedback.tags().contains(category);
    const bool negativeTag = feedback.negativeTags().contains(category);
    const FeedbackCategoryAnalysis *analysis =
        feedback.aiAnalysis() ? &feedback.aiAnalysis()->analysisFor(category) : nullptr;
    // A category counts as AI-mentioned only when an analysis exists and reports it mentioned.
    const bool mention = analysis && analysis->mentioned();

    // A tag weighs a full 1.0, and an agreeing AI mention adds its own weight; a negative tag plus
    // a negative mention of confidence 0.8 gives 1.8.
    if (negativeTag)
        row.negativeWeight += 1.0;
    if (positiveTag)
        row.positiveWeight += 1.0;
    if (mention) {
        if (!positiveTag && !negativeTag)
            ++row.aiOnly;
        const double weight = mentionWeight(analysis->confidence());
        switch (analysis->polarity()) {
        case FeedbackPolarity::positive:
            row.positiveWeight += weight;
            break;
        case FeedbackPolarity::negative:
            row.negativeWeight += weight;
            break;
        // Mixed splits the weight equally; none still counts as a mention below but adds no
        // weight.
        case FeedbackPolarity::mixed:
            row.positiveWeight += weight / 2;
            row.negativeWeight += weight / 2;
            break;
        case FeedbackPolarity::none:
            break;
        }
        ++row.aiMentions;
    }
    // The feedback counts once for the category, however many signals it gives.
    if (positiveTag || negativeTag || mention)
        ++row.mentions;

    // Each feedback's rating lands in exactly one of the issue and other sums for each category.
    if (feedback.hasNegativeIssueSignal(category)) {
        ++row.issueCount;
        row.issueRatingSum += feedback.rating();
        if (std::optional<QString> quote = pickQuote(analysis, feedback); quote && !quote->isEmpty()) {
            IssueEvidence evidence;
            evidence.feedbackId = feedback.id();
            evidence.quote = std::move(*quote);
            evidence.rating = feedback.rating();
            // The analysis's confidence is kept unclamped here; without an analysis, a negative
            // tag ranks at 0.9 and otherwise 0.
            evidence.confidence = analysis ? analysis->confidence() : (negativeTag ? 0.9 : 0.0);
            evidence.polarity = analysis ? analysis->polarity() : FeedbackPolarity::negative;
            evidence.createdAt = feedback.createdAt();
            offerEvidence(row, std::move(evidence));
        }
    } else {
        ++row.otherCount;
        row.otherRatingSum += feedback.rating();
    }
    if (positiveTag)
        ++row.positiveTags;
    if (negativeTag)
        ++row.negativeTags;
}

namespace {
// Higher confidence first, then the newer one, then the one that came first.
template<typename C>
bool ranksBefore(const C &a, const C &b)
{
    if (a.evidence.confidence != b.evidence.confidence)
        return a.evidence.confidence > b.evidence.confidence;
    if (a.evidence.createdAt != b.evidence.createdAt)
        return a.evidence.createdAt > b.evidence.createdAt;
    return a.order < b.order;
}
} // namespace

void DashboardStatsAccumulator::offerEvidence(Category &row, IssueEvidence evidence)
{
    // The arrival number rises even for candidates rejected below, so numbers stay unique across
    // the accumulator.
    Candidate candidate{std::move(evidence), QString(), m_arrivals++};
    candidate.key = DashboardEvidence::normalizeQuoteKey(candidate.evidence.quote);
    if (candidate.key.isEmpty())
        return; // punctuation or emoji only: never a quote of its own
    keepEvidence(row, std::move(candidate));
}

// Keeps the best candidate of each key, among the best maxEvidences keys. The outcome does not depend
// on the order candidates are offered in: a key dropped here had five better keys, which only ever
// get better, so none of its candidates can be chosen.
void DashboardStatsAccumulator::keepEvidence(Category &row, Candidate candidate)
{
    // A linear scan, cheap because the list holds at most maxEvidences plus one entries.
    for (Candidate &kept : row.evidences) {
        if (kept.key == candidate.key) {
            // A better candidate replaces the kept one in place, taking its own arrival number
            // with it.
            if (ranksBefore(candidate, kept))
                kept = std::move(candidate);
            return;
        }
    }
    row.evidences.append(std::move(candidate));
    if (row.evidences.size() > maxEvidences) {
        // With ranksBefore as the ordering, the maximum element is the one that ranks after all
        // others, i.e. the worst key.
        const auto worst = std::max_element(row.evidences.begin(), row.evidences.end(),
                                            [](const Candidate &a, const Candidate &b) { return ranksBefore(a, b); });
        row.evidences.erase(worst);
    }
}

void DashboardStatsAccumulator::merge(const DashboardStatsAccumulator &later)
{
    m_total += later.m_total;
    m_ratingSum += later.m_ratingSum;
    m_tagged += later.m_tagged;
    m_tagMentions += later.m_tagMentions;
    for (size_t index = 0; index < m_categories.size(); ++index) {
        Category &row = m_categories[index];
        const Category &other = later.m_categories[index];
        row.positiveTags += other.positiveTags;
        row.negativeTags += other.negativeTags;
        row.aiMentions += other.aiMentions;
        row.aiOnly += other.aiOnly;
        row.mentions += other.mentions;
        row.positiveWeight += other.positiveWeight;
        row.negativeWeight += other.negativeWeight;
        row.issueCount += other.issueCount;
        row.issueRatingSum += other.issueRatingSum;
        row.otherCount += other.otherCount;
        row.otherRatingSum += other.otherRatingSum;
        for (Candidate candidate : other.evidences) {
            // Shifted by this side's arrivals so that, on equal confidence and time, candidates of
            // the later batch rank after those already here.
            candidate.order += m_arrivals; // its arrival counted after everything here
            keepEvidence(row, std::move(candidate));
        }
    }
    // Added only after every category has been merged, so all categories use the same shift.
    m_arrivals += later.m_arrivals;
}

DashboardStats DashboardStatsAccumulator::result(DashboardPeriod period) const
{
    // Starting from the empty statistics gives all five rows in category order; with no feedback
    // they are returned untouched.
    DashboardStats stats = DashboardStats::empty(period);
    if (m_total == 0)
        return stats;
    stats.totalFeedbacks = m_total;
    stats.averageRating = double(m_ratingSum) / double(m_total);
    stats.taggedFeedbacks = m_tagged;
    stats.taggedPercentage = m_tagged > 0 ? double(m_tagged) / double(m_total) * 100.0 : 0.0;
    stats.tagMentions = m_tagMentions;

    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        const Category &row = m_categories[size_t(category)];
        GuestTagCategoryStat &guest = stats.guestTagStats[qsizetype(category)];
        guest.positiveCount = row.positiveTags;
        guest.negativeCount = row.negativeTags;
        guest.totalCount = row.positiveTags + row.negativeTags;
        // A share of all tag mentions; e.g. 3 of 12 mentions gives 25.
        guest.sharePercentage = percentage(double(guest.totalCount), double(m_tagMentions));
        guest.positivePercentage = percentage(double(guest.positiveCount), double(guest.totalCount));

        ExpandedCategoryStat &expanded = stats.expandedStats[qsizetype(category)];
        expanded.positiveTagCount = row.positiveTags;
        expanded.negativeTagCount = row.negativeTags;
        expanded.aiMentionCount = row.aiMentions;
        expanded.aiOnlyCount = row.aiOnly;
        expanded.mentionCount = row.mentions;
        expanded.positiveWeight = row.positiveWeight;
        expanded.negativeWeight = row.negativeWeight;
        // Positive weight of total weight; e.g. 1.8 positive and 0.6 negative gives 75.
        expanded.score = percentage(row.positiveWeight, row.positiveWeight + row.negativeWeight);
        expanded.issueCount = row.issueCount;
        expanded.averageIssueRating = mean(row.issueRatingSum, row.issueCount);
        expanded.averageOtherRating = mean(row.otherRatingSum, row.otherCount);
        // Sorted on a copy because the method is const; the kept candidates already number at most
        // maxEvidences.
        QList<Candidate> best = row.evidences;
        std::sort(best.begin(), best.end(), [](const Candidate &a, const Candidate &b) { return ranksBefore(a, b); });
        for (const Candidate &candidate : std::as_const(best))
            expanded.topEvidences.append(candidate.evidence);
    }

    for (const GuestTagCategoryStat &row : std::as_const(stats.guestTagStats)) {
        if (row.totalCount >= 1)
            stats.topGuestTags.append(row);
    }
    // Stable, so equal counts keep category order.
    std::stable_sort(stats.topGuestTags.begin(), stats.topGuestTags.end(),
                     [](const GuestTagCategoryStat &a, const GuestTagCategoryStat &b) { return a.totalCount > b.totalCount; });
    // mid returns fewer than two rows when fewer qualify.
    stats.topGuestTags = stats.topGuestTags.mid(0, 2);

    for (const ExpandedCategoryStat &row : std::as_const(stats.expandedStats)) {
        if (row.mentionCount >= 1)
            stats.strongestCategories.append(row);
        // A category needs some negative weight to be weak, so one with only positive signals
        // never appears here.
        if (row.mentionCount > 0 && row.negativeWeight > 0)
            stats.weakestCategories.append(row);
    }
    // Ties on score go to the category with more mentions, then stay in category order.
    std::stable_sort(stats.strongestCategories.begin(), stats.strongestCategories.end(),
                     [](const ExpandedCategoryStat &a, const ExpandedCategoryStat &b) {
                         if (a.score != b.score)
                             return a.score > b.score;
                         return a.mentionCount > b.mentionCount;
                     });
    std::stable_sort(stats.weakestCategories.begin(), stats.weakestCategories.end(),
                     [](const ExpandedCategoryStat &a, const ExpandedCategoryStat &b) {
                         if (a.score != b.score)
                             return a.score < b.score;
                         return a.mentionCount > b.mentionCount;
                     });
    stats.strongestCategories = stats.strongestCategories.mid(0, 2);
    // After sorting, the first row left is the lowest-scoring category with negative weight.
    stats.weakestCategories = stats.weakestCategories.mid(0, 2);
    return stats;
}
