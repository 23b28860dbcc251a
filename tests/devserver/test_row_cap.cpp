// The row cap (--max-rows): reads answer at most that many rows, exact counts still count every row, paging
// by offset and limit reads every row once in order, and a HEAD read only counts.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDateTime>
#include <QSet>
#include <QTest>

class TestRowCap : public QObject
{
    Q_OBJECT

private:
    // The server runs with test hooks on and a row cap of 50, and every expected 50 and every
    // range ending at 49 below follows from this cap.
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.testHooks = true;
        options.maxRows = 50;
        return options;
    }()};
    QString m_token;
    QByteArray m_restaurant;
    QByteArray m_base;

private Q_SLOTS:
    void initTestCase()
    {
        // Every test needs the server running, so the launcher's error text is shown if it fails
        // to start.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = owner.value("access_token").toString();
        // return=representation makes the insert send back the new row, and the single-object
        // Accept header makes that reply one object instead of an array, so .object().value("id")
        // can read it.
        m_restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                     compactJson({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Capped"}}), m_token,
                                     {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                           .object().value("id").toString().toUtf8();
        QVERIFY(!m_restaurant.isEmpty());
        // There are 237 rows, more than four times the cap and not a multiple of 20 or 50, so the
        // paging and last-page cases below end on a short page.
        const auto generated = m_server.generateFeedback({{"restaurantId", QString::fromUtf8(m_restaurant)}, {"count", 237}, {"seed", 5}});
        QCOMPARE(generated.status, 201);
        // Nine columns are selected, which the key count in pagesReadEveryRowOnceInOrder checks.
        // Sorting by created_at and then id gives a total order, so offset paging cannot skip or
        // repeat rows.
        m_base = "/rest/v1/feedbacks?select=id,restaurant_id,table_id,rating,comment,tags,negative_tags,ai_analysis,created_at&restaurant_id=eq."
            + m_restaurant + "&order=created_at.asc.nullslast,id.asc.nullslast";
    }

    // Each row gives a query suffix, the request headers, the number of rows expected back and the
    // expected Content-Range.
    void readsAreCappedButCountsAreExact_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<PDevServerLauncher::Headers>("headers");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("range");
        // With no limit the cap alone applies: rows 0 to 49 of an exact total of 237.
        QTest::newRow("no limit") << QByteArray() << PDevServerLauncher::Headers{{"Prefer", "count=exact"}} << 50 << QByteArray("0-49/237");
        QTest::newRow("larger limit") << QByteArray("&limit=1000") << PDevServerLauncher::Headers{{"Prefer", "count=exact"}} << 50
                                      << QByteArray("0-49/237");
        // A limit under the cap is kept as asked: offset 10 and limit 20 give rows 10 to 29.
        QTest::newRow("smaller limit") << QByteArray("&limit=20&offset=10") << PDevServerLauncher::Headers{{"Prefer", "count=exact"}} << 20
                                       << QByteArray("10-29/237");
        // Offset 200 leaves 237 - 200 = 37 rows, fewer than the cap, so the range is 200-236.
        QTest::newRow("last rows") << QByteArray("&limit=1000&offset=200") << PDevServerLauncher::Headers{{"Prefer", "count=exact"}} << 37
                                   << QByteArray("200-236/237");
        // An offset past the last row returns no rows, and the range shows only the total.
        QTest::newRow("past the end") << QByteArray("&offset=300") << PDevServerLauncher::Headers{{"Prefer", "count=exact"}} << 0
                                      << QByteArray("*/237");
        // The Range header asks for 200 rows but gets 50. Without count=exact the total is written
        // as "*".
        QTest::newRow("range header") << QByteArray() << PDevServerLauncher::Headers{{"Range", "0-199"}} << 50 << QByteArray("0-49/*");
        QTest::newRow("without count") << QByteArray("&offset=100") << PDevServerLauncher::Headers{} << 50 << QByteArray("100-149/*");
    }

    void readsAreCappedButCountsAreExact()
    {
        QFETCH(QByteArray, query);
        QFETCH(PDevServerLauncher::Headers, headers);
        QFETCH(int, rows);
        QFETCH(QByteArray, range);
        const auto reply = m_server.rest("GET", m_base + query, {}, m_token, headers);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), rows);
        QCOMPARE(reply.header("Content-Range"), range);
    }

    void pagesReadEveryRowOnceInOrder()
    {
        QList<QJsonObject> paged;
        // Pages of 20 stay under the cap. The loop stops after the first short page: 11 full pages
        // cover 220 rows, and offset 220 returns the last 17.
        for (int offset = 0; offset < 1000; offset += 20) {
            const auto reply = m_server.rest("GET", m_base + "&limit=20&offset=" + QByteArray::number(offset), {}, m_token);
            QCOMPARE(reply.status, 200);
            for (const QJsonValue& row : reply.array())
                paged.append(row.toObject());
            if (reply.array().size() < 20)
                break;
        }
        QCOMPARE(paged.size(), 237);
        QSet<QString> ids;
        for (qsizetype i = 0; i < paged.size(); ++i) {
            ids.insert(paged.at(i).value("id").toString());
            // The server writes times in UTC with trailing zeros dropped, so the texts sort like the times.
            if (i > 0) {
                const QString previous = paged.at(i - 1).value("created_at").toString() + ' ' + paged.at(i - 1).value("id").toString();
                const QString current = paged.at(i).value("created_at").toString() + ' ' + paged.at(i).value("id").toString();
                QVERIFY2(previous < current, qPrintable(previous + " / " + current));
            }
        }
        // 237 distinct ids across 237 rows means no row came twice.
        QCOMPARE(ids.size(), 237);
        // Later pages carry whole rows, like the first.
        QVERIFY(paged.last().contains("ai_analysis") && paged.last().contains("comment"));
        // Nine keys, one for each selected column.
        QCOMPARE(paged.last().keys().size(), 9);
    }

    void headOnlyCounts()
    {
        // The HEAD request still caps its range at 50 rows (10-59) and sends no body, while the
        // total stays exact.
        const auto head = m_server.rest("HEAD", m_base + "&offset=10", {}, m_token, {{"Prefer", "count=exact"}});
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());
        QCOMPARE(head.header("Content-Range"), QByteArray("10-59/237"));
        // The exact count of rating-5 rows is taken from the part of Content-Range after the
        // slash.
        const QByteArray fives = m_server.rest("GET", m_base + "&rating=eq.5", {}, m_token, {{"Prefer", "count=exact"}})
                                     .header("Content-Range").split('/').value(1);
        // There must be more than 50 rows, or a capped count could not be told apart from an exact
        // one.
        QVERIFY(fives.toInt() > 50);
        // limit=0 reads no rows, so the range holds only the filtered total.
        const auto filtered = m_server.rest("HEAD", m_base + "&rating=eq.5&limit=0", {}, m_token, {{"Prefer", "count=exact"}});
        QCOMPARE(filtered.header("Content-Range"), "*/" + fives);
        // A single-object read of one row succeeds. Without a limit many rows match, and the
        // server answers 406.
        const auto single = m_server.rest("HEAD", m_base + "&limit=1", {}, m_token, {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(single.status, 200);
        QCOMPARE(m_server.rest("HEAD", m_base, {}, m_token, {{"Accept", "application/vnd.pgrst.object+json"}}).status, 406);
        // Other owners count nothing.
        const QString stranger = m_server.createOwner(PDevServerLauncher::uniqueEmail()).value("access_token").toString();
        // The new owner's token matches none of these rows, so the exact total is 0.
        QCOMPARE(m_server.rest("HEAD", m_base, {}, stranger, {{"Prefer", "count=exact"}}).header("Content-Range"), QByteArray("*/0"));
    }

    // The function is asked for 100 rows but returns the 50-row cap.
    void setReturningFunctionsAreCappedToo()
    {
        const QJsonObject arguments{{"p_restaurant_id", QString::fromUtf8(m_restaurant)}, {"p_limit", 100}};
        const auto page = m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(arguments), m_token);
        QCOMPARE(page.status, 200);
        QCOMPARE(page.array().size(), 50);
    }
};

P_TEST_GUILESS_MAIN(TestRowCap)
#include "test_row_cap.moc"
