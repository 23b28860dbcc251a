/*
 * Checks how AISummaryModel::fromJson reads a summary row: plain fields, period dates, rows it
 * rejects, how feedback_count is truncated and clamped, summary_text that carries the generator's
 * JSON answer, and loose topic and highlight entries. row builds a complete, readable row that
 * each test changes by overriding keys or removing them afterwards. labels and summaries reduce
 * topics and highlights to string lists so whole lists compare in one step. Rejections are told
 * apart only by the PException's typeName, TypeError for a wrong JSON type and FormatException for
 * unreadable text.
 */
#include "app/features/insights/domain/ai_summary_model.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject row(const QJsonObject &overrides = {})
{
    // Every default here reads cleanly, so a failing case fails only for the key it changes.
    QJsonObject json{{u"id"_s, u"s1"_s},
                     {u"restaurant_id"_s, u"r1"_s},
                     {u"period_type"_s, u"weekly"_s},
                     {u"period_start"_s, u"2026-12-07"_s},
                     {u"period_end"_s, u"2026-12-13"_s},
                     {u"summary_text"_s, u"Guests loved the pasta."_s},
                     {u"topics"_s, QJsonArray()},
                     {u"highlights"_s, QJsonArray()},
                     {u"avg_rating"_s, 4.5},
                     {u"feedback_count"_s, 12},
                     {u"created_at"_s, u"2026-12-14T09:00:00.123456Z"_s}};
    // insert replaces a key that is already there, so an override wins over the default, a null
    // value included.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

QJsonObject topic(const QString &label, int mentions = 0)
{
    // mention_count defaults to 0, the count the model gives a topic that names none.
    return QJsonObject{{u"label"_s, label}, {u"mention_count"_s, mentions}};
}

QStringList labels(const QList<AISummaryTopic> &topics)
{
    QStringList out;
    for (const AISummaryTopic &t : topics)
        out.append(t.label());
    return out;
}

QStringList summaries(const QList<AISummaryHighlight> &highlights)
{
    QStringList out;
    for (const AISummaryHighlight &h : highlights)
        out.append(h.summary());
    return out;
}

} // namespace

// What the generator writes into a summary row, and how much of it can be read.
class TestAISummaryModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainRowIsReadAsIs()
    {
        const AISummaryModel summary = AISummaryModel::fromJson(row());
        QCOMPARE(summary.id(), u"s1"_s);
        QCOMPARE(summary.periodType(), u"weekly"_s);
        QCOMPARE(summary.periodStart(), QDate(2026, 12, 7));
        QCOMPARE(summary.periodEnd(), QDate(2026, 12, 13));
        QCOMPARE(summary.summaryText(), u"Guests loved the pasta."_s);
        QCOMPARE(summary.avgRating(), std::optional<double>(4.5));
        QCOMPARE(summary.feedbackCount(), std::optional<int>(12));
        // The microsecond digits of created_at survive reading and writing back.
        QCOMPARE(summary.createdAt().toIsoString(), u"2026-12-14T09:00:00.123456Z"_s);
        QVERIFY(summary.topics().isEmpty());
    }

    // Dates are the calendar dates written, never shifted by a zone.
    void periodDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("bare date") << u"2026-12-07"_s << QDate(2026, 12, 7);
        QTest::newRow("time in UTC") << u"2026-12-07T00:00:00Z"_s << QDate(2026, 12, 7);
        // 00:30 at +02:00 is 22:30 on 6 December in UTC, yet the written date, 7 December, is
        // kept.
        QTest::newRow("time east of UTC keeps its date") << u"2026-12-07T00:30:00+02:00"_s << QDate(2026, 12, 7);
    }
    void periodDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const AISummaryModel summary = AISummaryModel::fromJson(row({{u"period_start"_s, text}}));
        QCOMPARE(summary.periodStart(), date);
    }

    void badRowsFail_data()
    {
        QTest::addColumn<QJsonObject>("overrides");
        // Keys to delete after the overrides, since row() can only add or replace keys.
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("kind");
        QTest::newRow("id missing") << QJsonObject() << QStringList{u"id"_s} << u"TypeError"_s;
        QTest::newRow("period_type a number") << QJsonObject{{u"period_type"_s, 3}} << QStringList() << u"TypeError"_s;
        // Text that parses as no date gives a FormatException; a value of the wrong JSON type
        // gives a TypeError.
        QTest::newRow("period_start unreadable") << QJsonObject{{u"period_start"_s, u"next week"_s}} << QStringList()
                                                 << u"FormatException"_s;
        // A valid date followed by extra characters is rejected, not read up to the valid part.
        QTest::newRow("period_end with a bad tail") << QJsonObject{{u"period_end"_s, u"2026-12-13garbage"_s}}
                                                    << QStringList() << u"FormatException"_s;
        QTest::newRow("avg_rating as text") << QJsonObject{{u"avg_rating"_s, u"4.5"_s}} << QStringList()
                                            << u"TypeError"_s;
        QTest::newRow("summary_text a number") << QJsonObject{{u"summary_text"_s, 5}} << QStringList()
                                               << u"TypeError"_s;
        QTest::newRow("created_at unreadable") << QJsonObject{{u"created_at"_s, u"yesterday"_s}} << QStringList()
                                               << u"FormatException"_s;
        QTest::newRow("topic label a number")
            << QJsonObject{{u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, 5}}}}} << QStringList() << u"TypeError"_s;
    }
    void badRowsFail()
    {
        QFETCH(QJsonObject, overrides);
        QFETCH(QStringList, removed);
        QFETCH(QString, kind);
        QJsonObject json = row(overrides);
        for (const QString &key : removed)
            json.remove(key);
        try {
            AISummaryModel::fromJson(json);
            // Reached only if fromJson returned normally.
            QFAIL("the row was read");
        } catch (const PException &e) {
            QCOMPARE(e.typeName(), kind);
        }
    }

    void numbersAreTruncatedAndHeldInRange_data()
    {
        QTest::addColumn<QJsonValue>("feedbackCount");
        QTest::addColumn<std::optional<int>>("expected");
        // 12.9 is truncated to 12, not rounded. 1e300 and -1e300 are held at the int limits, and
        // null gives no count.
        QTest::newRow("12.9") << QJsonValue(12.9) << std::optional<int>(12);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<int>();
        QTest::newRow("1e300") << QJsonValue(1e300) << std::optional<int>(std::numeric_limits<int>::max());
        QTest::newRow("-1e300") << QJsonValue(-1e300) << std::optional<int>(std::numeric_limits<int>::min());
    }
    void numbersAreTruncatedAndHeldInRange()
    {
        QFETCH(QJsonValue, feedbackCount);
        QFETCH(std::optional<int>, expected);
        const AISummaryModel summary =
            AISummaryModel::fromJson(row({{u"feedback_count"_s, feedbackCount}, {u"avg_rating"_s, 4}}));
        QCOMPARE(summary.feedbackCount(), expected);
        QCOMPARE(summary.avgRating(), std::optional<double>(4.0));
    }

    // summary_text as the generator writes it: prose, a fenced answer, a cut-off one, other JSON.
    void embeddedAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonValue>("rowTopics");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("topics");
        QTest::addColumn<QStringList>("highlights");

        // A null topics column means the row has none of its own, so topics found in the answer
        // are used.
        const QJsonValue noTopics = QJsonValue(QJsonValue::Null);
        QTest::newRow("prose") << u"A calm week."_s << noTopics << u"A calm week."_s << QStringList() << QStringList();
        // The fenced answer supplies both the summary text and the topics, and the fence itself is
        // dropped.
        QTest::newRow("fenced json")
            << u"```json\n{\"summary_text\": \"Great week.\", \"topics\": [{\"label\": \"Pasta\", \"mention_count\": 3}]}\n```"_s
            << noTopics << u"Great week."_s << QStringList{u"Pasta"_s} << QStringList();
        QTest::newRow("fence word in capitals")
            << u"```JSON\n{\"summary_text\": \"Loud.\"}\n```"_s << noTopics << u"Loud."_s << QStringList() << QStringList();
        // The row's own non-null topics take precedence over the topics inside the answer.
        QTest::newRow("fenced, the row's own topics win")
            << u"```json\n{\"summary_text\": \"Great week.\", \"topics\": [{\"label\": \"Pasta\"}]}\n```"_s
            << QJsonValue(QJsonArray{topic(u"Service"_s)}) << u"Great week."_s << QStringList{u"Service"_s}
            << QStringList();
        // The answer is cut inside the topics list: the summary text is kept and the unfinished
        // list is ignored.
        QTest::newRow("cut off: text kept, open list dropped")
            << u"{\"summary_text\": \"Busy weekend.\", \"topics\": [{\"label\": \"Wait"_s << noTopics
            << u"Busy weekend."_s << QStringList() << QStringList();
        // The closed highlights list before the cut is read, and the bracket inside "Slow [bar]"
        // does not end it; the unfinished topics list is ignored.
        QTest::newRow("cut off: closed list before the cut is used")
            << u"{\"summary_text\": \"Busy.\", \"highlights\": [{\"summary\": \"Slow [bar]\", \"type\": \"problem\"}], \"topics\": [{\"la"_s
            << noTopics << u"Busy."_s << QStringList() << QStringList{u"Slow [bar]"_s};
        // The escaped quote inside the topic string does not close it, and neither does the
        // bracket after it.
        QTest::newRow("escaped quote does not end the string")
            << u"{\"summary_text\": \"Say \\\"ciao\\\"\", \"topics\": [\"a \\\" ] b\"], \"x\": "_s << noTopics
            << u"Say \"ciao\""_s << QStringList{u"a \" ] b"_s} << QStringList();
        // The unknown escape stays as a backslash and q, while the escaped quote and newline
        // become real characters.
        QTest::newRow("unknown escape kept, quote and newline resolved")
            << u"{\"summary_text\": \"a\\qb\\\"c\\nd\", \"t"_s << noTopics << u"a\\qb\"c\nd"_s << QStringList()
            << QStringList();
        // No summary_text inside, so the text is kept whole with its outer spaces, yet the topics
        // in it are still read.
        QTest::newRow("object without summary_text keeps the whole text")
            << u" {\"topics\": [\"Wine\"]} "_s << noTopics << u" {\"topics\": [\"Wine\"]} "_s << QStringList{u"Wine"_s}
            << QStringList();
        QTest::newRow("a list not naming summary_text is prose") << u"[1, 2]"_s << noTopics << u"[1, 2]"_s
                                                                 << QStringList() << QStringList();
        // Text that starts with a number is not read as an answer, even if it names summary_text.
        QTest::newRow("a number naming summary_text is no payload")
            << u"42 \"summary_text\""_s << noTopics << u"42 \"summary_text\""_s << QStringList() << QStringList();
        // Blank text stays as written rather than becoming empty.
        QTest::newRow("nothing")
            << u"   "_s << noTopics << u"   "_s << QStringList() << QStringList();
    }
    void embeddedAnswer()
    {
        QFETCH(QString, text);
        QFETCH(QJsonValue, rowTopics);
        QFETCH(QString, summary);
        QFETCH(QStringList, topics);
        QFETCH(QStringList, highlights);
        const AISummaryModel model = AISummaryModel::fromJson(
            row({{u"summary_text"_s, text}, {u"topics"_s, rowTopics}, {u"highlights"_s, QJsonValue::Null}}));
        QCOMPARE(model.summaryText(), summary);
        QCOMPARE(labels(model.topics()), topics);
        QCOMPARE(summaries(model.highlights()), highlights);
    }

    void topicAndHighlightEntries()
    {
        // In order: the text "Terrace" is kept and the empty string dropped. 7 becomes "7". An
        // object with "topic" gives Music with mixed polarity. A null label falls back to "name",
        // giving Desserts, with 2.7 truncated to 2. The object with only a category is dropped.
        const QJsonArray topics{u"Terrace"_s, u""_s, 7, QJsonObject{{u"topic"_s, u"Music"_s}, {u"polarity"_s, u"mixed"_s}},
                                QJsonObject{{u"label"_s, QJsonValue::Null}, {u"name"_s, u"Desserts"_s},
                                            {u"mention_count"_s, 2.7}},
                                QJsonObject{{u"category"_s, u"food"_s}}};
        // The empty summary and the non-object are dropped, which leaves 3 highlights.
        const QJsonArray highlights{QJsonObject{{u"summary"_s, u"Cold soup"_s}},
                                    QJsonObject{{u"summary"_s, u"Add brunch"_s}, {u"type"_s, u"opportunity"_s},
                                                {u"severity"_s, u"low"_s}},
                                    QJsonObject{{u"summary"_s, u"FYI"_s}, {u"type"_s, u"info"_s}},
                                    QJsonObject{{u"summary"_s, u""_s}}, u"not an object"_s};
        const AISummaryModel model =
            AISummaryModel::fromJson(row({{u"topics"_s, topics}, {u"highlights"_s, highlights}}));
        QCOMPARE(model.topics(), (QList<AISummaryTopic>{
                                     AISummaryTopic(u"Terrace"_s, std::nullopt, std::nullopt, 0),
                                     AISummaryTopic(u"7"_s, std::nullopt, std::nullopt, 0),
                                     AISummaryTopic(u"Music"_s, std::nullopt, u"mixed"_s, 0),
                                     AISummaryTopic(u"Desserts"_s, std::nullopt, std::nullopt, 2),
                                 }));
        QCOMPARE(model.highlights().size(), 3);
        // A highlight with neither type nor severity reads as a problem of medium severity.
        QCOMPARE(model.highlights().first(), AISummaryHighlight(u"Cold soup"_s, u"problem"_s, u"medium"_s, std::nullopt));
        // The "info" highlight counts as neither a problem nor an opportunity.
        QCOMPARE(summaries(model.problemHighlights()), QStringList{u"Cold soup"_s});
        QCOMPARE(summaries(model.opportunityHighlights()), QStringList{u"Add brunch"_s});
    }
};

P_TEST_GUILESS_MAIN(TestAISummaryModel)
#include "test_ai_summary_model.moc"
