// Account flows that race: the two confirmations of an e-mail change and a password change sent at the same
// moment. Whichever comes first, each is answered (never with a server error), and the address never changes
// after the password change: the change either completed before it, or it ends with it. And two sign-ups of
// one address at the same moment.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QTest>
#include <QUrlQuery>

class TestAccountRaces : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{PDevServerLauncher::mailingAtOnce()};

    // The error code a confirmation by link was answered with (in the fragment of where it leads), empty for none.
    static QString linkError(const PDevServerLauncher::Reply& reply)
    {
        return QUrlQuery(QUrl(QString::fromUtf8(reply.header("Location"))).fragment()).queryItemValue(QStringLiteral("error_code"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void confirmationsRacingAPasswordChange_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("codes sent to the verify endpoint") << false;
        QTest::newRow("links followed") << true;
    }

    void confirmationsRacingAPasswordChange()
    {
        QFETCH(bool, byLink);
        constexpr int rounds = 10;
        QString address = PDevServerLauncher::uniqueEmail(QStringLiteral("racer"));
        const QString token = m_server.createOwner(address).value("access_token").toString();
        QVERIFY(!token.isEmpty());
        int completed = 0;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            const QString newAddress = PDevServerLauncher::uniqueEmail(QStringLiteral("moved"));
            const auto change = m_server.auth("PUT", "/user", {{"email", newAddress}}, token);
            QVERIFY2(change.status == 200, where.constData());
            const QJsonObject toCurrent = m_server.lastMail(address, QStringLiteral("email_change"));
            const QJsonObject toNew = m_server.lastMail(newAddress, QStringLiteral("email_change"));
            QVERIFY2(!toCurrent.isEmpty() && !toNew.isEmpty(), where.constData());
            const auto confirmation = [&](const QJsonObject& mail) {
                return byLink ? m_server.followCall(mail.value("link").toString())
                              : m_server.authCall("POST", "/verify", {{"type", "email_change"}, {"token_hash", mail.value("token_hash")}});
            };

            const QList<PDevServerLauncher::Reply> replies = m_server.atOnce(
                {confirmation(toCurrent), confirmation(toNew),
                 m_server.authCall("PUT", "/user", {{"password", QStringLiteral("changed-%1").arg(round)}}, token)});
            for (const PDevServerLauncher::Reply& reply : replies) {
                QVERIFY2(reply.status > 0 && reply.status < 500,
                         (where + " answered " + QByteArray::number(reply.status) + ": " + reply.body).constData());
            }
            const auto& passwordChange = replies.at(2);
            QVERIFY2(passwordChange.status == 200, (where + ": " + passwordChange.body).constData());
            // Each confirmation was accepted or refused as a link that is no longer valid.
            bool bothConfirmed = true;
            for (const auto& reply : replies.mid(0, 2)) {
                const bool confirmed = byLink ? reply.status == 303 && linkError(reply).isEmpty() : reply.status == 200;
                const bool refused = byLink ? reply.status == 303 && linkError(reply) == QLatin1String("otp_expired")
                                            : reply.status == 403 && reply.object().value("code").toString() == QLatin1String("otp_expired");
                QVERIFY2(confirmed || refused, (where + ": " + QByteArray::number(reply.status) + ' ' + reply.header("Location") + reply.body).constData());
                bothConfirmed = bothConfirmed && confirmed;
            }

            // The address the password change answered with is the one the account keeps, and nothing is pending.
            const QString atPasswordChange = passwordChange.object().value("email").toString();
            const auto user = m_server.auth("GET", "/user", {}, token);
            QVERIFY2(user.status == 200, where.constData());
            QVERIFY2(user.object().value("email").toString() == atPasswordChange, (where + ": " + user.body).constData());
            QVERIFY2(!user.object().contains("new_email"), (where + ": " + user.body).constData());
            // Moved only when both halves were confirmed, and then before the password change.
            QCOMPARE(atPasswordChange, bothConfirmed ? newAddress : address);
            if (bothConfirmed) {
                address = newAddress;
                ++completed;
            }
            QVERIFY2(!m_server.signIn(address, QStringLiteral("changed-%1").arg(round)).isEmpty(), where.constData());
        }
        qInfo("the change completed before the password change in %d of %d rounds", completed, rounds);
    }

    // Sign-ups of one new address sent at once: both are answered as sign-ups of that address (the later
    // one as the address waiting for its confirmation), and one account waits for it.
    void signUpsOfOneAddressAtOnce()
    {
        for (int round = 0; round < 10; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            const QString address = PDevServerLauncher::uniqueEmail(QStringLiteral("twice"));
            const QJsonObject body{{"email", address}, {"password", QStringLiteral("secret-123")}};
            const QList<PDevServerLauncher::Reply> replies =
                m_server.atOnce({m_server.authCall("POST", "/signup", body), m_server.authCall("POST", "/signup", body)});
            for (const PDevServerLauncher::Reply& reply : replies)
                QVERIFY2(reply.status == 200, (where + " answered " + QByteArray::number(reply.status) + ": " + reply.body).constData());
            QCOMPARE(replies.at(0).object().value("id"), replies.at(1).object().value("id"));
        }
    }
};

P_TEST_GUILESS_MAIN(TestAccountRaces)
#include "test_account_races.moc"
