// The guest page that every table's QR code opens: the form, a feedback sent through it arriving in the owner's
// feed with its analysis, unknown codes, bad input, escaping of everything shown, the limit on posts of one
// address, the keyed hash of that address, and the bounded length of what the page shows.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {

// Builds an x-www-form-urlencoded body from name/value pairs. QUrl::toPercentEncoding encodes
// UTF-8 bytes and escapes '&' and '=', so a value cannot split into extra fields. It writes a
// space as %20, not '+'. For example {{"rating","2"},{"comment","a b"}} gives
// "rating=2&comment=a%20b". An empty list gives an empty body.
QByteArray formEncode(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // '&' is written only between pairs, so the body never starts or ends with a separator.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// The content type used by most posts; badInputIsRefusedWithAReason builds its own headers to test
// a wrong or missing one.
const PDevServerLauncher::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};

}

// One server, restaurant and first table serve all tests, and QtTest runs the slots in the order
// they are declared. Several tests count feed rows or read feed().at(0) as the newest post, so
// reordering tests or posting to m_page elsewhere changes what they see. The restaurant name and
// the table label hold markup and quotes on purpose, for the escaping checks.
class TestGuestPage : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server;
    QString m_token;
    QString m_restaurant;
    QString m_tableId;
    // The guest page path, "/feedback/" followed by the first table's QR token. Tests use it as a
    // GET and POST target and also compare it with the form's action and with the back link on
    // error pages.
    QByteArray m_page;

    // A new table of the test's restaurant; returns its QR code token.
    QString createTable(const QString& label) const
    {
        // The bulk RPC takes a label list and answers with an array of created tables; with one
        // label the new table is element 0.
        return m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                             json({{"p_restaurant_id", m_restaurant}, {"p_labels", QJsonArray{label}}}), m_token)
            .array().at(0).toObject().value("qr_code_token").toString();
    }

    // Fetches the restaurant's feedback without any filter or cursor, capped at 100 rows. Tests
    // rely on the order being newest first: after the rating-only post, at(0) is that post.
    QJsonArray feed() const
    {
        const QJsonObject arguments{{"p_restaurant_id", m_restaurant}, {"p_category", QJsonValue::Null}, {"p_polarity_scope", "all"},
                                    {"p_rating", QJsonValue::Null}, {"p_table_id", QJsonValue::Null}, {"p_since", QJsonValue::Null},
                                    {"p_cursor_created_at", QJsonValue::Null}, {"p_cursor_id", QJsonValue::Null}, {"p_limit", 100}};
        return m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(arguments), m_token).array();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = owner.value("access_token").toString();
        m_restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                     compactJson({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Chez <Marie> & \"Fils\""}}),
                                     m_token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                           .object().value("id").toString();
        const auto tables = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                          compactJson({{"p_restaurant_id", m_restaurant}, {"p_labels", QJsonArray{"Terrace <script>alert(1)</script>"}}}),
                                          m_token);
        const QJsonObject table = tables.array().at(0).toObject();
        m_tableId = table.value("id").toString();
        // The token is converted to UTF-8 because requests take QByteArray targets.
        m_page = "/feedback/" + table.value("qr_code_token").toString().toUtf8();
        QVERIFY(!m_tableId.isEmpty());
    }

    void theFormShowsRestaurantAndTableEscaped()
    {
        const auto page = m_server.request("GET", m_page);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        const QString html = QString::fromUtf8(page.body);
        // Checks that the page shows each of <, >, & and " as an entity in the restaurant name.
        QVERIFY(html.contains(QStringLiteral("Chez &lt;Marie&gt; &amp; &quot;Fils&quot;")));
        QVERIFY(html.contains(QStringLiteral("Terrace &lt;script&gt;alert(1)&lt;/script&gt;")));
        // Checks the whole page, so any literal "<script>" anywhere fails this test, not only the
        // escaped label.
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(!html.contains(QStringLiteral("<Marie>")));
        QVERIFY(html.contains(QStringLiteral("method=\"post\"")));
        for (int value = 1; value <= 5; ++value)
            QVERIFY(html.contains(QStringLiteral("name=\"rating\" value=\"%1\"").arg(value)));
        // The form's maxlength of 2000 matches the server-side limit checked by the "comment too
        // long" rows and exactlyTheLongestCommentIsAccepted.
        QVERIFY(html.contains(QStringLiteral("<textarea id=\"comment\" name=\"comment\" maxlength=\"2000\"")));
        QVERIFY(page.header("Content-Security-Policy").contains("default-src 'none'"));
    }

    void aFeedbackSentThroughTheFormArrivesWithItsAnalysis()
    {
        const auto page = m_server.request("GET", m_page);
        // Reads the method and action from the form tag. The pattern expects method before action,
        // so swapping those attributes in the page breaks this match even though the form would
        // still work.
        static const QRegularExpression form(QStringLiteral("<form method=\"(\\w+)\" action=\"([^\"]*)\""));
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(page.body));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), QStringLiteral("post"));
        const QByteArray action = match.captured(2).toUtf8();
        // The form posts back to the very path it was served from.
        QCOMPARE(action, m_page);

        // CRLF, an emoji and Cyrillic text check normalisation and multi-byte handling. The stored
        // comment has CRLF turned into LF, while a lone CR is refused in
        // badInputIsRefusedWithAReason.
        const QString comment = QStringLiteral("The waiter was rude and we waited 40 minutes.\r\nBut the pasta was delicious! 🍝 Обслуживание медленное.");
        const auto sent = m_server.request("POST", action, formEncode({{"rating", "2"}, {"comment", comment}}), formHeaders);
        QCOMPARE(sent.status, 200);
        QVERIFY(sent.body.contains("Thank you"));

        const QJsonArray rows = feed();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value("rating").toInt(), 2);
        QCOMPARE(row.value("table_id").toString(), m_tableId);
        QCOMPARE(row.value("comment").toString(), QString(comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!row.value("ip_hash").toString().isEmpty());
        const QJsonObject analysis = row.value("ai_analysis").toObject();
        // The analysis for this exact text is pinned value by value: a summary, five categories, a
        // negative service category with the first sentence as evidence, and a positive food
        // category.
        QCOMPARE(analysis.value("summary").toString(), QStringLiteral("Guest praised the food."));
        const QJsonObject categories = analysis.value("categories").toObject();
        QCOMPARE(categories.size(), 5);
        const QJsonObject service = categories.value("service").toObject();
        QCOMPARE(service.value("mentioned").toBool(), true);
        QCOMPARE(service.value("polarity").toString(), QStringLiteral("negative"));
        QCOMPARE(service.value("evidence").toString(), QStringLiteral("The waiter was rude and we waited 40 minutes."));
        QVERIFY(service.value("confidence").toDouble() > 0.5);
        const QJsonObject food = categories.value("food").toObject();
        QCOMPARE(food.value("mentioned").toBool(), true);
        QCOMPARE(food.value("polarity").toString(), QStringLiteral("positive"));
        QCOMPARE(food.value("evidence").toString(), QStringLiteral("But the pasta was delicious!"));
        QCOMPARE(categories.value("drinks").toObject().value("mentioned").toBool(), false);
        // An unmentioned category carries a null polarity rather than a neutral one.
        QVERIFY(categories.value("drinks").toObject().value("polarity").isNull());

        // The same comment gives the same analysis; a rating alone gives none.
        QCOMPARE(m_server.request("POST", action, formEncode({{"rating", "2"}, {"comment", comment}}), formHeaders).status, 200);
        QCOMPARE(m_server.request("POST", action, "rating=5", formHeaders).status, 200);
        const QJsonArray all = feed();
        // Newest first: at(0) is the rating-only post, with a null comment and a null analysis,
        // at(1) is the repeat and at(2) the original.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(1).toObject().value("ai_analysis"), row.value("ai_analysis"));
        QVERIFY(all.at(0).toObject().value("comment").isNull());
        QVERIFY(all.at(0).toObject().value("ai_analysis").isNull());
        QCOMPARE(all.at(0).toObject().value("rating").toInt(), 5);
    }

    // Covers path shapes that must all end in the same 404 page: a well-formed token no table has
    // (for GET and POST), text that is not a token, percent-encoded markup that must not come back
    // as tags, an extra path segment, and an empty token.
    void unknownCodesAre404_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("unknown token") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000") << QByteArray("GET");
        QTest::newRow("post to unknown token") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000") << QByteArray("POST");
        QTest::newRow("not a token") << QByteArray("/feedback/table-1") << QByteArray("GET");
        QTest::newRow("escaped markup") << QByteArray("/feedback/%3Cb%3Ehi%3C%2Fb%3E") << QByteArray("GET");
        QTest::newRow("deeper path") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000/x") << QByteArray("GET");
        QTest::newRow("no token") << QByteArray("/feedback/") << QByteArray("GET");
    }

    void unknownCodesAre404()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, method);
        // The POST case sends a valid body, so the 404 can only come from the code and not from
        // input checks.
        const auto reply = m_server.request(method, target, method == "POST" ? QByteArray("rating=5") : QByteArray(), formHeaders);
        QCOMPARE(reply.status, 404);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
        QVERIFY(!reply.body.contains("<b>"));
        // Still the three rows of aFeedbackSentThroughTheFormArrivesWithItsAnalysis: no unknown
        // code stored anything.
        QCOMPARE(feed().size(), 3);
    }

    // Each row pairs a refused body with a piece of text the error page must contain. The ASCII
    // and Cyrillic over-length rows show the limit counts characters: 2001 two-byte letters (4002
    // bytes) are refused, while exactlyTheLongestCommentIsAccepted stores 2000 of them (4000
    // bytes).
    void badInputIsRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("reason");
        const QByteArray form = "application/x-www-form-urlencoded";
        QTest::newRow("no rating") << QByteArray("comment=nice") << form << "choose a rating";
        QTest::newRow("rating 0") << QByteArray("rating=0") << form << "from 1 to 5";
        QTest::newRow("rating 6") << QByteArray("rating=6") << form << "from 1 to 5";
        QTest::newRow("rating -1") << QByteArray("rating=-1") << form << "from 1 to 5";
        QTest::newRow("rating 4.5") << QByteArray("rating=4.5") << form << "from 1 to 5";
        QTest::newRow("rating text") << QByteArray("rating=five") << form << "from 1 to 5";
        QTest::newRow("rating twice") << QByteArray("rating=5&rating=1") << form << "sent twice";
        QTest::newRow("comment too long") << "rating=3&comment=" + QByteArray(2001, 'a') << form << "too long";
        QTest::newRow("comment too long in letters") << "rating=3&comment=" + QUrl::toPercentEncoding(QString(2001, QChar(0x0436))) << form << "too long";
        QTest::newRow("broken escape") << QByteArray("rating=5&comment=%zz") << form << "malformed";
        QTest::newRow("cut escape") << QByteArray("rating=5&comment=%4") << form << "malformed";
        QTest::newRow("not UTF-8") << QByteArray("rating=5&comment=%FF%FE") << form << "UTF-8";
        // A field name without '=' counts as malformed, not as an empty rating.
        QTest::newRow("field without value") << QByteArray("rating") << form << "malformed";
        QTest::newRow("control character") << QByteArray("rating=5&comment=a%00b") << form << "control character";
        QTest::newRow("carriage return alone") << QByteArray("rating=5&comment=a%0Db") << form << "control character";
        QTest::newRow("DEL") << QByteArray("rating=5&comment=a%7Fb") << form << "control character";
        // C1 controls arrive as two-byte UTF-8 sequences and are refused like ASCII controls.
        QTest::newRow("C1 next line") << QByteArray("rating=5&comment=a%C2%85b") << form << "control character";
        QTest::newRow("C1 escape introducer") << QByteArray("rating=5&comment=a%C2%9B31mb") << form << "control character";
        QTest::newRow("line separator") << QByteArray("rating=5&comment=a%E2%80%A8b") << form << "control character";
        QTest::newRow("paragraph separator") << QByteArray("rating=5&comment=a%E2%80%A9b") << form << "control character";
        // Directional overrides, embeddings and isolates are refused. ordinaryTextIsKept shows the
        // right-to-left mark is still accepted.
        QTest::newRow("right-to-left override") << QByteArray("rating=5&comment=a%E2%80%AEb") << form << "control character";
        QTest::newRow("left-to-right embedding") << QByteArray("rating=5&comment=a%E2%80%AAb") << form << "control character";
        QTest::newRow("first strong isolate") << QByteArray("rating=5&comment=a%E2%81%A8b") << form << "control character";
        QTest::newRow("pop directional isolate") << QByteArray("rating=5&comment=a%E2%81%A9b") << form << "control character";
        QTest::newRow("JSON body") << QByteArray("{\"rating\":5}") << QByteArray("application/json") << "x-www-form-urlencoded";
        QTest::newRow("no content type") << QByteArray("rating=5") << QByteArray() << "x-www-form-urlencoded";
        // The rejected value is echoed in quotes on the page, escaped, so the expected text is
        // entity-encoded.
        QTest::newRow("reason with markup") << QByteArray("rating=%3Cb%3E") << form << "&quot;&lt;b&gt;&quot;";
    }

    void badInputIsRefusedWithAReason()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, reason);
        PDevServerLauncher::Headers headers;
        // The "no content type" row sends no Content-Type header at all, which differs from
        // sending an empty one.
        if (!contentType.isEmpty())
            headers.append({"Content-Type", contentType});
        const auto reply = m_server.request("POST", m_page, body, headers);
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
        const QString html = QString::fromUtf8(reply.body);
        // On failure only the last 400 characters of the page are shown, where the reason sits.
        QVERIFY2(html.contains(reason), qPrintable(html.right(400)));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        // The error page links back to the form it came from.
        QVERIFY(html.contains(QStringLiteral("href=\"") + QString::fromUtf8(m_page) + '"'));
        // No refused body added a row.
        QCOMPARE(feed().size(), 3);
    }

    // What people write stays: tabs, line breaks, emoji joined by zero-width joiners, right-to-left text with
    // its marks.
    void ordinaryTextIsKept()
    {
        // A fresh table: m_page has already taken three posts this minute and the per-table limit
        // allows five.
        const QString table = createTable(QStringLiteral("Window"));
        const QString comment = QStringLiteral("Family night \U0001F469\u200D\U0001F469\u200D\U0001F467\tall good\n"
                                               "\u05D8\u05E2\u05D9\u05DD \u200F\u05DE\u05D0\u05D5\u05D3 (Hebrew)");
        const auto sent = m_server.request("POST", "/feedback/" + table.toUtf8(), "rating=5&comment=" + QUrl::toPercentEncoding(comment),
                                           formHeaders);
        QCOMPARE(sent.status, 200);
        // The comment must come back unchanged, zero-width joiners, tab and right-to-left mark
        // included.
        QCOMPARE(feed().at(0).toObject().value("comment").toString(), comment);
    }

    // One address may post a few feedbacks per table and minute; the next one gets a page that says to wait, and
    // other tables are not affected.
    void postsOfOneAddressAreLimitedPerTable()
    {
        // A fresh table, so the five allowed posts all count from zero. All requests come from the
        // test's one address and must run within the same minute.
        const QByteArray page = "/feedback/" + createTable(QStringLiteral("Busy")).toUtf8();
        const qsizetype before = feed().size();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_server.request("POST", page, "rating=4", formHeaders).status, 200);
        // The sixth post in the minute is refused with 429 and Retry-After: 60, even with a
        // different body.
        const auto refused = m_server.request("POST", page, "rating=4&comment=once+more", formHeaders);
        QCOMPARE(refused.status, 429);
        QVERIFY(refused.header("Content-Type").startsWith("text/html"));
        QCOMPARE(refused.header("Retry-After"), QByteArray("60"));
        QVERIFY2(refused.body.contains("wait a minute"), refused.body.right(300).constData());
        QVERIFY(refused.body.contains("href=\"" + page + '"'));
        // Only the five accepted posts were stored; the refused one was not.
        QCOMPARE(feed().size(), before + 5);
        // The form itself still opens, and another table takes posts.
        QCOMPARE(m_server.request("GET", page).status, 200);
        // A second fresh table accepts a post straight away: the count is kept per table, not per
        // address alone.
        QCOMPARE(m_server.request("POST", "/feedback/" + createTable(QStringLiteral("Quiet")).toUtf8(), "rating=5", formHeaders).status, 200);
        QCOMPARE(feed().size(), before + 6);
    }

    // Owners read ip_hash: it must not give the guest's address away to someone who tries every address.
    void theGuestAddressIsStoredAsAKeyedHash()
    {
        const QJsonArray rows = feed();
        // Needs at least two posts from this client, which the earlier tests provide.
        QVERIFY(rows.size() >= 2);
        const QString stored = rows.at(0).toObject().value("ip_hash").toString();
        // 64 characters is the length of a SHA-256 digest in hex.
        QCOMPARE(stored.size(), 64);
        // The same guest gives the same hash (an owner can still tell repeated posts apart) …
        QCOMPARE(rows.at(1).toObject().value("ip_hash").toString(), stored);
        // … but it is none of the plain digests of the address.
        for (const QByteArray& plain : {QByteArray("guest:127.0.0.1"), QByteArray("127.0.0.1"), QByteArray("guest:::ffff:127.0.0.1")}) {
            QVERIFY(stored != QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex()));
            QVERIFY(stored != QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha224).toHex()));
        }
        // Another data folder keys it differently.
        PDevServerLauncher other;
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        const QJsonObject owner = other.createOwner(PDevServerLauncher::uniqueEmail());
        const QString token = owner.value("access_token").toString();
        const QString restaurant = other.rest("POST", "/rest/v1/restaurants?select=id",
                                              json({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Elsewhere"}}), token,
                                              {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        const QJsonObject table = other.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                             json({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray{"T1"}}}), token)
                                      .array().at(0).toObject();
        QCOMPARE(other.request("POST", "/feedback/" + table.value("qr_code_token").toString().toUtf8(), "rating=3", formHeaders).status, 200);
        const QJsonArray elsewhere = other.rest("GET", "/rest/v1/feedbacks?select=ip_hash", {}, token).array();
        QCOMPARE(elsewhere.size(), 1);
        // Same client address, different server: the hashes differ.
        QVERIFY(elsewhere.at(0).toObject().value("ip_hash").toString() != stored);
    }

    // A restaurant's name and a table's label hold at most 200 characters, however they are written, so the page
    // that shows them stays small.
    void namesAndLabelsAreBounded_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200 characters") << 200 << true;
        QTest::newRow("201 characters") << 201 << false;
        QTest::newRow("2 MB") << 2 * 1024 * 1024 << false;
    }

    void namesAndLabelsAreBounded()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        // é takes two bytes in UTF-8, so 200 of them are 400 bytes and still accepted: the limit
        // counts characters. The "2 MB" row passes 2,097,152 characters.
        const QString text(length, QChar(0x00E9));
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString token = owner.value("access_token").toString();
        const auto created = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                           json({{"owner_id", owner.value("user").toObject().value("id")}, {"name", text}}), token,
                                           {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        // A refused name answers 400 with SQLSTATE 23514, a failed check constraint.
        QCOMPARE(created.status, accepted ? 201 : 400);
        if (!accepted)
            QCOMPARE(created.object().value("code").toString(), QStringLiteral("23514"));
        // A restaurant with a short name, so the rename and table inserts have a valid target in
        // both the accepted and refused cases.
        const auto restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                              json({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Short"}}), token,
                                              {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                    .object().value("id").toString().toUtf8();
        const auto renamed = m_server.rest("PATCH", "/rest/v1/restaurants?id=eq." + restaurant, json({{"name", text}}), token);
        QCOMPARE(renamed.status, accepted ? 204 : 400);
        const auto one = m_server.rest("POST", "/rest/v1/restaurant_tables", json({{"restaurant_id", QString::fromUtf8(restaurant)}, {"label", text}}), token);
        QCOMPARE(one.status, accepted ? 201 : 400);
        // The bulk call mixes a valid label with the tested one. When it is refused, "T1" is not
        // stored either, so 0 tables remain; when accepted, 1 direct plus 2 bulk gives 3.
        const auto bulk = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                        json({{"p_restaurant_id", QString::fromUtf8(restaurant)}, {"p_labels", QJsonArray{"T1", text}}}), token);
        QCOMPARE(bulk.status, accepted ? 200 : 400);
        const auto tables = m_server.rest("GET", "/rest/v1/restaurant_tables?select=id&restaurant_id=eq." + restaurant, {}, token);
        QCOMPARE(tables.array().size(), accepted ? 3 : 0);
    }

    // A fault of the database is not an unknown code, even one that names a foreign key of a table that is
    // there: the guest gets the page that asks to try again in a moment (500), nothing is stored, and the same
    // post goes through once the fault is gone.
    void aDatabaseFaultIsAServerError_data()
    {
        QTest::addColumn<QString>("sqlState");
        QTest::newRow("a check that fails") << QStringLiteral("23514");
        QTest::newRow("a foreign key violation of a table that is there") << QStringLiteral("23503");
        QTest::newRow("an internal error") << QStringLiteral("XX000");
    }

    void aDatabaseFaultIsAServerError()
    {
        QFETCH(QString, sqlState);
        const QByteArray page = "/feedback/" + createTable(QStringLiteral("Faulty")).toUtf8();
        const QByteArray post = "rating=2&comment=" + QUrl::toPercentEncoding(QStringLiteral("provoke a fault"));
        // Drops the fault trigger and its function. The "if exists" lets it run twice, once
        // explicitly mid-test and again from the scope guard, without error.
        const auto removeFault = [this] {
            return m_server.superuserSql(QStringLiteral("drop trigger if exists test_fault on public.feedbacks; "
                                                        "drop function if exists public.test_fault();"));
        };
        // Also when a check below fails.
        const auto removeFaultAtTheEnd = qScopeGuard(removeFault);
        // Adds a trigger that raises the row's SQLSTATE only for the comment 'provoke a fault', so
        // other inserts, including those of other tests, are unaffected. %1 is filled with the
        // SQLSTATE.
        const QString error = m_server.superuserSql(
            QStringLiteral("create function public.test_fault() returns trigger language plpgsql as $$ begin "
                           "raise exception using errcode = '%1', message = 'a provoked fault'; end $$; "
                           "create trigger test_fault before insert on public.feedbacks for each row "
                           "when (new.comment = 'provoke a fault') execute function public.test_fault();")
                .arg(sqlState));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Counted after the trigger is in place, so the later checks compare against the state
        // just before the faulty post.
        const qsizetype before = feed().size();

        const auto failed = m_server.request("POST", page, post, formHeaders);
        QCOMPARE(failed.status, 500);
        QVERIFY(failed.header("Content-Type").startsWith("text/html"));
        QVERIFY2(failed.body.contains("Something went wrong"), failed.body.right(300).constData());
        // The reply must not be the unknown-code page, even for a foreign key violation.
        QVERIFY(!failed.body.contains("Unknown table code"));
        QCOMPARE(feed().size(), before);

        // superuserSql returns an empty string on success, as the other calls in these tests also
        // expect.
        QCOMPARE(removeFault(), QString());
        // The same body to the same table now goes through, so the earlier refusal came from the
        // fault and not from the input.
        QCOMPARE(m_server.request("POST", page, post, formHeaders).status, 200);
        QCOMPARE(feed().size(), before + 1);
    }

    void exactlyTheLongestCommentIsAccepted()
    {
        // 2000 two-byte letters, 4000 bytes: exactly the character limit, accepted, whereas 2001
        // are refused.
        const QString letters(2000, QChar(0x0436));
        QCOMPARE(m_server.request("POST", m_page, "rating=4&comment=" + QUrl::toPercentEncoding(letters), formHeaders).status, 200);
        // Stored unchanged and newest, so it is at(0).
        QCOMPARE(feed().at(0).toObject().value("comment").toString(), letters);
        // The form path takes only GET and POST; a PUT gets 405.
        QCOMPARE(m_server.request("PUT", m_page, "rating=4", formHeaders).status, 405);
    }
};

P_TEST_GUILESS_MAIN(TestGuestPage)
#include "test_guest_page.moc"
