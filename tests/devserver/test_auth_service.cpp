// /auth/v1: sign-up with mailed confirmation, password sign-in, refresh rotation, PKCE exchange, verify (POST
// and the redirect of mail links), recovery, resend, logout and the user endpoints.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QCryptographicHash>
#include <QTest>
#include <QUrlQuery>

namespace {

// Takes the second dot-separated segment of a three-part token, base64url-decodes it and parses it
// as JSON. A token without a second segment, or one that does not parse, yields an empty object,
// so later claim checks fail by comparison rather than by crashing.
QJsonObject claimsOf(const QString& token)
{
    const QByteArray payload = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding)).object();
}

// Builds the S256 challenge for a verifier: the SHA-256 of its UTF-8 bytes, base64url-encoded
// without trailing '=' padding. The PKCE tests send this value at sign-up or recovery and the raw
// verifier at exchange, so the server must compute the challenge the same way for the exchange to
// succeed.
QString challengeOf(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Shared by both PKCE tests: challengeOf(verifier) goes out with the request that starts the flow,
// and the verifier itself goes out with the code exchange.
const QString verifier = QStringLiteral("verifier-0123456789-0123456789-0123456789-0123456789-0123456789");
// Lies under the prefix both servers pass with --redirect-allow. Its query item tryApp=true is
// checked later to survive into the Location of the verify redirect.
const QString redirect = QStringLiteral("http://127.0.0.1:9/verify-email?tryApp=true");

}

// Qt Test case that drives the /auth/v1 endpoints through two launched dev servers. Most tests use
// m_server, where sign-ups wait for a mailed confirmation; m_autoConfirm covers the
// immediate-session and expired-flow cases. Every test makes its own address with uniqueEmail, so
// tests do not depend on one another's accounts even though both servers live for the whole run.
class TestAuthService : public QObject
{
    Q_OBJECT

private:
    // The mails of these tests lead to an application page on loopback port 9.
    PDevServerLauncher m_server{PDevServerLauncher::Options{false, false, {QStringLiteral("--redirect-allow"), QStringLiteral("http://127.0.0.1:9/")}}};
    // Differs from m_server in its second option flag and in a flow-state TTL of 0. The tests show
    // that sign-ups here answer with a session at once, and that each PKCE code has already
    // expired by the time it is exchanged.
    PDevServerLauncher m_autoConfirm{PDevServerLauncher::Options{
        false, true, {QStringLiteral("--flow-state-ttl"), QStringLiteral("0"), QStringLiteral("--redirect-allow"), QStringLiteral("http://127.0.0.1:9/")}}};

private Q_SLOTS:
    // QTest runs this before any test slot; if either server fails to start, the run stops with
    // that launcher's error text.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_autoConfirm.start(), qPrintable(m_autoConfirm.errorString()));
    }

    // Walks one account from sign-up through mail confirmation to a password session, checking the
    // reply and the token claims at each step.
    void signUpNeedsConfirmationByMail()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        // The address is sent upper-cased, yet the reply must carry it exactly as uniqueEmail
        // produced it. The metadata object sent under "data" is expected back as user_metadata
        // and, later, inside the token claims.
        const auto signUp = m_server.auth("POST", "/signup?redirect_to=" + QUrl::toPercentEncoding(redirect),
                                          {{"email", email.toUpper()}, {"password", "secret-123"},
                                           {"data", QJsonObject{{"name", "Ada"}, {"language", "de-DE"}, {"newsletter_consent", true}}}});
        QCOMPARE(signUp.status, 200);
        const QJsonObject user = signUp.object();
        // No session is issued here, since this server requires confirmation before sign-in.
        QVERIFY(!user.contains("access_token"));
        QCOMPARE(user.value("email").toString(), email);
        QVERIFY(user.contains("confirmation_sent_at"));
        QVERIFY(!user.contains("email_confirmed_at"));
        QCOMPARE(user.value("user_metadata").toObject().value("name").toString(), QStringLiteral("Ada"));

        // Signing in before confirming must fail with 400 and this exact code and message.
        const auto early = m_server.auth("POST", "/token?grant_type=password", {{"email", email}, {"password", "secret-123"}});
        QCOMPARE(early.status, 400);
        QCOMPARE(early.object().value("code").toString(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(early.object().value("message").toString(), QStringLiteral("Email not confirmed"));

        // Both the 6-character code and the 56-character hash come from the same confirmation
        // mail. The link must point at this server's verify endpoint with type=signup, followed by
        // a redirect_to parameter.
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("confirmation"));
        const QString tokenHash = mail.value("token_hash").toString();
        const QString otp = mail.value("otp").toString();
        QCOMPARE(otp.size(), 6);
        QCOMPARE(tokenHash.size(), 56);
        QVERIFY(mail.value("link").toString().startsWith(m_server.url().toString() + "/auth/v1/verify?token=" + tokenHash + "&type=signup&redirect_to="));
        // Besides storing the mail, the server logs a "[mail] to" line with the address on its
        // output.
        QVERIFY(m_server.output().contains(QStringLiteral("[mail] to ") + email));

        // Confirming by token_hash alone works once; a second use of the same hash is answered
        // with otp_expired, so a hash is spent on first use.
        const auto verify = m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", tokenHash}});
        QCOMPARE(verify.status, 200);
        QVERIFY(verify.object().value("user").toObject().contains("email_confirmed_at"));
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", tokenHash}}).object().value("code").toString(),
                 QStringLiteral("otp_expired"));

        // The same password sign-in that was refused above now succeeds, because the address is
        // confirmed.
        const auto session = m_server.auth("POST", "/token?grant_type=password", {{"email", email}, {"password", "secret-123"}});
        QCOMPARE(session.status, 200);
        const QJsonObject body = session.object();
        QCOMPARE(body.value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(body.value("expires_in").toInt(), 3600);
        QVERIFY(!body.value("refresh_token").toString().isEmpty());
        const QJsonObject claims = claimsOf(body.value("access_token").toString());
        QCOMPARE(claims.value("role").toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims.value("aud").toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims.value("sub").toString(), user.value("id").toString());
        QCOMPARE(claims.value("email").toString(), email);
        QCOMPARE(claims.value("aal").toString(), QStringLiteral("aal1"));
        // The access token lives 3600 s, matching expires_in, and the body's expires_at must equal
        // the exp claim.
        QCOMPARE(qint64(claims.value("exp").toDouble() - claims.value("iat").toDouble()), 3600);
        QCOMPARE(qint64(body.value("expires_at").toDouble()), qint64(claims.value("exp").toDouble()));
        QVERIFY(!claims.value("session_id").toString().isEmpty());
        // The default of true makes an absent claim fail this check instead of passing as false.
        QCOMPARE(claims.value("is_anonymous").toBool(true), false);
        QCOMPARE(claims.value("user_metadata").toObject().value("language").toString(), QStringLiteral("de-DE"));
    }

    // Confirms with the 6-digit code plus the address instead of a hash. It also shows that a
    // wrong code does not spend the right one.
    void verifyAcceptsTheCodeWithTheAddress()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        const QString otp = m_server.lastMail(email, QStringLiteral("confirmation")).value("otp").toString();
        // Picks a code that surely differs from the mailed one: "000000" unless that is the real
        // code, in which case "111111".
        const QString wrong = otp == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // A wrong code is refused with 403, while the real code, sent afterwards with type signup,
        // still confirms.
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "email"}, {"token", wrong}, {"email", email}}).status, 403);
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token", otp}, {"email", email}}).status, 200);
    }

    // Each row gives a sign-up body with its expected status and error code. The "no password" row
    // answers 422 but the "bad address" row 400, so the status depends on which field fails, not
    // only on the code.
    void signUpRefusesBadInput_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // "12345" has five characters, so the refusal must name length as its only reason.
        QTest::newRow("weak password") << QJsonObject{{"email", PDevServerLauncher::uniqueEmail()}, {"password", "12345"}} << 422 << "weak_password";
        QTest::newRow("bad address") << QJsonObject{{"email", "not-an-address"}, {"password", "secret-123"}} << 400 << "validation_failed";
        QTest::newRow("no password") << QJsonObject{{"email", PDevServerLauncher::uniqueEmail()}} << 422 << "validation_failed";
        QTest::newRow("wrong type") << QJsonObject{{"email", 42}, {"password", "secret-123"}} << 400 << "validation_failed";
    }

    void signUpRefusesBadInput()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto reply = m_server.auth("POST", "/signup", body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value("code").toString(), code);
        // Only the weak-password row carries a reasons list to check.
        if (code == QLatin1String("weak_password"))
            QCOMPARE(reply.object().value("weak_password").toObject().value("reasons").toArray(), QJsonArray{"length"});
        // Matches only the "bad address" row. The "wrong type" row sends a number as the email, so
        // it shares the code and status but is excluded from the message check.
        if (code == QLatin1String("validation_failed") && status == 400 && body.value("email").isString())
            QCOMPARE(reply.object().value("message").toString(), QStringLiteral("Unable to validate email address: invalid format"));
    }

    // Checks that sign-up and sign-in do not reveal which addresses have accounts on the
    // mail-confirming server, while the auto-confirming server does say so.
    void existingAccountsAndWrongPasswords()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        // createOwner answers with a non-empty object on success; the wrong-password check below
        // relies on this account's password being "secret-123".
        QVERIFY(!m_server.createOwner(email).isEmpty());
        // Where sign-ups are confirmed by mail, an existing address is not told apart from a new one: at once it
        // is refused as a new one would be (a mail went to it a moment ago) …
        const auto atOnce = m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        // Refused as any address with a recent mail would be, not as an existing account.
        QCOMPARE(atOnce.status, 429);
        QCOMPARE(atOnce.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        // … and after the mail interval it gets a user that does not exist.
        QCOMPARE(m_server.superuserSql(QStringLiteral("update auth.mail_sends set sent_at = now() - interval '1 hour' where address = '%1'").arg(email)),
                 QString());
        const auto again = m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        QCOMPARE(again.status, 200);
        // The reply looks like a fresh user, but it carries no identities.
        QCOMPARE(again.object().value("identities").toArray().size(), 0);
        // Where they are confirmed at once, it is.
        const QString instant = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_autoConfirm.createOwner(instant).isEmpty());
        // On the auto-confirming server the same situation is reported openly as
        // user_already_exists.
        const auto taken = m_autoConfirm.auth("POST", "/signup", {{"email", instant}, {"password", "secret-123"}});
        QCOMPARE(taken.status, 422);
        QCOMPARE(taken.object().value("code").toString(), QStringLiteral("user_already_exists"));
        const auto wrong = m_server.auth("POST", "/token?grant_type=password", {{"email", email}, {"password", "wrong-one"}});
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("code").toString(), QStringLiteral("invalid_credentials"));
        QCOMPARE(wrong.object().value("message").toString(), QStringLiteral("Invalid login credentials"));
        // An unknown address gets the same code as a wrong password, so the reply does not tell
        // the two apart.
        const auto unknown = m_server.auth("POST", "/token?grant_type=password", {{"email", PDevServerLauncher::uniqueEmail()}, {"password", "x"}});
        QCOMPARE(unknown.object().value("code").toString(), QStringLiteral("invalid_credentials"));
    }

    // Without the API-version header, errors use the older shape: a numeric code equal to the HTTP
    // status, with the text code in error_code and the text in msg.
    void errorsWithoutTheVersionHeaderUseTheOlderShape()
    {
        const auto reply = m_server.rest("POST", "/auth/v1/token?grant_type=password",
                                         QJsonDocument(QJsonObject{{"email", "nobody@example.test"}, {"password", "x"}}).toJson());
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("code").toInt(), 400);
        QCOMPARE(reply.object().value("error_code").toString(), QStringLiteral("invalid_credentials"));
        QCOMPARE(reply.object().value("msg").toString(), QStringLiteral("Invalid login credentials"));
        // A bare request to the sign-up path answers 401, unlike the same calls made through auth
        // and rest.
        QCOMPARE(m_server.request("POST", "/auth/v1/signup", "{}").status, 401);
    }

    // Each refresh returns a new refresh token but keeps the session. The session_id claim must be
    // the same in the old and new access tokens.
    void refreshRotatesTheToken()
    {
        const QJsonObject session = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString first = session.value("refresh_token").toString();
        const auto refreshed = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first}});
        QCOMPARE(refreshed.status, 200);
        const QString second = refreshed.object().value("refresh_token").toString();
        QVERIFY(!second.isEmpty() && second != first);
        QCOMPARE(claimsOf(refreshed.object().value("access_token").toString()).value("session_id"),
                 claimsOf(session.value("access_token").toString()).value("session_id"));

        // A token the server never issued is reported as not found, which differs from the
        // already-used case below.
        const auto unknown = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", "nope"}});
        QCOMPARE(unknown.object().value("code").toString(), QStringLiteral("refresh_token_not_found"));
        // The newly issued token is usable in turn; this use rotates it as well.
        QCOMPARE(m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", second}}).status, 200);
    }

    // A token rotated away moments ago still gets the tokens in use (a client that lost the answer of its
    // refresh); after the reuse interval (10 s by default) its use revokes every token of the session.
    void aRotatedTokenIsAcceptedOnlyBriefly()
    {
        const QJsonObject session = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString first = session.value("refresh_token").toString();
        const QString second = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first}})
                                   .object().value("refresh_token").toString();
        QVERIFY(!second.isEmpty());
        // Reusing the rotated-away token inside the interval does not rotate again: it returns the
        // current token, second.
        const auto repeated = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first}});
        QCOMPARE(repeated.status, 200);
        QCOMPARE(repeated.object().value("refresh_token").toString(), second);
        QVERIFY(!repeated.object().value("access_token").toString().isEmpty());

        // The session id taken from the claims selects the revoked rows to backdate.
        const QString sessionId = claimsOf(session.value("access_token").toString()).value("session_id").toString();
        // At 5 s past rotation the old token is still inside the 10 s interval, so the reuse below
        // succeeds.
        QCOMPARE(m_server.superuserSql(QStringLiteral("update auth.refresh_tokens set updated_at = now() - interval '5 seconds' "
                                                      "where session_id = '%1' and revoked").arg(sessionId)),
                 QString());
        QCOMPARE(m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first}}).status, 200);
        // At 11 s the interval has passed. The backdating runs after the previous reuse, so that
        // reuse cannot reset the age of the rows.
        QCOMPARE(m_server.superuserSql(QStringLiteral("update auth.refresh_tokens set updated_at = now() - interval '11 seconds' "
                                                      "where session_id = '%1' and revoked").arg(sessionId)),
                 QString());
        const auto late = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first}});
        QCOMPARE(late.status, 400);
        QCOMPARE(late.object().value("code").toString(), QStringLiteral("refresh_token_already_used"));
        // The late reuse revoked the whole session, so even the current token is now refused with
        // the same code.
        const auto current = m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", second}});
        QCOMPARE(current.status, 400);
        QCOMPARE(current.object().value("code").toString(), QStringLiteral("refresh_token_already_used"));
    }

    // A sign-up that carries a code challenge gets a pkce_-prefixed hash in its mail. Following
    // the link redirects with a one-time code instead of tokens.
    void pkceSignUpRedirectsWithACodeThatIsExchangedOnce()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const auto signUp = m_server.auth("POST", "/signup?redirect_to=" + QUrl::toPercentEncoding(redirect),
                                          {{"email", email}, {"password", "secret-123"}, {"code_challenge", challengeOf(verifier)},
                                           {"code_challenge_method", "s256"}});
        QCOMPARE(signUp.status, 200);
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("confirmation"));
        QVERIFY(mail.value("token_hash").toString().startsWith(QLatin1String("pkce_")));

        const auto followed = m_server.follow(mail.value("link").toString());
        // The link answers 303 to the allowed redirect. The original query (tryApp=true) is kept,
        // and the code is added as a query item.
        QCOMPARE(followed.status, 303);
        const QUrl location(QString::fromUtf8(followed.header("Location")));
        QCOMPARE(location.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(location.path(), QStringLiteral("/verify-email"));
        const QUrlQuery query(location);
        QCOMPARE(query.queryItemValue("tryApp"), QStringLiteral("true"));
        const QString code = query.queryItemValue("code");
        QVERIFY(!code.isEmpty());

        // A wrong verifier is refused with bad_code_verifier without spending the code: the right
        // verifier still exchanges it just after.
        const auto wrong = m_server.auth("POST", "/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", "another-verifier"}});
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("code").toString(), QStringLiteral("bad_code_verifier"));
        const auto exchanged = m_server.auth("POST", "/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
        QCOMPARE(exchanged.status, 200);
        QCOMPARE(exchanged.object().value("user").toObject().value("email").toString(), email);
        // A second exchange of the same code finds no flow state and answers 404.
        const auto twice = m_server.auth("POST", "/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
        QCOMPARE(twice.status, 404);
        QCOMPARE(twice.object().value("code").toString(), QStringLiteral("flow_state_not_found"));
    }

    // Uses m_autoConfirm, whose flow-state TTL of 0 makes the code expire before the exchange,
    // here through the recovery flow.
    void expiredFlowStateIsRefused()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_autoConfirm.createOwner(email).isEmpty());
        const auto recover = m_autoConfirm.auth("POST", "/recover?redirect_to=" + QUrl::toPercentEncoding(redirect),
                                                {{"email", email}, {"code_challenge", challengeOf(verifier)}, {"code_challenge_method", "s256"}});
        QCOMPARE(recover.status, 200);
        const QString tokenHash = m_autoConfirm.lastMail(email, QStringLiteral("recovery")).value("token_hash").toString();
        // Calls the verify endpoint directly with the mailed hash as the token, which matches what
        // the sign-up link carries in the tests above.
        const auto followed = m_autoConfirm.request("GET", "/auth/v1/verify?type=recovery&token=" + tokenHash.toUtf8()
                                                               + "&redirect_to=" + QUrl::toPercentEncoding(redirect));
        const QString code = QUrlQuery(QUrl(QString::fromUtf8(followed.header("Location")))).queryItemValue("code");
        QVERIFY(!code.isEmpty());
        // An expired code is told apart from a missing one: 422 with flow_state_expired instead of
        // 404.
        const auto expired = m_autoConfirm.auth("POST", "/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
        QCOMPARE(expired.status, 422);
        QCOMPARE(expired.object().value("code").toString(), QStringLiteral("flow_state_expired"));
    }

    // Without a code challenge, following the confirmation link puts the session itself in the URL
    // fragment of the redirect, not a code in the query.
    void implicitLinkCarriesTheSessionInTheFragment()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        m_server.auth("POST", "/signup?redirect_to=" + QUrl::toPercentEncoding(redirect), {{"email", email}, {"password", "secret-123"}});
        const auto followed = m_server.follow(m_server.lastMail(email, QStringLiteral("confirmation")).value("link").toString());
        QCOMPARE(followed.status, 303);
        const QUrl location(QString::fromUtf8(followed.header("Location")));
        const QUrlQuery fragment(location.fragment());
        QVERIFY(!fragment.queryItemValue("access_token").isEmpty());
        QVERIFY(!fragment.queryItemValue("refresh_token").isEmpty());
        QCOMPARE(fragment.queryItemValue("token_type"), QStringLiteral("bearer"));
        QCOMPARE(fragment.queryItemValue("type"), QStringLiteral("signup"));
        // expires_in travels as text in the fragment; it carries the same 3600 s lifetime as the
        // JSON replies.
        QCOMPARE(fragment.queryItemValue("expires_in"), QStringLiteral("3600"));
    }

    // Two made-up tokens the server never issued: a plain one and one with the pkce_ prefix.
    // inQuery states whether error_code must also appear in the redirect's query.
    void invalidLinksRedirectWithAnError_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("inQuery");
        QTest::newRow("plain") << QStringLiteral("deadbeef") << false;
        QTest::newRow("pkce") << QStringLiteral("pkce_deadbeef") << true;
    }

    void invalidLinksRedirectWithAnError()
    {
        QFETCH(QString, token);
        QFETCH(bool, inQuery);
        // Calls verify directly with a token that fails to check, so the redirect carries an error
        // instead of a session.
        const auto followed = m_server.request("GET", "/auth/v1/verify?type=signup&token=" + token.toUtf8() + "&redirect_to=" + QUrl::toPercentEncoding(redirect));
        QCOMPARE(followed.status, 303);
        const QUrl location(QString::fromUtf8(followed.header("Location")));
        const QUrlQuery fragment(location.fragment());
        QCOMPARE(fragment.queryItemValue("error"), QStringLiteral("access_denied"));
        QCOMPARE(fragment.queryItemValue("error_code"), QStringLiteral("otp_expired"));
        QVERIFY(!fragment.queryItemValue("error_description").isEmpty());
        // Both kinds put the error in the fragment; only the pkce_ form also repeats it in the
        // query.
        QCOMPARE(QUrlQuery(location).hasQueryItem("error_code"), inQuery);
    }

    // A redirect_to outside the --redirect-allow prefix is not followed. The Location falls back
    // to this server's public portal object, and the result goes in the fragment after "#".
    void foreignRedirectsFallBackToThePortal()
    {
        const auto followed = m_server.request("GET", "/auth/v1/verify?type=signup&token=x&redirect_to=" + QUrl::toPercentEncoding("https://evil.example/steal"));
        QVERIFY(followed.header("Location").startsWith(m_server.url().toString().toUtf8() + "/storage/v1/object/public/parlivo_public/portal#"));
    }

    // Recovery mails link straight to the given reset page with the token hash. Verifying that
    // hash yields a session that can set a new password.
    void recoveryMailLeadsToTheResetPage()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email).isEmpty());
        // An address with no account still gets 200, so recovery does not reveal which addresses
        // exist.
        QCOMPARE(m_server.auth("POST", "/recover", {{"email", PDevServerLauncher::uniqueEmail()}}).status, 200);
        const QString resetPage = QStringLiteral("http://127.0.0.1:9/password-reset/update?tryApp=true");
        const auto recover = m_server.auth("POST", "/recover?redirect_to=" + QUrl::toPercentEncoding(resetPage), {{"email", email}});
        QCOMPARE(recover.status, 200);
        QCOMPARE(recover.object(), QJsonObject());
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("recovery"));
        // Unlike the confirmation link, this link points at the reset page itself. It carries
        // type=recovery and the same token_hash as the stored mail, and keeps tryApp from
        // redirect_to.
        const QUrl link(mail.value("link").toString());
        QCOMPARE(link.path(), QStringLiteral("/password-reset/update"));
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue("type"), QStringLiteral("recovery"));
        QCOMPARE(query.queryItemValue("tryApp"), QStringLiteral("true"));
        const QString tokenHash = query.queryItemValue("token_hash");
        QCOMPARE(tokenHash, mail.value("token_hash").toString());

        // A second recovery request right after the first is refused by the mail send interval.
        const auto tooSoon = m_server.auth("POST", "/recover", {{"email", email}});
        QCOMPARE(tooSoon.status, 429);
        QCOMPARE(tooSoon.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));

        const auto verified = m_server.auth("POST", "/verify", {{"type", "recovery"}, {"token_hash", tokenHash}});
        QCOMPARE(verified.status, 200);
        const QString token = verified.object().value("access_token").toString();
        // The first authentication-method entry in the new token is "recovery".
        QCOMPARE(claimsOf(token).value("amr").toArray().at(0).toObject().value("method").toString(), QStringLiteral("recovery"));
        // The recovery session may set a new password; the later sign-in with it proves the change
        // took effect.
        const auto updated = m_server.auth("PUT", "/user", {{"password", "another-secret"}}, token);
        QCOMPARE(updated.status, 200);
        QCOMPARE(m_server.signIn(email, QStringLiteral("another-secret")).isEmpty(), false);
    }

    // Resending a confirmation obeys the mail send interval. On a server without that limit, a
    // resend makes the earlier mailed hash unusable.
    void resendIsRateLimited()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        m_server.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        // The sign-up mail was sent a moment ago, so an immediate resend is refused.
        const auto resend = m_server.auth("POST", "/resend", {{"email", email}, {"type", "signup"}});
        QCOMPARE(resend.status, 429);
        // A resend to an address that got no mail succeeds, and an unsupported type is refused
        // with 400.
        QCOMPARE(m_server.auth("POST", "/resend", {{"email", PDevServerLauncher::uniqueEmail()}, {"type", "signup"}}).status, 200);
        QCOMPARE(m_server.auth("POST", "/resend", {{"email", email}, {"type", "sms"}}).status, 400);

        const QString other = PDevServerLauncher::uniqueEmail();
        // A third server, local to this test, for the resend that the interval blocks on m_server.
        PDevServerLauncher relaxed{PDevServerLauncher::mailingAtOnce()};
        QVERIFY2(relaxed.start(), qPrintable(relaxed.errorString()));
        relaxed.auth("POST", "/signup", {{"email", other}, {"password", "secret-123"}});
        QCOMPARE(relaxed.auth("POST", "/resend", {{"email", other}, {"type", "signup"}}).status, 200);
        QCOMPARE(relaxed.outbox(other, QStringLiteral("confirmation")).size(), 2);
        // Index 0 is taken as the earlier of the two mails, whose hash the resend must have voided
        // (403).
        const QString firstHash = relaxed.outbox(other).at(0).toObject().value("token_hash").toString();
        QCOMPARE(relaxed.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", firstHash}}).status, 403);
    }

    // The user endpoint returns the caller's own user for a valid bearer token. A missing token
    // and a malformed token are refused with different statuses and codes.
    void userEndpointsNeedAUserToken()
    {
        const QJsonObject session = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        const QString token = session.value("access_token").toString();
        const auto me = m_server.auth("GET", "/user", {}, token);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.object().value("id"), session.value("user").toObject().value("id"));
        // An account made by createOwner has exactly one identity, unlike the fake user in
        // existingAccountsAndWrongPasswords.
        QCOMPARE(me.object().value("identities").toArray().size(), 1);

        const auto anonymous = m_server.auth("GET", "/user");
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(anonymous.object().value("code").toString(), QStringLiteral("no_authorization"));
        // "a.b.c" has the three-part form but no valid content, giving 403 bad_jwt rather than the
        // 401 for no token at all.
        const auto forged = m_server.auth("GET", "/user", {}, QStringLiteral("a.b.c"));
        QCOMPARE(forged.status, 403);
        QCOMPARE(forged.object().value("code").toString(), QStringLiteral("bad_jwt"));
    }

    // Covers metadata merging, the password rules on update, and the two-sided confirmation of an
    // address change.
    void updateUserMergesMetadataAndChecksPasswords()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QString token = m_server.createOwner(email).value("access_token").toString();
        QCOMPARE(m_server.auth("PUT", "/user", {{"data", QJsonObject{{"name", "Bo"}, {"language", "en-US"}}}}, token).status, 200);
        // Metadata is merged key by key: null removes a key, new keys are added, and keys not sent
        // stay. From {name: Bo, language: en-US}, sending {name: null, city: Graz} leaves
        // {language: en-US, city: Graz}.
        const auto merged = m_server.auth("PUT", "/user", {{"data", QJsonObject{{"name", QJsonValue::Null}, {"city", "Graz"}}}}, token);
        QCOMPARE(merged.status, 200);
        QCOMPARE(merged.object().value("user_metadata").toObject(), (QJsonObject{{"language", "en-US"}, {"city", "Graz"}}));

        // "secret-123" is the account's current password, so this is refused as same_password
        // rather than accepted.
        const auto same = m_server.auth("PUT", "/user", {{"password", "secret-123"}}, token);
        QCOMPARE(same.status, 422);
        QCOMPARE(same.object().value("code").toString(), QStringLiteral("same_password"));
        const auto weak = m_server.auth("PUT", "/user", {{"password", "123"}}, token);
        QCOMPARE(weak.object().value("code").toString(), QStringLiteral("weak_password"));

        // An e-mail change needs the confirmation of both addresses.
        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("moved"));
        const auto change = m_server.auth("PUT", "/user", {{"email", newEmail}}, token);
        QCOMPARE(change.status, 200);
        QCOMPARE(change.object().value("new_email").toString(), newEmail);
        // Both the new and the current address get an email_change mail. The new one is confirmed
        // by hash, the current one by its code plus the address.
        const QString newHash = m_server.lastMail(newEmail, QStringLiteral("email_change")).value("token_hash").toString();
        const QJsonObject currentMail = m_server.lastMail(email, QStringLiteral("email_change"));
        // Confirming only one side answers 200 without a session, and the new address cannot sign
        // in yet.
        const auto half = m_server.auth("POST", "/verify", {{"type", "email_change"}, {"token_hash", newHash}});
        QCOMPARE(half.status, 200);
        QVERIFY(!half.object().contains("access_token"));
        QVERIFY(half.object().value("msg").toString().contains(QLatin1String("confirm link sent to the other email")));
        QVERIFY(m_server.signIn(newEmail, QStringLiteral("secret-123")).isEmpty());
        // Confirming the current address too completes the change: the new address signs in and
        // the old one no longer does.
        const auto whole = m_server.auth("POST", "/verify", {{"type", "email_change"}, {"token", currentMail.value("otp")}, {"email", email}});
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.object().value("user").toObject().value("email").toString(), newEmail);
        QVERIFY(!m_server.signIn(newEmail, QStringLiteral("secret-123")).isEmpty());
        QVERIFY(m_server.signIn(email, QStringLiteral("secret-123")).isEmpty());
    }

    // Local logout ends only the session of its token; global logout ends the user's other
    // sessions too.
    void logoutEndsTheSession()
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject first = m_server.createOwner(email);
        // A second session for the same user, kept to show local logout leaves it intact.
        const QJsonObject second = m_server.signIn(email, QStringLiteral("secret-123"));
        const QString token = first.value("access_token").toString();
        QCOMPARE(m_server.auth("POST", "/logout?scope=local", {}, token).status, 204);
        // The access token is still well-formed after logout, but its session is gone, so it gets
        // 403 session_not_found.
        const auto gone = m_server.auth("GET", "/user", {}, token);
        QCOMPARE(gone.status, 403);
        QCOMPARE(gone.object().value("code").toString(), QStringLiteral("session_not_found"));
        // The refresh token of the ended session can no longer be used.
        QCOMPARE(m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", first.value("refresh_token")}}).status, 400);
        QCOMPARE(m_server.auth("GET", "/user", {}, second.value("access_token").toString()).status, 200);
        QCOMPARE(m_server.auth("POST", "/logout?scope=global", {}, second.value("access_token").toString()).status, 204);
        QCOMPARE(m_server.auth("GET", "/user", {}, second.value("access_token").toString()).status, 403);
        // Logout itself needs a token.
        QCOMPARE(m_server.auth("POST", "/logout").status, 401);
    }

    // On the auto-confirming server, sign-up answers with a session and an already confirmed user,
    // not a mailed confirmation.
    void autoConfirmAnswersWithASession()
    {
        const auto signUp = m_autoConfirm.auth("POST", "/signup", {{"email", PDevServerLauncher::uniqueEmail()}, {"password", "secret-123"}});
        QCOMPARE(signUp.status, 200);
        QVERIFY(!signUp.object().value("access_token").toString().isEmpty());
        QVERIFY(signUp.object().value("user").toObject().contains("email_confirmed_at"));
    }

    void malformedBodiesAreRefused()
    {
        // With the version header set, a truncated JSON body is refused as bad_json in the newer
        // error shape.
        const auto reply = m_server.rest("POST", "/auth/v1/signup", "{\"email\":", {}, {{"X-Supabase-Api-Version", "2024-01-01"}});
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object().value("code").toString(), QStringLiteral("bad_json"));
        // An unknown grant_type is refused with 400.
        QCOMPARE(m_server.auth("POST", "/token?grant_type=magic", {}).status, 400);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this .cpp file.
P_TEST_GUILESS_MAIN(TestAuthService)
#include "test_auth_service.moc"
