/*
 * Tests the feed's filter value types: copying with changes, the JSON object stored in saved
 * filters and its fallbacks, period start times, the mappings between scopes, categories, ratings
 * and link texts, feed locations and their read-back through a query parser, parsing of preset
 * rows, and default names for new saved filters. Most cases are data-driven: each _data slot adds
 * rows that QFETCH reads in the slot of the same name.
 */
#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Needed so these types can be columns in QTest::addColumn and read with QFETCH.
Q_DECLARE_METATYPE(FeedbackFeedLink)
Q_DECLARE_METATYPE(FeedbackFiltersState)

namespace {

FeedbackFeedLink readBack(const QString &location)
{
    // Only the text after the first '?' is parsed; a location without one gives an empty query, so
    // every field reads back as absent.
    const qsizetype mark = location.indexOf(u'?');
    const QUrlQuery query(mark < 0 ? QString() : location.mid(mark + 1));
    // The lookup returns nullopt for names the query lacks and fully decoded values otherwise, so
    // "%20" reads back as a space.
    return FeedbackFeedLink::fromQuery([&query](const QString &name) -> std::optional<QString> {
        if (!query.hasQueryItem(name))
            return std::nullopt;
        return query.queryItemValue(name, QUrl::FullyDecoded);
    });
}

FeedbackFilterPreset namedPreset(const QString &name)
{
    // Only the name varies; id, restaurant, filters and timestamps are fixed.
    return FeedbackFilterPreset(u"p"_s, u"r"_s, name, {}, PUtcTimestamp(), PUtcTimestamp());
}

} // namespace

// The feed's filter vocabulary: copy rules, the object stored in saved filters, period starts, the
// feed links other pages build, and the default names of new saved filters.
class TestFeedbackFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyWithChangesOnlyWhatIsGiven()
    {
        const FeedbackFiltersState start{.category = FeedbackFilter::food, .tableId = u"t-1"_s};
        // Empty changes leave the state equal to the original.
        QCOMPARE(start.copyWith({}), start);
        // Only the given field changes; category and table are kept.
        const FeedbackFiltersState rated = start.copyWith({.rating = FeedbackRatingScope::twoStars});
        QCOMPARE(rated.rating, FeedbackRatingScope::twoStars);
        QCOMPARE(rated.category, FeedbackFilter::food);
        QCOMPARE(rated.tableId, std::optional(u"t-1"_s));
        QCOMPARE(start.copyWith({.tableId = u"t-2"_s}).tableId, std::optional(u"t-2"_s));
        // Clearing wins over a given table.
        QCOMPARE(start.copyWith({.tableId = u"t-2"_s, .clearTableId = true}).tableId, std::nullopt);
    }

    void presetObjectRoundTrip()
    {
        // The default state stores every scope as "all" and the table as null.
        QCOMPARE(FeedbackFiltersState().toPresetJson(),
                 (QJsonObject{{"period", "all"}, {"rating", "all"}, {"tableId", QJsonValue::Null}, {"category", "all"},
                              {"polarity", "all"}}));
        // Positional order: category, polarity, rating, period, table id.
        const FeedbackFiltersState full{FeedbackFilter::atmosphere, FeedbackPolarityScope::issueEvidence,
                                        FeedbackRatingScope::fiveStars, FeedbackPeriodScope::last30Days, u"t-7"_s};
        QCOMPARE(full.toPresetJson(),
                 (QJsonObject{{"period", "last30Days"}, {"rating", "fiveStars"}, {"tableId", "t-7"},
                              {"category", "atmosphere"}, {"polarity", "issueEvidence"}}));
        QCOMPARE(FeedbackFiltersState::fromPresetJson(full.toPresetJson()), full);
    }

    void presetObjectFallbacks_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<FeedbackFiltersState>("expected");
        // Wrong-case "Food", numeric polarity and an empty table id fall back to all or absent,
        // while the readable period and rating are kept.
        QTest::newRow("unreadable values give all")
            << QJsonObject{{"period", "last7Days"}, {"rating", "fourStars"}, {"tableId", ""}, {"category", "Food"},
                           {"polarity", 3}}
            << FeedbackFiltersState{.rating = FeedbackRatingScope::fourStars, .period = FeedbackPeriodScope::last7Days};
        QTest::newRow("empty object") << QJsonObject{} << FeedbackFiltersState();
        // A non-string table id is dropped without stopping the other fields from being read.
        QTest::newRow("table id a number") << QJsonObject{{"tableId", 5}, {"polarity", "neutralOnly"}}
                                           << FeedbackFiltersState{.polarity = FeedbackPolarityScope::neutralOnly};
    }

    void presetObjectFallbacks()
    {
        QFETCH(QJsonObject, json);
        QFETCH(FeedbackFiltersState, expected);
        QCOMPARE(FeedbackFiltersState::fromPresetJson(json), expected);
    }

    void periodStartsAreExactSeconds()
    {
        // The microsecond part .000001 must survive every subtraction.
        const PUtcTimestamp now = PUtcTimestamp::parse(u"2026-03-29T12:00:00.000001Z").value();
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(FeedbackPeriodScope::all, now), std::nullopt);
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(FeedbackPeriodScope::last24h, now)->toIsoString(),
                 u"2026-03-28T12:00:00.000001Z"_s);
        // 604800 s is 7 × 86400 s and 2592000 s is 30 × 86400 s; last24h likewise moves back
        // exactly 86400 s.
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(FeedbackPeriodScope::last7Days, now), now - 604800s);
        QCOMPARE(FeedbackPeriodScopeX::rangeStart(FeedbackPeriodScope::last30Days, now), now - 2592000s);
    }

    void scopeMappings()
    {
        QCOMPARE(FeedbackFilterX::category(FeedbackFilter::all), std::nullopt);
        QCOMPARE(FeedbackFilterX::category(FeedbackFilter::value), std::optional(FeedbackCategory::value));
        QCOMPARE(FeedbackFilterX::category(FeedbackFilter::food), std::optional(FeedbackCategory::food));
        QCOMPARE(FeedbackRatingScopeX::rating(FeedbackRatingScope::all), std::nullopt);
        QCOMPARE(FeedbackRatingScopeX::rating(FeedbackRatingScope::threeStars), std::optional(3));
        QCOMPARE(feedbackPolarityScope(FeedbackPolarityFilter::neutralOnly), FeedbackPolarityScope::neutralOnly);
        // A link's period is the feed's period itself; a text that names none is refused.
        static_assert(std::is_same_v<FeedbackPeriodFilter, FeedbackPeriodScope>);
        // Link texts are short codes such as "7d"; unknown or empty codes are refused.
        QCOMPARE(feedbackPeriodFilterFromLink(u"7d"_s), std::optional(FeedbackPeriodScope::last7Days));
        QCOMPARE(feedbackPeriodFilterFromLink(u"1y"_s), std::nullopt);
        QCOMPARE(feedbackPeriodFilterFromLink(u""_s), std::nullopt);
        QCOMPARE(FeedbackPolarityScopeX::toText(FeedbackPolarityScope::issueEvidence),
                 u"FeedbackPolarityScope.issueEvidence"_s);
    }

    void feedLocation_data()
    {
        QTest::addColumn<FeedbackFeedLink>("link");
        QTest::addColumn<QString>("location");
        // Fields that are absent, empty or "all" are left out of the location entirely.
        QTest::newRow("nothing") << FeedbackFeedLink{} << u"/feedback"_s;
        QTest::newRow("empty selection") << FeedbackFeedLink{.selectedFeedbackId = u""_s} << u"/feedback"_s;
        QTest::newRow("all filters all")
            << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::all, .period = FeedbackPeriodFilter::all}
            << u"/feedback"_s;
        // Parameters appear in the order id, category, polarity, period, and issueEvidence is
        // written as "issues".
        QTest::newRow("biggest issue")
            << FeedbackFeedLink{.category = FeedbackCategory::service,
                                .polarity = FeedbackPolarityFilter::issueEvidence,
                                .period = FeedbackPeriodFilter::last7Days}
            << u"/feedback?category=service&polarity=issues&period=7d"_s;
        QTest::newRow("each polarity its own text: positive")
            << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::positiveOnly} << u"/feedback?polarity=positive"_s;
        QTest::newRow("each polarity its own text: neutral")
            << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::neutralOnly} << u"/feedback?polarity=neutral"_s;
        QTest::newRow("each polarity its own text: negative")
            << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::negativeOnly} << u"/feedback?polarity=negative"_s;
        // The id is percent-encoded, including '&', '=', '/', spaces and non-ASCII letters, so it
        // cannot break the query.
        QTest::newRow("selection first, encoded")
            << FeedbackFeedLink{u"a b&c=d/é"_s, FeedbackCategory::drinks, std::nullopt, FeedbackPeriodFilter::last24h}
            << u"/feedback?id=a%20b%26c%3Dd%2F%C3%A9&category=drinks&period=24h"_s;
        QTest::newRow("30 days") << FeedbackFeedLink{.period = FeedbackPeriodFilter::last30Days}
                                 << u"/feedback?period=30d"_s;
    }

    void feedLocation()
    {
        QFETCH(FeedbackFeedLink, link);
        QFETCH(QString, location);
        QCOMPARE(feedbackFeedLocation(link), location);
        // The router reads back what was asked (all reads back as absent, an empty id too).
        FeedbackFeedLink expected = link;
        if (expected.polarity == FeedbackPolarityFilter::all)
            expected.polarity.reset();
        if (expected.period == FeedbackPeriodFilter::all)
            expected.period.reset();
        if (expected.selectedFeedbackId && expected.selectedFeedbackId->isEmpty())
            expected.selectedFeedbackId.reset();
        QCOMPARE(readBack(location), expected);
    }

    void presetRows()
    {
        const QJsonObject row{{"id", "p-1"},
                              {"restaurant_id", "r-1"},
                              {"filters", QJsonObject{{"rating", "oneStar"}, {"tableId", "t-1"}}},
                              {"created_at", "2026-02-01T10:00:00.000123+00:00"},
                              {"updated_at", "2026-02-01T10:00:00.000123+00:00"}};
        const FeedbackFilterPreset preset = FeedbackFilterPreset::fromJson(row);
        // A row without a name gets the name "Filter".
        QCOMPARE(preset.name(), u"Filter"_s);
        QCOMPARE(preset.filters(), (FeedbackFiltersState{.rating = FeedbackRatingScope::oneStar, .tableId = u"t-1"_s}));
        // A +00:00 offset is normalised to Z with the microseconds kept.
        QCOMPARE(preset.createdAt().toIsoString(), u"2026-02-01T10:00:00.000123Z"_s);
        // toJson and fromJson round-trip to an equal preset.
        QCOMPARE(FeedbackFilterPreset::fromJson(preset.toJson()), preset);

        QJsonObject nullFilters = row;
        nullFilters["filters"] = QJsonValue::Null;
        nullFilters["name"] = u"Lunch"_s;
        // Null filters read as the default state, and so does an array below.
        QCOMPARE(FeedbackFilterPreset::fromJson(nullFilters).filters(), FeedbackFiltersState());
        QCOMPARE(FeedbackFilterPreset::fromJson(nullFilters).name(), u"Lunch"_s);
        nullFilters["filters"] = QJsonArray{"x"};
        QCOMPARE(FeedbackFilterPreset::fromJson(nullFilters).filters(), FeedbackFiltersState());

        QJsonObject broken = row;
        broken.remove("updated_at");
        // A missing timestamp throws PTypeError, while a present but unparsable one throws
        // PFormatException.
        QVERIFY_THROWS_EXCEPTION(PTypeError, FeedbackFilterPreset::fromJson(broken));
        broken["updated_at"] = u"soon"_s;
        QVERIFY_THROWS_EXCEPTION(PFormatException, FeedbackFilterPreset::fromJson(broken));
    }

    void generatedNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QStringList{} << u"Filter 1"_s;
        // The largest number after "Filter " plus one: 10 + 1 = 11; names of other shapes are
        // ignored.
        QTest::newRow("largest plus one") << QStringList{u"Filter 2"_s, u"Filter 10"_s, u"Lunch"_s} << u"Filter 11"_s;
        QTest::newRow("trimmed, any white space")
            << QStringList{u"  Filter\t\u00a04  "_s, u"filter 9"_s, u"Filter 5b"_s, u"Filter"_s} << u"Filter 5"_s;
        // 007 reads as 7, so the next is 8.
        QTest::newRow("leading zeros") << QStringList{u"Filter 007"_s} << u"Filter 8"_s;
        // A number too large for 64 bits is ignored, leaving 3 as the largest.
        QTest::newRow("too long for 64 bits") << QStringList{u"Filter 3"_s, u"Filter 99999999999999999999"_s}
                                              << u"Filter 4"_s;
        // The largest signed 64-bit value is ignored because adding one would overflow, so 2 is
        // the largest.
        QTest::newRow("the largest 64-bit number has no successor")
            << QStringList{u"Filter 9223372036854775807"_s, u"Filter 2"_s} << u"Filter 3"_s;
        QTest::newRow("one below the largest")
            << QStringList{u"Filter 9223372036854775806"_s} << u"Filter 9223372036854775807"_s;
        // Only ASCII digits count, so this name is ignored and numbering starts at 1.
        QTest::newRow("digits other than 0-9 do not count") << QStringList{u"Filter \u0664"_s} << u"Filter 1"_s;
    }

    void generatedNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, next);
        QList<FeedbackFilterPreset> presets;
        // Each name becomes a preset that differs from the others only in its name.
        for (const QString &name : names)
            presets.append(namedPreset(name));
        QCOMPARE(nextGeneratedFilterName(presets), next);
    }
};

P_TEST_GUILESS_MAIN(TestFeedbackFilters)
#include "test_feedback_filters.moc"
