/*
 * Checks the dashboard's statistics: DashboardStats::fromFeedbacks over FeedbackModel lists, the
 * paged DashboardStatsAccumulator with add, merge and result, the DashboardEvidence quote helpers,
 * rating rounding and the period mapping. The feedback helper gives each row the id f<index>,
 * restaurant r1 and a creation time index seconds after base, unless told otherwise. Given an
 * analysis list, it first marks every category not mentioned, then applies the entries. expanded
 * and guest index the stats rows by category value, which relies on the rows being in
 * FeedbackCategoryX::all() order, as the first test checks.
 */
#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"
#include "support/test_main.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using C = FeedbackCategory;
using P = FeedbackPolarity;

namespace {

// A fixed start for creation times, so ties and newer-wins checks repeat exactly.
const PUtcTimestamp base = PUtcTimestamp::fromMillisecondsSinceEpoch(1'760'000'000'000);

// One category's AI verdict, as the helper writes it into an analysis.
struct Entry
{
    C category;
    bool mentioned;
    P polarity;
    double confidence;
    std::optional<QString> evidence = std::nullopt;
};

// A secondsAfterBase of -1 means the index is used as the offset, so rows made in index order are
// also in time order.
FeedbackModel feedback(int index, int rating, std::optional<QString> comment = std::nullopt, QList<C> tags = {},
                       QList<C> negativeTags = {}, std::optional<QList<Entry>> analysis = std::nullopt,
                       qint64 secondsAfterBase = -1)
{
    std::optional<FeedbackAIAnalysis> ai;
    // No list means no analysis at all; an empty list still gives an analysis, with every category
    // at its not-mentioned default.
    if (analysis) {
        std::map<C, FeedbackCategoryAnalysis> categories;
        for (const C category : FeedbackCategoryX::all())
            categories.emplace(category, FeedbackCategoryAnalysis::notMentioned);
        for (const Entry &entry : *analysis)
            categories[entry.category] = FeedbackCategoryAnalysis(entry.mentioned, entry.polarity, entry.confidence, entry.evidence);
        ai = FeedbackAIAnalysis(QString(), categories);
    }
    PUtcTimestamp created = base;
    created += std::chrono::seconds(secondsAfterBase >= 0 ? secondsAfterBase : index);
    return FeedbackModel(u"f%1"_s.arg(index), u"r1"_s, std::nullopt, rating, std::move(comment), std::nullopt,
                         std::move(tags), std::move(negativeTags), std::move(ai), created);
}

const ExpandedCategoryStat &expanded(const DashboardStats &stats, C category)
{
    // at() indexes by the enum's value, relying on the rows following category order.
    return stats.expandedStats.at(qsizetype(category));
}

const GuestTagCategoryStat &guest(const DashboardStats &stats, C category)
{
    return stats.guestTagStats.at(qsizetype(category));
}

QList<C> categoriesOf(const QList<ExpandedCategoryStat> &rows)
{
    QList<C> result;
    for (const auto &row : rows)
        result.append(row.category);
    return result;
}

} // namespace

// The dashboard's statistics of a period's feedback: totals, the guest-tag and expanded category
// rows, the issue quotes and the top lists.
class TestDashboardStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyFeedbackGivesTheEmptyStatisticsOfThePeriod()
    {
        // With no rows, each list still holds five rows in category order, and the average reads
        // 0.0.
        const DashboardStats stats = DashboardStats::fromFeedbacks({}, DashboardPeriod::monthly);
        QCOMPARE(stats, DashboardStats::empty(DashboardPeriod::monthly));
        QCOMPARE(stats.period, DashboardPeriod::monthly);
        QCOMPARE(stats.guestTagStats.size(), 5);
        QCOMPARE(stats.expandedStats.size(), 5);
        for (qsizetype i = 0; i < 5; ++i) {
            QCOMPARE(stats.guestTagStats.at(i).category, FeedbackCategoryX::all()[size_t(i)]);
            QCOMPARE(stats.expandedStats.at(i).category, FeedbackCategoryX::all()[size_t(i)]);
            QVERIFY(stats.expandedStats.at(i).topEvidences.isEmpty());
        }
        QVERIFY(stats.topGuestTags.isEmpty() && stats.strongestCategories.isEmpty() && stats.weakestCategories.isEmpty());
        QCOMPARE(stats.averageRatingText(), u"0.0"_s);
    }

    void totalsAndTaggedShare()
    {
        // Untagged rows: 0 % tagged and an average of (5+4+3+2)/4 = 3.5.
        const DashboardStats none =
            DashboardStats::fromFeedbacks({feedback(1, 5), feedback(2, 4), feedback(3, 3), feedback(4, 2)}, DashboardPeriod::weekly);
        QCOMPARE(none.taggedPercentage, 0.0);
        QCOMPARE(none.averageRating, 3.5);

        // Repeats count as mentions; a feedback counts once as tagged.
        const DashboardStats stats = DashboardStats::fromFeedbacks(
            {feedback(1, 5, std::nullopt, {C::food, C::food}, {C::service}), feedback(2, 4), feedback(3, 3), feedback(4, 1)},
            DashboardPeriod::weekly);
        // Ratings 5+4+3+1 = 13 over 4 rows gives 3.25; only f1 has tags, 1 of 4 = 25 %.
        QCOMPARE(stats.totalFeedbacks, 4);
        QCOMPARE(stats.averageRating, 13.0 / 4.0);
        QCOMPARE(stats.taggedFeedbacks, 1);
        QCOMPARE(stats.taggedPercentage, 25.0);
        // food twice plus service once gives 3 mentions, while food's positive count stays 1, so
        // its share is 1 of 3, which is 100/3 %.
        QCOMPARE(stats.tagMentions, 3);
        QCOMPARE(guest(stats, C::food).positiveCount, 1);
        QCOMPARE(guest(stats, C::food).sharePercentage, 100.0 / 3.0);
        QCOMPARE(guest(stats, C::service).negativeCount, 1);
    }

    void aCategoryTickedBothWays()
    {
        const DashboardStats stats =
            DashboardStats::fromFeedbacks({feedback(1, 3, u"Mixed"_s, {C::food}, {C::food})}, DashboardPeriod::weekly);
        const GuestTagCategoryStat &food = guest(stats, C::food);
        QCOMPARE(food.positiveCount, 1);
        QCOMPARE(food.negativeCount, 1);
        QCOMPARE(food.totalCount, 2);
        // 1 of 2 ticks is positive, so 50 %.
        QCOMPARE(food.positivePercentage, 50.0);
        const ExpandedCategoryStat &row = expanded(stats, C::food);
        QCOMPARE(row.mentionCount, 1);
        QCOMPARE(row.positiveWeight, 1.0);
        QCOMPARE(row.negativeWeight, 1.0);
        // Weights of 1 on each side give 1/(1+1) × 100 = 50; the negative tag alone makes the row
        // an issue.
        QCOMPARE(row.score, 50.0);
        QCOMPARE(row.issueCount, 1);
        QCOMPARE(row.averageIssueRating, 3.0);
        // There is no other row, so the average of the others is 0.
        QCOMPARE(row.averageOtherRating, 0.0);
    }

    void aiMentionWeights_data()
    {
        QTest::addColumn<int>("polarity");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<double>("positive");
        QTest::addColumn<double>("negative");
        // Negative weights clamp the confidence to [0.15, 1]: 0.05 and −2 become 0.15, 3 becomes
        // 1, and NaN counts as 1.
        QTest::newRow("negative below the floor") << int(P::negative) << 0.05 << 0.0 << 0.15;
        QTest::newRow("negative below zero") << int(P::negative) << -2.0 << 0.0 << 0.15;
        QTest::newRow("negative above one") << int(P::negative) << 3.0 << 0.0 << 1.0;
        QTest::newRow("not a number counts fully") << int(P::negative) << std::numeric_limits<double>::quiet_NaN() << 0.0 << 1.0;
        // Mixed splits the confidence, so 0.8 gives 0.4 to each side; none adds no weight at all.
        QTest::newRow("mixed halves") << int(P::mixed) << 0.8 << 0.4 << 0.4;
        QTest::newRow("positive") << int(P::positive) << 0.6 << 0.6 << 0.0;
        QTest::newRow("none adds nothing") << int(P::none) << 0.9 << 0.0 << 0.0;
    }

    void aiMentionWeights()
    {
        QFETCH(int, polarity);
        QFETCH(double, confidence);
        QFETCH(double, positive);
        QFETCH(double, negative);
        const DashboardStats stats = DashboardStats::fromFeedbacks(
            {feedback(1, 4, u"Comment"_s, {}, {}, QList<Entry>{{C::drinks, true, P(polarity), confidence}})}, DashboardPeriod::weekly);
        const ExpandedCategoryStat &row = expanded(stats, C::drinks);
        QCOMPARE(row.positiveWeight, positive);
        QCOMPARE(row.negativeWeight, negative);
        // Mentioned only by the analysis and never tagged, so it counts both as an AI mention and
        // as AI-only.
        QCOMPARE(row.aiMentionCount, 1);
        QCOMPARE(row.aiOnlyCount, 1);
        QCOMPARE(row.mentionCount, 1);
        QCOMPARE(row.positiveTagCount, 0);
    }

    void onlyNeutralMentionsAreStrongButNeverWeak()
    {
        const DashboardStats stats = DashboardStats::fromFeedbacks(
            {feedback(1, 4, u"Nice"_s, {}, {}, QList<Entry>{{C::atmosphere, true, P::none, 0.8}})}, DashboardPeriod::weekly);
        // No weight on either side scores 0, yet the category is listed among the strongest and
        // not among the weakest.
        QCOMPARE(expanded(stats, C::atmosphere).score, 0.0);
        QCOMPARE(categoriesOf(stats.strongestCategories), QList<C>{C::atmosphere});
        QVERIFY(stats.weakestCategories.isEmpty());
    }

    void evidenceOfANegativeTag()
    {
        // No comment, no analysis: counted, but nothing to quote.
        DashboardStats stats = DashboardStats::fromFeedbacks({feedback(1, 2, std::nullopt, {}, {C::value})}, DashboardPeriod::weekly);
        // The negative tag alone makes an issue, with the row's rating of 2.
        QCOMPARE(expanded(stats, C::value).issueCount, 1);
        QCOMPARE(expanded(stats, C::value).averageIssueRating, 2.0);
        QVERIFY(expanded(stats, C::value).topEvidences.isEmpty());

        // A comment without analysis: confidence 0.9, negative.
        stats = DashboardStats::fromFeedbacks({feedback(1, 2, u"  Far too expensive.  "_s, {}, {C::value})}, DashboardPeriod::weekly);
        QCOMPARE(expanded(stats, C::value).topEvidences.size(), 1);
        const IssueEvidence evidence = expanded(stats, C::value).topEvidences.first();
        // The quote is the comment with its outer spaces trimmed.
        QCOMPARE(evidence.quote, u"Far too expensive."_s);
        QCOMPARE(evidence.confidence, 0.9);
        QCOMPARE(evidence.polarity, P::negative);
        QCOMPARE(evidence.feedbackId, u"f1"_s);
        QCOMPARE(evidence.rating, 2);

        // The analysis's default entry gives its own values.
        stats = DashboardStats::fromFeedbacks({feedback(1, 2, u"Pricey"_s, {}, {C::value}, QList<Entry>{})}, DashboardPeriod::weekly);
        // The empty list's not-mentioned default for value supplies confidence 0 and polarity
        // none, in place of the comment-only 0.9 and negative.
        QCOMPARE(expanded(stats, C::value).topEvidences.first().confidence, 0.0);
        QCOMPARE(expanded(stats, C::value).topEvidences.first().polarity, P::none);

        // An entry that is not mentioned still lends its verdict and its evidence text.
        stats = DashboardStats::fromFeedbacks(
            {feedback(1, 2, u"Pricey"_s, {}, {C::value}, QList<Entry>{{C::value, false, P::negative, 0.7, u" Bill was high "_s}})},
            DashboardPeriod::weekly);
        // Confidence and polarity come from the entry, and the quote is its evidence trimmed, not
        // the comment.
        QCOMPARE(expanded(stats, C::value).topEvidences.first().confidence, 0.7);
        QCOMPARE(expanded(stats, C::value).topEvidences.first().polarity, P::negative);
        QCOMPARE(expanded(stats, C::value).topEvidences.first().quote, u"Bill was high"_s);
        // Not mentioned, so it does not count as an AI mention.
        QCOMPARE(expanded(stats, C::value).aiMentionCount, 0);
    }

    void quotesAreCutAt180UnitsWithoutSplittingAPair()
    {
        const QString exact(180, u'a');
        // 180 units stay as they are; 181 are cut to 180 followed by an ellipsis (U+2026).
        QCOMPARE(DashboardEvidence::clampQuote(exact), exact);
        QCOMPARE(DashboardEvidence::clampQuote(exact + u'b'), exact + QChar(0x2026));
        // An emoji whose halves would straddle the cut goes whole.
        const QString emoji = u"\U0001F600"_s;
        // 179 units, then a surrogate pair at units 179 and 180: a cut at 180 would split the
        // pair, so the whole pair goes and the ellipsis follows the 179th unit.
        const QString straddling = QString(179, u'a') + emoji + u"tail"_s;
        const QString cut = DashboardEvidence::clampQuote(straddling);
        QCOMPARE(cut, QString(179, u'a') + QChar(0x2026));
        QVERIFY(!cut.at(cut.size() - 2).isHighSurrogate());
        // An emoji that ends right at the cut stays.
        const QString fitting = QString(178, u'a') + emoji + u"tail"_s;
        // 178 units plus the pair fill exactly 180, so the pair stays and only the tail is cut.
        QCOMPARE(DashboardEvidence::clampQuote(fitting), QString(178, u'a') + emoji + QChar(0x2026));
    }

    void quoteKeys_data()
    {
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("key");
        // Keys are lower-cased with punctuation dropped, runs of spaces collapsed and the outer
        // spaces trimmed.
        QTest::newRow("case, marks, spacing") << u"  The SOUP was cold!!   Really "_s << u"the soup was cold really"_s;
        // A tab or line break is removed outright, not turned into a space, so the words join.
        QTest::newRow("breaks and tabs go") << u"cold\tsoup\nhere"_s << u"coldsouphere"_s;
        // Letters of other scripts are lower-cased and kept; the ampersand goes and the spaces
        // around it collapse to one.
        QTest::newRow("German") << u"Größe, Übel & Spaß"_s << u"größe übel spaß"_s;
        QTest::newRow("accents are letters") << u"Café trop salé"_s << u"café trop salé"_s;
        QTest::newRow("Russian") << u"Суп был ХОЛОДНЫЙ!"_s << u"суп был холодный"_s;
        QTest::newRow("Greek") << u"Πολύ ΑΡΓΗ εξυπηρέτηση."_s << u"πολύ αργη εξυπηρέτηση"_s;
        QTest::newRow("digits") << u"Waited 45 minutes"_s << u"waited 45 minutes"_s;
        // Nothing left but symbols gives an empty key, which evidence selection never takes.
        QTest::newRow("emoji only") << u"\U0001F621\U0001F621 !!!"_s << QString();
        QTest::newRow("punctuation only") << u"... ?!"_s << QString();
    }

    void quoteKeys()
    {
        QFETCH(QString, quote);
        QFETCH(QString, key);
        QCOMPARE(DashboardEvidence::normalizeQuoteKey(quote), key);
    }

    void evidenceSelectionKeepsTheBestOfEachKey()
    {
        // Rating 1 and a negative service verdict with the given confidence, created the given
        // number of seconds after base.
        const auto issue = [](int index, const QString &comment, double confidence, qint64 seconds) {
            return feedback(index, 1, comment, {}, {}, QList<Entry>{{C::service, true, P::negative, confidence}}, seconds);
        };
        // Same key at equal confidence: the newer wins. Punctuation only: never taken.
        DashboardStats stats = DashboardStats::fromFeedbacks(
            {issue(1, u"Slow service"_s, 0.8, 10), issue(2, u"slow   SERVICE!!"_s, 0.8, 20), issue(3, u"?!"_s, 0.99, 5)},
            DashboardPeriod::weekly);
        QCOMPARE(expanded(stats, C::service).issueCount, 3);
        QCOMPARE(expanded(stats, C::service).topEvidences.size(), 1);
        QCOMPARE(expanded(stats, C::service).topEvidences.first().feedbackId, u"f2"_s);

        // Seven distinct quotes: the five most confident, best first.
        QList<FeedbackModel> seven;
        for (int i = 0; i < 7; ++i)
            seven.append(issue(i, u"Quote number %1"_s.arg(i), 0.3 + 0.1 * i, i));
        std::reverse(seven.begin(), seven.end());
        stats = DashboardStats::fromFeedbacks(seven, DashboardPeriod::weekly);
        QStringList ids;
        for (const IssueEvidence &evidence : expanded(stats, C::service).topEvidences)
            ids.append(evidence.feedbackId);
        // The five highest, 0.9 down to 0.5, best first.
        QCOMPARE(ids, (QStringList{u"f6"_s, u"f5"_s, u"f4"_s, u"f3"_s, u"f2"_s}));
    }

    void boundedSelectionMatchesAFullSort()
    {
        // The accumulator keeps five candidates per category; the result must equal sorting every
        // evidence and walking the list (the order of the input must not matter either).
        QRandomGenerator random(42);
        QList<FeedbackModel> feedbacks;
        for (int i = 0; i < 600; ++i) {
            // Confidence comes from {0, 0.2, …, 1}, with twelve comment texts and creation times
            // within 50 s, so ties and repeated keys are common.
            const double confidence = double(random.bounded(6)) / 5.0;
            const QString comment = u"complaint %1"_s.arg(random.bounded(12));
            feedbacks.append(feedback(i, 1 + random.bounded(5), comment, {}, {},
                                      QList<Entry>{{C::food, true, P::negative, confidence}}, random.bounded(50)));
        }
        struct Candidate
        {
            IssueEvidence evidence;
            int index;
        };
        QList<Candidate> all;
        for (int i = 0; i < feedbacks.size(); ++i) {
            const FeedbackModel &f = feedbacks.at(i);
            all.append({IssueEvidence{f.id(), *f.comment(), f.rating(), f.aiAnalysis()->analysisFor(C::food).confidence(),
                                      P::negative, f.createdAt()},
                        i});
        }
        // stable_sort keeps input order among rows equal in confidence and time, which is the tie
        // rule the accumulator is expected to follow.
        std::stable_sort(all.begin(), all.end(), [](const Candidate &a, const Candidate &b) {
            if (a.evidence.confidence != b.evidence.confidence)
                return a.evidence.confidence > b.evidence.confidence;
            return a.evidence.createdAt > b.evidence.createdAt;
        });
        QSet<QString> seen;
        QList<IssueEvidence> expected;
        // The first row of each non-empty key wins, and the walk stops at five.
        for (const Candidate &candidate : all) {
            const QString key = DashboardEvidence::normalizeQuoteKey(candidate.evidence.quote);
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            expected.append(candidate.evidence);
            if (expected.size() == 5)
                break;
        }
        const DashboardStats stats = DashboardStats::fromFeedbacks(feedbacks, DashboardPeriod::allTime);
        QCOMPARE(expanded(stats, C::food).topEvidences, expected);
        // Every row has a negative food verdict, so all 600 count as issues.
        QCOMPARE(expanded(stats, C::food).issueCount, 600);

        // Page by page gives the same as all at once.
        DashboardStatsAccumulator accumulator;
        // Pages of 97 give six full pages and a last one of 18 (600 − 582); adding them in order
        // must give exactly the whole-list result.
        for (qsizetype start = 0; start < feedbacks.size(); start += 97)
            accumulator.add(feedbacks.mid(start, 97));
        QCOMPARE(accumulator.result(DashboardPeriod::allTime), stats);

        // Pages folded apart and merged in their order: the same figures and the same quotes, ties
        // between pages broken by arrival as before (only the weight sums may differ in their last bits).
        DashboardStatsAccumulator merged;
        for (qsizetype start = 0; start < feedbacks.size(); start += 97) {
            DashboardStatsAccumulator page;
            page.add(feedbacks.mid(start, 97));
            // Each page is folded by its own accumulator and merged in page order; the quotes must
            // equal the full sort's, so ties between pages go to the earlier page.
            merged.merge(page);
        }
        const DashboardStats fromPages = merged.result(DashboardPeriod::allTime);
        QCOMPARE(expanded(fromPages, C::food).topEvidences, expected);
        QCOMPARE(fromPages.totalFeedbacks, stats.totalFeedbacks);
        QCOMPARE(fromPages.averageRating, stats.averageRating);
        QCOMPARE(expanded(fromPages, C::food).issueCount, 600);
        QCOMPARE(expanded(fromPages, C::food).averageIssueRating, expanded(stats, C::food).averageIssueRating);
        // QCOMPARE compares doubles fuzzily, so weight sums added in another order still match.
        QCOMPARE(expanded(fromPages, C::food).negativeWeight, expanded(stats, C::food).negativeWeight);
        QCOMPARE(expanded(fromPages, C::food).score, expanded(stats, C::food).score);
    }

    void topLists()
    {
        // food and value tie on three ticks: category order decides.
        const DashboardStats tags = DashboardStats::fromFeedbacks(
            {feedback(1, 5, std::nullopt, {C::value, C::food}), feedback(2, 5, std::nullopt, {C::value, C::food}),
             feedback(3, 5, std::nullopt, {C::food}, {C::value}), feedback(4, 5, std::nullopt, {}, {C::drinks})},
            DashboardPeriod::weekly);
        // Only two entries are listed, food ahead of value.
        QCOMPARE(tags.topGuestTags.size(), 2);
        QCOMPARE(tags.topGuestTags.at(0).category, C::food);
        QCOMPARE(tags.topGuestTags.at(1).category, C::value);

        // Scores: service 0, drinks 50 (two mentions), food 50 (one mention), value 100.
        const DashboardStats scores = DashboardStats::fromFeedbacks(
            {feedback(1, 2, u"a"_s, {}, {C::service}), feedback(2, 3, u"b"_s, {C::food}, {C::food}),
             feedback(3, 3, u"c"_s, {C::drinks}), feedback(4, 3, u"d"_s, {}, {C::drinks}), feedback(5, 5, u"e"_s, {C::value})},
            DashboardPeriod::weekly);
        // At equal scores, more mentions rank first, so drinks comes ahead of food among the
        // strongest; the weakest run service at 0, then drinks.
        QCOMPARE(categoriesOf(scores.strongestCategories), (QList<C>{C::value, C::drinks}));
        QCOMPARE(categoriesOf(scores.weakestCategories), (QList<C>{C::service, C::drinks}));
        QCOMPARE(expanded(scores, C::drinks).averageOtherRating, 13.0 / 4.0); // the four without a drinks issue
    }

    void averageRatingText_data()
    {
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Each row gives a sum and count of ratings; 4.35 and 4.25 both round half up, not to the
        // even digit.
        QTest::newRow("4.35 rounds up") << 87 << 20 << u"4.4"_s;
        QTest::newRow("4.25 rounds up") << 85 << 20 << u"4.3"_s;
        QTest::newRow("4.333") << 13 << 3 << u"4.3"_s;
        QTest::newRow("whole") << 5 << 1 << u"5.0"_s;
        // 4.05 has no exact double, and the nearest one lies just below it, so getting 4.1 shows
        // the text is not rounded from that double.
        QTest::newRow("4.05 of many") << 40500 << 10000 << u"4.1"_s;
    }

    void averageRatingText()
    {
        QFETCH(int, sum);
        QFETCH(int, count);
        QFETCH(QString, text);
        QList<FeedbackModel> feedbacks;
        int left = sum;
        for (int i = 0; i < count; ++i) {
            // Gives each row as much as it can, up to 5, while leaving at least 1 for each later
            // row: 13 over 3 gives 5, 5, 3.
            const int rating = std::min(5, left - (count - i - 1));
            feedbacks.append(feedback(i, rating));
            left -= rating;
        }
        // The ratings add up exactly to the requested sum.
        QCOMPARE(left, 0);
        const DashboardStats stats = DashboardStats::fromFeedbacks(feedbacks, DashboardPeriod::weekly);
        QCOMPARE(stats.averageRatingText(), text);
        // Halves round away from zero: 12.5 gives 13 and −12.5 gives −13.
        QCOMPARE(dashboardRoundedRatio(125, 10), qint64(13)); // 12.5 → 13
        QCOMPARE(dashboardRoundedRatio(-125, 10), qint64(-13));
    }

    // The dashboard's periods are the feed's, under the dashboard's names: the feed opens with the
    // very period the figures summarise, and a name is written only for the issue theme's request.
    void periods()
    {
        // Each dashboard period compares equal to one feed scope.
        QCOMPARE(DashboardPeriod::daily, FeedbackPeriodScope::last24h);
        QCOMPARE(DashboardPeriod::weekly, FeedbackPeriodScope::last7Days);
        QCOMPARE(DashboardPeriod::monthly, FeedbackPeriodScope::last30Days);
        QCOMPARE(DashboardPeriod::allTime, FeedbackPeriodScope::all);
        // Link texts for the feed filter; all time has none.
        QCOMPARE(feedbackPeriodFilterLinkText(DashboardPeriod::daily), std::optional(u"24h"_s));
        QCOMPARE(feedbackPeriodFilterLinkText(DashboardPeriod::monthly), std::optional(u"30d"_s));
        QCOMPARE(feedbackPeriodFilterLinkText(DashboardPeriod::allTime), std::nullopt);
        QCOMPARE(DashboardPeriodX::name(DashboardPeriod::daily), u"daily"_s);
        QCOMPARE(DashboardPeriodX::name(DashboardPeriod::weekly), u"weekly"_s);
        QCOMPARE(DashboardPeriodX::name(DashboardPeriod::monthly), u"monthly"_s);
        QCOMPARE(DashboardPeriodX::name(DashboardPeriod::allTime), u"allTime"_s);
        // Passing a dashboard period to the feed's naming gives the feed's name for it.
        QCOMPARE(FeedbackPeriodScopeX::name(DashboardPeriod::weekly), u"last7Days"_s);
        QCOMPARE(DashboardPeriodX::toText(DashboardPeriod::allTime), u"DashboardPeriod.allTime"_s);
        const PUtcTimestamp now = PUtcTimestamp::parse(u"2026-03-29T12:00:00.000123Z"_s).value();
        // All time has no start; the other periods reach back one, seven and thirty days from now
        // and keep the microseconds.
        QVERIFY(!FeedbackPeriodScopeX::rangeStart(DashboardPeriod::allTime, now));
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(DashboardPeriod::daily, now)->toIsoString(), u"2026-03-28T12:00:00.000123Z"_s);
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(DashboardPeriod::weekly, now)->toIsoString(), u"2026-03-22T12:00:00.000123Z"_s);
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(DashboardPeriod::monthly, now)->toIsoString(), u"2026-02-27T12:00:00.000123Z"_s);
    }
};

P_TEST_GUILESS_MAIN(TestDashboardStats)
#include "test_dashboard_stats.moc"
