// The test hooks under /_dev: explicit feedback rows (ties and microsecond steps that page exactly through the
// feed), the reproducible traffic generator, raw summaries, scripted function answers (each served once), the
// checks of every body, and the gate (only with --test-hooks, only with the dev key).
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

const QJsonObject noArguments;

}

// One server started with the test hooks serves every slot, and the slots share its data. Qt Test
// runs slots in declaration order, and generatedTrafficLooksReal reads the 2000 rows that
// generatorGivesTheSameRowsForTheSameSeed stored in m_restaurant, so those two slots must keep
// their order. Slots that send bad or refused hook requests check afterwards that m_untouched
// still holds no feedback and no summary.
class TestTestHooks : public QObject
{
    Q_OBJECT

private:
    // A member initializer takes a single expression, and Options is filled field by field, so an
    // immediately called lambda builds the options with testHooks switched on before the launcher
    // is constructed.
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.testHooks = true;
        return options;
    }()};
    // The owner's access token and user id from initTestCase; REST and function calls in the slots
    // send this token.
    QString m_token;
    QString m_userId;
    // Two restaurants get the same generated traffic so their rows can be compared; the tie test
    // also puts one row into m_otherRestaurant.
    QString m_restaurant;
    QString m_otherRestaurant;
    // A restaurant that no hook is meant to fill: refused requests are checked against it, and
    // summariesAreStoredRaw deletes its summaries again when it ends.
    QString m_untouched;
    // Table ids of the two restaurants, made from the same three labels in the same order, so that
    // content() can turn a table id into a position that means the same thing in both.
    QStringList m_tables;
    QStringList m_otherTables;

    // The Prefer header asks for the inserted row back, and the object Accept header makes the
    // reply one object rather than a list, so "id" can be read directly; if the reply has no id,
    // the result is an empty string.
    QString createRestaurant(const QString& name)
    {
        return m_server.rest("POST", "/rest/v1/restaurants?select=id", json(QJsonObject{{"owner_id", m_userId}, {"name", name}}), m_token,
                             {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
            .object().value("id").toString();
    }

    // The bulk RPC answers with the created rows as an array, and the ids are collected in reply
    // order; initTestCase checks that three come back for three labels.
    QStringList createTables(const QString& restaurant, const QJsonArray& labels)
    {
        QStringList ids;
        const auto reply = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                         json(QJsonObject{{"p_restaurant_id", restaurant}, {"p_labels", labels}}), m_token);
        for (const QJsonValue& row : reply.array())
            ids.append(row.toObject().value("id").toString());
        return ids;
    }

    // One page of the owner's feed with every filter off. A null cursor time and id ask for the
    // first page; passing the created_at and id of the last row seen asks for the rows after it.
    QJsonArray feedPage(const QString& restaurant, const QJsonValue& cursorTime, const QJsonValue& cursorId, int limit) const
    {
        const QJsonObject arguments{{"p_restaurant_id", restaurant}, {"p_category", QJsonValue::Null}, {"p_polarity_scope", "all"},
                                    {"p_rating", QJsonValue::Null}, {"p_table_id", QJsonValue::Null}, {"p_since", QJsonValue::Null},
                                    {"p_cursor_created_at", cursorTime}, {"p_cursor_id", cursorId}, {"p_limit", limit}};
        return m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", json(arguments), m_token).array();
    }

    // Every feedback row of the restaurant, read in pages of 1 000 (the server's row cap).
    QJsonArray allFeedback(const QString& restaurant) const
    {
        // Reads at offsets 0, 1000, 2000 and so on until a page comes back short. With exactly
        // 2000 rows the third request returns 0 rows, which ends the loop; with 1500 the second
        // returns 500.
        QJsonArray rows;
        for (int offset = 0;; offset += 1000) {
            const QJsonArray page = m_server.rest("GET", "/rest/v1/feedbacks?select=*&restaurant_id=eq." + restaurant.toUtf8()
                                                             + "&order=created_at.asc,id.asc&limit=1000&offset=" + QByteArray::number(offset),
                                                  {}, m_token)
                                        .array();
            for (const QJsonValue& row : page)
                rows.append(row);
            if (page.size() < 1000)
                return rows;
        }
    }

    // A generated row without what depends on the restaurant (ids), with its table as a position in the
    // restaurant's table list.
    static QString content(const QJsonObject& row, const QStringList& tables)
    {
        // Dropping both ids and mapping the table to its index makes a row of one restaurant
        // compare equal to its twin in the other. A null table becomes -1; for example, the second
        // table becomes 1 in either list.
        QJsonObject copy = row;
        copy.remove("id");
        copy.remove("restaurant_id");
        copy.insert("table_id", row.value("table_id").isNull() ? QJsonValue(-1) : QJsonValue(int(tables.indexOf(row.value("table_id").toString()))));
        return QString::fromUtf8(json(copy));
    }

private Q_SLOTS:
    // Runs once before the other slots. It creates one owner, the three restaurants and three
    // tables in each of the two compared restaurants, and stops the whole test if the server does
    // not start or hands out no dev key.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(!m_server.devKey().isEmpty());
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = owner.value("access_token").toString();
        m_userId = owner.value("user").toObject().value("id").toString();
        QVERIFY(!m_token.isEmpty());
        m_restaurant = createRestaurant(QStringLiteral("Hook House"));
        m_otherRestaurant = createRestaurant(QStringLiteral("Twin House"));
        m_untouched = createRestaurant(QStringLiteral("Untouched"));
        m_tables = createTables(m_restaurant, {"Table 1", "Table 2", "Table 3"});
        m_otherTables = createTables(m_otherRestaurant, {"Table 1", "Table 2", "Table 3"});
        QCOMPARE(m_tables.size(), 3);
        QCOMPARE(m_otherTables.size(), 3);
    }

    // A second server, started without the testHooks option, must answer 404 on every hook route,
    // as if the route did not exist, while the dev-key outbox is still served.
    void hooksAreNotServedWithoutTheOption()
    {
        PDevServerLauncher plain;
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));
        const auto feedback = plain.insertFeedback({QJsonObject{{"restaurant_id", m_restaurant}, {"rating", 5}}});
        QCOMPARE(feedback.status, 404);
        QCOMPARE(plain.generateFeedback({{"restaurantId", m_restaurant}, {"count", 1}}).status, 404);
        QCOMPARE(plain.insertSummaries({QJsonObject()}).status, 404);
        QCOMPARE(plain.scriptFunction(QStringLiteral("dashboard-issue-theme"), {{"status", 500}}).status, 404);
        // The outbox stays, behind the dev key.
        QCOMPARE(plain.dev("GET", "/_dev/outbox").status, 200);
    }

    // Four kinds of Authorization, none of them the dev key; the anon apikey header is sent in
    // every row, so only the bearer differs.
    void hooksNeedTheDevKey_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("anon key") << "Bearer " + m_server.anonKey().toLatin1();
        QTest::newRow("user token") << "Bearer " + m_token.toLatin1();
        QTest::newRow("wrong key") << QByteArray("Bearer 0123456789abcdef");
    }

    // The feedback row is well formed, so a 401 can only come from the missing dev key. The final
    // count on m_untouched shows that the refused POST stored nothing.
    void hooksNeedTheDevKey()
    {
        QFETCH(QByteArray, authorization);
        PDevServerLauncher::Headers headers{{"apikey", m_server.anonKey().toLatin1()}};
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        const QByteArray row = json(QJsonArray{QJsonObject{{"restaurant_id", m_untouched}, {"rating", 5}}});
        QCOMPARE(m_server.request("POST", "/_dev/feedback", row, headers).status, 401);
        QCOMPARE(m_server.request("GET", "/_dev/outbox", {}, headers).status, 401);
        QCOMPARE(m_server.request("DELETE", "/_dev/outbox", {}, headers).status, 401);
        QCOMPARE(allFeedback(m_untouched).size(), 0);
    }

    // Rows with explicit ids and microsecond times are paged one at a time to check that ties on
    // created_at are broken by id, and that the cursor skips and repeats nothing.
    void explicitRowsWithTiesPageInExactOrder()
    {
        const QString restaurant = createRestaurant(QStringLiteral("Tie House"));
        const QString table = createTables(restaurant, {"Window"}).value(0);
        // Three rows share one instant; others lie one and two microseconds after it and one before.
        struct Row
        {
            const char* id;
            const char* at;
        };
        // Newest first, with ties ordered by descending id, the feed should give e (…458), d
        // (…457), then c, b and a sharing …456, then f (…455). Row f is given no table.
        const QList<Row> rows{{"00000000-0000-4000-8000-00000000000a", "2026-03-01T09:05:07.123456Z"},
                              {"00000000-0000-4000-8000-00000000000f", "2026-03-01T09:05:07.123455Z"},
                              {"00000000-0000-4000-8000-00000000000d", "2026-03-01T09:05:07.123457Z"},
                              {"00000000-0000-4000-8000-00000000000b", "2026-03-01T09:05:07.123456Z"},
                              {"00000000-0000-4000-8000-00000000000e", "2026-03-01T09:05:07.123458Z"},
                              {"00000000-0000-4000-8000-00000000000c", "2026-03-01T09:05:07.123456Z"}};
        QJsonArray body;
        for (const Row& row : rows) {
            // The ai_analysis value is a list, not an object; the stored row must keep it as sent,
            // which shows the hook does not reshape it.
            body.append(QJsonObject{{"id", row.id}, {"restaurant_id", restaurant}, {"table_id", QString::fromLatin1(row.id).endsWith('f') ? QJsonValue::Null : QJsonValue(table)},
                                    {"rating", 4}, {"comment", "Row " + QString::fromLatin1(row.id).right(1)}, {"created_at", row.at},
                                    {"ai_analysis", QJsonArray{"not", "an", "object"}}});
        }
        // A row of another restaurant at the same instant stays out of this feed.
        body.append(QJsonObject{{"restaurant_id", m_otherRestaurant}, {"rating", 1},
                                {"created_at", "2026-03-01T09:05:07.123456Z"}});
        // Seven rows go in: the six of Tie House and the one of m_otherRestaurant. The reply
        // follows the order sent, so index 0 is row a and index 1 is row f, the row without a
        // table.
        const auto inserted = m_server.insertFeedback(body);
        QCOMPARE(inserted.status, 201);
        QCOMPARE(inserted.array().size(), 7);
        const QJsonObject stored = inserted.array().at(0).toObject();
        // The time sent with a Z comes back with +00:00 and keeps all six fractional digits.
        QCOMPARE(stored.value("created_at").toString(), QStringLiteral("2026-03-01T09:05:07.123456+00:00"));
        QCOMPARE(stored.value("ai_analysis"), QJsonValue(QJsonArray{"not", "an", "object"}));
        QCOMPARE(stored.value("table_id").toString(), table);
        QVERIFY(inserted.array().at(1).toObject().value("table_id").isNull());

        QStringList order;
        QJsonValue cursorTime = QJsonValue::Null;
        QJsonValue cursorId = QJsonValue::Null;
        // Ten pages is more than the six rows need; the cap ends the loop if the cursor never
        // advances, and the order comparison then fails instead of hanging.
        for (int page = 0; page < 10; ++page) {
            const QJsonArray rowsOfPage = feedPage(restaurant, cursorTime, cursorId, 1);
            if (rowsOfPage.isEmpty())
                break;
            QCOMPARE(rowsOfPage.size(), 1);
            const QJsonObject row = rowsOfPage.at(0).toObject();
            order.append(row.value("id").toString().right(1));
            cursorTime = row.value("created_at");
            cursorId = row.value("id");
        }
        QCOMPARE(order, (QStringList{"e", "d", "c", "b", "a", "f"}));

        // The client's cursor form (UTC with a Z and six digits) lands on the same place.
        const QJsonArray afterTie = feedPage(restaurant, "2026-03-01T09:05:07.123456Z", "00000000-0000-4000-8000-00000000000b", 5);
        QCOMPARE(afterTie.size(), 2);
        QCOMPARE(afterTie.at(0).toObject().value("id").toString().right(1), QStringLiteral("a"));
        QCOMPARE(afterTie.at(1).toObject().value("id").toString().right(1), QStringLiteral("f"));
    }

    // The same request with seed 42 goes to two restaurants. After the restaurant-specific fields
    // are removed, both must hold the same 2000 rows. A different seed must share no created_at
    // with them, and repeating the request in a restaurant already filled must be refused.
    void generatorGivesTheSameRowsForTheSameSeed()
    {
        const QJsonObject request{{"count", 2000}, {"since", "2026-01-01T00:00:00Z"}, {"until", "2026-07-01T00:00:00Z"}, {"seed", 42}};
        QJsonObject first = request;
        first.insert("restaurantId", m_restaurant);
        QJsonObject second = request;
        second.insert("restaurantId", m_otherRestaurant);
        const auto one = m_server.generateFeedback(first);
        QCOMPARE(one.status, 201);
        QCOMPARE(one.object().value("inserted").toInt(), 2000);
        QCOMPARE(m_server.generateFeedback(second).status, 201);

        const QJsonArray rows = allFeedback(m_restaurant);
        const QJsonArray twins = allFeedback(m_otherRestaurant);
        QCOMPARE(rows.size(), 2000);
        QStringList left;
        QStringList right;
        for (const QJsonValue& row : rows)
            left.append(content(row.toObject(), m_tables));
        // m_otherRestaurant also holds the tie test's row at …123456Z; the prefix check skips it,
        // so both lists hold 2000 entries.
        for (const QJsonValue& row : twins) {
            if (row.toObject().value("created_at").toString().startsWith(QLatin1String("2026-03-01T09:05:07.12345")))
                continue; // the row of the tie test
            right.append(content(row.toObject(), m_otherTables));
        }
        // Rows are read by created_at and then id, and ids differ between the restaurants, so rows
        // that share an instant may come in another order; sorting compares the two sets of rows
        // as multisets.
        left.sort();
        right.sort();
        QCOMPARE(right, left);

        // Another seed gives other rows; the same seed again in the same restaurant would repeat the ids.
        const QString another = createRestaurant(QStringLiteral("Other seed"));
        // Seed 43 goes into a fresh restaurant, so its rows cannot collide with seed 42's; not one
        // of its created_at values may occur among the 2000 rows.
        QJsonObject other = first;
        other.insert("seed", 43);
        other.insert("restaurantId", another);
        QCOMPARE(m_server.generateFeedback(other).status, 201);
        QSet<QString> times;
        for (const QJsonValue& row : rows)
            times.insert(row.toObject().value("created_at").toString());
        int shared = 0;
        for (const QJsonValue& row : allFeedback(another))
            shared += times.contains(row.toObject().value("created_at").toString());
        QCOMPARE(shared, 0);
        const auto again = m_server.generateFeedback(first);
        // The refusal is a 409 with a message, and the row count stays at 2000, so the refused
        // generate inserted nothing.
        QCOMPARE(again.status, 409);
        QVERIFY(!again.object().value("message").toString().isEmpty());
        QCOMPARE(allFeedback(m_restaurant).size(), 2000);
    }

    // Reads the 2000 rows generated by the previous slot and checks them against loose ranges. A
    // failing QVERIFY inside the loop ends the slot at that row.
    void generatedTrafficLooksReal()
    {
        const QJsonArray rows = allFeedback(m_restaurant);
        QCOMPARE(rows.size(), 2000);
        const QDateTime since = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
        const QDateTime until = QDateTime::fromString(QStringLiteral("2026-07-01T00:00:00Z"), Qt::ISODate);
        // Indexed by rating 0 to 5; index 0 must stay empty, since every rating should lie between
        // 1 and 5.
        QList<int> ratings(6, 0);
        int withoutComment = 0, withoutAnalysis = 0, withoutTable = 0, multiLine = 0, cyrillic = 0, emoji = 0, ties = 0;
        int weekend = 0, mealTime = 0, tagged = 0;
        qsizetype shortest = 1000, longest = 0;
        QSet<QString> times;
        static const QRegularExpression cyrillicLetters(QStringLiteral("[а-яА-Я]"));
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QDateTime at = QDateTime::fromString(row.value("created_at").toString(), Qt::ISODateWithMs);
            QVERIFY(at >= since && at < until);
            // A tie counts each row whose exact time string was already seen, so three rows at one
            // instant add 2.
            if (times.contains(row.value("created_at").toString()))
                ++ties;
            times.insert(row.value("created_at").toString());
            const QDateTime utc = at.toUTC();
            // Qt numbers days of the week from Monday as 1, so 6 and 7 are Saturday and Sunday,
            // taken in UTC.
            weekend += utc.date().dayOfWeek() >= 6;
            const int minute = utc.time().hour() * 60 + utc.time().minute();
            // Minutes since midnight in UTC: 690 to 839 is 11:30 to 13:59, and 1080 to 1289 is
            // 18:00 to 21:29.
            mealTime += (minute >= 690 && minute < 840) || (minute >= 1080 && minute < 1290);
            ++ratings[row.value("rating").toInt()];
            withoutTable += row.value("table_id").isNull();
            tagged += !row.value("tags").toArray().isEmpty() || !row.value("negative_tags").toArray().isEmpty();
            // A row without a comment must also have no analysis; it adds nothing to the length,
            // script or category checks.
            if (row.value("comment").isNull()) {
                ++withoutComment;
                QVERIFY(row.value("ai_analysis").isNull());
                continue;
            }
            const QString comment = row.value("comment").toString();
            // Characters, not UTF-16 units (emoji take two).
            shortest = std::min(shortest, comment.toUcs4().size());
            longest = std::max(longest, comment.toUcs4().size());
            multiLine += comment.contains('\n');
            cyrillic += comment.contains(cyrillicLetters);
            // Any surrogate half means a character outside the Basic Multilingual Plane, and such
            // a comment is counted as one with an emoji.
            emoji += std::any_of(comment.begin(), comment.end(), [](QChar c) { return c.isSurrogate(); });
            if (row.value("ai_analysis").isNull()) {
                ++withoutAnalysis;
                continue;
            }
            const QJsonObject categories = row.value("ai_analysis").toObject().value("categories").toObject();
            // Every analysed row must carry exactly five categories; comments without an analysis
            // were counted and skipped above.
            QCOMPARE(categories.size(), 5);
            // Each mentioned category quotes its remark (unless the comment was cut at 600 characters).
            for (const QJsonValue& entry : categories) {
                // Comments of 600 or more code points are skipped, since a remark may have been
                // cut off at that length.
                if (entry.toObject().value("mentioned").toBool() && comment.toUcs4().size() < 600)
                    QVERIFY2(comment.contains(entry.toObject().value("evidence").toString()), qPrintable(comment));
            }
        }
        QCOMPARE(ratings[0], 0);
        QVERIFY2(ratings[5] > ratings[4] && ratings[4] > ratings[3], qPrintable(QString::number(ratings[5])));
        QVERIFY(ratings[1] + ratings[2] > 100 && ratings[1] + ratings[2] < ratings[5]);
        QVERIFY(withoutComment > 300 && withoutComment < 500);
        QVERIFY(withoutAnalysis > 20 && withoutAnalysis < 150);
        QVERIFY(withoutTable > 50 && withoutTable < 250);
        QVERIFY2(shortest >= 10 && longest <= 600 && longest > 400, qPrintable(QStringLiteral("%1..%2").arg(shortest).arg(longest)));
        QVERIFY(multiLine > 20);
        QVERIFY(cyrillic > 20);
        QVERIFY(emoji > 20);
        QVERIFY(ties > 10);
        QVERIFY(tagged > 300);
        // Weekends hold 2/7 of the days but more than 2/7 of the visits; most visits fall into meal times.
        QVERIFY2(weekend > 2000 * 2 / 7 + 150, qPrintable(QString::number(weekend)));
        QVERIFY2(mealTime > 1000, qPrintable(QString::number(mealTime)));
    }

    // Summaries inserted through the hook keep text the normal path might reject: a fenced JSON
    // block, JSON cut off mid-string, topics given as a string, and a null text. Reading them back
    // by REST shows they are stored exactly as sent.
    void summariesAreStoredRaw()
    {
        const QString fenced = QStringLiteral("```json\n{\"summary_text\": \"Guests loved the terrace.\", \"topics\": [{\"label\": \"Terrace\"}]}\n```");
        const QString cutOff = QStringLiteral("{\"summary_text\": \"Half a sentence\", \"topics\": [{\"label\": \"Se");
        // Only the first row sets highlights (null), average rating and created_at; the others
        // leave them out, so they show what the server fills in.
        const QJsonArray rows{
            QJsonObject{{"restaurant_id", m_untouched}, {"period_type", "current_weekly"}, {"period_start", "2026-03-02"},
                        {"period_end", "2026-03-05"}, {"summary_text", fenced}, {"topics", QJsonArray()}, {"highlights", QJsonValue::Null},
                        {"avg_rating", 4}, {"feedback_count", 7}, {"created_at", "2026-03-05T10:00:00.000001Z"}},
            QJsonObject{{"restaurant_id", m_untouched}, {"period_type", "weekly"}, {"period_start", "2026-02-23"},
                        {"period_end", "2026-03-02"}, {"summary_text", cutOff}, {"topics", "not a list"}},
            QJsonObject{{"restaurant_id", m_untouched}, {"period_type", "monthly"}, {"period_start", "2026-02-01"},
                        {"period_end", "2026-03-01"}, {"summary_text", QJsonValue::Null}}};
        const auto reply = m_server.insertSummaries(rows);
        QCOMPARE(reply.status, 201);
        // Ordered by descending period start, the read gives the current_weekly row, then the
        // weekly row, then the monthly row, which the indexes 0, 1 and 2 below rely on.
        const auto read = m_server.rest("GET", "/rest/v1/ai_summaries?select=*&restaurant_id=eq." + m_untouched.toUtf8() + "&order=period_start.desc",
                                        {}, m_token);
        const QJsonArray stored = read.array();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(0).toObject().value("summary_text").toString(), fenced);
        QCOMPARE(stored.at(0).toObject().value("period_type").toString(), QStringLiteral("current_weekly"));
        QVERIFY(stored.at(0).toObject().value("highlights").isNull());
        QCOMPARE(stored.at(0).toObject().value("avg_rating").toDouble(), 4.0);
        QCOMPARE(stored.at(0).toObject().value("created_at").toString(), QStringLiteral("2026-03-05T10:00:00.000001+00:00"));
        QCOMPARE(stored.at(1).toObject().value("summary_text").toString(), cutOff);
        QCOMPARE(stored.at(1).toObject().value("topics").toString(), QStringLiteral("not a list"));
        // The weekly row left highlights out and reads back with an empty list, while the explicit
        // null of the first row stays null.
        QCOMPARE(stored.at(1).toObject().value("highlights").toArray(), QJsonArray());
        QCOMPARE(stored.at(2).toObject().value("period_type").toString(), QStringLiteral("monthly"));
        QVERIFY(stored.at(2).toObject().value("summary_text").isNull());
        // Other owners still see none of them.
        const QString stranger = m_server.createOwner(PDevServerLauncher::uniqueEmail()).value("access_token").toString();
        QCOMPARE(m_server.rest("GET", "/rest/v1/ai_summaries?select=id&restaurant_id=eq." + m_untouched.toUtf8(), {}, stranger).array().size(), 0);
        // Removes the three summaries so that later checks on m_untouched, such as those of
        // badInputIsRefusedWithAReason, find none.
        m_server.rest("DELETE", "/rest/v1/ai_summaries?restaurant_id=eq." + m_untouched.toUtf8(), {}, m_token);
    }

    // Each row gives a function, the answer to script, and the status and exact body the next call
    // must return. An answer without a status is expected to come back as 200; a string body is
    // sent as raw text, and an empty string gives an empty body. The expected JSON bodies list
    // their keys alphabetically.
    void scriptedAnswersAreServedOnce_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << "dashboard-issue-theme" << QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", "boom"}}}} << 500
                             << QByteArray(R"({"error":"boom"})");
        QTest::newRow("blank headline") << "dashboard-issue-theme"
                                        << QJsonObject{{"body", QJsonObject{{"headline", "   "}, {"description", ""}, {"cached", false}}}} << 200
                                        << QByteArray(R"({"cached":false,"description":"","headline":"   "})");
        QTest::newRow("422") << "dashboard-issue-theme" << QJsonObject{{"status", 422}, {"body", QJsonObject{{"error", "insufficient_evidence"}}}}
                             << 422 << QByteArray(R"({"error":"insufficient_evidence"})");
        QTest::newRow("trigger with a failure") << "summary-generate-weekly-trigger"
                                                << QJsonObject{{"body", QJsonObject{{"generatedCount", 0}, {"failedCount", 1},
                                                                                    {"results", QJsonArray{QJsonObject{{"reason", "already_generated"}}}}}}}
                                                << 200 << QByteArray(R"({"failedCount":1,"generatedCount":0,"results":[{"reason":"already_generated"}]})");
        QTest::newRow("empty text body") << "summary-generate-weekly-trigger" << QJsonObject{{"status", 500}, {"body", ""}} << 500 << QByteArray();
        QTest::newRow("text body") << "summary-generate-weekly-trigger" << QJsonObject{{"status", 503}, {"body", "upstream <down>"}} << 503
                                   << QByteArray("upstream <down>");
    }

    void scriptedAnswersAreServedOnce()
    {
        QFETCH(QString, function);
        QFETCH(QJsonObject, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // dashboard-issue-theme gets the full set of arguments it takes; the weekly trigger needs
        // only the restaurant.
        const QJsonObject request = function == QLatin1String("dashboard-issue-theme")
            ? QJsonObject{{"restaurantId", m_untouched}, {"period", "weekly"}, {"category", "food"}, {"fingerprint", "weekly|food|0|0"}}
            : QJsonObject{{"restaurantId", m_untouched}};
        const auto standIn = m_server.function(function, request, m_token);
        QVERIFY(standIn.status == 200 || standIn.status == 422);

        const auto scripted = m_server.scriptFunction(function, answer);
        QCOMPARE(scripted.status, 201);
        QCOMPARE(scripted.object().value("pending").toInt(), 1);
        const auto first = m_server.function(function, request, m_token);
        QCOMPARE(first.status, status);
        QCOMPARE(first.body, body);
        const auto second = m_server.function(function, request, m_token);
        QCOMPARE(second.status, standIn.status);
        QCOMPARE(second.body, standIn.body);
    }

    void scriptedAnswersQueueAndStillNeedTheGateway()
    {
        m_server.scriptFunction(QStringLiteral("dashboard-issue-theme"), {{"status", 500}, {"body", "one"}});
        m_server.scriptFunction(QStringLiteral("dashboard-issue-theme"), {{"status", 502}, {"body", "two"}});
        // A call the gateway refuses consumes nothing.
        QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"), {}, QStringLiteral("x.y.z")).status, 401);
        QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"), {}, m_token).body, QByteArray("one"));
        QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"), {}, m_token).body, QByteArray("two"));
        QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"), {}, m_token).status, 400);
    }

    // Ten calls each wait 60 seconds on a scripted delay. They are written by hand on raw sockets,
    // so the test goes on without reading their answers, while ordinary function and REST calls
    // must still be answered at once.
    void slowAnswersStallNoOtherRequest()
    {
        // More slow answers than the server has workers: they wait on timers, not on workers.
        constexpr int slowCalls = 10;
        const QByteArray body = json(QJsonObject{{"restaurantId", m_untouched}});
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < slowCalls; ++i) {
            QCOMPARE(m_server.scriptFunction(QStringLiteral("summary-generate-weekly-trigger"),
                                             {{"delayMs", 60000}, {"body", QJsonObject{{"generatedCount", 1}}}}).status, 201);
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(m_server.url().host(), quint16(m_server.url().port()));
            QVERIFY(socket->waitForConnected(10000));
            // A minimal HTTP/1.1 request whose Content-Length matches the JSON body, carrying the
            // same apikey and bearer headers as a normal function call.
            socket->write("POST /functions/v1/summary-generate-weekly-trigger HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
                          + m_server.anonKey().toLatin1() + "\r\nAuthorization: Bearer " + m_token.toLatin1()
                          + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            QVERIFY(socket->waitForBytesWritten(10000));
            slow.push_back(std::move(socket));
        }
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"),
                                       {{"restaurantId", m_untouched}, {"period", "weekly"}, {"category", "food"}, {"fingerprint", "x"}},
                                       m_token).status, 422);
            QCOMPARE(m_server.rest("GET", "/rest/v1/restaurants?select=id", {}, m_token).status, 200);
        }
        for (const auto& socket : slow) {
            // Waiting 10 ms confirms that no answer has come yet, since each answer is 60 seconds
            // away; aborting then drops the connection.
            QVERIFY(!socket->waitForReadyRead(10));
            // The client gives up (cancels the call).
            socket->abort();
        }
        // Every slow call took one scripted answer: the stand-in answers again.
        const auto next = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", m_untouched}}, m_token);
        QCOMPARE(next.status, 200);
        QVERIFY(next.object().contains("results"));

        // A short delay is kept: the answer never comes earlier.
        m_server.scriptFunction(QStringLiteral("dashboard-issue-theme"), {{"delayMs", 400}, {"status", 500}, {"body", "late"}});
        QElapsedTimer timer;
        timer.start();
        const auto late = m_server.function(QStringLiteral("dashboard-issue-theme"), {}, m_token);
        QVERIFY(timer.elapsed() >= 400);
        QCOMPARE(late.body, QByteArray("late"));
    }

    // Each row posts one bad body to a hook and names the status expected. The feedback lambda
    // fills in a valid restaurant (m_untouched) and rating 4 unless the row sets them, so each row
    // breaks only the field it names.
    void badInputIsRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QString r = m_untouched;
        const auto feedback = [&r](QJsonObject fields) {
            if (!fields.contains("restaurant_id"))
                fields.insert("restaurant_id", r);
            if (!fields.contains("rating"))
                fields.insert("rating", 4);
            return json(QJsonArray{fields});
        };
        const QByteArray f = "/_dev/feedback";
        QTest::newRow("feedback: not JSON") << f << QByteArray("[{\"rating\":") << 400;
        QTest::newRow("feedback: no rows") << f << QByteArray("[]") << 400;
        QTest::newRow("feedback: row not an object") << f << QByteArray("[1]") << 400;
        QTest::newRow("feedback: no restaurant") << f << json(QJsonArray{QJsonObject{{"rating", 4}}}) << 400;
        QTest::newRow("feedback: restaurant not a uuid") << f << feedback({{"restaurant_id", "Hook House"}}) << 400;
        QTest::newRow("feedback: unknown restaurant") << f << feedback({{"restaurant_id", "00000000-0000-4000-8000-000000000000"}}) << 400;
        QTest::newRow("feedback: rating 0") << f << feedback({{"rating", 0}}) << 400;
        QTest::newRow("feedback: rating 6") << f << feedback({{"rating", 6}}) << 400;
        QTest::newRow("feedback: rating 4.5") << f << feedback({{"rating", 4.5}}) << 400;
        QTest::newRow("feedback: rating as text") << f << feedback({{"rating", "5"}}) << 400;
        QTest::newRow("feedback: no rating") << f << json(QJsonArray{QJsonObject{{"restaurant_id", r}}}) << 400;
        QTest::newRow("feedback: tags not a list") << f << feedback({{"tags", "food"}}) << 400;
        QTest::newRow("feedback: tags of numbers") << f << feedback({{"tags", QJsonArray{1, 2}}}) << 400;
        QTest::newRow("feedback: comment a number") << f << feedback({{"comment", 5}}) << 400;
        QTest::newRow("feedback: unknown key") << f << feedback({{"owner_id", m_userId}}) << 400;
        // This table belongs to m_restaurant, not to m_untouched, which the row is posted for.
        QTest::newRow("feedback: foreign table") << f << feedback({{"table_id", m_tables.value(0)}}) << 400;
        QTest::newRow("feedback: bad time") << f << feedback({{"created_at", "yesterday at noon"}}) << 400;
        QTest::newRow("feedback: NUL in comment") << f << feedback({{"comment", QString(QChar(0)) + "x"}}) << 400;
        const QByteArray g = "/_dev/feedback/generate";
        // The count must be a whole number above 0 and below an upper bound that 5 000 000
        // exceeds.
        QTest::newRow("generate: count 0") << g << json(QJsonObject{{"restaurantId", r}, {"count", 0}}) << 400;
        QTest::newRow("generate: count too large") << g << json(QJsonObject{{"restaurantId", r}, {"count", 5000000}}) << 400;
        QTest::newRow("generate: count as text") << g << json(QJsonObject{{"restaurantId", r}, {"count", "10"}}) << 400;
        QTest::newRow("generate: no restaurant") << g << json(QJsonObject{{"count", 10}}) << 400;
        QTest::newRow("generate: unknown restaurant") << g << json(QJsonObject{{"restaurantId", "00000000-0000-4000-8000-000000000000"}, {"count", 10}}) << 400;
        QTest::newRow("generate: since after until") << g << json(QJsonObject{{"restaurantId", r}, {"count", 10}, {"since", "2026-02-01T00:00:00Z"}, {"until", "2026-01-01T00:00:00Z"}}) << 400;
        QTest::newRow("generate: bad since") << g << json(QJsonObject{{"restaurantId", r}, {"count", 10}, {"since", "last week"}}) << 400;
        QTest::newRow("generate: fractional seed") << g << json(QJsonObject{{"restaurantId", r}, {"count", 10}, {"seed", 1.5}}) << 400;
        QTest::newRow("generate: unknown key") << g << json(QJsonObject{{"restaurantId", r}, {"count", 10}, {"rows", 3}}) << 400;
        QTest::newRow("generate: a list") << g << QByteArray("[]") << 400;
        const QByteArray s = "/_dev/ai_summaries";
        // A valid summary row; withField changes or adds one key, so each summary row is refused
        // for that key alone.
        const QJsonObject summary{{"restaurant_id", r}, {"period_type", "weekly"}, {"period_start", "2026-03-02"}, {"period_end", "2026-03-09"}};
        const auto withField = [&summary](const char* key, const QJsonValue& value) {
            QJsonObject row = summary;
            row.insert(QLatin1String(key), value);
            return json(QJsonArray{row});
        };
        QTest::newRow("summary: empty period type") << s << withField("period_type", "") << 400;
        QTest::newRow("summary: bad date") << s << withField("period_start", "2026-13-01") << 400;
        QTest::newRow("summary: rating as text") << s << withField("avg_rating", "4.5") << 400;
        QTest::newRow("summary: negative count") << s << withField("feedback_count", -1) << 400;
        QTest::newRow("summary: unknown restaurant") << s << withField("restaurant_id", "00000000-0000-4000-8000-000000000000") << 400;
        QTest::newRow("summary: unknown key") << s << withField("owner_id", m_userId) << 400;
        const QByteArray fn = "/_dev/functions/dashboard-issue-theme/next";
        // A scripted status must be a number from 100 to 699, so 99 and 700 both fall outside; a
        // delay must lie between zero and some limit below one day.
        QTest::newRow("function: status too low") << fn << json(QJsonObject{{"status", 99}}) << 400;
        QTest::newRow("function: status too high") << fn << json(QJsonObject{{"status", 700}}) << 400;
        QTest::newRow("function: status as text") << fn << json(QJsonObject{{"status", "500"}}) << 400;
        QTest::newRow("function: negative delay") << fn << json(QJsonObject{{"delayMs", -1}}) << 400;
        QTest::newRow("function: endless delay") << fn << json(QJsonObject{{"delayMs", 86400000}}) << 400;
        QTest::newRow("function: unknown key") << fn << json(QJsonObject{{"headers", QJsonObject()}}) << 400;
        QTest::newRow("function: not an object") << fn << QByteArray("[500]") << 400;
        // An unknown function name or hook path is answered with 404 rather than 400, and each of
        // those replies also carries a message.
        QTest::newRow("function: unknown function") << QByteArray("/_dev/functions/no-such-function/next") << json(QJsonObject{{"status", 500}}) << 404;
        QTest::newRow("unknown hook") << QByteArray("/_dev/users") << QByteArray("{}") << 404;
    }

    void badInputIsRefusedWithAReason()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto reply = m_server.dev("POST", target, body);
        QCOMPARE(reply.status, status);
        QVERIFY2(!reply.object().value("message").toString().isEmpty(), reply.body.constData());
        QCOMPARE(allFeedback(m_untouched).size(), 0);
        QCOMPARE(m_server.rest("GET", "/rest/v1/ai_summaries?select=id&restaurant_id=eq." + m_untouched.toUtf8(), {}, m_token).array().size(), 0);
        // Nothing was queued for the function either: the stand-in answers.
        const auto call = m_server.function(QStringLiteral("dashboard-issue-theme"),
                                            {{"restaurantId", m_untouched}, {"period", "weekly"}, {"category", "food"}, {"fingerprint", "y"}}, m_token);
        QCOMPARE(call.status, 422);
        QVERIFY(call.object().contains("evidenceCount"));
    }
};

P_TEST_GUILESS_MAIN(TestTestHooks)
#include "test_test_hooks.moc"
