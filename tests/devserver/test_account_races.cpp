// Account flows that race: the two confirmations of an e-mail change and a password change sent at the same
// moment. Whichever comes first, each is answered (never with a server error), and the address never changes
// after the password change: the change either completed before it, or it ends with it. And two sign-ups of
// one address at the same moment, and a sign-up of the address an account is moving to.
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

    // A sign-up of a new address sent at the moment an account's change to that address completes (its second
    // confirmation): they take their turns on the address. Either the sign-up comes first and the change is
    // refused, since the address is taken now, or the change does and the sign-up is answered as one of an
    // address that has an account; never a server error.
    void signUpRacingAChangeToItsAddress()
    {
        constexpr int rounds = 12;
        QString address = PDevServerLauncher::uniqueEmail(QStringLiteral("mover"));
        const QString token = m_server.createOwner(address).value("access_token").toString();
        QVERIFY(!token.isEmpty());
        int moved = 0;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            const QString newAddress = PDevServerLauncher::uniqueEmail(QStringLiteral("contested"));
            QVERIFY2(m_server.auth("PUT", "/user", {{"email", newAddress}}, token).status == 200, where.constData());
            const QJsonObject toCurrent = m_server.lastMail(address, QStringLiteral("email_change"));
            const QJsonObject toNew = m_server.lastMail(newAddress, QStringLiteral("email_change"));
            QVERIFY2(!toCurrent.isEmpty() && !toNew.isEmpty(), where.constData());
            const auto first = m_server.auth("POST", "/verify", {{"type", "email_change"}, {"token_hash", toCurrent.value("token_hash")}});
            QVERIFY2(first.status == 200, (where + ": " + first.body).constData());

            // Sent in turns one before the other, so that each may come first.
            const PDevServerLauncher::Call signUp =
                m_server.authCall("POST", "/signup", {{"email", newAddress}, {"password", QStringLiteral("secret-123")}});
            const PDevServerLauncher::Call confirmation =
                m_server.authCall("POST", "/verify", {{"type", "email_change"}, {"token_hash", toNew.value("token_hash")}});
            QList<PDevServerLauncher::Reply> replies = m_server.atOnce(round % 2 ? QList{confirmation, signUp} : QList{signUp, confirmation});
            if (round % 2)
                replies.swapItemsAt(0, 1);
            for (const PDevServerLauncher::Reply& reply : replies) {
                QVERIFY2(reply.status > 0 && reply.status < 500,
                         (where + " answered " + QByteArray::number(reply.status) + ": " + reply.body).constData());
            }
            QVERIFY2(replies.at(0).status == 200, (where + ": " + replies.at(0).body).constData());
            const auto& change = replies.at(1);
            const bool completed = change.status == 200;
            QVERIFY2(completed
                         || (change.status == 422 && change.object().value("code").toString() == QLatin1String("email_exists")),
                     (where + ": " + QByteArray::number(change.status) + ' ' + change.body).constData());
            const auto user = m_server.auth("GET", "/user", {}, token);
            QVERIFY2(user.status == 200, where.constData());
            QCOMPARE(user.object().value("email").toString(), completed ? newAddress : address);
            if (completed) {
                address = newAddress;
                ++moved;
            }
        }
        qInfo("the change came before the sign-up in %d of %d rounds", moved, rounds);
    }
};

P_TEST_GUILESS_MAIN(TestAccountRaces)
#include "test_account_races.moc"
