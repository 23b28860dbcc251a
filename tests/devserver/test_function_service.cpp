// /functions/v1: the gateway checks, the account functions (e-mail change and account deletion through mailed
// tokens) and the issue-theme and weekly-summary stand-ins.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QTest>

// Tests of the /functions/v1 endpoints against one dev server that initTestCase starts. Tests
// share the seeded demo account's token and oldest restaurant. Any test that needs a clean account
// creates a fresh owner under a unique e-mail, so mails, restaurants and feedback left by other
// tests do not change its outcome.
class TestFunctionService : public QObject
{
    Q_OBJECT

private:
    // The options are given by position, so their meaning follows the member order of
    // PDevServerLauncher::Options; reordering that struct changes how this server starts without
    // any compile error.
    PDevServerLauncher m_server{PDevServerLauncher::Options{true, false, {}}};
    // Filled once in initTestCase and shared by later tests. weeklySummaryTriggerGeneratesOnce
    // adds feedback to the demo restaurant, so anything that runs after it sees one more feedback
    // there.
    QString m_demoToken;
    QString m_demoRestaurant;

    // Inserts a restaurant owned by the session's user. With return=representation plus the
    // single-object Accept header the reply is one JSON object instead of an array, which is why
    // .object() can read the id directly. A reply without an id field yields an empty string,
    // which is what the isEmpty checks of the callers catch.
    QString createRestaurant(const QJsonObject& session, const QString& name) const
    {
        return m_server.rest("POST", "/rest/v1/restaurants?select=id",
                             QJsonDocument(QJsonObject{{"owner_id", session.value("user").toObject().value("id")}, {"name", name}}).toJson(),
                             session.value("access_token").toString(),
                             {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
            .object().value("id").toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Needs the server's seeded demo account; if signing in fails, the token is empty and the
        // restaurant lookup below finds nothing.
        m_demoToken = m_server.signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        // Ordering by created_at ascending with limit 1 picks the same earliest restaurant on
        // every run, whatever rows tests add later.
        m_demoRestaurant = m_server.rest("GET", "/rest/v1/restaurants?select=id&order=created_at.asc&limit=1", {}, m_demoToken)
                               .array().at(0).toObject().value("id").toString();
        // Stops here rather than letting every later test send an empty restaurantId and fail with
        // a misleading status.
        QVERIFY(!m_demoRestaurant.isEmpty());
    }

    // Walks the gateway's refusals from the outside in: no Authorization header, a token that is
    // not a valid JWT, an unknown function name, and finally a properly authenticated call whose
    // body is not valid JSON.
    void gatewayChecks()
    {
        // The raw request carries only the apikey header, so the gateway sees no Authorization
        // header at all, which is a different case from a bad token.
        const auto missing = m_server.request("POST", "/functions/v1/dashboard-issue-theme", "{}", {{"apikey", m_server.anonKey().toLatin1()}});
        QCOMPARE(missing.status, 401);
        QCOMPARE(missing.object().value("message").toString(), QStringLiteral("Missing authorization header"));
        const auto invalid = m_server.function(QStringLiteral("dashboard-issue-theme"), {}, QStringLiteral("x.y.z"));
        QCOMPARE(invalid.status, 401);
        QCOMPARE(invalid.object().value("message").toString(), QStringLiteral("Invalid JWT"));
        QCOMPARE(m_server.function(QStringLiteral("no-such-function"), {}).status, 404);
        // "[1," is cut-off JSON. It is sent with the demo token, so authentication passes and only
        // the body parse can fail, giving 400 with an error field instead of a 401.
        const auto malformed = m_server.rest("POST", "/functions/v1/dashboard-issue-theme", "[1,", m_demoToken);
        QCOMPARE(malformed.status, 400);
        QVERIFY(malformed.object().value("error").isString());
    }

    // Request, verify and complete. The signed-in user asks for a change and gets a token mailed
    // to the old address. That token plus a new address mails a second token to the new address.
    // The second token switches the login. Each token works only once.
    void emailChangeInThreeSteps()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject session = m_server.createOwner(email);
        const QString token = session.value("access_token").toString();
        // Without a user token the request is refused before any mail is sent, so lastMail below
        // can only see the mail of the authenticated call.
        QCOMPARE(m_server.function(QStringLiteral("account-request-email-change"), {{"language", "en-US"}}).status, 401);

        const auto requested = m_server.function(QStringLiteral("account-request-email-change"), {{"language", "de-DE"}}, token);
        QCOMPARE(requested.status, 200);
        // The language asked for in the request travels into the mail, checked here as de-DE.
        const QJsonObject first = m_server.lastMail(email, QStringLiteral("email_change_request"));
        QVERIFY(first.value("link").toString().contains(QLatin1String("/email-change?token=")));
        QCOMPARE(first.value("language").toString(), QStringLiteral("de-DE"));
        const QString requestToken = first.value("token").toString();

        const QString taken = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(taken).isEmpty());
        // The address already belongs to another owner, so verification answers 409. The request
        // token is not used up by this refusal: the same token succeeds in the verify call below.
        const auto conflict = m_server.function(QStringLiteral("account-verify-email-change"),
                                                {{"token", requestToken}, {"newEmail", taken}, {"language", "en-US"}});
        QCOMPARE(conflict.status, 409);
        QVERIFY(conflict.object().value("error").isString());
        QCOMPARE(m_server.function(QStringLiteral("account-verify-email-change"),
                                   {{"token", "forged"}, {"newEmail", PDevServerLauncher::uniqueEmail()}, {"language", "en-US"}}).status, 400);

        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("new"));
        QCOMPARE(m_server.function(QStringLiteral("account-verify-email-change"),
                                   {{"token", requestToken}, {"newEmail", newEmail}, {"language", "en-US"}}).status, 200);
        // Repeating the verify that just succeeded gives 400: the request token is spent after one
        // successful use.
        QCOMPARE(m_server.function(QStringLiteral("account-verify-email-change"),
                                   {{"token", requestToken}, {"newEmail", newEmail}, {"language", "en-US"}}).status, 400);
        const QJsonObject second = m_server.lastMail(newEmail, QStringLiteral("email_change_confirm"));
        QVERIFY(second.value("link").toString().contains(QLatin1String("/complete-email-change?token=")));

        const auto completed = m_server.function(QStringLiteral("account-complete-email-change"),
                                                 {{"token", second.value("token").toString()}, {"language", "en-US"}});
        QCOMPARE(completed.status, 200);
        // After completion the old password works under the new address only, and no longer under
        // the old one.
        QVERIFY(!m_server.signIn(newEmail, QStringLiteral("secret-123")).isEmpty());
        QVERIFY(m_server.signIn(email, QStringLiteral("secret-123")).isEmpty());
        // The confirm token is single-use too; a second completion gives 400.
        QCOMPARE(m_server.function(QStringLiteral("account-complete-email-change"),
                                   {{"token", second.value("token").toString()}, {"language", "en-US"}}).status, 400);
    }

    // The owner gets a restaurant first, so deletion is shown to succeed for a user who owns data
    // and not just an empty account.
    void accountDeletionInTwoSteps()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject session = m_server.createOwner(email);
        const QString userId = session.value("user").toObject().value("id").toString();
        QVERIFY(!createRestaurant(session, QStringLiteral("Going away")).isEmpty());
        QCOMPARE(m_server.function(QStringLiteral("account-request-account-deletion"), {{"language", "en-US"}},
                                   session.value("access_token").toString()).status, 200);
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("account_deletion"));
        QVERIFY(mail.value("link").toString().contains(QLatin1String("/verify-delete-account?token=")));

        // The empty-token call comes before the real one; it must be refused with 400 without
        // using up the mailed token.
        QCOMPARE(m_server.function(QStringLiteral("account-complete-account-deletion"), {{"token", ""}}).status, 400);
        const auto deleted = m_server.function(QStringLiteral("account-complete-account-deletion"), {{"token", mail.value("token").toString()}});
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.object().value("deletedUserId").toString(), userId);
        QVERIFY(m_server.signIn(email, QStringLiteral("secret-123")).isEmpty());
        QCOMPARE(m_server.function(QStringLiteral("account-complete-account-deletion"), {{"token", mail.value("token").toString()}}).status, 400);
        // The access token issued before the deletion is still presented, but the auth endpoint
        // answers 403 once its user is gone.
        QCOMPARE(m_server.auth("GET", "/user", {}, session.value("access_token").toString()).status, 403);
    }

    // Relies on the demo restaurant having enough service feedback over allTime for a theme.
    // Sending the identical body twice makes the second reply cached: true with the same headline.
    void issueThemeAnswersAndCaches()
    {
        const QJsonObject body{{"restaurantId", m_demoRestaurant}, {"period", "allTime"}, {"category", "service"}, {"fingerprint", "allTime|service|9|1"}};
        const auto first = m_server.function(QStringLiteral("dashboard-issue-theme"), body, m_demoToken);
        QCOMPARE(first.status, 200);
        QVERIFY(!first.object().value("headline").toString().trimmed().isEmpty());
        QVERIFY(first.object().value("description").isString());
        QCOMPARE(first.object().value("cached").toBool(), false);
        const auto second = m_server.function(QStringLiteral("dashboard-issue-theme"), body, m_demoToken);
        QCOMPARE(second.object().value("cached").toBool(), true);
        QCOMPARE(second.object().value("headline"), first.object().value("headline"));
    }

    // Each row isolates one refusal. A fresh restaurant has no feedback, giving 422. The demo
    // restaurant is not the caller's, giving 404 rather than an authorization error. "yearly" is
    // an unknown period. "parking" is an unknown category, paired with the valid period "weekly"
    // so that only the category is wrong.
    void issueThemeRefusals_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("ownRestaurant");
        QTest::addColumn<int>("status");
        QTest::newRow("too little evidence") << "allTime" << "food" << true << 422;
        QTest::newRow("foreign restaurant") << "allTime" << "food" << false << 404;
        QTest::newRow("bad period") << "yearly" << "food" << true << 400;
        QTest::newRow("bad category") << "weekly" << "parking" << true << 400;
    }

    void issueThemeRefusals()
    {
        QFETCH(QString, period);
        QFETCH(QString, category);
        QFETCH(bool, ownRestaurant);
        QFETCH(int, status);
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString restaurant = ownRestaurant ? createRestaurant(owner, QStringLiteral("Quiet")) : m_demoRestaurant;
        const auto reply = m_server.function(QStringLiteral("dashboard-issue-theme"),
                                             {{"restaurantId", restaurant}, {"period", period}, {"category", category}, {"fingerprint", "x"}},
                                             owner.value("access_token").toString());
        QCOMPARE(reply.status, status);
        QVERIFY(reply.object().value("error").isString());
        // Without a user token the call gets 401 even though the body lacks period, category and
        // fingerprint, so the missing token is answered ahead of body validation.
        QCOMPARE(m_server.function(QStringLiteral("dashboard-issue-theme"), {{"restaurantId", restaurant}}).status, 401);
    }

    // The first call's outcome depends on where in the week the test runs, so every reason it may
    // give is accepted. After that, the test controls the state: one new feedback, then exactly
    // one generation, then none.
    void weeklySummaryTriggerGeneratesOnce()
    {
        // The demo starts with the running week's summary; a new feedback makes it outdated.
        const auto first = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", m_demoRestaurant}}, m_demoToken);
        QCOMPARE(first.status, 200);
        const QJsonObject result = first.object();
        const QString start = result.value("results").toArray().at(0).toObject().value("periodStart").toString();
        const QString reason = result.value("results").toArray().at(0).toObject().value("reason").toString();
        // generatedCount must agree with the reported reason: 1 only for generated, otherwise 0.
        QCOMPARE(result.value("generatedCount").toInt(), reason == QLatin1String("generated") ? 1 : 0);
        // (No feedback yet only in the first hours of a new week.)
        QVERIFY2(reason == QLatin1String("already_generated") || reason == QLatin1String("generated")
                     || reason == QLatin1String("no_feedback_in_period"),
                 qPrintable(reason));
        // Reads the demo restaurant's table QR tokens so that a feedback can be posted through the
        // guest form, the same path a guest takes.
        const auto tables = m_server.rest("GET", "/rest/v1/restaurant_tables?select=qr_code_token&restaurant_id=eq." + m_demoRestaurant.toUtf8(),
                                          {}, m_demoToken);
        QCOMPARE(m_server.request("POST", "/feedback/" + tables.array().at(0).toObject().value("qr_code_token").toString().toUtf8(),
                                  "rating=4&comment=Nice", {{"Content-Type", "application/x-www-form-urlencoded"}}).status, 200);

        // The feedback just posted makes the week's summary outdated, so exactly one summary is
        // generated now, whatever the first call reported.
        const auto generated = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", m_demoRestaurant}}, m_demoToken);
        QCOMPARE(generated.object().value("generatedCount").toInt(), 1);
        // Looks up the newest current_weekly summary for the periodStart reported by the first
        // call; nullslast keeps rows without created_at behind dated ones.
        const auto rows = m_server.rest("GET", "/rest/v1/ai_summaries?select=*&restaurant_id=eq." + m_demoRestaurant.toUtf8()
                                                   + "&period_type=eq.current_weekly&period_start=eq." + start.toUtf8()
                                                   + "&order=created_at.desc.nullslast&limit=1",
                                        {}, m_demoToken);
        QCOMPARE(rows.array().size(), 1);
        QVERIFY(rows.array().at(0).toObject().value("feedback_count").toInt() > 0);
        // With no feedback since the last generation, a third call generates nothing and reports
        // already_generated.
        const auto again = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", m_demoRestaurant}}, m_demoToken);
        QCOMPARE(again.object().value("generatedCount").toInt(), 0);
        QCOMPARE(again.object().value("results").toArray().at(0).toObject().value("reason").toString(), QStringLiteral("already_generated"));

        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString empty = createRestaurant(owner, QStringLiteral("Empty"));
        // A restaurant without any feedback is not a failure: status 200, generatedCount 0,
        // failedCount 0, and the reason no_feedback_in_period.
        const auto none = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", empty}},
                                            owner.value("access_token").toString());
        QCOMPARE(none.status, 200);
        QCOMPARE(none.object().value("generatedCount").toInt(), 0);
        QCOMPARE(none.object().value("failedCount").toInt(), 0);
        QCOMPARE(none.object().value("results").toArray().at(0).toObject().value("reason").toString(), QStringLiteral("no_feedback_in_period"));
        // Another owner's token on the demo restaurant gives 404, the same answer as for a
        // restaurant that does not exist.
        QCOMPARE(m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", m_demoRestaurant}},
                                   owner.value("access_token").toString()).status, 404);
    }
};

P_TEST_GUILESS_MAIN(TestFunctionService)
#include "test_function_service.moc"
