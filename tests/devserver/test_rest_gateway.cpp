// Conformance of /rest/v1 with the forms the application sends: reads with select, filters, order, paging and
// counts, single-object answers, inserts, upserts, updates, deletes, RPC calls and the error answers.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QRegularExpression>
#include <QTest>

using Headers = PDevServerLauncher::Headers;

class TestRestGateway : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server;
    QString m_token;
    QString m_userId;
    QString m_restaurantId;

    QByteArray createRestaurant(const QString& name)
    {
        const auto reply = m_server.rest("POST", "/rest/v1/restaurants?select=*",
                                         QJsonDocument(QJsonObject{{"owner_id", m_userId}, {"name", name}}).toJson(), m_token,
                                         {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        return reply.object().value("id").toString().toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject session = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = session.value("access_token").toString();
        m_userId = session.value("user").toObject().value("id").toString();
        QVERIFY(!m_token.isEmpty());
        m_restaurantId = QString::fromUtf8(createRestaurant(QStringLiteral("Filter House")));
        QVERIFY(!m_restaurantId.isEmpty());
        QStringList labels;
        for (int i = 1; i <= 5; ++i)
            labels << QStringLiteral("Table %1").arg(i);
        labels << QStringLiteral("Bar, (window) \"seat\"");
        const auto bulk = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                        QJsonDocument(QJsonObject{{"p_restaurant_id", m_restaurantId},
                                                                  {"p_labels", QJsonArray::fromStringList(labels)}}).toJson(),
                                        m_token);
        QCOMPARE(bulk.status, 200);
        QCOMPARE(bulk.array().size(), 6);
    }

    void requestsWithoutApiKeyAreRefused()
    {
        const auto reply = m_server.request("GET", "/rest/v1/restaurants");
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.object().value("message").toString(), QStringLiteral("No API key found in request"));
    }

    void badTokensAreRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("code");
        QTest::newRow("garbage") << QStringLiteral("not-a-jwt") << QStringLiteral("PGRST301");
        QTest::newRow("bad signature") << QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYXV0aGVudGljYXRlZCJ9.c2lnbmF0dXJl")
                                       << QStringLiteral("PGRST301");
        QTest::newRow("role not allowed") << m_server.signToken({{"role", "postgres"}, {"exp", 4102444800.0}}) << QStringLiteral("PGRST301");
        QTest::newRow("expired") << m_server.signToken({{"role", "authenticated"}, {"sub", m_userId}, {"exp", 1000.0}})
                                 << QStringLiteral("PGRST303");
    }

    void badTokensAreRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, code);
        const auto reply = m_server.rest("GET", "/rest/v1/restaurants", {}, token);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.object().value("code").toString(), code);
        if (code == QLatin1String("PGRST303")) {
            QCOMPARE(reply.object().value("message").toString(), QStringLiteral("JWT expired"));
            QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer error=\"invalid_token\""));
        }
    }

    void anonCannotReadOwnerTables()
    {
        const auto reply = m_server.rest("GET", "/rest/v1/restaurants?select=*");
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("42501"));
    }

    void insertReturnsTheRowAsOneObjectWithMicroseconds()
    {
        const auto reply = m_server.rest("POST", "/rest/v1/restaurants?select=*",
                                         QJsonDocument(QJsonObject{{"owner_id", m_userId}, {"name", "  Spaced  "}}).toJson(), m_token,
                                         {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(reply.status, 201);
        const QJsonObject row = reply.object();
        QCOMPARE(row.value("name").toString(), QStringLiteral("  Spaced  "));
        QCOMPARE(row.value("owner_id").toString(), m_userId);
        QVERIFY(row.value("logo_url").isNull());
        QVERIFY(row.contains("settings"));
        static const QRegularExpression microseconds(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,6})?\\+00:00$"));
        QVERIFY2(microseconds.match(row.value("created_at").toString()).hasMatch(), qPrintable(row.value("created_at").toString()));
    }

    void insertWithoutRepresentationAnswersCreatedWithoutBody()
    {
        const auto reply = m_server.rest("POST", "/rest/v1/restaurant_feedback_filter_presets",
                                         QJsonDocument(QJsonObject{{"restaurant_id", m_restaurantId}, {"name", "Quiet"}, {"filters", QJsonObject()}}).toJson(),
                                         m_token);
        QCOMPARE(reply.status, 201);
        QVERIFY(reply.body.isEmpty());
    }

    void bulkInsertWithDifferentKeysIsRefused()
    {
        const QJsonArray rows{QJsonObject{{"restaurant_id", m_restaurantId}, {"label", "A"}}, QJsonObject{{"label", "B"}}};
        const auto reply = m_server.rest("POST", "/rest/v1/restaurant_tables", QJsonDocument(rows).toJson(), m_token);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("PGRST102"));
    }

    void bulkInsertReturnsAnArray()
    {
        const QJsonArray rows{QJsonObject{{"restaurant_id", m_restaurantId}, {"name", "One"}, {"filters", QJsonObject{{"period", "last7Days"}}}},
                              QJsonObject{{"restaurant_id", m_restaurantId}, {"name", "Two"}, {"filters", QJsonObject()}}};
        const auto reply = m_server.rest("POST", "/rest/v1/restaurant_feedback_filter_presets?columns=restaurant_id,name,filters",
                                         QJsonDocument(rows).toJson(), m_token, {{"Prefer", "return=representation"}});
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.array().size(), 2);
        QCOMPARE(reply.array().at(0).toObject().value("filters").toObject().value("period").toString(), QStringLiteral("last7Days"));
    }

    void upsertMergesAndAnswers201Then200()
    {
        const QByteArray target = "/rest/v1/user_settings?on_conflict=user_id&select=*";
        const Headers headers{{"Prefer", "resolution=merge-duplicates,return=representation"},
                              {"Accept", "application/vnd.pgrst.object+json"}};
        const auto first = m_server.rest("POST", target,
                                         QJsonDocument(QJsonObject{{"user_id", m_userId}, {"language", "de-DE"},
                                                                   {"updated_at", "2026-03-01T09:00:00.123456"}}).toJson(),
                                         m_token, headers);
        QCOMPARE(first.status, 201);
        QCOMPARE(first.object().value("language").toString(), QStringLiteral("de-DE"));
        QCOMPARE(first.object().value("weekly_summary_time_minutes").toInt(), 540);
        const auto second = m_server.rest("POST", target,
                                          QJsonDocument(QJsonObject{{"user_id", m_userId}, {"weekly_summary_weekday", "friday"}}).toJson(),
                                          m_token, headers);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.object().value("language").toString(), QStringLiteral("de-DE"));
        QCOMPARE(second.object().value("weekly_summary_weekday").toString(), QStringLiteral("friday"));
        const auto read = m_server.rest("GET", "/rest/v1/user_settings?select=*&user_id=eq." + m_userId.toUtf8(), {}, m_token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.array().size(), 1);
    }

    void filtersSelectRows_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("count");
        QTest::newRow("eq") << QByteArray("label=eq.Table%203") << 1;
        QTest::newRow("neq") << QByteArray("label=neq.Table%203") << 5;
        QTest::newRow("gt") << QByteArray("label=gt.Table%203") << 2;
        QTest::newRow("gte") << QByteArray("label=gte.Table%203") << 3;
        QTest::newRow("lt") << QByteArray("label=lt.Table%202") << 2;
        QTest::newRow("lte") << QByteArray("label=lte.Table%202") << 3;
        QTest::newRow("like") << QByteArray("label=like.Table*") << 5;
        QTest::newRow("ilike") << QByteArray("label=ilike.*TABLE%201*") << 1;
        QTest::newRow("in") << QByteArray("label=in.(Table%201,Table%204)") << 2;
        QTest::newRow("in with quotes") << QByteArray("label=in.(%22Bar,%20(window)%20%5C%22seat%5C%22%22,Table%202)") << 2;
        QTest::newRow("empty in") << QByteArray("label=in.()") << 0;
        QTest::newRow("is null") << QByteArray("label=is.null") << 0;
        QTest::newRow("not is null") << QByteArray("label=not.is.null") << 6;
        QTest::newRow("not eq") << QByteArray("label=not.eq.Table%201") << 5;
        QTest::newRow("or") << QByteArray("or=(label.eq.Table%201,label.eq.Table%205)") << 2;
        QTest::newRow("or with and") << QByteArray("or=(label.eq.Table%201,and(label.gte.Table%204,label.lt.Table%205))") << 2;
        QTest::newRow("not.or") << QByteArray("not.or=(label.eq.Table%201,label.eq.Table%205)") << 4;
        QTest::newRow("plus reads as blank") << QByteArray("label=eq.Table+3") << 1;
        QTest::newRow("injection is a value") << QByteArray("label=eq.x%27);%20drop%20table%20restaurants;--") << 0;
    }

    void filtersSelectRows()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, count);
        const auto reply = m_server.rest("GET", "/rest/v1/restaurant_tables?select=id,label&restaurant_id=eq." + m_restaurantId.toUtf8() + '&' + query,
                                         {}, m_token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), count);
        QCOMPARE(m_server.rest("GET", "/rest/v1/restaurants?select=id", {}, m_token).status, 200);
    }

    void selectAliasesAndOrder()
    {
        const auto reply = m_server.rest(
            "GET", "/rest/v1/restaurant_tables?select=name:label,id&restaurant_id=eq." + m_restaurantId.toUtf8()
                       + "&label=like.Table*&order=label.desc.nullslast,created_at.asc",
            {}, m_token);
        QCOMPARE(reply.status, 200);
        const QJsonArray rows = reply.array();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first().toObject().value("name").toString(), QStringLiteral("Table 5"));
        QVERIFY(!rows.first().toObject().contains("label"));
        QCOMPARE(rows.first().toObject().keys().size(), 2);
    }

    void bulkTablesKeepLabelOrderByCreationTime()
    {
        const auto reply = m_server.rest("GET", "/rest/v1/restaurant_tables?select=*&restaurant_id=eq." + m_restaurantId.toUtf8()
                                                    + "&order=created_at.asc.nullslast",
                                         {}, m_token);
        const QJsonArray rows = reply.array();
        QCOMPARE(rows.size(), 6);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rows.at(i).toObject().value("label").toString(), QStringLiteral("Table %1").arg(i + 1));
        QCOMPARE(rows.at(0).toObject().value("qr_code_token").toString().size(), 36);
    }

    void limitOffsetRangeAndCount()
    {
        const QByteArray base = "/rest/v1/restaurant_tables?select=label&restaurant_id=eq." + m_restaurantId.toUtf8()
            + "&label=like.Table*&order=label.asc";
        const auto limited = m_server.rest("GET", base + "&limit=2&offset=1", {}, m_token, {{"Prefer", "count=exact"}});
        QCOMPARE(limited.status, 200);
        QCOMPARE(limited.array().size(), 2);
        QCOMPARE(limited.array().at(0).toObject().value("label").toString(), QStringLiteral("Table 2"));
        QCOMPARE(limited.header("Content-Range"), QByteArray("1-2/5"));

        const auto ranged = m_server.rest("GET", base, {}, m_token, {{"Range", "0-2"}});
        QCOMPARE(ranged.array().size(), 3);
        QCOMPARE(ranged.header("Content-Range"), QByteArray("0-2/*"));

        const auto empty = m_server.rest("GET", base + "&label=eq.none", {}, m_token, {{"Prefer", "count=exact"}});
        QCOMPARE(empty.array().size(), 0);
        QCOMPARE(empty.header("Content-Range"), QByteArray("*/0"));
    }

    void singleObjectNeedsExactlyOneRow()
    {
        const Headers single{{"Accept", "application/vnd.pgrst.object+json"}};
        const auto one = m_server.rest("GET", "/rest/v1/restaurant_tables?select=label&label=eq.Table%201", {}, m_token, single);
        QCOMPARE(one.status, 200);
        QCOMPARE(one.object().value("label").toString(), QStringLiteral("Table 1"));

        const auto none = m_server.rest("GET", "/rest/v1/restaurant_tables?select=label&label=eq.nothing", {}, m_token, single);
        QCOMPARE(none.status, 406);
        QCOMPARE(none.object().value("code").toString(), QStringLiteral("PGRST116"));
        QCOMPARE(none.object().value("message").toString(), QStringLiteral("JSON object requested, multiple (or no) rows returned"));
        QCOMPARE(none.object().value("details").toString(), QStringLiteral("The result contains 0 rows"));
        QVERIFY(none.object().value("hint").isNull());

        const auto many = m_server.rest("GET", "/rest/v1/restaurant_tables?select=label&label=like.Table*", {}, m_token, single);
        QCOMPARE(many.status, 406);
        QCOMPARE(many.object().value("details").toString(), QStringLiteral("The result contains 5 rows"));
    }

    void updateReturnsTheRowOrRollsBack()
    {
        const QByteArray id = createRestaurant(QStringLiteral("Old name"));
        const Headers single{{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}};
        const auto renamed = m_server.rest("PATCH", "/rest/v1/restaurants?id=eq." + id + "&select=*",
                                           QJsonDocument(QJsonObject{{"name", "New name"}}).toJson(), m_token, single);
        QCOMPARE(renamed.status, 200);
        QCOMPARE(renamed.object().value("name").toString(), QStringLiteral("New name"));

        const auto missing = m_server.rest("PATCH", "/rest/v1/restaurants?id=eq.00000000-0000-4000-8000-000000000000&select=*",
                                           QJsonDocument(QJsonObject{{"name", "x"}}).toJson(), m_token, single);
        QCOMPARE(missing.status, 406);

        const auto minimal = m_server.rest("PATCH", "/rest/v1/restaurants?id=eq." + id,
                                           QJsonDocument(QJsonObject{{"name", "Minimal"}}).toJson(), m_token);
        QCOMPARE(minimal.status, 204);
    }

    void updateOfSeveralRowsWithSingleObjectIsRolledBack()
    {
        const Headers single{{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}};
        const auto reply = m_server.rest("PATCH", "/rest/v1/restaurant_tables?restaurant_id=eq." + m_restaurantId.toUtf8() + "&label=like.Table*",
                                         QJsonDocument(QJsonObject{{"label", "Same"}}).toJson(), m_token, single);
        QCOMPARE(reply.status, 406);
        const auto check = m_server.rest("GET", "/rest/v1/restaurant_tables?select=id&label=eq.Same", {}, m_token);
        QCOMPARE(check.array().size(), 0);
    }

    void deleteAnswers204OrTheDeletedRows()
    {
        const auto created = m_server.rest("POST", "/rest/v1/restaurant_tables?select=*",
                                           QJsonDocument(QJsonObject{{"restaurant_id", m_restaurantId}, {"label", "Temporary"},
                                                                     {"qr_code_token", "6f1c3b4e-1111-4a2b-8c3d-0123456789ab"}}).toJson(),
                                           m_token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(created.status, 201);
        QCOMPARE(created.object().value("qr_code_token").toString(), QStringLiteral("6f1c3b4e-1111-4a2b-8c3d-0123456789ab"));
        const QByteArray id = created.object().value("id").toString().toUtf8();
        const auto deleted = m_server.rest("DELETE", "/rest/v1/restaurant_tables?id=eq." + id + "&select=id", {}, m_token,
                                           {{"Prefer", "return=representation"}});
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.array().size(), 1);
        QCOMPARE(deleted.array().at(0).toObject().keys(), QStringList{QStringLiteral("id")});
        const auto again = m_server.rest("DELETE", "/rest/v1/restaurant_tables?id=eq." + id, {}, m_token);
        QCOMPARE(again.status, 204);
    }

    void errorsFollowTheProtocol_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown table") << QByteArray("GET") << QByteArray("/rest/v1/nothing_here") << QByteArray() << 404 << "PGRST205";
        QTest::newRow("unknown select column") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?select=id,secret") << QByteArray() << 400 << "42703";
        QTest::newRow("unknown filter column") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?secret=eq.1") << QByteArray() << 400 << "42703";
        QTest::newRow("unknown order column") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?order=secret.desc") << QByteArray() << 400 << "42703";
        QTest::newRow("unknown operator") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?name=similar.x") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("missing operator") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?name=x") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("bad order modifier") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?order=name.sideways") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("unbalanced or") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?or=(name.eq.a") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("bad limit") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?limit=-1") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("embedding") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?select=*,restaurant_tables(*)") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("bad is") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?name=is.maybe") << QByteArray() << 400 << "PGRST100";
        QTest::newRow("bad uuid value") << QByteArray("GET") << QByteArray("/rest/v1/restaurants?id=eq.not-a-uuid") << QByteArray() << 400 << "22P02";
        QTest::newRow("malformed body") << QByteArray("POST") << QByteArray("/rest/v1/restaurants") << QByteArray("{\"name\":") << 400 << "PGRST102";
        QTest::newRow("scalar body") << QByteArray("POST") << QByteArray("/rest/v1/restaurants") << QByteArray("42") << 400 << "PGRST102";
        QTest::newRow("unknown body column") << QByteArray("POST") << QByteArray("/rest/v1/restaurants") << QByteArray("{\"nickname\":\"x\"}") << 400 << "PGRST204";
        QTest::newRow("unknown patch column") << QByteArray("PATCH") << QByteArray("/rest/v1/restaurants?id=eq.00000000-0000-4000-8000-000000000000") << QByteArray("{\"nickname\":\"x\"}") << 400 << "PGRST204";
        QTest::newRow("not null") << QByteArray("POST") << QByteArray("/rest/v1/restaurants")
                                  << QJsonDocument(QJsonObject{{"owner_id", m_userId}, {"name", QJsonValue::Null}}).toJson() << 400 << "23502";
        QTest::newRow("unknown function") << QByteArray("POST") << QByteArray("/rest/v1/rpc/nothing_here") << QByteArray("{}") << 404 << "PGRST202";
        QTest::newRow("unknown argument") << QByteArray("POST") << QByteArray("/rest/v1/rpc/delete_restaurant_qr_design") << QByteArray("{\"p_x\":1}") << 404 << "PGRST202";
        QTest::newRow("volatile function over GET") << QByteArray("GET") << QByteArray("/rest/v1/rpc/delete_restaurant_with_billing_reconcile?p_restaurant_id=00000000-0000-4000-8000-000000000000") << QByteArray() << 405 << "25006";
        QTest::newRow("unsupported method") << QByteArray("PUT") << QByteArray("/rest/v1/restaurants") << QByteArray("{}") << 405 << "PGRST117";
        QTest::newRow("raised exception") << QByteArray("POST") << QByteArray("/rest/v1/rpc/delete_restaurant_with_billing_reconcile") << QByteArray("{\"p_restaurant_id\":\"00000000-0000-4000-8000-000000000000\"}") << 400 << "P0001";
    }

    void errorsFollowTheProtocol()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto reply = m_server.rest(method, target, body, m_token);
        QCOMPARE(reply.status, status);
        const QJsonObject error = reply.object();
        QCOMPARE(error.value("code").toString(), code);
        QVERIFY(error.value("message").isString());
        QVERIFY(error.contains("details"));
        QVERIFY(error.contains("hint"));
    }

    void uniqueViolationIs409()
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"restaurant_id", m_restaurantId}, {"label", "Twin"},
                                                          {"qr_code_token", "7a1c3b4e-2222-4a2b-8c3d-0123456789ab"}}).toJson();
        QCOMPARE(m_server.rest("POST", "/rest/v1/restaurant_tables", body, m_token).status, 201);
        const auto duplicate = m_server.rest("POST", "/rest/v1/restaurant_tables", body, m_token);
        QCOMPARE(duplicate.status, 409);
        QCOMPARE(duplicate.object().value("code").toString(), QStringLiteral("23505"));
    }

    void publicTablesAreReadableWithTheAnonKey()
    {
        const auto reply = m_server.rest("GET", "/rest/v1/app_urls?select=url_en,url_de&key=eq.privacy&is_active=eq.true");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 0);
        const auto versions = m_server.rest("GET", "/rest/v1/app_versions?select=platform,version,build_number&platform=eq.macos"
                                                   "&is_public=eq.true&order=build_number.desc.nullslast,released_at.desc.nullslast,id.desc.nullslast&limit=1");
        QCOMPARE(versions.status, 200);
        const auto write = m_server.rest("POST", "/rest/v1/app_urls", QJsonDocument(QJsonObject{{"key", "x"}}).toJson());
        QCOMPARE(write.status, 401);
    }
};

P_TEST_GUILESS_MAIN(TestRestGateway)
#include "test_rest_gateway.moc"
