// Guests posting on a table at the moment its owner deletes the table, the restaurant or the whole account.
// Each post is either stored (the thank-you page) or answered as a post to a code that belongs to no table (the
// same page as for an unknown code); never with a server error, and never is a post stored in part: every
// thank-you page stands for one stored feedback, which then goes with what was deleted as every other one.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QTest>
#include <QUuid>

namespace {

const PDevServerLauncher::Headers guestFormHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};

enum class Deleted { Table, Restaurant, Account };

}

Q_DECLARE_METATYPE(Deleted)

class TestGuestPageRaces : public QObject
{
    Q_OBJECT

private:
    // Six guests post on one table within a moment, all from this machine's address: no limit on posts per
    // address here.
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.extraArguments = {QStringLiteral("--guest-posts-per-minute"), QStringLiteral("0")};
        return options;
    }()};

    struct Owner
    {
        QString email;
        QString userId;
        QString token;
    };

    Owner newOwner() const
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("closing"));
        const QJsonObject session = m_server.createOwner(email);
        return Owner{email, session.value("user").toObject().value("id").toString(), session.value("access_token").toString()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void guestsPostWhileTheOwnerDeletes_data()
    {
        QTest::addColumn<Deleted>("deleted");
        QTest::newRow("the table") << Deleted::Table;
        QTest::newRow("the restaurant") << Deleted::Restaurant;
        QTest::newRow("the account") << Deleted::Account;
    }

    void guestsPostWhileTheOwnerDeletes()
    {
        QFETCH(Deleted, deleted);
        constexpr int rounds = 10;
        constexpr int guests = 6;
        const QByteArray post = "rating=4&comment=" + QUrl::toPercentEncoding(QStringLiteral("Lovely terrace, friendly staff."));
        const auto unknownCode = m_server.request("POST", "/feedback/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8(),
                                                  post, guestFormHeaders);
        QCOMPARE(unknownCode.status, 404);

        int stored = 0;
        int refused = 0;
        Owner owner = newOwner();
        for (int round = 0; round < rounds; ++round) {
            const QByteArray where = QByteArrayLiteral("round ") + QByteArray::number(round + 1);
            if (deleted == Deleted::Account && round > 0)
                owner = newOwner();
            QVERIFY2(!owner.token.isEmpty(), where.constData());
            const QString restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                                     compactJson({{"owner_id", owner.userId}, {"name", "Last Orders"}}), owner.token,
                                                     {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                           .object().value("id").toString();
            const QJsonObject table = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                                    compactJson({{"p_restaurant_id", restaurant}, {"p_labels", QJsonArray{"Terrace 1"}}}),
                                                    owner.token)
                                          .array().at(0).toObject();
            const QByteArray page = "/feedback/" + table.value("qr_code_token").toString().toUtf8();
            QVERIFY2(!restaurant.isEmpty() && !table.isEmpty(), where.constData());

            PDevServerLauncher::Call deletion;
            switch (deleted) {
            case Deleted::Table:
                deletion = m_server.restCall("DELETE", "/rest/v1/restaurant_tables?id=eq." + table.value("id").toString().toUtf8(), {},
                                             owner.token);
                break;
            case Deleted::Restaurant:
                deletion = m_server.restCall("POST", "/rest/v1/rpc/delete_restaurant_with_billing_reconcile",
                                             compactJson({{"p_restaurant_id", restaurant}}), owner.token);
                break;
            case Deleted::Account: {
                QVERIFY2(m_server.function(QStringLiteral("account-request-account-deletion"), {{"language", "en-US"}}, owner.token).status == 200,
                         where.constData());
                const QJsonObject mail = m_server.lastMail(owner.email, QStringLiteral("account_deletion"));
                deletion = m_server.functionCall(QStringLiteral("account-complete-account-deletion"), {{"token", mail.value("token")}});
                break;
            }
            }
            // Half of the guests send before the deletion, half after it, all within a moment.
            QList<PDevServerLauncher::Call> calls;
            for (int guest = 0; guest < guests; ++guest) {
                if (guest == guests / 2)
                    calls.append(deletion);
                calls.append(PDevServerLauncher::Call{"POST", page, post, guestFormHeaders});
            }
            QList<PDevServerLauncher::Reply> replies = m_server.atOnce(calls);
            const PDevServerLauncher::Reply deletionReply = replies.takeAt(guests / 2);
            QVERIFY2(deletionReply.status == (deleted == Deleted::Account ? 200 : 204),
                     (where + ": the deletion answered " + QByteArray::number(deletionReply.status) + ' ' + deletionReply.body).constData());

            int storedNow = 0;
            for (const PDevServerLauncher::Reply& reply : replies) {
                const bool thanked = reply.status == 200 && reply.body.contains("Thank you!");
                const bool unknown = reply.status == 404 && reply.body == unknownCode.body;
                QVERIFY2(thanked || unknown,
                         (where + ": a guest got " + QByteArray::number(reply.status) + ' ' + reply.body.right(300)).constData());
                storedNow += thanked ? 1 : 0;
                refused += unknown ? 1 : 0;
            }
            stored += storedNow;

            // Every thanked post is one feedback, gone with the restaurant or kept without its table.
            if (deleted == Deleted::Table) {
                const QJsonArray rows = m_server.rest("GET", "/rest/v1/feedbacks?select=table_id&restaurant_id=eq." + restaurant.toUtf8(), {},
                                                      owner.token).array();
                QVERIFY2(rows.size() == storedNow, (where + ": " + QByteArray::number(rows.size()) + " feedbacks").constData());
                for (const QJsonValue& row : rows)
                    QVERIFY2(row.toObject().value("table_id").isNull(), where.constData());
            } else {
                const QString left = m_server.superuserSql(
                    QStringLiteral("do $$ begin if exists (select 1 from public.feedbacks where restaurant_id = '%1') "
                                   "then raise exception 'feedback left behind'; end if; end $$;")
                        .arg(restaurant));
                QVERIFY2(left.isEmpty(), (where + ": " + left.toUtf8()).constData());
            }
            // The code belongs to no table any more.
            QCOMPARE(m_server.request("GET", page).status, 404);
        }
        qInfo("%d posts stored before the deletion, %d answered as an unknown code", stored, refused);
    }
};

P_TEST_GUILESS_MAIN(TestGuestPageRaces)
#include "test_guest_page_races.moc"
