// Row-level policies: an owner reads and writes only the rows of their own restaurants and their own settings;
// feedback and summaries are never written by owners.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QTest>

using Headers = PDevServerLauncher::Headers;

class TestRowPolicies : public QObject
{
    Q_OBJECT

private:
    // Default launcher options, so no row cap is set for these tests.
    PDevServerLauncher m_server;
    // Owner A holds every row created in initTestCase. Owner B is the outsider whose requests must
    // have no effect.
    QString m_tokenA;
    QString m_userA;
    QString m_tokenB;
    QString m_userB;
    QByteArray m_restaurantA;
    QByteArray m_tableA;
    QByteArray m_presetA;
    QByteArray m_designA;

    // Compact JSON bodies for the requests below.
    static QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // Counts the rows owner A can still see at a target. It is used after B's attempts to show A's
    // data is unchanged.
    int countAsA(const QByteArray& target) const
    {
        return int(m_server.rest("GET", target, {}, m_tokenA).array().size());
    }

private Q_SLOTS:
    // QtTest runs initTestCase before any _data function, and those functions read the ids stored
    // here, so the rows must be created first.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject a = m_server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("a")));
        const QJsonObject b = m_server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("b")));
        m_tokenA = a.value("access_token").toString();
        m_userA = a.value("user").toObject().value("id").toString();
        m_tokenB = b.value("access_token").toString();
        m_userB = b.value("user").toObject().value("id").toString();
        QVERIFY(!m_tokenA.isEmpty() && !m_tokenB.isEmpty());

        // These headers make each insert return its row as a single object, so the id can be read
        // with .object().
        const Headers single{{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}};
        m_restaurantA = m_server.rest("POST", "/rest/v1/restaurants?select=*", json({{"owner_id", m_userA}, {"name", "A's place"}}), m_tokenA, single)
                            .object().value("id").toString().toUtf8();
        m_tableA = m_server.rest("POST", "/rest/v1/restaurant_tables?select=*",
                                 json({{"restaurant_id", QString::fromUtf8(m_restaurantA)}, {"label", "Table 1"},
                                       {"qr_code_token", "0a1c3b4e-3333-4a2b-8c3d-0123456789ab"}}), m_tokenA, single)
                       .object().value("id").toString().toUtf8();
        m_presetA = m_server.rest("POST", "/rest/v1/restaurant_feedback_filter_presets?select=*",
                                  json({{"restaurant_id", QString::fromUtf8(m_restaurantA)}, {"name", "Mine"}, {"filters", QJsonObject()}}),
                                  m_tokenA, single)
                        .object().value("id").toString().toUtf8();
        // A null design id creates a new design. The single-object Accept header lets the returned
        // id be read directly.
        m_designA = m_server.rest("POST", "/rest/v1/rpc/upsert_restaurant_qr_design",
                                  json({{"p_restaurant_id", QString::fromUtf8(m_restaurantA)}, {"p_design_id", QJsonValue::Null},
                                        {"p_name", "Design 1"}, {"p_design", QJsonObject{{"templateId", "classic-safe"}}},
                                        {"p_is_default", true}, {"p_reuse_default_when_missing", false}}),
                                  m_tokenA, {{"Accept", "application/vnd.pgrst.object+json"}})
                        .object().value("id").toString().toUtf8();
        // A failed creation leaves an empty id, which would make the later filters match nothing
        // for both owners.
        QVERIFY(!m_restaurantA.isEmpty() && !m_tableA.isEmpty() && !m_presetA.isEmpty() && !m_designA.isEmpty());
        // on_conflict with merge-duplicates makes this an upsert of A's settings row, and it is
        // expected to answer 201.
        QCOMPARE(m_server.rest("POST", "/rest/v1/user_settings?on_conflict=user_id",
                               json({{"user_id", m_userA}, {"language", "en-US"}, {"selected_restaurant_id", QString::fromUtf8(m_restaurantA)}}),
                               m_tokenA, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    }

    // Each read is filtered to A's restaurant or to A's user id, so any row B gets back would
    // belong to A.
    void otherOwnerSeesNothing_data()
    {
        QTest::addColumn<QByteArray>("target");
        // This read has no filter: B owns no restaurant, so nothing may show.
        QTest::newRow("restaurants") << QByteArray("/rest/v1/restaurants?select=*");
        QTest::newRow("tables") << QByteArray("/rest/v1/restaurant_tables?select=*&restaurant_id=eq.") + m_restaurantA;
        QTest::newRow("designs") << QByteArray("/rest/v1/restaurant_qr_designs?select=*&restaurant_id=eq.") + m_restaurantA;
        QTest::newRow("presets") << QByteArray("/rest/v1/restaurant_feedback_filter_presets?select=*&restaurant_id=eq.") + m_restaurantA;
        QTest::newRow("feedback") << QByteArray("/rest/v1/feedbacks?select=*&restaurant_id=eq.") + m_restaurantA;
        QTest::newRow("summaries") << QByteArray("/rest/v1/ai_summaries?select=*&restaurant_id=eq.") + m_restaurantA;
        QTest::newRow("settings") << QByteArray("/rest/v1/user_settings?select=*&user_id=eq.") + m_userA.toUtf8();
    }

    void otherOwnerSeesNothing()
    {
        QFETCH(QByteArray, target);
        // Reads of rows B may not see return 200 with an empty array, not an error.
        const auto reply = m_server.rest("GET", target, {}, m_tokenB);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 0);
    }

    void otherOwnerChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("rename restaurant") << QByteArray("PATCH") << QByteArray("/rest/v1/restaurants?id=eq.") + m_restaurantA << json({{"name", "Taken"}});
        // Setting owner_id to B's id tries to move A's restaurant to B.
        QTest::newRow("steal restaurant") << QByteArray("PATCH") << QByteArray("/rest/v1/restaurants?id=eq.") + m_restaurantA << json({{"owner_id", m_userB}});
        QTest::newRow("delete restaurant") << QByteArray("DELETE") << QByteArray("/rest/v1/restaurants?id=eq.") + m_restaurantA << QByteArray();
        QTest::newRow("rename table") << QByteArray("PATCH") << QByteArray("/rest/v1/restaurant_tables?id=eq.") + m_tableA << json({{"label", "Taken"}});
        QTest::newRow("delete table") << QByteArray("DELETE") << QByteArray("/rest/v1/restaurant_tables?id=eq.") + m_tableA << QByteArray();
        QTest::newRow("delete preset") << QByteArray("DELETE") << QByteArray("/rest/v1/restaurant_feedback_filter_presets?restaurant_id=eq.") + m_restaurantA + "&id=eq." + m_presetA << QByteArray();
        QTest::newRow("delete design") << QByteArray("DELETE") << QByteArray("/rest/v1/restaurant_qr_designs?id=eq.") + m_designA << QByteArray();
        QTest::newRow("change settings") << QByteArray("PATCH") << QByteArray("/rest/v1/user_settings?user_id=eq.") + m_userA.toUtf8() << json({{"language", "fr-FR"}});
    }

    // Each update or delete must affect no row: status 200 with an empty representation. Then A's
    // own reads check that every row still has its original values.
    void otherOwnerChangesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        const auto reply = m_server.rest(method, target, body, m_tokenB, {{"Prefer", "return=representation"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 0);
        // Filtering on both name and owner catches the rename and the change of owner.
        QCOMPARE(countAsA("/rest/v1/restaurants?select=id&name=eq.A's%20place&owner_id=eq." + m_userA.toUtf8()), 1);
        QCOMPARE(countAsA("/rest/v1/restaurant_tables?select=id&label=eq.Table%201&id=eq." + m_tableA), 1);
        QCOMPARE(countAsA("/rest/v1/restaurant_feedback_filter_presets?select=id&id=eq." + m_presetA), 1);
        QCOMPARE(countAsA("/rest/v1/restaurant_qr_designs?select=id&id=eq." + m_designA), 1);
        // The language is still en-US after the "change settings" attempt.
        QCOMPARE(countAsA("/rest/v1/user_settings?select=user_id&language=eq.en-US"), 1);
    }

    // B tries to insert or call functions against A's restaurant or A's user. Each row gives the
    // error code expected back.
    void otherOwnerCannotWriteIntoForeignRestaurants_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        const QString restaurant = QString::fromUtf8(m_restaurantA);
        // B tries to create a restaurant that names A as its owner.
        QTest::newRow("restaurant for someone else") << QByteArray("/rest/v1/restaurants") << json({{"owner_id", m_userA}, {"name", "Fake"}}) << "42501";
        QTest::newRow("table") << QByteArray("/rest/v1/restaurant_tables") << json({{"restaurant_id", restaurant}, {"label", "Intruder"}}) << "42501";
        QTest::newRow("preset") << QByteArray("/rest/v1/restaurant_feedback_filter_presets") << json({{"restaurant_id", restaurant}, {"name", "Spy"}}) << "42501";
        QTest::newRow("settings of another user") << QByteArray("/rest/v1/user_settings?on_conflict=user_id") << json({{"user_id", m_userA}, {"language", "fr-FR"}}) << "42501";
        QTest::newRow("bulk tables") << QByteArray("/rest/v1/rpc/create_restaurant_tables_bulk")
                                     << json({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray{"Table 9"}}}) << "42501";
        QTest::newRow("design") << QByteArray("/rest/v1/rpc/upsert_restaurant_qr_design")
                                << json({{"p_restaurant_id", restaurant}, {"p_design_id", QJsonValue::Null}, {"p_name", "x"},
                                         {"p_design", QJsonObject()}, {"p_is_default", true}, {"p_reuse_default_when_missing", false}}) << "42501";
        QTest::newRow("delete design") << QByteArray("/rest/v1/rpc/delete_restaurant_qr_design")
                                       << json({{"p_restaurant_id", restaurant}, {"p_design_id", QString::fromUtf8(m_designA)}}) << "42501";
        // This function answers with a different code, and the test expects status 400 for it, not
        // 403.
        QTest::newRow("delete restaurant") << QByteArray("/rest/v1/rpc/delete_restaurant_with_billing_reconcile")
                                           << json({{"p_restaurant_id", restaurant}}) << "P0001";
    }

    void otherOwnerCannotWriteIntoForeignRestaurants()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        // Every row is sent with merge-duplicates, so the settings row is an upsert against A's
        // existing row.
        const auto reply = m_server.rest("POST", target, body, m_tokenB, {{"Prefer", "resolution=merge-duplicates"}});
        QCOMPARE(reply.object().value("code").toString(), code);
        // Code 42501 must come with status 403. Any other code must come with 400.
        QCOMPARE(reply.status, code == QLatin1String("42501") ? 403 : 400);
        // A still has exactly one restaurant, one table and one design, so the bulk-table and
        // design calls added nothing and the delete calls removed nothing.
        QCOMPARE(countAsA("/rest/v1/restaurants?select=id"), 1);
        QCOMPARE(countAsA("/rest/v1/restaurant_tables?select=id&restaurant_id=eq." + m_restaurantA), 1);
        QCOMPARE(countAsA("/rest/v1/restaurant_qr_designs?select=id&restaurant_id=eq." + m_restaurantA), 1);
    }

    void ownersCannotWriteFeedbackOrSummaries_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        const QString restaurant = QString::fromUtf8(m_restaurantA);
        QTest::newRow("insert feedback") << QByteArray("POST") << QByteArray("/rest/v1/feedbacks") << json({{"restaurant_id", restaurant}, {"rating", 5}});
        QTest::newRow("update feedback") << QByteArray("PATCH") << QByteArray("/rest/v1/feedbacks?restaurant_id=eq.") + m_restaurantA << json({{"rating", 5}});
        QTest::newRow("insert summary") << QByteArray("POST") << QByteArray("/rest/v1/ai_summaries")
                                        << json({{"restaurant_id", restaurant}, {"period_type", "weekly"}, {"period_start", "2026-01-05"}, {"period_end", "2026-01-12"}});
    }

    void ownersCannotWriteFeedbackOrSummaries()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        // A's own token is used, so the refusal holds even for the owner of the restaurant.
        const auto reply = m_server.rest(method, target, body, m_tokenA);
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("42501"));
    }

    // Owner A can still read and update their own rows after all of B's failed attempts.
    void ownerKeepsFullAccess()
    {
        QCOMPARE(countAsA("/rest/v1/restaurants?select=*"), 1);
        // The table label is set to the value it already has, so "Table 1" still matches the
        // filters in otherOwnerChangesNothing.
        const auto renamed = m_server.rest("PATCH", "/rest/v1/restaurant_tables?id=eq." + m_tableA, json({{"label", "Table 1"}}), m_tokenA,
                                           {{"Prefer", "return=representation"}});
        QCOMPARE(renamed.status, 200);
        // One returned row shows the update reached A's table.
        QCOMPARE(renamed.array().size(), 1);
    }
};

P_TEST_GUILESS_MAIN(TestRowPolicies)
#include "test_row_policies.moc"
