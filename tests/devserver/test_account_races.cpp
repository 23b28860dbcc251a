// Account flows that race: the two confirmations of an e-mail change and a password change sent at the same
// moment. Whichever comes first, each is answered (never with a server error), and the address never changes
// after the password change: the change either completed before it, or it ends with it. Two password changes
// from two sessions at once, and an e-mail change from one session racing a password change from another: they
// take their turns as if sent one after the other. And two sign-ups of one address at the same moment, and a
// sign-up of the address an account is moving to.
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

    // Sessions A and B of one account change the password at the same moment. They take their turns as if one
    // came after the other: the first one is answered 200 and ends the other session, so the second one is
    // refused as the token of an ended session (403 session_not_found) and changes nothing. The first one's
    // session lives on, and its password is the one that signs in.
    void passwordChangesFromTwoSessionsAtOnce()
    {
        constexpr int rounds = 6;
        int firstWon = 0;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            const QString address = PDevServerLauncher::uniqueEmail(QStringLiteral("twice-changed"));
            const QList<QJsonObject> sessions{m_server.createOwner(address), m_server.signIn(address, QStringLiteral("secret-123"))};
            QVERIFY2(!sessions.at(0).isEmpty() && !sessions.at(1).isEmpty(), where.constData());
            const QStringList passwords{QStringLiteral("changed-by-a-%1").arg(round), QStringLiteral("changed-by-b-%1").arg(round)};
            // Each session sends first in every other round.
            const int first = round % 2;
            const int second = 1 - first;
            const auto change = [&](int session) {
                return m_server.authCall("PUT", "/user", {{"password", passwords.at(session)}},
                                         sessions.at(session).value("access_token").toString());
            };
            QList<PDevServerLauncher::Reply> replies = m_server.atOnce({change(first), change(second)});
            if (first == 1)
                replies.swapItemsAt(0, 1);

            const auto answer = [&](int session) -> QByteArray {
                return where + ": session " + "AB"[session] + " answered " + QByteArray::number(replies.at(session).status) + ' '
                    + replies.at(session).body;
            };
            const int winner = replies.at(0).status == 200 ? 0 : 1;
            const int loser = 1 - winner;
            QVERIFY2(replies.at(winner).status == 200, answer(winner).constData());
            QVERIFY2(replies.at(loser).status == 403
                         && replies.at(loser).object().value("code").toString() == QLatin1String("session_not_found"),
                     answer(loser).constData());
            if (winner == first)
                ++firstWon;

            const auto refresh = [&](int session) {
                return m_server.auth("POST", "/token?grant_type=refresh_token", {{"refresh_token", sessions.at(session).value("refresh_token")}});
            };
            const auto kept = refresh(winner);
            QVERIFY2(kept.status == 200, (where + ": the winner's refresh answered " + kept.body).constData());
            const auto ended = refresh(loser);
            QVERIFY2(ended.status == 400, (where + ": the loser's refresh answered " + ended.body).constData());
            QVERIFY2(!m_server.signIn(address, passwords.at(winner)).isEmpty(), where.constData());
            QVERIFY2(m_server.signIn(address, passwords.at(loser)).isEmpty(), where.constData());
        }
        qInfo("the session that sent first won %d of %d rounds", firstWon, rounds);
    }

    // Session B asks to change the address (PUT /user, or the account function that mails a link for it) at the
    // moment session A changes the password. Either B's request comes first, and the password change ends the
    // change it began (its mailed links and codes stop working), or it comes after, and B's session has ended:
    // the request is refused and mails nothing. Never does a change stay pending after the password change.
    void emailChangeRacingAPasswordChange_data()
    {
        QTest::addColumn<bool>("byFunction");
        QTest::newRow("PUT /user with an address") << false;
        QTest::newRow("the account function's request") << true;
    }

    void emailChangeRacingAPasswordChange()
    {
        QFETCH(bool, byFunction);
        constexpr int rounds = 8;
        int changeFirst = 0;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            const QString address = PDevServerLauncher::uniqueEmail(QStringLiteral("changing"));
            const QString newAddress = PDevServerLauncher::uniqueEmail(QStringLiteral("changed-to"));
            const QString tokenA = m_server.createOwner(address).value("access_token").toString();
            const QString tokenB = m_server.signIn(address, QStringLiteral("secret-123")).value("access_token").toString();
            QVERIFY2(!tokenA.isEmpty() && !tokenB.isEmpty(), where.constData());

            const PDevServerLauncher::Call emailChange =
                byFunction ? m_server.functionCall(QStringLiteral("account-request-email-change"), {{"language", "en-US"}}, tokenB)
                           : m_server.authCall("PUT", "/user", {{"email", newAddress}}, tokenB);
            const PDevServerLauncher::Call passwordChange =
                m_server.authCall("PUT", "/user", {{"password", QStringLiteral("changed-%1").arg(round)}}, tokenA);
            QList<PDevServerLauncher::Reply> replies =
                m_server.atOnce(round % 2 ? QList{passwordChange, emailChange} : QList{emailChange, passwordChange});
            if (round % 2)
                replies.swapItemsAt(0, 1);
            const auto& change = replies.at(0);
            const auto& password = replies.at(1);
            QVERIFY2(password.status == 200, (where + ": the password change answered " + password.body).constData());
            const bool refused = byFunction ? change.status == 401
                                            : change.status == 403 && change.object().value("code").toString() == QLatin1String("session_not_found");
            QVERIFY2(change.status == 200 || refused,
                     (where + ": the e-mail change answered " + QByteArray::number(change.status) + ' ' + change.body).constData());
            if (change.status == 200)
                ++changeFirst;

            // Whatever was mailed for the change works no more, and the account keeps its address.
            if (byFunction) {
                const QJsonArray mails = m_server.outbox(address, QStringLiteral("email_change_request"));
                QVERIFY2(mails.size() == (refused ? 0 : 1), where.constData());
                if (!refused) {
                    const auto verified = m_server.function(QStringLiteral("account-verify-email-change"),
                                                            {{"token", mails.at(0).toObject().value("token")}, {"newEmail", newAddress}});
                    QVERIFY2(verified.status == 400, (where + ": the mailed link after the password change answered " + verified.body).constData());
                }
            } else {
                const QJsonArray toNew = m_server.outbox(newAddress, QStringLiteral("email_change"));
                const QJsonArray toCurrent = m_server.outbox(address, QStringLiteral("email_change"));
                QVERIFY2(toNew.size() == (refused ? 0 : 1) && toCurrent.size() == (refused ? 0 : 1), where.constData());
                for (const QJsonArray& mails : {toCurrent, toNew}) {
                    for (const QJsonValue& mail : mails) {
                        const auto verified =
                            m_server.auth("POST", "/verify", {{"type", "email_change"}, {"token_hash", mail.toObject().value("token_hash")}});
                        QVERIFY2(verified.status == 403 && verified.object().value("code").toString() == QLatin1String("otp_expired"),
                                 (where + ": a mailed code after the password change answered " + verified.body).constData());
                    }
                }
            }
            const auto user = m_server.auth("GET", "/user", {}, tokenA);
            QVERIFY2(user.status == 200, (where + ": " + user.body).constData());
            QCOMPARE(user.object().value("email").toString(), address);
            QVERIFY2(!user.object().contains("new_email"), (where + ": " + user.body).constData());
        }
        qInfo("the e-mail change came first in %d of %d rounds", changeFirst, rounds);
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
