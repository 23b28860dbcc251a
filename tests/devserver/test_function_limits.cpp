// The issue-theme function under load it should not take: its fingerprint is bounded, it reads only the newest
// feedback of a period however large the restaurant, and its statements run under the same time-out as REST
// requests (one second here), so a slow call ends instead of holding a worker.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDateTime>
#include <QTest>

namespace {

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}

class TestFunctionLimits : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.testHooks = true;
        options.extraArguments = {QStringLiteral("--statement-timeout"), QStringLiteral("1")};
        return options;
    }()};

    struct Owner
    {
        QString token;
        QString restaurant;
    };

    Owner createOwnerWithRestaurant() const
    {
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        Owner result;
        result.token = owner.value("access_token").toString();
        result.restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                          json({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Theme"}}), result.token,
                                          {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                .object().value("id").toString();
        return result;
    }

    PDevServerLauncher::Reply theme(const Owner& owner, const QString& fingerprint) const
    {
        return m_server.function(QStringLiteral("dashboard-issue-theme"),
                                 {{"restaurantId", owner.restaurant}, {"period", "allTime"}, {"category", "service"}, {"fingerprint", fingerprint}},
                                 owner.token);
    }

    // `count` rows of the restaurant, `minutesAgo` old (one millisecond apart), with or without the service issue.
    bool insertRows(const Owner& owner, int count, int minutesAgo, bool issue) const
    {
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        QJsonArray rows;
        for (int i = 0; i < count; ++i) {
            QJsonObject row{{"restaurant_id", owner.restaurant},
                            {"rating", issue ? 1 : 5},
                            {"comment", issue ? "The waiter was slow and the bill took ages" : "Lovely evening"},
                            {"created_at", base.addMSecs(i).toString(Qt::ISODateWithMs)}};
            if (issue)
                row.insert("negative_tags", QJsonArray{"service"});
            rows.append(row);
        }
        return m_server.insertFeedback(rows).status == 201;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void fingerprintsAreBounded_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::newRow("256 characters") << 256 << 422;
        QTest::newRow("257 characters") << 257 << 400;
        QTest::newRow("3 000 characters") << 3000 << 400;
    }

    void fingerprintsAreBounded()
    {
        QFETCH(int, length);
        QFETCH(int, status);
        const Owner owner = createOwnerWithRestaurant();
        const auto reply = theme(owner, QString(length, QLatin1Char('7')));
        QCOMPARE(reply.status, status);
        QVERIFY(reply.object().value("error").isString());
    }

    // The theme is found in the period's newest 5 000 feedbacks: issues further back are not read, however
    // many rows the restaurant has.
    void onlyTheNewestFeedbackIsRead()
    {
        const Owner owner = createOwnerWithRestaurant();
        QVERIFY(insertRows(owner, 3, 120, true));
        QVERIFY(insertRows(owner, 5000, 60, false));
        QCOMPARE(theme(owner, QStringLiteral("a")).status, 422);
        QVERIFY(insertRows(owner, 3, 30, true));
        const auto found = theme(owner, QStringLiteral("b"));
        QCOMPARE(found.status, 200);
        QVERIFY2(found.object().value("headline").toString().contains(QLatin1String("the service")),
                 qPrintable(found.object().value("headline").toString()));
    }

    // Without the option, REST statements get 15 seconds.
    void theDefaultStatementTimeoutIsFifteenSeconds()
    {
        PDevServerLauncher plain;
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));
        QCOMPARE(plain.superuserSql(QStringLiteral(
                     "create function public.statement_timeout_now() returns text language sql stable "
                     "as $$ select current_setting('statement_timeout') $$; "
                     "grant execute on function public.statement_timeout_now() to anon")),
                 QString());
        // The server learns its functions at start.
        QVERIFY2(plain.restart(), qPrintable(plain.errorString()));
        const auto reply = plain.rest("POST", "/rest/v1/rpc/statement_timeout_now", "{}");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("\"15s\""));
    }

    // A function whose statement runs past the time-out ends with an error instead of holding a worker.
    void functionsRunUnderTheStatementTimeout()
    {
        const Owner owner = createOwnerWithRestaurant();
        QCOMPARE(m_server.superuserSql(QStringLiteral(
                     "create or replace function devserver.issue_theme(p_restaurant_id uuid, p_since timestamptz, p_category text) "
                     "returns jsonb language plpgsql stable as $$ begin perform pg_sleep(3); "
                     "return jsonb_build_object('evidence_count', 3, 'headline', 'slow', 'description', ''); end $$")),
                 QString());
        const auto slow = theme(owner, QStringLiteral("slow"));
        QCOMPARE(slow.status, 500);
        QVERIFY(slow.object().value("error").isString());
        // The server goes on serving.
        QCOMPARE(m_server.function(QStringLiteral("summary-generate-weekly-trigger"), {{"restaurantId", owner.restaurant}}, owner.token).status, 200);
    }
};

P_TEST_GUILESS_MAIN(TestFunctionLimits)
#include "test_function_limits.moc"
