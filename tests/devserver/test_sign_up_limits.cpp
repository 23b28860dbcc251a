// Sign-up, recovery and resend tell nobody which addresses have accounts (the same answers, value forms and
// limits for every address), and they are limited as the hosted service limits them by default: requests per
// client address, and mails per hour in all.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

namespace {

// A timestamp as PostgreSQL writes it into JSON.
const QRegularExpression timestampForm(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,6})?\+00:00$)"));

}

class TestSignUpLimits : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{PDevServerLauncher::mailingAtOnce()};
    // The default mail interval of 60 s.
    PDevServerLauncher m_paced;
    // The default limits on requests and mails.
    PDevServerLauncher m_limited{[] {
        PDevServerLauncher::Options options;
        options.authLimits = true;
        return PDevServerLauncher::mailingAtOnce(options);
    }()};

    // Moves the mails noted for the address an hour back, as if they had gone out long ago; psql's error, if any.
    static QString ageMails(const PDevServerLauncher& server, const QString& email)
    {
        return server.superuserSql(QStringLiteral("update auth.mail_sends set sent_at = now() - interval '1 hour' where address = '%1'")
                                       .arg(email));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_paced.start(), qPrintable(m_paced.errorString()));
        QVERIFY2(m_limited.start(), qPrintable(m_limited.errorString()));
    }

    // The answer to a sign-up of an address that has an account has the fields, the values and the value forms
    // of the answer to a new address; only the identities differ, as on the hosted service, whose clients read
    // an empty list as "this address may have an account".
    void aTakenAddressSignsUpLikeANewOne()
    {
        const QString taken = PDevServerLauncher::uniqueEmail(QStringLiteral("taken"));
        QVERIFY(!m_server.createOwner(taken).isEmpty());
        const QString fresh = PDevServerLauncher::uniqueEmail(QStringLiteral("fresh"));
        const QJsonObject data{{"name", "Ada"}, {"language", "de-DE"}, {"newsletter_consent", true}};
        const auto forTaken = m_server.auth("POST", "/signup", {{"email", taken}, {"password", "another-secret"}, {"data", data}});
        const auto forFresh = m_server.auth("POST", "/signup", {{"email", fresh}, {"password", "another-secret"}, {"data", data}});
        QCOMPARE(forTaken.status, 200);
        QCOMPARE(forFresh.status, 200);
        QCOMPARE(forTaken.header("Content-Type"), forFresh.header("Content-Type"));
        const QJsonObject a = forTaken.object();
        const QJsonObject b = forFresh.object();
        QCOMPARE(a.keys(), b.keys());
        for (const QString& key : b.keys()) {
            QCOMPARE(int(a.value(key).type()), int(b.value(key).type()));
            if (key.endsWith(QLatin1String("_at"))) {
                QVERIFY2(timestampForm.match(a.value(key).toString()).hasMatch(), qPrintable(key + ": " + a.value(key).toString()));
                QVERIFY2(timestampForm.match(b.value(key).toString()).hasMatch(), qPrintable(key + ": " + b.value(key).toString()));
            }
        }
        for (const char* key : {"aud", "role", "phone", "app_metadata", "user_metadata", "is_anonymous"})
            QCOMPARE(a.value(QLatin1String(key)), b.value(QLatin1String(key)));
        QCOMPARE(b.value("role").toString(), QStringLiteral("authenticated"));
        QCOMPARE(a.value("email").toString(), taken);
        QCOMPARE(a.value("user_metadata").toObject(), data);
        QCOMPARE(a.value("identities").toArray().size(), 0);
        QCOMPARE(b.value("identities").toArray().size(), 1);
        QVERIFY(!QUuid::fromString(a.value("id").toString()).isNull());
        QVERIFY(!m_server.signIn(taken, QStringLiteral("secret-123")).isEmpty());
    }

    // The same request twice at once: the second is refused for every address alike, whether it is new, waits
    // for its confirmation, has an account or has a change of address pending.
    void aSecondRequestAtOnceIsRefusedForEveryAddress_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("state");
        for (const char* state : {"unknown", "waiting", "confirmed"}) {
            QTest::addRow("sign-up, %s", state) << QByteArray("/signup") << QString() << QString::fromLatin1(state);
            QTest::addRow("recovery, %s", state) << QByteArray("/recover") << QString() << QString::fromLatin1(state);
            QTest::addRow("resent confirmation, %s", state) << QByteArray("/resend") << QStringLiteral("signup") << QString::fromLatin1(state);
        }
        for (const char* state : {"unknown", "confirmed", "changing"})
            QTest::addRow("resent change, %s", state) << QByteArray("/resend") << QStringLiteral("email_change") << QString::fromLatin1(state);
    }

    void aSecondRequestAtOnceIsRefusedForEveryAddress()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, type);
        QFETCH(QString, state);
        const QString email = PDevServerLauncher::uniqueEmail(state);
        if (state == QLatin1String("waiting")) {
            QCOMPARE(m_paced.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}}).status, 200);
        } else if (state != QLatin1String("unknown")) {
            const QString token = m_paced.createOwner(email).value("access_token").toString();
            QVERIFY(!token.isEmpty());
            if (state == QLatin1String("changing"))
                QCOMPARE(m_paced.auth("PUT", "/user", {{"email", PDevServerLauncher::uniqueEmail(QStringLiteral("next"))}}, token).status, 200);
        }
        QCOMPARE(ageMails(m_paced, email), QString());

        QJsonObject body{{"email", email}};
        if (path == "/signup")
            body.insert(QStringLiteral("password"), QStringLiteral("another-secret"));
        if (!type.isEmpty())
            body.insert(QStringLiteral("type"), type);
        const auto first = m_paced.auth("POST", path, body);
        QCOMPARE(first.status, 200);
        const auto second = m_paced.auth("POST", path, body);
        QCOMPARE(second.status, 429);
        QCOMPARE(second.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        QCOMPARE(second.object().value("message").toString(), QStringLiteral("For security purposes, you can only request this after 60 seconds."));
    }

    // Sign-up requests of one client address: a burst of 30 passes, then one every 10 seconds; refused requests
    // create nothing and mail nothing. Recovery and resend requests have budgets of their own.
    void signUpsAreLimitedPerClient()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("late"));
        QElapsedTimer timer;
        timer.start();
        int accepted = 0;
        PDevServerLauncher::Reply refused;
        // Requests the server refuses for their bad address cost as much of the budget as any.
        for (int i = 0; i < 60 && refused.status == 0; ++i) {
            const auto reply = m_limited.auth("POST", "/signup", {{"email", "not-an-address"}, {"password", "secret-123"}});
            if (reply.status == 429)
                refused = reply;
            else
                ++accepted;
        }
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.object().value("code").toString(), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(refused.object().value("message").toString(), QStringLiteral("Request rate limit reached"));
        QVERIFY2(accepted >= 30 && accepted <= 31 + timer.elapsed() / 10000, qPrintable(QString::number(accepted)));

        const auto late = m_limited.auth("POST", "/signup", {{"email", email}, {"password", "secret-123"}});
        QCOMPARE(late.status, 429);
        QCOMPARE(late.object().value("code").toString(), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(m_limited.outbox(email).size(), 0);
        QCOMPARE(m_limited.superuserSql(QStringLiteral("do $$ begin if exists (select 1 from auth.users where email = '%1') then "
                                                       "raise exception 'created'; end if; end $$").arg(email)),
                 QString());
        QCOMPARE(m_limited.auth("POST", "/recover", {{"email", email}}).status, 200);
        QCOMPARE(m_limited.auth("POST", "/resend", {{"email", email}, {"type", "signup"}}).status, 200);
    }

    // Mails of the auth service, 30 an hour in all by default; a request that would mail more is refused and
    // leaves nothing behind. Requests that mail nothing for an address with an account count alike.
    void mailsAreLimitedPerHour()
    {
        PDevServerLauncher server{[] {
            PDevServerLauncher::Options options;
            options.authLimits = true;
            options.extraArguments = {QStringLiteral("--sign-ups-per-5-minutes"), QStringLiteral("0"), QStringLiteral("--mails-per-hour"),
                                      QStringLiteral("3")};
            return PDevServerLauncher::mailingAtOnce(options);
        }()};
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QString owner = PDevServerLauncher::uniqueEmail(QStringLiteral("owner"));
        QVERIFY(!server.createOwner(owner).isEmpty());
        QCOMPARE(server.auth("POST", "/signup", {{"email", owner}, {"password", "another-secret"}}).status, 200);
        QCOMPARE(server.auth("POST", "/recover", {{"email", PDevServerLauncher::uniqueEmail(QStringLiteral("nobody"))}}).status, 200);

        const QString late = PDevServerLauncher::uniqueEmail(QStringLiteral("late"));
        const auto refused = server.auth("POST", "/signup", {{"email", late}, {"password", "secret-123"}});
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        QCOMPARE(refused.object().value("message").toString(), QStringLiteral("Email rate limit exceeded"));
        QCOMPARE(server.outbox(late).size(), 0);
        const auto unknown = server.auth("POST", "/token?grant_type=password", {{"email", late}, {"password", "secret-123"}});
        QCOMPARE(unknown.object().value("code").toString(), QStringLiteral("invalid_credentials"));
        QCOMPARE(server.auth("POST", "/recover", {{"email", owner}}).status, 429);
        QCOMPARE(server.auth("POST", "/signup", {{"email", owner}, {"password", "another-secret"}}).status, 429);
        QCOMPARE(server.outbox(owner).size(), 1);
        // Signing in needs no mail.
        QVERIFY(!server.signIn(owner, QStringLiteral("secret-123")).isEmpty());

        // By default the budget holds 30 mails (recovery and resend requests take turns here, so that neither
        // runs out of its own budget of requests first).
        QCOMPARE(m_limited.superuserSql(QStringLiteral("delete from auth.rate_buckets")), QString());
        int sent = 0;
        for (int i = 0; i < 40; ++i) {
            const auto reply = i % 2 == 0 ? m_limited.auth("POST", "/recover", {{"email", PDevServerLauncher::uniqueEmail()}})
                                          : m_limited.auth("POST", "/resend", {{"email", PDevServerLauncher::uniqueEmail()}, {"type", "signup"}});
            if (reply.status != 200) {
                QCOMPARE(reply.status, 429);
                QCOMPARE(reply.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
                break;
            }
            ++sent;
        }
        QCOMPARE(sent, 30);
    }
};

P_TEST_GUILESS_MAIN(TestSignUpLimits)
#include "test_sign_up_limits.moc"
