/*
 * Checks, without sending anything, what PBackendClient's filter builders produce: the HTTP
 * method, path, query string, Prefer headers and body, plus value encoding, argument errors and
 * the service URLs derived from the project URL. init builds a new client before every test
 * function, and before every data row, and cleanup drops it, so no builder or client state carries
 * over between cases. The data-driven queryStrings case chooses its builder chain by the row's
 * data tag and compares the result with the expected columns. The other slots each pin one rule,
 * such as repeated select/limit calls replacing earlier ones, builders being values, or how
 * in-list items are quoted.
 */
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The query strings the builder produces, exactly as they are sent.
class TestQueryBuilder : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and reset in cleanup(), so every test function and every data row starts
    // with a client that has no earlier state.
    std::unique_ptr<PBackendClient> m_client;

    // Dereferences without a check; valid only between init() and cleanup().
    PBackendClient &client() { return *m_client; }

    // These set only the direction, so the other Order fields keep their defaults. The expected
    // strings show that default as nullslast, e.g. order("created_at", asc()) gives
    // created_at.asc.nullslast.
    static PFilterBuilder::Order asc() { return {.ascending = true}; }
    static PFilterBuilder::Order desc() { return {.ascending = false}; }

private Q_SLOTS:
    void init()
    {
        PBackendClient::Options options;
        // The first label of this host is what sessionStorageKey turns into the key checked in
        // urlsOfTheServices.
        options.url = QUrl(QStringLiteral("https://abcdefghijklmnop.example.co"));
        options.anonKey = QStringLiteral("anon-key");
        // Turned off so that automatic token refresh plays no part in these request-building
        // checks.
        options.autoRefreshToken = false;
        m_client = std::make_unique<PBackendClient>(options);
    }

    void cleanup() { m_client.reset(); }

    void queryStrings_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expectedMethod");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("expectedQuery");
        // Filled in queryStrings(): the row name selects the builder.
        QTest::newRow("app_urls") << "" << "" << ""
                                  << "GET" << "app_urls" << "select=url_en,url_de&key=eq.privacy&is_active=eq.true";
        // Each order() call appends to one comma-separated order parameter in call order, and
        // limit=1 follows it.
        QTest::newRow("app_versions") << "" << "" << ""
                                      << "GET" << "app_versions"
                                      << "select=platform,version,build_number&platform=eq.macos&is_public=eq.true"
                                         "&order=build_number.desc.nullslast,released_at.desc.nullslast,id.desc.nullslast"
                                         "&limit=1";
        // select() with no column list is written as select=*.
        QTest::newRow("user_settings read") << "" << "" << ""
                                            << "GET" << "user_settings"
                                            << "select=*&user_id=eq.7b0c1f5e-2a44-4e4b-9a55-1c2d3e4f5a6b";
        // upsert makes the method POST and puts on_conflict before the select that was chained
        // after it.
        QTest::newRow("user_settings upsert") << "" << "" << ""
                                              << "POST" << "user_settings" << "on_conflict=user_id&select=*";
        QTest::newRow("restaurants list") << "" << "" << ""
                                          << "GET" << "restaurants" << "select=*&order=created_at.asc.nullslast";
        // insert() then select() gives POST with select=* as the only query item; the row itself
        // goes in the body.
        QTest::newRow("restaurants insert") << "" << "" << "" << "POST" << "restaurants" << "select=*";
        // The query keeps call order: the filter chained before select() comes first, giving
        // id=eq.r1&select=*.
        QTest::newRow("restaurants update") << "" << "" << "" << "PATCH" << "restaurants" << "id=eq.r1&select=*";
        // An rpc call goes to rpc/<name> with POST and an empty query, because its arguments
        // object is the body, not query items.
        QTest::newRow("rpc") << "" << "" << "" << "POST" << "rpc/delete_restaurant_with_billing_reconcile" << "";
        QTest::newRow("tables") << "" << "" << ""
                                << "GET" << "restaurant_tables"
                                << "select=*&restaurant_id=eq.r1&order=created_at.asc.nullslast";
        QTest::newRow("designs") << "" << "" << ""
                                 << "GET" << "restaurant_qr_designs"
                                 << "select=*&restaurant_id=eq.r1&order=is_default.desc.nullslast,created_at.asc.nullslast";
        // remove() maps to DELETE, and without select() no select item is written at all.
        QTest::newRow("table delete") << "" << "" << "" << "DELETE" << "restaurant_tables" << "id=eq.t1";
        // select() drops the space after each comma of the column list, as the expected string
        // shows.
        QTest::newRow("feedback by id") << "" << "" << ""
                                        << "GET" << "feedbacks"
                                        << "select=id,restaurant_id,table_id,rating,comment,tags,negative_tags,ai_analysis,"
                                           "created_at&id=eq.f1";
        // A delete can still ask for columns back; select("id") after the filter comes out as
        // id=eq.f1&select=id.
        QTest::newRow("feedback delete returning id") << "" << "" << ""
                                                      << "DELETE" << "feedbacks" << "id=eq.f1&select=id";
        QTest::newRow("preset delete") << "" << "" << ""
                                       << "DELETE" << "restaurant_feedback_filter_presets"
                                       << "restaurant_id=eq.r1&id=eq.p1";
        // range(2000, 2999) becomes offset=2000&limit=1000, since limit = 2999 - 2000 + 1. The
        // timestamp's ':' and '.' stay literal in the value.
        QTest::newRow("dashboard page") << "" << "" << ""
                                        << "GET" << "feedbacks"
                                        << "select=id,rating&restaurant_id=eq.r1&created_at=gte.2025-03-01T09:05:07.123Z"
                                           "&order=created_at.asc.nullslast,id.asc.nullslast&offset=2000&limit=1000";
        QTest::newRow("recent") << "" << "" << ""
                                << "GET" << "feedbacks"
                                << "select=id&restaurant_id=eq.r1&order=created_at.desc.nullslast&limit=5";
        QTest::newRow("weekly summaries") << "" << "" << ""
                                          << "GET" << "ai_summaries"
                                          << "select=*&restaurant_id=eq.r1&period_type=eq.weekly"
                                             "&order=period_start.desc.nullslast&limit=10";
        QTest::newRow("current weekly") << "" << "" << ""
                                        << "GET" << "ai_summaries"
                                        << "select=*&restaurant_id=eq.r1&period_type=eq.current_weekly"
                                           "&period_start=eq.2025-03-03&order=created_at.desc.nullslast&limit=1";
        // in() writes its items as in.(weekly,current_weekly); plain items need no quotes.
        QTest::newRow("summary by id") << "" << "" << ""
                                       << "GET" << "ai_summaries"
                                       << "select=*&restaurant_id=eq.r1&period_type=in.(weekly,current_weekly)&id=eq.s1";
        // Two filters on the same column are both kept, as two separate created_at items in call
        // order.
        QTest::newRow("count in period") << "" << "" << ""
                                         << "GET" << "feedbacks"
                                         << "select=id&restaurant_id=eq.r1&created_at=gte.2025-03-03T00:00:00.000Z"
                                            "&created_at=lte.2025-03-05T12:30:00.000Z";
        // The '+' of the time offset is sent as %2B, because a bare '+' in a query can be read as
        // a space, while ':' stays literal. is() with an empty QVariant gives is.null, and
        // nullsFirst gives nullsfirst.
        QTest::newRow("offset time and nulls first") << "" << "" << ""
                                                     << "GET" << "feedbacks"
                                                     << "select=*&created_at=lt.2025-03-01T09:00:00%2B02:00"
                                                        "&rating=is.null&order=rating.asc.nullsfirst";
        // Numbers are written as given, 2 as gt.2 and 4.5 as lte.4.5, and is() with a bool gives
        // is.false.
        QTest::newRow("other filters") << "" << "" << ""
                                       << "GET" << "feedbacks"
                                       << "select=*&rating=gt.2&rating=lte.4.5&table_id=neq.t1&comment=is.false";
    }

    void queryStrings()
    {
        QFETCH(QString, expectedMethod);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedQuery);
        // The data tag is the only link to the branches below, so renaming a row in
        // queryStrings_data needs the same change here. An unmatched tag leaves builder empty,
        // which the QVERIFY reports.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString r1 = QStringLiteral("r1");
        std::optional<PFilterBuilder> builder;
        if (row == QLatin1String("app_urls"))
            builder = client().from("app_urls").select("url_en, url_de").eq("key", "privacy").eq("is_active", true);
        else if (row == QLatin1String("app_versions"))
            builder = client()
                          .from("app_versions")
                          .select("platform, version, build_number")
                          .eq("platform", "macos")
                          .eq("is_public", true)
                          .order("build_number", desc())
                          .order("released_at", desc())
                          .order("id", desc())
                          .limit(1);
        else if (row == QLatin1String("user_settings read"))
            builder = client().from("user_settings").select().eq("user_id", "7b0c1f5e-2a44-4e4b-9a55-1c2d3e4f5a6b");
        else if (row == QLatin1String("user_settings upsert"))
            builder = client()
                          .from("user_settings")
                          .upsert(QJsonObject{{"user_id", "u1"}}, {.onConflict = "user_id"})
                          .select();
        else if (row == QLatin1String("restaurants list"))
            builder = client().from("restaurants").select().order("created_at", asc());
        else if (row == QLatin1String("restaurants insert"))
            builder = client().from("restaurants").insert(QJsonObject{{"owner_id", "u1"}, {"name", "Ana"}}).select();
        else if (row == QLatin1String("restaurants update"))
            builder = client().from("restaurants").update(QJsonObject{{"name", "B"}}).eq("id", "r1").select();
        else if (row == QLatin1String("rpc"))
            builder = client().rpc("delete_restaurant_with_billing_reconcile", QJsonObject{{"p_restaurant_id", r1}});
        else if (row == QLatin1String("tables"))
            builder = client().from("restaurant_tables").select().eq("restaurant_id", r1).order("created_at", asc());
        else if (row == QLatin1String("designs"))
            builder = client()
                          .from("restaurant_qr_designs")
                          .select()
                          .eq("restaurant_id", r1)
                          .order("is_default", desc())
                          .order("created_at", asc());
        else if (row == QLatin1String("table delete"))
            builder = client().from("restaurant_tables").remove().eq("id", "t1");
        else if (row == QLatin1String("feedback by id"))
            builder = client()
                          .from("feedbacks")
                          .select("id, restaurant_id, table_id, rating, comment, tags, negative_tags, ai_analysis, created_at")
                          .eq("id", "f1");
        else if (row == QLatin1String("feedback delete returning id"))
            builder = client().from("feedbacks").remove().eq("id", "f1").select("id");
        else if (row == QLatin1String("preset delete"))
            builder = client().from("restaurant_feedback_filter_presets").remove().eq("restaurant_id", r1).eq("id", "p1");
        else if (row == QLatin1String("dashboard page"))
            builder = client()
                          .from("feedbacks")
                          .select("id, rating")
                          .eq("restaurant_id", r1)
                          .gte("created_at", "2025-03-01T09:05:07.123Z")
                          .order("created_at", asc())
                          .order("id", asc())
                          .range(2000, 2999);
        else if (row == QLatin1String("recent"))
            builder = client().from("feedbacks").select("id").eq("restaurant_id", r1).order("created_at", desc()).limit(5);
        else if (row == QLatin1String("weekly summaries"))
            builder = client()
                          .from("ai_summaries")
                          .select()
                          .eq("restaurant_id", r1)
                          .eq("period_type", "weekly")
                          .order("period_start", desc())
                          .limit(10);
        else if (row == QLatin1String("current weekly"))
            builder = client()
                          .from("ai_summaries")
                          .select()
                          .eq("restaurant_id", r1)
                          .eq("period_type", "current_weekly")
                          .eq("period_start", "2025-03-03")
                          .order("created_at", desc())
                          .limit(1);
        else if (row == QLatin1String("summary by id"))
            builder = client()
                          .from("ai_summaries")
                          .select()
                          .eq("restaurant_id", r1)
                          .in("period_type", QStringList{"weekly", "current_weekly"})
                          .eq("id", "s1");
        else if (row == QLatin1String("count in period"))
            builder = client()
                          .from("feedbacks")
                          .select("id")
                          .eq("restaurant_id", r1)
                          .gte("created_at", "2025-03-03T00:00:00.000Z")
                          .lte("created_at", "2025-03-05T12:30:00.000Z");
        else if (row == QLatin1String("offset time and nulls first"))
            builder = client()
                          .from("feedbacks")
                          .select()
                          .lt("created_at", "2025-03-01T09:00:00+02:00")
                          .is("rating", QVariant())
                          .order("rating", {.ascending = true, .nullsFirst = true});
        else if (row == QLatin1String("other filters"))
            builder = client()
                          .from("feedbacks")
                          .select()
                          .gt("rating", 2)
                          .lte("rating", 4.5)
                          .neq("table_id", "t1")
                          .is("comment", false);
        QVERIFY(builder);
        // The method is held as bytes, hence fromLatin1. The path is relative to the REST base,
        // with no leading slash.
        QCOMPARE(QString::fromLatin1(builder->request().method), expectedMethod);
        QCOMPARE(builder->request().path, expectedPath);
        QCOMPARE(builder->queryString(), expectedQuery);
    }

    // Prefer rules: a remove without select() asks for return=minimal; insert or upsert followed
    // by select() asks for return=representation; an upsert puts its resolution before the return
    // entry; exactCount() adds count=exact on its own.
    void writesAskForWhatTheyReturn()
    {
        const auto minimal = client().from("restaurant_tables").remove().eq("id", "t1");
        QCOMPARE(minimal.request().prefer, QStringList{"return=minimal"});

        const auto inserted = client().from("restaurants").insert(QJsonObject{{"name", "A"}}).select();
        QCOMPARE(inserted.request().prefer, QStringList{"return=representation"});
        // The insert body is the object as passed to insert().
        QCOMPARE(inserted.request().body->toObject().value("name").toString(), QStringLiteral("A"));

        const auto upserted = client().from("user_settings").upsert(QJsonObject{{"user_id", "u1"}}, {.onConflict = "user_id"}).select();
        QCOMPARE(upserted.request().prefer, (QStringList{"resolution=merge-duplicates", "return=representation"}));

        // Without select() even an upsert that ignores duplicates asks for return=minimal.
        const auto ignoring = client().from("t").upsert(QJsonObject{{"a", 1}}, {.onConflict = "a", .ignoreDuplicates = true});
        QCOMPARE(ignoring.request().prefer, (QStringList{"resolution=ignore-duplicates", "return=minimal"}));

        const auto counted = client().from("t").select().exactCount();
        QCOMPARE(counted.request().prefer, QStringList{"count=exact"});
    }

    // The columns item is the union of every row's keys, each once: {b,a} and {c,a} give a,b,c,
    // sorted here. The body stays the array of rows.
    void bulkInsertListsItsColumns()
    {
        const QJsonArray rows{QJsonObject{{"b", 1}, {"a", 2}}, QJsonObject{{"c", 3}, {"a", 4}}};
        const auto builder = client().from("restaurant_tables").insert(rows);
        QCOMPARE(builder.queryString(), QStringLiteral("columns=a,b,c"));
        QVERIFY(builder.request().body->isArray());
    }

    void laterLimitAndSelectReplaceEarlier()
    {
        // Trace: limit(5) takes a slot after select. range(10, 19) overwrites that slot with 19 -
        // 10 + 1 = 10 and appends offset=10. select("b") then replaces select=a in its place,
        // giving select=b&limit=10&offset=10.
        const auto builder = client().from("t").select("a").limit(5).range(10, 19).select("b");
        QCOMPARE(builder.queryString(), QStringLiteral("select=b&limit=10&offset=10"));
    }

    void buildersAreValues()
    {
        const auto base = client().from("t").select();
        // eq() returns a new builder and leaves base as it was, so one base chain can be branched
        // into several queries.
        const auto filtered = base.eq("a", 1);
        QCOMPARE(base.queryString(), QStringLiteral("select=*"));
        QCOMPARE(filtered.queryString(), QStringLiteral("select=*&a=eq.1"));
    }

    // Each value is passed to eq() and must appear after "eq." exactly as encoded. Commas and
    // parentheses stay literal. Quote, space, &, =, %, +, #, / and ? are percent-encoded, so a
    // value can never start or split a query item.
    void valuesAreEncoded_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("comma and parentheses") << "a,b(c)" << "a,b(c)";
        QTest::newRow("quote") << "say \"hi\"" << "say%20%22hi%22";
        QTest::newRow("ampersand and equals") << "x&limit=1" << "x%26limit%3D1";
        // An already-encoded looking "%25" is encoded again, to %2525, so values are always taken
        // literally.
        QTest::newRow("percent") << "100%25" << "100%2525";
        QTest::newRow("plus and hash") << "a+b#c" << "a%2Bb%23c";
        QTest::newRow("slash question") << "a/b?c" << "a%2Fb%3Fc";
        // Non-ASCII text is sent as its UTF-8 bytes, so 'ů' becomes %C5%AF.
        QTest::newRow("unicode") << QString::fromUtf8("Stůl 1") << "St%C5%AFl%201";
        // Text that looks like another filter stays one value: only & and = are encoded, and the
        // dots and operator words stay.
        QTest::newRow("operator look-alike") << "eq.1&id=neq.2" << "eq.1%26id%3Dneq.2";
    }

    void valuesAreEncoded()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        const auto builder = client().from("t").select().eq("label", value);
        QCOMPARE(builder.queryString(), QStringLiteral("select=*&label=eq.") + encoded);
    }

    // Plain in() items go bare. An item holding a comma, parenthesis, quote, backslash or space,
    // or an empty item, is wrapped in double quotes (%22), and inside the quotes each quote or
    // backslash gets a backslash (%5C) in front of it.
    void listItemsAreQuoted_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringList{"a", "b"} << "in.(a,b)";
        QTest::newRow("comma") << QStringList{"a,b", "c"} << "in.(%22a,b%22,c)";
        QTest::newRow("parenthesis") << QStringList{"a)"} << "in.(%22a)%22)";
        // Trace: x"y\z becomes "x\"y\\z", which encodes to %22x%5C%22y%5C%5Cz%22.
        QTest::newRow("quote and backslash") << QStringList{"x\"y\\z"} << "in.(%22x%5C%22y%5C%5Cz%22)";
        // The empty item becomes "" (%22%22), so it stays a list item instead of vanishing.
        QTest::newRow("space and empty") << QStringList{"a b", ""} << "in.(%22a%20b%22,%22%22)";
    }

    void listItemsAreQuoted()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(client().from("t").select().in("c", values).queryString(), QStringLiteral("select=*&c=") + expected);
    }

    void badArgumentsAreProgrammingErrors()
    {
        // Each call throws PArgumentError while the builder is being made: is() with a number,
        // range with its end before its start, a negative limit, a list given to eq(), NaN, a
        // scalar insert body, and an empty table name.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").select().is("a", 5));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").select().range(5, 4));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").select().limit(-1));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").select().eq("a", QVariantList{1, 2}));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").select().eq("a", qQNaN()));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from("t").insert(QJsonValue(5)));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().from(""));
    }

    void urlsOfTheServices()
    {
        // Each service URL is the project URL plus /<service>/v1; realtime also switches the
        // scheme to wss.
        QCOMPARE(client().restUrl().toString(), QStringLiteral("https://abcdefghijklmnop.example.co/rest/v1"));
        QCOMPARE(client().authUrl().toString(), QStringLiteral("https://abcdefghijklmnop.example.co/auth/v1"));
        QCOMPARE(client().functionsUrl().toString(), QStringLiteral("https://abcdefghijklmnop.example.co/functions/v1"));
        QCOMPARE(client().realtimeUrl().toString(), QStringLiteral("wss://abcdefghijklmnop.example.co/realtime/v1"));
        QCOMPARE(client().functions().functionUrl("account-request-email-change").toString(),
                 QStringLiteral("https://abcdefghijklmnop.example.co/functions/v1/account-request-email-change"));
        QCOMPARE(PBackendClient::sessionStorageKey(client().url()), QStringLiteral("sb-abcdefghijklmnop-auth-token"));
        QCOMPARE(PBackendClient::sessionStorageKey(QUrl("http://127.0.0.1:54321")), QStringLiteral("sb-127-auth-token"));
        // An empty query list adds no '?' to the URL.
        const QUrl rpc = PUrlEncoding::withQuery(PUrlEncoding::appendPath(client().restUrl(), "rpc/create_restaurant_tables_bulk"), {});
        QCOMPARE(rpc.toString(), QStringLiteral("https://abcdefghijklmnop.example.co/rest/v1/rpc/create_restaurant_tables_bulk"));
    }

    void publicStorageUrls()
    {
        // Each segment of the object path is percent-encoded on its own while the slashes between
        // segments are kept, so a space becomes %20 and '#' becomes %23.
        QCOMPARE(client().publicStorageUrl("parlivo_public", "logos/My Logo #1.png").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://abcdefghijklmnop.example.co/storage/v1/object/public/parlivo_public/logos/"
                                "My%20Logo%20%231.png"));
        // A leading slash in the object path is not doubled, and '?' inside a segment is encoded
        // as %3F instead of starting a query.
        QCOMPARE(client().publicStorageUrl("b", "/a/b?c.png").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://abcdefghijklmnop.example.co/storage/v1/object/public/b/a/b%3Fc.png"));
        // A bucket name must be one path segment, so one containing a slash throws.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, client().publicStorageUrl("a/b", "x"));
    }
};

P_TEST_GUILESS_MAIN(TestQueryBuilder)
#include "test_query_builder.moc"
