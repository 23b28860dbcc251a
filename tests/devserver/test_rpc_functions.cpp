// The RPC functions: the feedback feed page (keyset paging, filters and sentiment scopes), bulk tables, the
// default QR design and the deletions. Runs against a server with demo data.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDateTime>
#include <QSet>
#include <QTest>

namespace {

// The five categories that the issue-scope check walks in scopesAndFiltersSelectTheDocumentedRows,
// and that demoDataHasTheDocumentedShapes requires in every analysed row.
const QStringList categories{QStringLiteral("food"), QStringLiteral("drinks"), QStringLiteral("service"), QStringLiteral("atmosphere"),
                             QStringLiteral("value")};

// Mirrors the issueEvidence scope for one category. A row counts if the category is in
// negative_tags, or if the AI analysis marks it as mentioned with a negative or mixed polarity.
// Positive mentions and plain tags never count.
bool hasIssueSignal(const QJsonObject& row, const QString& category)
{
    if (row.value("negative_tags").toArray().contains(category))
        return true;
    // A missing category yields an undefined value, and the isObject check below turns that into
    // false instead of matching on empty fields.
    const QJsonValue entry = row.value("ai_analysis").toObject().value("categories").toObject().value(category);
    const QString polarity = entry.toObject().value("polarity").toString();
    // The mention must be the JSON boolean true; a string "true" or the number 1 does not pass.
    return entry.isObject() && entry.toObject().value("mentioned") == QJsonValue(true)
        && (polarity == QLatin1String("negative") || polarity == QLatin1String("mixed"));
}

// Mirrors the p_category filter, which ignores polarity. Any of tags, negative_tags or a mention
// in the AI analysis selects the row.
bool hasSignal(const QJsonObject& row, const QString& category)
{
    return row.value("tags").toArray().contains(category) || row.value("negative_tags").toArray().contains(category)
        || row.value("ai_analysis").toObject().value("categories").toObject().value(category).toObject().value("mentioned") == QJsonValue(true);
}

}

class TestRpcFunctions : public QObject
{
    Q_OBJECT

private:
    // A single server shared by every test in the class, started once in initTestCase.
    PDevServerLauncher m_server{PDevServerLauncher::Options{true, false, {}}};
    QString m_demoToken;
    // The id of the older of the demo account's two restaurants; every feed call targets it unless
    // overridden.
    QString m_restaurant;
    // The reference list: every feedback row of that restaurant, newest first, with ties broken by
    // descending id. The feed must reproduce this order exactly.
    QJsonArray m_allRows;
    // The token of a freshly created owner who has no rights on the demo restaurant; the tests
    // that create restaurants use this account.
    QString m_token;
    QString m_userId;

    // Builds the full argument set for feedback_feed_page, with every filter null, the scope "all"
    // and a page size of 20. Each key in overrides replaces the default, so {{"p_rating", 5}}
    // changes only p_rating.
    QJsonObject feedArguments(const QJsonObject& overrides) const
    {
        QJsonObject arguments{{"p_restaurant_id", m_restaurant}, {"p_category", QJsonValue::Null}, {"p_polarity_scope", "all"},
                              {"p_rating", QJsonValue::Null}, {"p_table_id", QJsonValue::Null}, {"p_since", QJsonValue::Null},
                              {"p_cursor_created_at", QJsonValue::Null}, {"p_cursor_id", QJsonValue::Null}, {"p_limit", 20}};
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            arguments.insert(it.key(), it.value());
        return arguments;
    }

    // Every page of the feed for the arguments, following the cursor.
    QJsonArray wholeFeed(const QJsonObject& overrides) const
    {
        QJsonArray rows;
        QJsonObject cursor;
        // The page cap stops the loop even if the server keeps returning full pages; 100 pages of
        // 20 rows covers up to 2000 rows.
        for (int page = 0; page < 100; ++page) {
            QJsonObject arguments = feedArguments(overrides);
            // On the first pass the cursor is empty, so the first page starts at the newest row.
            for (auto it = cursor.begin(); it != cursor.end(); ++it)
                arguments.insert(it.key(), it.value());
            const auto reply = m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(arguments), m_demoToken);
            // A failed page returns an empty array, so the caller's size and content checks fail
            // instead of passing on a partial list.
            if (reply.status != 200)
                return {};
            const QJsonArray pageRows = reply.array();
            for (const QJsonValue& row : pageRows)
                rows.append(row);
            // A page shorter than 20 rows is the last one. When the final page has exactly 20
            // rows, one more request is made and returns zero rows.
            if (pageRows.size() < 20)
                break;
            const QJsonObject last = pageRows.last().toObject();
            // The next page starts strictly after this (created_at, id) pair in descending order,
            // so rows that share a timestamp are neither skipped nor repeated.
            cursor = {{"p_cursor_created_at", last.value("created_at")}, {"p_cursor_id", last.value("id")}};
        }
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_demoToken = m_server.signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        QVERIFY(!m_demoToken.isEmpty());
        // Sorting by created_at ascending makes index 0 the older restaurant; the demo data must
        // hold exactly two.
        const auto restaurants = m_server.rest("GET", "/rest/v1/restaurants?select=*&order=created_at.asc.nullslast", {}, m_demoToken);
        QCOMPARE(restaurants.array().size(), 2);
        m_restaurant = restaurants.array().at(0).toObject().value("id").toString();
        // This ordering matches the feed's keyset order, so the two lists can be compared position
        // by position.
        m_allRows = m_server.rest("GET", "/rest/v1/feedbacks?select=*&restaurant_id=eq." + m_restaurant.toUtf8()
                                             + "&order=created_at.desc.nullslast,id.desc.nullslast",
                                  {}, m_demoToken).array();
        // At least 100 rows means the unfiltered feed spans at least five pages of 20, which
        // exercises the cursor.
        QVERIFY(m_allRows.size() >= 100);

        // A unique address keeps repeated runs from colliding on an existing account.
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = owner.value("access_token").toString();
        m_userId = owner.value("user").toObject().value("id").toString();
        QVERIFY(!m_token.isEmpty());
    }

    void feedPagesFollowTheCursorNewestFirst()
    {
        const QJsonArray rows = wholeFeed({});
        // The walk must return every row; comparing ids one by one also checks the order across
        // page boundaries.
        QCOMPARE(rows.size(), m_allRows.size());
        QSet<QString> ids;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            QCOMPARE(row.value("id").toString(), m_allRows.at(i).toObject().value("id").toString());
            ids.insert(row.value("id").toString());
        }
        // The set has as many ids as there are rows only when no row appears on two pages.
        QCOMPARE(ids.size(), rows.size());
        // This compares the timestamps as text; text order matches time order only because both
        // values come in the same form.
        QVERIFY(rows.first().toObject().value("created_at").toString() >= rows.last().toObject().value("created_at").toString());
        QVERIFY(rows.first().toObject().contains("ai_analysis"));
        QVERIFY(rows.first().toObject().contains("ip_hash"));
    }

    // The cursor has the newest row's exact timestamp and an id of all f digits. Any real id with
    // that timestamp sorts after the cursor in descending id order. The first row returned must
    // therefore be the newest row itself, which proves that ties are split by id rather than
    // excluded by time alone.
    void cursorOfTwoRowsWithTheSameTimeSplitsById()
    {
        const QJsonObject newest = m_allRows.first().toObject();
        const auto reply = m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page",
                                         compactJson(feedArguments({{"p_cursor_created_at", newest.value("created_at")},
                                                             {"p_cursor_id", "ffffffff-ffff-4fff-bfff-ffffffffffff"},
                                                             {"p_limit", 1}})),
                                         m_demoToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 1);
        QCOMPARE(reply.array().at(0).toObject().value("id").toString(), newest.value("id").toString());
    }

    // Each row pairs feed arguments with the name of the rule that the test applies to the
    // reference list, in order to compute the expected ids.
    void scopesAndFiltersSelectTheDocumentedRows_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("rule");
        QTest::newRow("positive") << QJsonObject{{"p_polarity_scope", "positiveOnly"}} << "positive";
        QTest::newRow("neutral") << QJsonObject{{"p_polarity_scope", "neutralOnly"}} << "neutral";
        QTest::newRow("negative") << QJsonObject{{"p_polarity_scope", "negativeOnly"}} << "negative";
        QTest::newRow("issues, any category") << QJsonObject{{"p_polarity_scope", "issueEvidence"}} << "issues";
        QTest::newRow("issues about service") << QJsonObject{{"p_polarity_scope", "issueEvidence"}, {"p_category", "service"}} << "service issues";
        QTest::newRow("category food") << QJsonObject{{"p_category", "food"}} << "food";
        QTest::newRow("rating 5") << QJsonObject{{"p_rating", 5}} << "rating 5";
    }

    void scopesAndFiltersSelectTheDocumentedRows()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, rule);
        // The three scopes depend on the rating alone: positive is 4 or 5, neutral is 3 and
        // negative is 1 or 2. Any rule name not matched above falls through to the rating-5 check.
        const auto matches = [&rule](const QJsonObject& row) {
            const int rating = row.value("rating").toInt();
            if (rule == QLatin1String("positive"))
                return rating >= 4;
            if (rule == QLatin1String("neutral"))
                return rating == 3;
            if (rule == QLatin1String("negative"))
                return rating <= 2;
            if (rule == QLatin1String("issues"))
                return std::any_of(categories.begin(), categories.end(), [&row](const QString& c) { return hasIssueSignal(row, c); });
            if (rule == QLatin1String("service issues"))
                return hasIssueSignal(row, QStringLiteral("service"));
            if (rule == QLatin1String("food"))
                return hasSignal(row, QStringLiteral("food"));
            return rating == 5;
        };
        // The expected ids are collected in reference order, so the comparison checks both which
        // rows are selected and their order.
        QStringList expected;
        for (const QJsonValue& row : std::as_const(m_allRows)) {
            if (matches(row.toObject()))
                expected.append(row.toObject().value("id").toString());
        }
        // Guards against a vacuous pass if the demo data has no row for a rule.
        QVERIFY(!expected.isEmpty());
        QStringList actual;
        for (const QJsonValue& row : wholeFeed(arguments))
            actual.append(row.toObject().value("id").toString());
        QCOMPARE(actual, expected);
    }

    void sinceAndTableFilters()
    {
        // Seven days before now. The demo data must have rows on both sides of this point, or one
        // of the next two checks fails.
        const QString since = QDateTime::currentDateTimeUtc().addDays(-7).toString(Qt::ISODateWithMs);
        const QJsonArray recent = wholeFeed({{"p_since", since}});
        QVERIFY(!recent.isEmpty());
        QVERIFY(recent.size() < m_allRows.size());
        for (const QJsonValue& row : recent)
            QVERIFY(QDateTime::fromString(row.toObject().value("created_at").toString(), Qt::ISODateWithMs) >= QDateTime::fromString(since, Qt::ISODateWithMs));

        QString tableId;
        // Takes the first row in newest-first order whose table_id is a string; rows with a null
        // table are skipped.
        for (const QJsonValue& row : std::as_const(m_allRows)) {
            if (row.toObject().value("table_id").isString()) {
                tableId = row.toObject().value("table_id").toString();
                break;
            }
        }
        const QJsonArray ofTable = wholeFeed({{"p_table_id", tableId}});
        QVERIFY(!ofTable.isEmpty());
        for (const QJsonValue& row : ofTable)
            QCOMPARE(row.toObject().value("table_id").toString(), tableId);
    }

    void unknownScopeOrCategoryIsABadRequest_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::newRow("scope") << QJsonObject{{"p_polarity_scope", "cheerful"}};
        QTest::newRow("category") << QJsonObject{{"p_category", "parking"}};
    }

    // An unknown scope or category must be rejected with HTTP 400 and the PostgreSQL SQLSTATE
    // 22023 (invalid parameter value), not ignored.
    void unknownScopeOrCategoryIsABadRequest()
    {
        QFETCH(QJsonObject, arguments);
        const auto reply = m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(feedArguments(arguments)), m_demoToken);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("22023"));
    }

    void feedOfAForeignRestaurantIsEmpty()
    {
        // The demo restaurant's id is sent with the fresh owner's token. The expected answer is
        // 200 with no rows, not an error.
        const auto reply = m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(feedArguments({})), m_token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 0);
    }

    void bulkTablesReturnTheNewRowsInOrder()
    {
        // return=representation together with the single-object Accept header makes the insert
        // answer with one object, from which the id is read.
        const QString restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id", compactJson({{"owner_id", m_userId}, {"name", "Bulk"}}), m_token,
                                                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        const auto reply = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                         compactJson({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray{"Table 3", "Table 4", "Table 5"}}}), m_token);
        QCOMPARE(reply.status, 200);
        const QJsonArray rows = reply.array();
        QCOMPARE(rows.size(), 3);
        QSet<QString> tokens;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject row = rows.at(i).toObject();
            // Rows come back in the order of p_labels; for example, i = 0 must be "Table 3".
            QCOMPARE(row.value("label").toString(), QStringLiteral("Table %1").arg(i + 3));
            QCOMPARE(row.value("restaurant_id").toString(), restaurant);
            tokens.insert(row.value("qr_code_token").toString());
            QVERIFY(row.contains("created_at"));
        }
        // Three distinct tokens show that each table gets its own QR token.
        QCOMPARE(tokens.size(), 3);
        // An empty label list must succeed and return an empty array.
        const auto empty = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                         compactJson({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray()}}), m_token);
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.array().size(), 0);
    }

    void designUpsertKeepsOneDefault()
    {
        const QString restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id", compactJson({{"owner_id", m_userId}, {"name", "Designs"}}), m_token,
                                                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        // Every save asks for the default flag. The design object carries an "id" key, which the
        // stored design is expected to drop (checked below).
        const auto save = [&](const QJsonValue& id, const QString& name, bool reuse) {
            return m_server.rest("POST", "/rest/v1/rpc/upsert_restaurant_qr_design",
                                 compactJson({{"p_restaurant_id", restaurant}, {"p_design_id", id}, {"p_name", name},
                                       {"p_design", QJsonObject{{"id", "ignored"}, {"templateId", "custom"}, {"qrSizeMm", 60}}},
                                       {"p_is_default", true}, {"p_reuse_default_when_missing", reuse}}),
                                 m_token, {{"Accept", "application/vnd.pgrst.object+json"}});
        };
        const auto first = save(QJsonValue::Null, QStringLiteral("Design 1"), false);
        QCOMPARE(first.status, 200);
        const QJsonObject firstRow = first.object();
        QCOMPARE(firstRow.value("is_default").toBool(), true);
        QCOMPARE(firstRow.value("name").toString(), QStringLiteral("Design 1"));
        QVERIFY(!firstRow.value("design").toObject().contains("id"));
        QCOMPARE(firstRow.value("design").toObject().value("qrSizeMm").toInt(), 60);

        // Saving a second default design must leave the first one without the flag.
        const auto second = save(QJsonValue::Null, QStringLiteral("Design 2"), false);
        const QString secondId = second.object().value("id").toString();
        QVERIFY(secondId != firstRow.value("id").toString());

        // Sorting the default first, the second design must lead and the first must now have
        // is_default false.
        const auto designs = m_server.rest("GET", "/rest/v1/restaurant_qr_designs?select=*&restaurant_id=eq." + restaurant.toUtf8()
                                                      + "&order=is_default.desc.nullslast,created_at.asc.nullslast",
                                           {}, m_token);
        QCOMPARE(designs.array().size(), 2);
        QCOMPARE(designs.array().at(0).toObject().value("id").toString(), secondId);
        QCOMPARE(designs.array().at(1).toObject().value("is_default").toBool(), false);

        // Passing an existing id updates that row in place, keeping its id and changing its name.
        const auto updated = save(secondId, QStringLiteral("Renamed"), false);
        QCOMPARE(updated.object().value("id").toString(), secondId);
        QCOMPARE(updated.object().value("name").toString(), QStringLiteral("Renamed"));

        // With p_reuse_default_when_missing true, this id is expected to resolve to the current
        // default, so the reply carries the second design's id.
        const auto reused = save(QStringLiteral("00000000-0000-4000-8000-000000000000"), QStringLiteral("Reused"), true);
        QCOMPARE(reused.object().value("id").toString(), secondId);

        const auto removed = m_server.rest("POST", "/rest/v1/rpc/delete_restaurant_qr_design",
                                           compactJson({{"p_restaurant_id", restaurant}, {"p_design_id", secondId}}), m_token);
        // Deletion answers 204 with an empty body and leaves only the first design.
        QCOMPARE(removed.status, 204);
        QVERIFY(removed.body.isEmpty());
        QCOMPARE(m_server.rest("GET", "/rest/v1/restaurant_qr_designs?select=id&restaurant_id=eq." + restaurant.toUtf8(), {}, m_token).array().size(), 1);
    }

    void deletingARestaurantRemovesWhatBelongsToIt()
    {
        const QString restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id", compactJson({{"owner_id", m_userId}, {"name", "Short-lived"}}), m_token,
                                                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk", compactJson({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray{"Table 1"}}}), m_token);
        // The upsert on user_id with merge-duplicates points the owner's selected restaurant at
        // the one about to be deleted, whether or not a settings row already exists.
        m_server.rest("POST", "/rest/v1/user_settings?on_conflict=user_id", compactJson({{"user_id", m_userId}, {"selected_restaurant_id", restaurant}}), m_token,
                      {{"Prefer", "resolution=merge-duplicates"}});
        const auto deleted = m_server.rest("POST", "/rest/v1/rpc/delete_restaurant_with_billing_reconcile", compactJson({{"p_restaurant_id", restaurant}}), m_token);
        QCOMPARE(deleted.status, 204);
        // After the delete, the restaurant and its tables are gone, and the selection is cleared
        // to null rather than left pointing at a missing row.
        QCOMPARE(m_server.rest("GET", "/rest/v1/restaurants?select=id&id=eq." + restaurant.toUtf8(), {}, m_token).array().size(), 0);
        QCOMPARE(m_server.rest("GET", "/rest/v1/restaurant_tables?select=id&restaurant_id=eq." + restaurant.toUtf8(), {}, m_token).array().size(), 0);
        const auto settings = m_server.rest("GET", "/rest/v1/user_settings?select=*&user_id=eq." + m_userId.toUtf8(), {}, m_token);
        QVERIFY(settings.array().at(0).toObject().value("selected_restaurant_id").isNull());
        // Deleting the same restaurant again is refused with 400.
        const auto again = m_server.rest("POST", "/rest/v1/rpc/delete_restaurant_with_billing_reconcile", compactJson({{"p_restaurant_id", restaurant}}), m_token);
        QCOMPARE(again.status, 400);
    }

    void demoDataHasTheDocumentedShapes()
    {
        int analysed = 0;
        for (const QJsonValue& value : std::as_const(m_allRows)) {
            const QJsonObject row = value.toObject();
            QVERIFY(row.value("rating").toInt() >= 1 && row.value("rating").toInt() <= 5);
            const QJsonObject analysis = row.value("ai_analysis").toObject();
            // Rows with no analysis are skipped; analysed rows must have a summary and an object
            // for each of the five categories.
            if (analysis.isEmpty())
                continue;
            ++analysed;
            QVERIFY(analysis.value("summary").isString());
            for (const QString& category : categories)
                QVERIFY(analysis.value("categories").toObject().value(category).isObject());
        }
        // Integer division: with 100 rows, at least 51 must be analysed.
        QVERIFY(analysed > m_allRows.size() / 2);
        const auto summaries = m_server.rest("GET", "/rest/v1/ai_summaries?select=*&restaurant_id=eq." + m_restaurant.toUtf8()
                                                        + "&period_type=eq.weekly&order=period_start.desc.nullslast&limit=10",
                                             {}, m_demoToken);
        QCOMPARE(summaries.array().size(), 10);
        const QJsonObject summary = summaries.array().first().toObject();
        QVERIFY(!summary.value("summary_text").toString().isEmpty());
        QVERIFY(summary.value("topics").isArray());
        QVERIFY(summary.value("highlights").isArray());
        QVERIFY(summary.value("avg_rating").isDouble());
        QVERIFY(summary.value("feedback_count").toInt() > 0);
        // Ten characters is the length of a date without a time, such as the YYYY-MM-DD form.
        QCOMPARE(summary.value("period_start").toString().size(), 10);
        // Called without a token argument; exactly one active privacy URL row must exist.
        const auto urls = m_server.rest("GET", "/rest/v1/app_urls?select=url_en,url_de&key=eq.privacy&is_active=eq.true");
        QCOMPARE(urls.array().size(), 1);
        QVERIFY(urls.array().at(0).toObject().value("url_en").toString().endsWith(QLatin1String("/en/privacy")));
        // Sorted by build number, release time and id, all descending, with limit 1, so this picks
        // the newest public macOS build.
        const auto version = m_server.rest("GET", "/rest/v1/app_versions?select=platform,version,build_number&platform=eq.macos&is_public=eq.true"
                                                  "&order=build_number.desc.nullslast,released_at.desc.nullslast,id.desc.nullslast&limit=1");
        QCOMPARE(version.array().at(0).toObject().value("version").toString(), QStringLiteral("1.0.0"));
    }
};

P_TEST_GUILESS_MAIN(TestRpcFunctions)
#include "test_rpc_functions.moc"
