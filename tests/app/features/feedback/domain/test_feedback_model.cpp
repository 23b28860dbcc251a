/*
 * Exercises FeedbackModel::fromJson and the helpers around it by parsing rows that start from one
 * complete, valid row and change a single column or analysis entry at a time. baseRow supplies
 * that row. withAnalysis grafts an ai_analysis object onto it. failureOf turns a thrown PException
 * into its text, so failing rows can be checked by message. Data-driven slots pair a _data table
 * with a slot that fetches each column and applies it to a fresh base row. Other slots cover
 * table-label lookup and the text forms of the enumerations.
 */
#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using C = FeedbackCategory;

// Every column is filled: rating 4, one positive tag (food), one negative tag (service) and a null
// ai_analysis, so a row parsed unchanged has no analysis.
QJsonObject baseRow()
{
    return QJsonObject{{"id", "f-1"},
                       {"restaurant_id", "r-1"},
                       {"table_id", "t-1"},
                       {"rating", 4},
                       {"comment", "Great pasta, slow service"},
                       {"ip_hash", "abc"},
                       {"tags", QJsonArray{"food"}},
                       {"negative_tags", QJsonArray{"service"}},
                       {"ai_analysis", QJsonValue::Null},
                       {"created_at", "2026-03-01T09:05:07.123456+00:00"}};
}

// Replaces the null ai_analysis with an object of summary and categories; passing null or a number
// as summary reaches the summary fallback and its type failure.
QJsonObject withAnalysis(const QJsonObject &categories, const QJsonValue &summary = u"Good food"_s)
{
    QJsonObject row = baseRow();
    row["ai_analysis"] = QJsonObject{{"summary", summary}, {"categories", categories}};
    return row;
}

FeedbackModel parsed(const QJsonObject &row)
{
    return FeedbackModel::fromJson(row);
}

// A row that parses yields "no failure", which begins with neither TypeError nor FormatException,
// so malformedRowsFail still fails for it.
QString failureOf(const QJsonObject &row)
{
    try {
        FeedbackModel::fromJson(row);
    } catch (const PException &error) {
        return error.toText();
    }
    return u"no failure"_s;
}

} // namespace

// Reading feedback rows: the typed columns, the category lists, the AI analysis with its fallbacks,
// the derived category lists and the issue signal, and malformed rows failing with a clear error.
class TestFeedbackModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every accessor is checked against baseRow; the +00:00 offset is printed back as Z with all
    // six fractional digits kept.
    void readsAWholeRowKeepingMicroseconds()
    {
        const FeedbackModel feedback = parsed(baseRow());
        QCOMPARE(feedback.id(), u"f-1"_s);
        QCOMPARE(feedback.restaurantId(), u"r-1"_s);
        QCOMPARE(feedback.tableId(), std::optional(u"t-1"_s));
        QCOMPARE(feedback.rating(), 4);
        QCOMPARE(feedback.comment(), std::optional(u"Great pasta, slow service"_s));
        QCOMPARE(feedback.ipHash(), std::optional(u"abc"_s));
        QCOMPARE(feedback.tags(), QList<C>{C::food});
        QCOMPARE(feedback.negativeTags(), QList<C>{C::service});
        QVERIFY(!feedback.aiAnalysis());
        QCOMPARE(feedback.createdAt().toIsoString(), u"2026-03-01T09:05:07.123456Z"_s);

        // An offset is read as the same instant in UTC.
        QJsonObject shifted = baseRow();
        // Two hours ahead at +02:00 is the same instant, so the whole model compares equal,
        // created time included.
        shifted["created_at"] = u"2026-03-01T11:05:07.123456+02:00"_s;
        QCOMPARE(parsed(shifted), feedback);
        // One microsecond later makes the models unequal, so equality does not round the time to
        // milliseconds.
        shifted["created_at"] = u"2026-03-01T09:05:07.123457Z"_s;
        QVERIFY(!(parsed(shifted) == feedback));
    }

    void optionalColumnsMayBeNullOrMissing()
    {
        // table_id, ip_hash, negative_tags and ai_analysis are absent while comment and tags are
        // null; both ways read as empty, and rating 4.9 reads as 4, cut rather than rounded.
        QJsonObject row{{"id", "f-2"}, {"restaurant_id", "r-1"}, {"rating", 4.9}, {"created_at", "2026-03-01T09:05:07Z"},
                        {"comment", QJsonValue::Null}, {"tags", QJsonValue::Null}};
        const FeedbackModel feedback = parsed(row);
        QCOMPARE(feedback.rating(), 4);
        QVERIFY(!feedback.tableId());
        QVERIFY(!feedback.comment());
        QVERIFY(!feedback.ipHash());
        QVERIFY(feedback.tags().isEmpty());
        QVERIFY(feedback.negativeTags().isEmpty());
        QVERIFY(!feedback.aiAnalysis());
    }

    // Each value is put into both tags and negative_tags, so both lists share one filtering rule:
    // only exact, case-matching text ids are kept, and non-text items and unknown ids such as
    // "pizza" are skipped.
    void categoryLists_data()
    {
        QTest::addColumn<QJsonValue>("tags");
        QTest::addColumn<QList<C>>("expected");
        QTest::newRow("unknown ids dropped, order and repeats kept")
            << QJsonValue(QJsonArray{"food", "pizza", "value", "food"}) << QList<C>{C::food, C::value, C::food};
        QTest::newRow("a number is no id") << QJsonValue(QJsonArray{1, "drinks"}) << QList<C>{C::drinks};
        QTest::newRow("ids are case-sensitive") << QJsonValue(QJsonArray{"Food", "ATMOSPHERE"}) << QList<C>{};
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QList<C>{};
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QList<C>{};
    }

    void categoryLists()
    {
        QFETCH(QJsonValue, tags);
        QFETCH(QList<C>, expected);
        QJsonObject row = baseRow();
        row.remove("tags");
        row.remove("negative_tags");
        // The "missing" row leaves both keys removed; every other row sets them.
        if (!tags.isUndefined()) {
            row["tags"] = tags;
            row["negative_tags"] = tags;
        }
        const FeedbackModel feedback = parsed(row);
        QCOMPARE(feedback.tags(), expected);
        QCOMPARE(feedback.negativeTags(), expected);
    }

    // Only a JSON object counts as an analysis, and text holding JSON is not parsed; an object
    // whose parts cannot be read still yields an analysis with every field at its default.
    void analysisShapes_data()
    {
        QTest::addColumn<QJsonValue>("analysis");
        QTest::addColumn<bool>("present");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("list") << QJsonValue(QJsonArray{1, 2}) << false;
        QTest::newRow("text") << QJsonValue(u"{\"summary\":\"x\"}"_s) << false;
        QTest::newRow("number") << QJsonValue(3) << false;
        QTest::newRow("empty object") << QJsonValue(QJsonObject{}) << true;
        QTest::newRow("categories a list") << QJsonValue(QJsonObject{{"categories", QJsonArray{"food"}}}) << true;
        QTest::newRow("categories text") << QJsonValue(QJsonObject{{"categories", "food"}}) << true;
        // Category entries that are not objects (true, "negative") are skipped like absent ones.
        QTest::newRow("entries not objects")
            << QJsonValue(QJsonObject{{"categories", QJsonObject{{"food", true}, {"value", "negative"}}}}) << true;
    }

    void analysisShapes()
    {
        QFETCH(QJsonValue, analysis);
        QFETCH(bool, present);
        QJsonObject row = baseRow();
        row["ai_analysis"] = analysis;
        const FeedbackModel feedback = parsed(row);
        QCOMPARE(bool(feedback.aiAnalysis()), present);
        if (present) {
            // Nothing readable: summary "" and all five categories, in order, not mentioned.
            QCOMPARE(*feedback.aiAnalysis(), FeedbackAIAnalysis());
            QCOMPARE(feedback.aiAnalysis()->summary(), QString());
            QCOMPARE(feedback.aiAnalysis()->categories().size(), size_t(5));
            QVERIFY(feedback.aiAnalysis()->mentionedCategories().isEmpty());
        }
    }

    // Checks how each category entry falls back when a field has the wrong shape or letter case,
    // and which categories end up counted as mentioned.
    void categoryEntryFallbacks()
    {
        const QJsonObject row = withAnalysis(
            QJsonObject{{"food", QJsonObject{{"mentioned", "true"}, {"polarity", "Negative"}, {"confidence", 0.8}}},
                        {"drinks", QJsonObject{{"mentioned", true}, {"polarity", "mixed"}, {"confidence", 1},
                                               {"evidence", "the wine"}}},
                        {"service", QJsonObject{{"mentioned", 1}, {"polarity", QJsonValue::Null}}},
                        {"value", QJsonObject{{"mentioned", true}, {"polarity", "positive"}, {"confidence", 1.7}}},
                        {"ambience", QJsonObject{{"mentioned", true}}}},
            QJsonValue::Null);
        const FeedbackAIAnalysis analysis = *parsed(row).aiAnalysis();
        QCOMPARE(analysis.summary(), QString());
        // mentioned as the text "true" is not the boolean, so it reads false; "Negative" does not
        // match the lowercase id, so polarity is none; confidence 0.8 is kept and the missing
        // evidence is nullopt.
        QCOMPARE(analysis.analysisFor(C::food), FeedbackCategoryAnalysis(false, FeedbackPolarity::none, 0.8, std::nullopt));
        // An integer confidence of 1 reads as 1.0, and evidence text is kept.
        QCOMPARE(analysis.analysisFor(C::drinks),
                 FeedbackCategoryAnalysis(true, FeedbackPolarity::mixed, 1.0, u"the wine"_s));
        // mentioned given as the number 1 and a null polarity leave an entry equal to
        // notMentioned.
        QCOMPARE(analysis.analysisFor(C::service), FeedbackCategoryAnalysis::notMentioned);
        // "ambience" is not a category id, so its entry is ignored and atmosphere has none.
        QCOMPARE(analysis.analysisFor(C::atmosphere), FeedbackCategoryAnalysis::notMentioned);
        // Confidence is kept as delivered, also outside 0..1.
        QCOMPARE(analysis.analysisFor(C::value).confidence(), 1.7);
        // Only entries whose mentioned is the boolean true are listed, in the fixed category order
        // rather than the JSON key order.
        QCOMPARE(analysis.mentionedCategories(), (QList<C>{C::drinks, C::value}));
    }

    // relevantCategories joins tags, negative tags and the categories the AI mentions, lists each
    // category once and keeps the fixed category order.
    void relevantCategories_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QList<C>>("expected");
        QJsonObject plain = baseRow();
        plain["tags"] = QJsonArray{};
        plain["negative_tags"] = QJsonArray{};
        QTest::newRow("nothing") << plain << QList<C>{};
        QJsonObject both = plain;
        both["tags"] = QJsonArray{"service", "food"};
        both["negative_tags"] = QJsonArray{"service"};
        // service sits in both lists but appears once, and food comes first although it was tagged
        // second.
        QTest::newRow("tagged both ways once, fixed order") << both << QList<C>{C::food, C::service};
        QJsonObject analysed = withAnalysis(QJsonObject{{"value", QJsonObject{{"mentioned", true}}},
                                                        {"drinks", QJsonObject{{"mentioned", false}}}});
        analysed["tags"] = QJsonArray{};
        analysed["negative_tags"] = QJsonArray{};
        // drinks is in the analysis but with mentioned false, so it is left out.
        QTest::newRow("only the AI mentions value") << analysed << QList<C>{C::value};
        QJsonObject mixed = analysed;
        mixed["negative_tags"] = QJsonArray{"atmosphere"};
        QTest::newRow("tags and analysis") << mixed << QList<C>{C::atmosphere, C::value};
    }

    void relevantCategories()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QList<C>, expected);
        QCOMPARE(parsed(row).relevantCategories(), expected);
    }

    // The signal is on when food is tagged negative, or when the AI mentions food with a negative
    // or mixed polarity. A positive tag does not cancel an AI mixed verdict. A negative tag holds
    // even when the AI says positive.
    void issueSignal_data()
    {
        QTest::addColumn<QJsonArray>("tags");
        QTest::addColumn<QJsonArray>("negativeTags");
        QTest::addColumn<QJsonValue>("entry");
        QTest::addColumn<bool>("signal");
        const auto verdict = [](bool mentioned, const char *polarity) {
            return QJsonValue(QJsonObject{{"mentioned", mentioned}, {"polarity", polarity}});
        };
        QTest::newRow("positive tag, AI positive") << QJsonArray{"food"} << QJsonArray{} << verdict(true, "positive") << false;
        QTest::newRow("positive tag, AI mixed") << QJsonArray{"food"} << QJsonArray{} << verdict(true, "mixed") << true;
        QTest::newRow("AI negative, not mentioned") << QJsonArray{} << QJsonArray{} << verdict(false, "negative") << false;
        QTest::newRow("AI negative") << QJsonArray{} << QJsonArray{} << verdict(true, "negative") << true;
        QTest::newRow("negative tag, AI positive") << QJsonArray{} << QJsonArray{"food"} << verdict(true, "positive") << true;
        QTest::newRow("negative tag, no analysis") << QJsonArray{} << QJsonArray{"food"} << QJsonValue() << true;
        QTest::newRow("no tags, no analysis") << QJsonArray{} << QJsonArray{} << QJsonValue() << false;
    }

    void issueSignal()
    {
        QFETCH(QJsonArray, tags);
        QFETCH(QJsonArray, negativeTags);
        QFETCH(QJsonValue, entry);
        QFETCH(bool, signal);
        // An undefined entry keeps the base row's null analysis; any other value, null included,
        // becomes the food entry of an analysis.
        QJsonObject row = entry.isUndefined() ? baseRow() : withAnalysis(QJsonObject{{"food", entry}});
        row["tags"] = tags;
        row["negative_tags"] = negativeTags;
        const FeedbackModel feedback = parsed(row);
        QCOMPARE(feedback.hasNegativeIssueSignal(C::food), signal);
        // drinks is never tagged or analysed in any row, so it never signals.
        QVERIFY(!feedback.hasNegativeIssueSignal(C::drinks));
    }

    // Two tables share the id t-2, and the first in the list wins ("Patio", not "Copy"); a null
    // id, an unknown id and an empty list all give nullopt.
    void tableLabel()
    {
        const PUtcTimestamp at;
        const QList<TableModel> tables{TableModel(u"t-1"_s, u"r-1"_s, u"Window"_s, u"a"_s, at),
                                       TableModel(u"t-2"_s, u"r-1"_s, u"Patio"_s, u"b"_s, at),
                                       TableModel(u"t-2"_s, u"r-1"_s, u"Copy"_s, u"c"_s, at)};
        QCOMPARE(resolveFeedbackTableLabel(u"t-2"_s, tables), std::optional(u"Patio"_s));
        QCOMPARE(resolveFeedbackTableLabel(std::nullopt, tables), std::nullopt);
        QCOMPARE(resolveFeedbackTableLabel(u"t-9"_s, tables), std::nullopt);
        QCOMPARE(resolveFeedbackTableLabel(u"t-1"_s, {}), std::nullopt);
    }

    // toText yields "Type.value"; fromId inverts id for every category and turns a non-text value
    // into nullopt.
    void enumerationTexts()
    {
        QCOMPARE(FeedbackCategoryX::toText(C::food), u"FeedbackCategory.food"_s);
        QCOMPARE(FeedbackPolarityX::toText(FeedbackPolarity::none), u"FeedbackPolarity.none"_s);
        for (const C category : FeedbackCategoryX::all())
            QCOMPARE(FeedbackCategoryX::fromId(FeedbackCategoryX::id(category)), std::optional(category));
        QCOMPARE(FeedbackCategoryX::fromId(QJsonValue(1)), std::nullopt);
    }

    // Each row breaks one column of baseRow, or one field of a food analysis entry. The expected
    // text has the form "Kind: path: reason", where the path starts at feedbacks and descends into
    // nested keys. A missing key reports "got nothing" and null reports "got null".
    void malformedRowsFail_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("failure");
        // An undefined value removes the key; anything else overwrites it.
        const auto change = [](const QString &key, const QJsonValue &value) {
            QJsonObject row = baseRow();
            if (value.isUndefined())
                row.remove(key);
            else
                row[key] = value;
            return row;
        };
        const auto entry = [](const QJsonObject &food) { return withAnalysis(QJsonObject{{"food", food}}); };
        QTest::newRow("id missing") << change("id", QJsonValue::Undefined)
                                    << u"TypeError: feedbacks.id: expected text, got nothing"_s;
        QTest::newRow("id a number") << change("id", 7) << u"TypeError: feedbacks.id: expected text, got number"_s;
        QTest::newRow("restaurant_id null")
            << change("restaurant_id", QJsonValue::Null) << u"TypeError: feedbacks.restaurant_id: expected text, got null"_s;
        QTest::newRow("rating as text") << change("rating", "5") << u"TypeError: feedbacks.rating: expected a number, got text"_s;
        QTest::newRow("rating missing")
            << change("rating", QJsonValue::Undefined) << u"TypeError: feedbacks.rating: expected a number, got nothing"_s;
        // 1e300 is a number, so there is no TypeError; it is rejected as a FormatException because
        // it does not fit an integer.
        QTest::newRow("rating past the integer range") << change("rating", 1e300) << u"FormatException: feedbacks.rating: out of range"_s;
        QTest::newRow("created_at missing")
            << change("created_at", QJsonValue::Undefined) << u"TypeError: feedbacks.created_at: expected text, got nothing"_s;
        QTest::newRow("created_at not a date")
            << change("created_at", "yesterday") << u"FormatException: feedbacks.created_at: invalid date format"_s;
        QTest::newRow("table_id a number")
            << change("table_id", 3) << u"TypeError: feedbacks.table_id: expected text or null, got number"_s;
        QTest::newRow("comment an object")
            << change("comment", QJsonObject{}) << u"TypeError: feedbacks.comment: expected text or null, got object"_s;
        QTest::newRow("tags an object")
            << change("tags", QJsonObject{{"food", true}}) << u"TypeError: feedbacks.tags: expected a list or null, got object"_s;
        QTest::newRow("negative_tags text")
            << change("negative_tags", "food") << u"TypeError: feedbacks.negative_tags: expected a list or null, got text"_s;
        // An empty categories object isolates the failure to the numeric summary.
        QTest::newRow("summary a number")
            << withAnalysis({}, 3) << u"TypeError: feedbacks.ai_analysis.summary: expected text or null, got number"_s;
        QTest::newRow("polarity a number")
            << entry({{"mentioned", true}, {"polarity", 1}})
            << u"TypeError: feedbacks.ai_analysis.categories.food.polarity: expected text or null, got number"_s;
        QTest::newRow("confidence as text")
            << entry({{"confidence", "0.9"}})
            << u"TypeError: feedbacks.ai_analysis.categories.food.confidence: expected a number or null, got text"_s;
        // Non-finite confidences fail, while a finite one outside 0..1, such as 1.7 in
        // categoryEntryFallbacks, is kept.
        QTest::newRow("confidence NaN")
            << entry({{"confidence", std::numeric_limits<double>::quiet_NaN()}})
            << u"FormatException: feedbacks.ai_analysis.categories.food.confidence: not a finite number"_s;
        QTest::newRow("confidence infinite")
            << entry({{"confidence", std::numeric_limits<double>::infinity()}})
            << u"FormatException: feedbacks.ai_analysis.categories.food.confidence: not a finite number"_s;
        QTest::newRow("evidence a list")
            << entry({{"evidence", QJsonArray{"x"}}})
            << u"TypeError: feedbacks.ai_analysis.categories.food.evidence: expected text or null, got array"_s;
    }

    void malformedRowsFail()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, failure);
        // startsWith lets the message carry further detail; the second failureOf call only
        // supplies the text shown when the check fails.
        QVERIFY2(failureOf(row).startsWith(failure), qPrintable(failureOf(row)));
    }
};

// The test class is declared in this .cpp file, so its Q_OBJECT code comes from the moc file
// included after the main macro.
P_TEST_GUILESS_MAIN(TestFeedbackModel)
#include "test_feedback_model.moc"
