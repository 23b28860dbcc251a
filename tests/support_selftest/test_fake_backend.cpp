// The fake backend answers as the local backend does for what the screen and notifier tests use:
// sign-in, the row policies of the two tables, the single-object answers, the foreign key of the
// selection, the mailed links and the account functions.

#include "support/fake_backend.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QTest>
#include <QUrlQuery>

class TestFakeBackend : public QObject
{
    Q_OBJECT

private slots:
    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("right password") << "secret-123" << 200 << "";
        QTest::newRow("wrong password") << "secret-124" << 400 << "invalid_credentials";
    }

    void passwordSignIn()
    {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        PFakeBackend backend;
        const QString email = PFakeBackend::uniqueEmail();
        backend.createOwner(email);
        const PFakeBackend::Reply reply = backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                       {{"email", email.toUpper()}, {"password", password}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value(QStringLiteral("code")).toString(), code);
        if (status == 200) {
            const QString token = reply.object().value(QStringLiteral("access_token")).toString();
            QCOMPARE(backend.call("GET", QStringLiteral("/auth/v1/user"), {}, token).object().value("email").toString(),
                     email);
        }
    }

    // Each owner reads and writes only the own rows; anonymous callers see nothing.
    void rowPolicies()
    {
        PFakeBackend backend;
        const QJsonObject ana = backend.createOwner(PFakeBackend::uniqueEmail(QStringLiteral("ana")));
        const QJsonObject ben = backend.createOwner(PFakeBackend::uniqueEmail(QStringLiteral("ben")));
        const QString anaId = ana.value("user").toObject().value("id").toString();
        const QString anaToken = ana.value("access_token").toString();
        const QString benToken = ben.value("access_token").toString();
        backend.insertRestaurant(anaId, QStringLiteral("Aurora"));

        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants?select=*"), {}, anaToken).array().size(), 1);
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants?select=*"), {}, benToken).array().size(), 0);
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants?select=*")).array().size(), 0);
        const PFakeBackend::Reply foreign =
            backend.call("POST", QStringLiteral("/rest/v1/restaurants"), {{"owner_id", anaId}, {"name", "Mine"}}, benToken);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.object().value("code").toString(), QStringLiteral("42501"));
        QCOMPARE(backend.restaurants(anaId).size(), 1);
    }

    // The selection must name an existing restaurant; deleting it clears the selection.
    void selectionForeignKey()
    {
        PFakeBackend backend;
        const QJsonObject session = backend.createOwner(PFakeBackend::uniqueEmail());
        const QString userId = session.value("user").toObject().value("id").toString();
        const QString token = session.value("access_token").toString();
        const PFakeBackend::Reply missing =
            backend.call("POST", QStringLiteral("/rest/v1/user_settings?on_conflict=user_id"),
                         {{"user_id", userId}, {"selected_restaurant_id", "00000000-0000-4000-8000-0000000000ff"}}, token);
        QCOMPARE(missing.status, 409);
        QCOMPARE(missing.object().value("code").toString(), QStringLiteral("23503"));

        const QString id = backend.insertRestaurant(userId, QStringLiteral("Aurora")).value("id").toString();
        QCOMPARE(backend.call("POST", QStringLiteral("/rest/v1/user_settings?on_conflict=user_id"),
                              {{"user_id", userId}, {"selected_restaurant_id", id}}, token)
                     .status,
                 201);
        QCOMPARE(backend.settingsRow(userId)->value("selected_restaurant_id").toString(), id);
        QCOMPARE(backend.call("POST", QStringLiteral("/rest/v1/rpc/delete_restaurant_with_billing_reconcile"),
                              {{"p_restaurant_id", id}}, token)
                     .status,
                 204);
        QVERIFY(backend.settingsRow(userId)->value("selected_restaurant_id").isNull());
        // A second deletion finds nothing.
        const PFakeBackend::Reply again = backend.call(
            "POST", QStringLiteral("/rest/v1/rpc/delete_restaurant_with_billing_reconcile"), {{"p_restaurant_id", id}}, token);
        QCOMPARE(again.status, 400);
        QCOMPARE(again.object().value("code").toString(), QStringLiteral("P0001"));
    }

    // A confirmation link with a code challenge leads back with a code; the code with its verifier
    // gives the session, once.
    void confirmationLinkWithCodeExchange()
    {
        PFakeBackend backend;
        const QString email = PFakeBackend::uniqueEmail();
        const QByteArray verifier = "a-verifier-of-enough-length-for-the-test-1234567890";
        const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const PFakeBackend::Reply signUp = backend.call(
            "POST", QStringLiteral("/auth/v1/signup?redirect_to=parlivo://verify-email"),
            {{"email", email}, {"password", "secret-123"}, {"code_challenge", challenge}, {"code_challenge_method", "s256"}});
        QCOMPARE(signUp.status, 200);
        QVERIFY(!signUp.object().contains("access_token"));
        QVERIFY(!backend.acceptsPassword(email, QStringLiteral("secret-123")));

        const QString location = backend.followAuthLink(backend.lastMail(email, QStringLiteral("confirmation")).value("link").toString());
        QVERIFY(location.startsWith(QStringLiteral("parlivo://verify-email?code=")));
        const QString code = QUrlQuery(QUrl(location)).queryItemValue(QStringLiteral("code"));
        const QJsonObject exchange{{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}};
        QCOMPARE(backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=pkce"), exchange).status, 200);
        QCOMPARE(backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=pkce"), exchange).status, 404);
        QVERIFY(backend.acceptsPassword(email, QStringLiteral("secret-123")));
    }

    // The e-mail change in its three steps, each through the token of the step before.
    void emailChangeThroughTheFunctions()
    {
        PFakeBackend backend;
        const QString oldEmail = PFakeBackend::uniqueEmail(QStringLiteral("old"));
        const QString newEmail = PFakeBackend::uniqueEmail(QStringLiteral("new"));
        const QString token = backend.createOwner(oldEmail).value("access_token").toString();
        QCOMPARE(backend.function(QStringLiteral("account-request-email-change"), {{"language", "de-DE"}}, token).status, 200);
        const QJsonObject first = backend.lastMail(oldEmail, QStringLiteral("email_change_request"));
        QCOMPARE(first.value("language").toString(), QStringLiteral("de-DE"));
        QCOMPARE(backend.function(QStringLiteral("account-verify-email-change"),
                                  {{"token", first.value("token")}, {"newEmail", newEmail}, {"language", "de-DE"}})
                     .status,
                 200);
        // A token is used once.
        QCOMPARE(backend.function(QStringLiteral("account-verify-email-change"),
                                  {{"token", first.value("token")}, {"newEmail", newEmail}})
                     .status,
                 400);
        const QJsonObject second = backend.lastMail(newEmail, QStringLiteral("email_change_confirm"));
        QVERIFY(QUrl(second.value("link").toString()).path().endsWith(QStringLiteral("/complete-email-change")));
        QCOMPARE(backend.function(QStringLiteral("account-complete-email-change"), {{"token", second.value("token")}}).status,
                 200);
        QVERIFY(backend.acceptsPassword(newEmail, QStringLiteral("secret-123")));
        QVERIFY(!backend.acceptsPassword(oldEmail, QStringLiteral("secret-123")));
    }

    void offlineAndIntercepted()
    {
        PFakeBackend backend;
        backend.intercept("GET", QStringLiteral("/rest/v1/restaurants"),
                          [](const PRecordedRequest &) { return std::optional(PScriptedReply::json(503, "{}")); });
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants")).status, 503);
        backend.clearIntercepts();
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants")).status, 200);
        backend.goOffline();
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/restaurants")).status, 0);
    }
};

P_TEST_GUILESS_MAIN(TestFakeBackend)
#include "test_fake_backend.moc"
