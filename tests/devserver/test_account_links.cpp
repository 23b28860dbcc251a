// Mailed links and codes of an account under attack: an e-mail change completes only when both addresses
// confirmed it, whatever wrong codes anyone sends; a password change, a recovery and a sign-out everywhere end a
// pending change; a password change voids every link mailed before it, the account functions' included.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QTest>
#include <QUrlQuery>

namespace {

const QString ownerPassword = QStringLiteral("secret-123");

// A six-digit code other than `code`, the n-th of a series.
QString wrongCode(const QString& code, int n)
{
    return QStringLiteral("%1").arg((code.toInt() + 1 + n) % 1000000, 6, 10, QLatin1Char('0'));
}

}

class TestAccountLinks : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{PDevServerLauncher::mailingAtOnce()};

    // An owner signed up and confirmed, another address of nobody's, and the owner's access token (empty when
    // the sign-up failed).
    struct Owner
    {
        QString owner;
        QString other;
        QString token;
    };
    Owner newOwner() const
    {
        const QString owner = PDevServerLauncher::uniqueEmail(QStringLiteral("owner"));
        return {owner, PDevServerLauncher::uniqueEmail(QStringLiteral("other")),
                m_server.createOwner(owner).value("access_token").toString()};
    }

    // The address the account has now, as the user endpoint tells it (with a fresh sign-in).
    QJsonObject userOf(const QString& email, const QString& password = ownerPassword) const
    {
        const QString token = m_server.signIn(email, password).value("access_token").toString();
        if (token.isEmpty())
            return {};
        return m_server.auth("GET", "/user", {}, token).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    // Whose half is locked out: the owner's (a thief holding a session asked to move the account to their own
    // address and then sends wrong codes for the owner's) or the new address's (an owner asked to move to an
    // address someone else owns and sends wrong codes for it). Either way the other half alone changes nothing.
    void aLockoutNeverCompletesAnEmailChange_data()
    {
        QTest::addColumn<bool>("lockCurrent");
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<bool>("completes");
        QTest::newRow("four wrong codes for the current address") << true << 4 << true;
        QTest::newRow("the current address's code locked out") << true << 5 << false;
        QTest::newRow("four wrong codes for the new address") << false << 4 << true;
        QTest::newRow("the new address's code locked out") << false << 5 << false;
    }

    void aLockoutNeverCompletesAnEmailChange()
    {
        QFETCH(bool, lockCurrent);
        QFETCH(int, wrongTries);
        QFETCH(bool, completes);
        const auto [owner, other, token] = newOwner();
        QVERIFY(!token.isEmpty());
        const auto change = m_server.auth("PUT", "/user", {{"email", other}}, token);
        QCOMPARE(change.status, 200);
        QCOMPARE(change.object().value("new_email").toString(), other);
        const QJsonObject toCurrent = m_server.lastMail(owner, QStringLiteral("email_change"));
        const QJsonObject toNew = m_server.lastMail(other, QStringLiteral("email_change"));
        const QJsonObject lockedMail = lockCurrent ? toCurrent : toNew;
        const QJsonObject otherMail = lockCurrent ? toNew : toCurrent;
        const QString lockedAddress = lockCurrent ? owner : other;

        const QString code = lockedMail.value("otp").toString();
        QCOMPARE(code.size(), 6);
        for (int i = 0; i < wrongTries; ++i) {
            const auto wrong = m_server.auth("POST", "/verify", {{"type", "email_change"}, {"email", lockedAddress}, {"token", wrongCode(code, i)}});
            QCOMPARE(wrong.status, 403);
            QCOMPARE(wrong.object().value("code").toString(), QStringLiteral("otp_expired"));
        }

        // The other half by its link, then the locked one by its right code.
        const auto followed = m_server.follow(otherMail.value("link").toString());
        QCOMPARE(followed.status, 303);
        const QUrlQuery fragment(QUrl(QString::fromUtf8(followed.header("Location"))).fragment());
        QCOMPARE(fragment.queryItemValue("error_code"), completes ? QString() : QStringLiteral("otp_expired"));
        const auto last = m_server.auth("POST", "/verify", {{"type", "email_change"}, {"email", lockedAddress}, {"token", code}});
        QCOMPARE(last.status, completes ? 200 : 403);

        if (completes) {
            QCOMPARE(last.object().value("user").toObject().value("email").toString(), other);
            QCOMPARE(userOf(other).value("email").toString(), other);
            return;
        }
        // Nothing changed, and nothing is pending any more.
        const QJsonObject user = userOf(owner);
        QCOMPARE(user.value("email").toString(), owner);
        QVERIFY(!user.contains("new_email"));
        QVERIFY(m_server.signIn(other, ownerPassword).isEmpty());
        // Recovery still mails the owner, and the other address is free for whoever owns it.
        QCOMPARE(m_server.auth("POST", "/recover", {{"email", owner}}).status, 200);
        QCOMPARE(m_server.outbox(owner, QStringLiteral("recovery")).size(), 1);
        const auto signUp = m_server.auth("POST", "/signup", {{"email", other}, {"password", "another-secret"}});
        QCOMPARE(signUp.status, 200);
        QCOMPARE(signUp.object().value("identities").toArray().size(), 1);
        QCOMPARE(m_server.outbox(other, QStringLiteral("confirmation")).size(), 1);
    }

    // What ends a pending change of address: the change's mails are void, its address is no longer shown, and a
    // resend (which anyone may ask for) mails nothing.
    void aPendingEmailChangeEnds_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("password change") << QStringLiteral("password");
        QTest::newRow("recovery") << QStringLiteral("recovery");
        QTest::newRow("sign-out everywhere") << QStringLiteral("global sign-out");
    }

    void aPendingEmailChangeEnds()
    {
        QFETCH(QString, action);
        const auto [owner, other, token] = newOwner();
        QCOMPARE(m_server.auth("PUT", "/user", {{"email", other}}, token).status, 200);
        const QJsonObject toCurrent = m_server.lastMail(owner, QStringLiteral("email_change"));
        const QJsonObject toNew = m_server.lastMail(other, QStringLiteral("email_change"));

        QString password = ownerPassword;
        if (action == QLatin1String("password")) {
            password = QStringLiteral("changed-secret");
            QCOMPARE(m_server.auth("PUT", "/user", {{"password", password}}, token).status, 200);
        } else if (action == QLatin1String("recovery")) {
            QCOMPARE(m_server.auth("POST", "/recover", {{"email", owner}}).status, 200);
            const auto recovered = m_server.auth("POST", "/verify", {{"type", "recovery"},
                                                                     {"token_hash", m_server.lastMail(owner, QStringLiteral("recovery")).value("token_hash")}});
            QCOMPARE(recovered.status, 200);
            QVERIFY(!recovered.object().value("user").toObject().contains("new_email"));
        } else {
            QCOMPARE(m_server.auth("POST", "/logout?scope=global", {}, token).status, 204);
        }

        QVERIFY(!userOf(owner, password).contains("new_email"));
        QCOMPARE(m_server.auth("POST", "/resend", {{"type", "email_change"}, {"email", owner}}).status, 200);
        QCOMPARE(m_server.outbox(owner, QStringLiteral("email_change")).size(), 1);
        QCOMPARE(m_server.outbox(other, QStringLiteral("email_change")).size(), 1);
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "email_change"}, {"token_hash", toNew.value("token_hash")}}).status, 403);
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "email_change"}, {"email", owner}, {"token", toCurrent.value("otp")}}).status, 403);
        QCOMPARE(userOf(owner, password).value("email").toString(), owner);
        QVERIFY(m_server.signIn(other, password).isEmpty());
    }

    // Links of the account functions mailed before a password change: whoever took them (with the old password,
    // or from the mailbox) can no longer delete the account or move it elsewhere.
    void aPasswordChangeVoidsTheFunctionsLinks_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("account deletion") << QStringLiteral("account-complete-account-deletion");
        QTest::newRow("new address confirmation") << QStringLiteral("account-complete-email-change");
        QTest::newRow("change request") << QStringLiteral("account-verify-email-change");
    }

    void aPasswordChangeVoidsTheFunctionsLinks()
    {
        QFETCH(QString, function);
        const auto [owner, other, token] = newOwner();
        QVERIFY(!token.isEmpty());
        QString linkToken;
        if (function == QLatin1String("account-complete-account-deletion")) {
            QCOMPARE(m_server.function(QStringLiteral("account-request-account-deletion"), {{"language", "en-US"}}, token).status, 200);
            linkToken = m_server.lastMail(owner, QStringLiteral("account_deletion")).value("token").toString();
        } else {
            QCOMPARE(m_server.function(QStringLiteral("account-request-email-change"), {{"language", "en-US"}}, token).status, 200);
            linkToken = m_server.lastMail(owner, QStringLiteral("email_change_request")).value("token").toString();
            if (function == QLatin1String("account-complete-email-change")) {
                QCOMPARE(m_server.function(QStringLiteral("account-verify-email-change"),
                                           {{"token", linkToken}, {"newEmail", other}, {"language", "en-US"}}).status, 200);
                linkToken = m_server.lastMail(other, QStringLiteral("email_change_confirm")).value("token").toString();
            }
        }
        QVERIFY(!linkToken.isEmpty());

        QCOMPARE(m_server.auth("PUT", "/user", {{"password", "changed-secret"}}, token).status, 200);
        const auto late = m_server.function(function, {{"token", linkToken}, {"newEmail", other}, {"language", "en-US"}});
        QCOMPARE(late.status, 400);
        QCOMPARE(late.object().value("error").toString(), QStringLiteral("Invalid or expired token"));
        const QJsonObject user = userOf(owner, QStringLiteral("changed-secret"));
        QCOMPARE(user.value("email").toString(), owner);
        QVERIFY(!user.contains("new_email"));
        QCOMPARE(m_server.outbox(other, QStringLiteral("email_change_confirm")).size(), function == QLatin1String("account-complete-email-change") ? 1 : 0);
        QVERIFY(m_server.signIn(other, QStringLiteral("changed-secret")).isEmpty());
    }
};

P_TEST_GUILESS_MAIN(TestAccountLinks)
#include "test_account_links.moc"
