// Accounts under attack: mailed tokens go only to allowed addresses, the outbox needs the dev key, codes count
// only for their own address and cannot be guessed in bulk, nor can passwords, an earlier unconfirmed sign-up
// leaves nothing behind once a later one is confirmed, settings cannot point at a foreign restaurant, and
// functions and sign-outs refuse tokens of sessions that ended.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QCryptographicHash>
#include <QTest>

class TestAccountHardening : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.redirectAllow = {QStringLiteral("http://127.0.0.1:4999/app/"), QStringLiteral("myapp://callback")};
        return PDevServerLauncher::mailingAtOnce(options);
    }()};

    QString portal() const { return m_server.url().toString() + QStringLiteral("/storage/v1/object/public/parlivo_public/portal"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void recoveryTokensGoOnlyToAllowedAddresses_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<bool>("kept");
        QTest::newRow("other loopback port") << QStringLiteral("http://127.0.0.1:6553/steal") << false;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:6553/steal") << false;
        QTest::newRow("loopback IPv6") << QStringLiteral("http://[::1]:6553/steal") << false;
        QTest::newRow("foreign host") << QStringLiteral("https://evil.example/steal") << false;
        QTest::newRow("prefix with user part") << QStringLiteral("http://127.0.0.1:4999@evil.example/app/x") << false;
        QTest::newRow("prefix port followed by digits") << QStringLiteral("http://127.0.0.1:49990/app/x") << false;
        QTest::newRow("outside the prefix path") << QStringLiteral("http://127.0.0.1:4999/apps/x") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("under the prefix") << QStringLiteral("http://127.0.0.1:4999/app/password-reset/update?tryApp=true") << true;
        QTest::newRow("custom scheme prefix") << QStringLiteral("myapp://callback/reset") << true;
        QTest::newRow("application scheme") << QStringLiteral("parlivo://password-reset/update") << true;
        QTest::newRow("portal origin") << QStringLiteral("%1/password-reset/update?tryApp=true") << true;
    }

    void recoveryTokensGoOnlyToAllowedAddresses()
    {
        QFETCH(QString, redirect);
        QFETCH(bool, kept);
        if (redirect.contains(QLatin1String("%1")))
            redirect = redirect.arg(m_server.url().toString());
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email).isEmpty());
        QCOMPARE(m_server.auth("POST", "/recover?redirect_to=" + QUrl::toPercentEncoding(redirect), {{"email", email}}).status, 200);
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("recovery"));
        QCOMPARE(mail.value("redirect_to").toString(), kept ? redirect : portal());
        QVERIFY(mail.value("link").toString().startsWith(kept ? redirect.section(QLatin1Char('?'), 0, 0) : portal()));

        // The verify link of a mail sends its session only to the allowed address.
        const auto followed = m_server.request("GET", "/auth/v1/verify?type=recovery&token=" + mail.value("token_hash").toString().toUtf8()
                                                          + "&redirect_to=" + QUrl::toPercentEncoding(redirect));
        QCOMPARE(followed.status, 303);
        const QString location = QString::fromUtf8(followed.header("Location"));
        QVERIFY2(location.startsWith(kept ? redirect.section(QLatin1Char('?'), 0, 0) : portal()), qPrintable(location));
    }

    void theOutboxNeedsTheDevKey()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        const QByteArray target = "/_dev/outbox?email=" + QUrl::toPercentEncoding(email);
        QCOMPARE(m_server.request("GET", target).status, 401);
        QCOMPARE(m_server.request("GET", target, {}, {{"apikey", m_server.anonKey().toLatin1()},
                                                      {"Authorization", "Bearer " + m_server.anonKey().toLatin1()}}).status, 401);
        QCOMPARE(m_server.request("DELETE", "/_dev/outbox", {}, {{"Authorization", "Bearer x" + m_server.devKey()}}).status, 401);
        const auto allowed = m_server.dev("GET", target);
        QCOMPARE(allowed.status, 200);
        QCOMPARE(allowed.array().size(), 1);
        QVERIFY(!m_server.output().contains(QString::fromLatin1(m_server.jwtSecret())));
    }

    void theMailedCodeIsVoidAfterFiveWrongTries_data()
    {
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<int>("status");
        QTest::newRow("four wrong tries") << 4 << 200;
        QTest::newRow("five wrong tries") << 5 << 403;
    }

    void theMailedCodeIsVoidAfterFiveWrongTries()
    {
        QFETCH(int, wrongTries);
        QFETCH(int, status);
        const QString email = PDevServerLauncher::uniqueEmail();
        QCOMPARE(m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}}).status, 200);
        const QString code = m_server.lastMail(email, QStringLiteral("confirmation")).value("otp").toString();
        QCOMPARE(code.size(), 6);
        for (int i = 0; i < wrongTries; ++i) {
            const QString wrong = QStringLiteral("%1").arg((code.toInt() + 1 + i) % 1000000, 6, 10, QLatin1Char('0'));
            const auto reply = m_server.auth("POST", "/verify", {{"type", "signup"}, {"token", wrong}, {"email", email}});
            QCOMPARE(reply.status, 403);
            QCOMPARE(reply.object().value("code").toString(), QStringLiteral("otp_expired"));
        }
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token", code}, {"email", email}}).status, status);
        if (status == 403) {
            // A new mail brings a new code that works.
            QCOMPARE(m_server.auth("POST", "/resend", {{"email", email}, {"type", "signup"}}).status, 200);
            const QString fresh = m_server.lastMail(email, QStringLiteral("confirmation")).value("otp").toString();
            QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token", fresh}, {"email", email}}).status, 200);
        }
    }

    // The code is tied to the address it was mailed to: an "address" that ends in the first digits of a victim's
    // code, with the last digit as the code, is no way in, and its tries count against nothing of the victim's.
    void aCodeCountsOnlyForItsOwnAddress()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("victim"));
        QCOMPARE(m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}}).status, 200);
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("confirmation"));
        const QString code = mail.value("otp").toString();
        QCOMPARE(code.size(), 6);
        for (int split = 1; split < 6; ++split) {
            const auto shifted = m_server.auth("POST", "/verify", {{"type", "signup"}, {"email", email + code.left(split)}, {"token", code.mid(split)}});
            QCOMPARE(shifted.status, 403);
            QVERIFY(!shifted.object().contains("access_token"));
        }
        // Not an address at all.
        const auto notAnAddress = m_server.auth("POST", "/verify", {{"type", "signup"}, {"email", "victim"}, {"token", code}});
        QCOMPARE(notAnAddress.status, 400);
        QCOMPARE(notAnAddress.object().value("code").toString(), QStringLiteral("validation_failed"));
        // The digest of address and code that anyone could compute is not the link's hash.
        const QByteArray plain = QCryptographicHash::hash((email + code).toUtf8(), QCryptographicHash::Sha224).toHex();
        QVERIFY(mail.value("token_hash").toString().toLatin1() != plain);
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", QString::fromLatin1(plain)}}).status, 403);
        // None of that used up the victim's tries: the code still works, for its own address only.
        const auto verified = m_server.auth("POST", "/verify", {{"type", "signup"}, {"email", email.toUpper()}, {"token", code}});
        QCOMPARE(verified.status, 200);
        QCOMPARE(verified.object().value("user").toObject().value("email").toString(), email);
    }

    void failedPasswordGrantsAreLimited()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email).isEmpty());
        for (int i = 0; i < 10; ++i) {
            const auto wrong = m_server.auth("POST", "/token?grant_type=password", {{"email", email}, {"password", QStringLiteral("guess-%1").arg(i)}});
            QCOMPARE(wrong.status, 400);
            QCOMPARE(wrong.object().value("code").toString(), QStringLiteral("invalid_credentials"));
        }
        // From now on even the right password is refused for a while.
        const auto limited = m_server.auth("POST", "/token?grant_type=password", {{"email", email.toUpper()}, {"password", "secret-123"}});
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.object().value("code").toString(), QStringLiteral("over_request_rate_limit"));
        // Other addresses are not affected, and a success clears earlier failures.
        const QString other = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(other).isEmpty());
        for (int i = 0; i < 9; ++i)
            m_server.auth("POST", "/token?grant_type=password", {{"email", other}, {"password", "wrong-one"}});
        QVERIFY(!m_server.signIn(other, QStringLiteral("secret-123")).isEmpty());
        for (int i = 0; i < 9; ++i)
            QCOMPARE(m_server.auth("POST", "/token?grant_type=password", {{"email", other}, {"password", "wrong-one"}}).status, 400);
        QVERIFY(!m_server.signIn(other, QStringLiteral("secret-123")).isEmpty());
    }

    // A stranger signs up with the address of someone else and never confirms; the address's owner signs up with
    // their own password and confirms the newest mail (by its code, its token hash or its link): the account
    // opens with what the owner's sign-up gave, nothing of the stranger's.
    void aConfirmedSignUpActivatesItsOwnPassword_data()
    {
        QTest::addColumn<QString>("confirmBy");
        QTest::newRow("code") << QStringLiteral("code");
        QTest::newRow("token hash") << QStringLiteral("token hash");
        QTest::newRow("link") << QStringLiteral("link");
    }

    void aConfirmedSignUpActivatesItsOwnPassword()
    {
        QFETCH(QString, confirmBy);
        const QString email = PDevServerLauncher::uniqueEmail();
        const auto first = m_server.auth("POST", "/signup", {{"email", email}, {"password", "strangers-secret"},
                                                            {"data", QJsonObject{{"name", "Mallory"}, {"newsletter_consent", true}}}});
        QCOMPARE(first.status, 200);
        const QString userId = first.object().value("id").toString();
        const auto again = m_server.auth("POST", "/signup", {{"email", email}, {"password", "owners-secret"},
                                                            {"data", QJsonObject{{"name", "Ada"}, {"newsletter_consent", false}}}});
        // Answered as the hosted service answers: the waiting user, as it stands, and no session.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("id").toString(), userId);
        QVERIFY(!again.object().contains("access_token"));
        QCOMPARE(again.object().value("identities").toArray().size(), 1);
        QCOMPARE(again.object().value("user_metadata").toObject().value("name").toString(), QStringLiteral("Mallory"));

        const QJsonArray mails = m_server.outbox(email, QStringLiteral("confirmation"));
        QCOMPARE(mails.size(), 2);
        // Only the newest mail counts.
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", mails.at(0).toObject().value("token_hash")}}).status, 403);
        const QJsonObject newest = mails.at(1).toObject();
        if (confirmBy == QLatin1String("code")) {
            QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"email", email}, {"token", newest.value("otp")}}).status, 200);
        } else if (confirmBy == QLatin1String("token hash")) {
            QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", newest.value("token_hash")}}).status, 200);
        } else {
            const auto followed = m_server.follow(newest.value("link").toString());
            QCOMPARE(followed.status, 303);
            QVERIFY(followed.header("Location").contains("access_token="));
        }

        const auto stranger = m_server.auth("POST", "/token?grant_type=password", {{"email", email}, {"password", "strangers-secret"}});
        QCOMPARE(stranger.status, 400);
        QCOMPARE(stranger.object().value("code").toString(), QStringLiteral("invalid_credentials"));
        const QJsonObject session = m_server.signIn(email, QStringLiteral("owners-secret"));
        QCOMPARE(session.value("user").toObject().value("id").toString(), userId);
        const QJsonObject metadata = session.value("user").toObject().value("user_metadata").toObject();
        QCOMPARE(metadata, (QJsonObject{{"name", "Ada"}, {"newsletter_consent", false}}));

        // A confirmed address answers like a new one, with a user that does not exist, and nothing is mailed.
        const auto confirmed = m_server.auth("POST", "/signup", {{"email", email}, {"password", "taken-over"}});
        QCOMPARE(confirmed.status, 200);
        QVERIFY(confirmed.object().value("id").toString() != userId);
        QCOMPARE(confirmed.object().value("identities").toArray().size(), 0);
        QCOMPARE(m_server.outbox(email, QStringLiteral("confirmation")).size(), 2);
        QVERIFY(m_server.signIn(email, QStringLiteral("taken-over")).isEmpty());
        QVERIFY(!m_server.signIn(email, QStringLiteral("owners-secret")).isEmpty());
    }

    void settingsCannotSelectAForeignRestaurant_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("foreign");
        QTest::newRow("insert a foreign one") << QByteArray("POST") << true;
        QTest::newRow("insert an unknown one") << QByteArray("POST") << false;
        QTest::newRow("update to a foreign one") << QByteArray("PATCH") << true;
        QTest::newRow("update to an unknown one") << QByteArray("PATCH") << false;
    }

    void settingsCannotSelectAForeignRestaurant()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, foreign);
        const QJsonObject a = m_server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("a")));
        const QJsonObject b = m_server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("b")));
        const QString tokenA = a.value("access_token").toString();
        const QString tokenB = b.value("access_token").toString();
        const QString userB = b.value("user").toObject().value("id").toString();
        const auto restaurant = [this](const QJsonObject& owner, const QString& name) {
            return m_server.rest("POST", "/rest/v1/restaurants?select=id", compactJson({{"owner_id", owner.value("user").toObject().value("id")}, {"name", name}}),
                                 owner.value("access_token").toString(),
                                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                .object().value("id").toString();
        };
        const QString restaurantA = restaurant(a, QStringLiteral("A's"));
        const QString restaurantB = restaurant(b, QStringLiteral("B's"));
        const QString target = foreign ? restaurantA : QStringLiteral("00000000-0000-4000-8000-000000000000");

        PDevServerLauncher::Reply reply;
        if (method == "POST") {
            reply = m_server.rest("POST", "/rest/v1/user_settings?on_conflict=user_id", compactJson({{"user_id", userB}, {"selected_restaurant_id", target}}),
                                  tokenB, {{"Prefer", "resolution=merge-duplicates"}});
        } else {
            QCOMPARE(m_server.rest("POST", "/rest/v1/user_settings", compactJson({{"user_id", userB}, {"selected_restaurant_id", restaurantB}}), tokenB).status, 201);
            reply = m_server.rest("PATCH", "/rest/v1/user_settings?user_id=eq." + userB.toUtf8(), compactJson({{"selected_restaurant_id", target}}), tokenB);
        }
        // The same answer whether the restaurant exists or not: nothing tells B about A's ids.
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("42501"));
        const QJsonArray settings = m_server.rest("GET", "/rest/v1/user_settings?select=selected_restaurant_id", {}, tokenB).array();
        QCOMPARE(settings.size(), method == "POST" ? 0 : 1);
        if (method == "PATCH")
            QCOMPARE(settings.at(0).toObject().value("selected_restaurant_id").toString(), restaurantB);
        // A's deletion of their restaurant touches nothing of B.
        QCOMPARE(m_server.rest("POST", "/rest/v1/rpc/delete_restaurant_with_billing_reconcile", compactJson({{"p_restaurant_id", restaurantA}}), tokenA).status, 204);
    }

    void functionsRefuseTokensOfEndedSessions()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject session = m_server.createOwner(email);
        const QString token = session.value("access_token").toString();
        const QString restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                                 compactJson({{"owner_id", session.value("user").toObject().value("id")}, {"name", "Closing"}}), token,
                                                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        const QJsonObject body{{"restaurantId", restaurant}};
        QCOMPARE(m_server.function(QStringLiteral("summary-generate-weekly-trigger"), body, token).status, 200);
        QCOMPARE(m_server.auth("POST", "/logout?scope=local", {}, token).status, 204);
        const auto refused = m_server.function(QStringLiteral("summary-generate-weekly-trigger"), body, token);
        QCOMPARE(refused.status, 401);
        QVERIFY(refused.object().value("error").isString());
        QCOMPARE(m_server.function(QStringLiteral("account-request-email-change"), {{"language", "en-US"}}, token).status, 401);
        QCOMPARE(m_server.outbox(email, QStringLiteral("email_change_request")).size(), 0);
        // A token signed with the server's key but for no session is refused as well.
        const QString forged = m_server.signToken({{"role", "authenticated"}, {"sub", session.value("user").toObject().value("id")},
                                                   {"session_id", "00000000-0000-4000-8000-000000000000"}, {"exp", 4102444800.0}});
        QCOMPARE(m_server.function(QStringLiteral("summary-generate-weekly-trigger"), body, forged).status, 401);
        // A new sign-in works again.
        const QString fresh = m_server.signIn(email, QStringLiteral("secret-123")).value("access_token").toString();
        QCOMPARE(m_server.function(QStringLiteral("summary-generate-weekly-trigger"), body, fresh).status, 200);
    }

    // A sign-up of an address that has an account, and a recovery or a resent mail that has nothing to send, go
    // through the work of sending (so that they cost what sending costs) and leave nothing of it behind: no user,
    // token, flow or mail, and no mail line on the console.
    void requestsThatSendNothingLeaveNothing_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<QJsonObject>("body");
        const QJsonObject challenge{{"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, {"code_challenge_method", "s256"}};
        QJsonObject signUp = challenge;
        signUp.insert("password", "another-secret");
        signUp.insert("data", QJsonObject{{"name", "Someone"}});
        QTest::newRow("sign-up of a confirmed address") << QByteArray("/signup") << true << signUp;
        QTest::newRow("recovery of an unknown address") << QByteArray("/recover") << false << challenge;
        QTest::newRow("resent confirmation of an unknown address") << QByteArray("/resend") << false << QJsonObject{{"type", "signup"}};
        QTest::newRow("resent confirmation of a confirmed address") << QByteArray("/resend") << true << QJsonObject{{"type", "signup"}};
        QTest::newRow("resent e-mail change of an address without one") << QByteArray("/resend") << true
                                                                         << QJsonObject{{"type", "email_change"}};
    }

    void requestsThatSendNothingLeaveNothing()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, hasAccount);
        QFETCH(QJsonObject, body);
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("quiet"));
        if (hasAccount)
            QVERIFY(!m_server.createOwner(email).isEmpty());
        const QString counts = QStringLiteral("(select count(*) from auth.users), (select count(*) from auth.one_time_tokens), "
                                              "(select count(*) from auth.flow_state), (select count(*) from devserver.outbox)");
        QCOMPARE(m_server.superuserSql(QStringLiteral("drop table if exists test_counts; create table test_counts as select row(") + counts
                                       + QStringLiteral(")::text as c")),
                 QString());
        const QString mailLine = QStringLiteral("[mail] to ") + email;
        const qsizetype printed = m_server.output().count(mailLine);

        body.insert("email", email);
        const auto reply = m_server.auth("POST", target, body);
        QCOMPARE(reply.status, 200);
        if (target == "/signup")
            QCOMPARE(reply.object().value("identities").toArray().size(), 0);
        QCOMPARE(m_server.superuserSql(QStringLiteral("do $$ begin if (select row(%1)::text) is distinct from (select c from test_counts) "
                                                      "then raise exception 'rows left behind'; end if; end $$; drop table test_counts;")
                                           .arg(counts)),
                 QString());
        QCOMPARE(m_server.output().count(mailLine), printed);
    }

    // The access token of a session that ended stays a valid token until it expires, but it signs out nobody:
    // POST /logout answers it as GET /user does (403 session_not_found), whatever the scope, and every session
    // that remains, and a change of address asked for in one of them, lives on.
    void aSignOutNeedsASessionThatStillExists_data()
    {
        QTest::addColumn<bool>("byPasswordChange");
        QTest::addColumn<QByteArray>("scope");
        for (const char* scope : {"global", "others", "local"}) {
            QTest::addRow("signed out, then scope=%s", scope) << false << QByteArray(scope);
            QTest::addRow("ended by a password change elsewhere, then scope=%s", scope) << true << QByteArray(scope);
        }
    }

    void aSignOutNeedsASessionThatStillExists()
    {
        QFETCH(bool, byPasswordChange);
        QFETCH(QByteArray, scope);
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject a = m_server.createOwner(email);
        const QJsonObject b = m_server.signIn(email, QStringLiteral("secret-123"));
        const QJsonObject c = m_server.signIn(email, QStringLiteral("secret-123"));
        const QString tokenA = a.value("access_token").toString();
        const QString tokenB = b.value("access_token").toString();
        QVERIFY(!tokenA.isEmpty() && !tokenB.isEmpty() && !c.isEmpty());
        // B's session ends: signed out on its own, or by a password change in A (which ends C's as well).
        if (byPasswordChange)
            QCOMPARE(m_server.auth("PUT", "/user", {{"password", "changed-in-a"}}, tokenA).status, 200);
        else
            QCOMPARE(m_server.auth("POST", "/logout?scope=local", {}, tokenB).status, 204);
        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("pending"));
        QCOMPARE(m_server.auth("PUT", "/user", {{"email", newEmail}}, tokenA).status, 200);

        const auto refused = m_server.auth("POST", "/logout?scope=" + scope, {}, tokenB);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.object().value("code").toString(), QStringLiteral("session_not_found"));
        const auto update = m_server.auth("PUT", "/user", {{"data", QJsonObject{{"name", "B"}}}}, tokenB);
        QCOMPARE(update.status, 403);
        QCOMPARE(update.object().value("code").toString(), QStringLiteral("session_not_found"));

        // A's session and its pending change of address are there still, and so is C's session unless the
        // password change ended it.
        const auto user = m_server.auth("GET", "/user", {}, tokenA);
        QCOMPARE(user.status, 200);
        QCOMPARE(user.object().value("new_email").toString(), newEmail);
        QCOMPARE(m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", a.value("refresh_token")}}).status, 200);
        QCOMPARE(m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", c.value("refresh_token")}}).status,
                 byPasswordChange ? 400 : 200);
    }
};

P_TEST_GUILESS_MAIN(TestAccountHardening)
#include "test_account_hardening.moc"
