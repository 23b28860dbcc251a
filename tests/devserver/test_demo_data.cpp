// The demo data lives: recent periods are populated, the summaries include the running week and a fenced
// answer, remarks include Cyrillic, the first restaurant has a logo in public storage and a saved QR design; a
// restart moves the demo rows forward by the time that passed; --demo-scale adds a large restaurant.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

// Parses an ISO timestamp with milliseconds. A missing or non-string value yields an invalid
// QDateTime.
QDateTime timeOf(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

}

class TestDemoData : public QObject
{
    Q_OBJECT

private:
    // The server shared by every test here except the scale test. Its extra-arguments list is
    // empty, whereas scaleAddsALargeRestaurant passes --demo-scale in the same slot.
    PDevServerLauncher m_server{PDevServerLauncher::Options{true, false, {}}};
    // Both m_token and m_trattoria are overwritten by signIn, which runs once after the first
    // start and again after the restart.
    QString m_token;
    QString m_trattoria;

    // Signs in as the demo owner and looks up that owner's first demo restaurant by its name. An
    // empty result makes at(0) yield an empty id, which the QVERIFY below catches.
    void signIn()
    {
        m_token = m_server.signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        QVERIFY(!m_token.isEmpty());
        const auto restaurants = m_server.rest("GET", "/rest/v1/restaurants?select=id,name&name=eq.Trattoria%20Aurora", {}, m_token);
        m_trattoria = restaurants.array().at(0).toObject().value("id").toString();
        QVERIFY(!m_trattoria.isEmpty());
    }

    // Uses a HEAD request with Prefer count=exact, so only the total comes back, as the part of
    // Content-Range after the slash; for example, "…/42" gives 42. A missing header gives 0. The
    // time is converted to UTC and percent-encoded so that characters such as ':' travel encoded
    // in the query string.
    int countSince(const QDateTime& since) const
    {
        const auto reply = m_server.rest("HEAD", "/rest/v1/feedbacks?select=id&restaurant_id=eq." + m_trattoria.toUtf8() + "&created_at=gte."
                                                     + QUrl::toPercentEncoding(since.toUTC().toString(Qt::ISODateWithMs)),
                                         {}, m_token, {{"Prefer", "count=exact"}});
        return reply.header("Content-Range").split('/').value(1).toInt();
    }

    // Returns feedback newest first, with id as a tie-breaker so rows with equal timestamps keep a
    // stable order. The filter is appended as extra query parameters, and at most 1000 rows come
    // back.
    QJsonArray feedback(const QByteArray& filter = {}) const
    {
        return m_server.rest("GET", "/rest/v1/feedbacks?select=*&restaurant_id=eq." + m_trattoria.toUtf8() + filter
                                        + "&order=created_at.desc,id.desc&limit=1000",
                             {}, m_token)
            .array();
    }

    // The start of the running summary week on the demo owner's schedule (Monday 09:00 UTC).
    static QDate runningWeekStart()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // dayOfWeek() counts Monday as 1, so this steps back to Monday; a Wednesday (3), for
        // example, goes back 2 days.
        QDate start = now.date().addDays(1 - now.date().dayOfWeek());
        // On a Monday before 09:00 UTC the new week has not begun yet, so the running week still
        // started on the previous Monday.
        if (QDateTime(start, QTime(9, 0), Qt::UTC) > now)
            start = start.addDays(-7);
        return start;
    }

    // Runs both after the first start and after the restart. It checks that the demo data looks
    // recent: counts grow from the last day to the week to the month, and nothing is dated 5 s or
    // more in the future.
    void verifyLivingShape()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(countSince(now.addSecs(-24 * 3600)) > 0);
        QVERIFY(countSince(now.addDays(-7)) > countSince(now.addSecs(-24 * 3600)));
        QVERIFY(countSince(now.addDays(-30)) > countSince(now.addDays(-7)));
        QCOMPARE(countSince(now.addSecs(5)), 0);

        const QJsonArray summaries = m_server.rest("GET", "/rest/v1/ai_summaries?select=*&restaurant_id=eq." + m_trattoria.toUtf8()
                                                               + "&order=period_start.desc",
                                                   {}, m_token)
                                         .array();
        // Exactly one summary must be the running week's, and exactly one must be the fenced
        // answer.
        int current = 0;
        int fenced = 0;
        for (const QJsonValue& value : summaries) {
            const QJsonObject summary = value.toObject();
            if (summary.value("period_type").toString() == QLatin1String("current_weekly")) {
                ++current;
                // period_start is compared as a plain date string such as "yyyy-MM-dd" against the
                // computed week start.
                QCOMPARE(summary.value("period_start").toString(), runningWeekStart().toString(Qt::ISODate));
            }
            // A fenced answer is a JSON body wrapped in a json code fence. For such a row the
            // topics list must be empty, and the text must still contain the summary_text key.
            if (summary.value("summary_text").toString().startsWith(QLatin1String("```json\n{"))) {
                ++fenced;
                QVERIFY(summary.value("summary_text").toString().endsWith(QLatin1String("\n```")));
                QCOMPARE(summary.value("topics").toArray().size(), 0);
                QVERIFY(summary.value("summary_text").toString().contains(QLatin1String("\"summary_text\"")));
            }
        }
        QCOMPARE(current, 1);
        QCOMPARE(fenced, 1);
        QVERIFY(summaries.size() >= 11);

        const auto restaurant = m_server.rest("GET", "/rest/v1/restaurants?select=logo_url&id=eq." + m_trattoria.toUtf8(), {}, m_token);
        const QString logo = restaurant.array().at(0).toObject().value("logo_url").toString();
        QCOMPARE(logo, m_server.url().toString() + QStringLiteral("/storage/v1/object/public/parlivo_public/demo/trattoria-aurora.png"));
        // Fetches the logo by path alone from this same server, then checks the status, the
        // content type and the PNG file signature at the start of the body.
        const auto image = m_server.request("GET", QUrl(logo).path().toUtf8());
        QCOMPARE(image.status, 200);
        QCOMPARE(image.header("Content-Type"), QByteArray("image/png"));
        QVERIFY(image.body.startsWith("\x89PNG\r\n\x1a\n"));

        const auto designs = m_server.rest("GET", "/rest/v1/restaurant_qr_designs?select=*&restaurant_id=eq." + m_trattoria.toUtf8(), {}, m_token);
        QCOMPARE(designs.array().size(), 1);
        QCOMPARE(designs.array().at(0).toObject().value("is_default").toBool(), true);
        QVERIFY(designs.array().at(0).toObject().value("design").toObject().contains("templateId"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        signIn();
    }

    void recentPeriodsSummariesLogoAndDesign()
    {
        verifyLivingShape();
        // The pattern matches letters in the basic а–я and А–Я ranges. contains() returns a bool,
        // so each matching comment adds 1 to the count.
        static const QRegularExpression cyrillic(QStringLiteral("[а-яА-Я]"));
        int cyrillicRemarks = 0;
        for (const QJsonValue& row : feedback())
            cyrillicRemarks += row.toObject().value("comment").toString().contains(cyrillic);
        QVERIFY(cyrillicRemarks >= 3);
    }

    void aRestartMovesTheDemoRowsForward()
    {
        // The list is ordered newest first, so at(0) is the newest row and last() is the oldest of
        // up to 1000 rows.
        const QJsonArray before = feedback();
        QVERIFY(before.size() > 100);
        const QJsonObject newest = before.at(0).toObject();
        const QJsonObject oldest = before.last().toObject();
        // A guest's feedback that arrived after the start is real and stays where it is.
        const auto tables = m_server.rest("GET", "/rest/v1/restaurant_tables?select=qr_code_token&restaurant_id=eq." + m_trattoria.toUtf8(), {}, m_token);
        // Posts a rating through the guest form page of the first table's QR token, so this row is
        // created after the demo data was laid down.
        const QByteArray page = "/feedback/" + tables.array().at(0).toObject().value("qr_code_token").toString().toUtf8();
        QCOMPARE(m_server.request("POST", page, "rating=5&comment=Arrived%20between%20two%20starts",
                                  {{"Content-Type", "application/x-www-form-urlencoded"}}).status, 200);
        const QJsonObject guest = feedback("&comment=eq.Arrived%20between%20two%20starts").at(0).toObject();
        QVERIFY(!guest.isEmpty());

        // The stop time is recorded before a 1.5 s pause, so the shift must be at least 1500 ms.
        // It must also be less than the whole elapsed time plus 120 s of slack.
        const QDateTime stopped = QDateTime::currentDateTimeUtc();
        QThread::msleep(1500);
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        signIn();

        // Re-reads a row by its id after the restart and returns its current created_at.
        const auto moved = [this](const QJsonObject& row) {
            return timeOf(feedback("&id=eq." + row.value("id").toString().toUtf8()).at(0).toObject().value("created_at"));
        };
        const qint64 shift = timeOf(newest.value("created_at")).msecsTo(moved(newest));
        QVERIFY2(shift >= 1500, qPrintable(QString::number(shift)));
        QVERIFY(shift < stopped.msecsTo(QDateTime::currentDateTimeUtc()) + 120000);
        // Every demo row moved by the same time (read here at millisecond precision).
        QVERIFY(qAbs(timeOf(oldest.value("created_at")).msecsTo(moved(oldest)) - shift) <= 1);
        // The guest's row must keep its exact timestamp, unlike the demo rows.
        QCOMPARE(moved(guest), timeOf(guest.value("created_at")));
        verifyLivingShape();
    }

    void scaleAddsALargeRestaurant()
    {
        // A separate server started with --demo-scale 600. It is expected to hold three
        // restaurants, and the earliest-created one is the large one.
        PDevServerLauncher scaled{PDevServerLauncher::Options{true, false, {QStringLiteral("--demo-scale"), QStringLiteral("600")}}};
        QVERIFY2(scaled.start(), qPrintable(scaled.errorString()));
        const QString token = scaled.signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        const QJsonArray restaurants = scaled.rest("GET", "/rest/v1/restaurants?select=id,name&order=created_at.asc", {}, token).array();
        QCOMPARE(restaurants.size(), 3);
        QCOMPARE(restaurants.at(0).toObject().value("name").toString(), QStringLiteral("Grand Brasserie"));
        const QByteArray id = restaurants.at(0).toObject().value("id").toString().toUtf8();
        // The exact count of that restaurant's feedback comes from Content-Range, as in
        // countSince, and must be 600.
        const auto count = scaled.rest("HEAD", "/rest/v1/feedbacks?select=id&restaurant_id=eq." + id, {}, token, {{"Prefer", "count=exact"}});
        QCOMPARE(count.header("Content-Range").split('/').value(1), QByteArray("600"));
        QCOMPARE(scaled.rest("GET", "/rest/v1/restaurant_tables?select=id&restaurant_id=eq." + id, {}, token).array().size(), 40);
        const auto oldest = scaled.rest("GET", "/rest/v1/feedbacks?select=created_at&restaurant_id=eq." + id + "&order=created_at.asc&limit=1", {}, token);
        const auto newest = scaled.rest("GET", "/rest/v1/feedbacks?select=created_at&restaurant_id=eq." + id + "&order=created_at.desc&limit=1", {}, token);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The oldest feedback must fall between 150 and 183 days ago, and the newest within the
        // last 10 days but not in the future.
        QVERIFY(timeOf(oldest.array().at(0).toObject().value("created_at")) < now.addDays(-150));
        QVERIFY(timeOf(oldest.array().at(0).toObject().value("created_at")) > now.addDays(-183));
        QVERIFY(timeOf(newest.array().at(0).toObject().value("created_at")) > now.addDays(-10));
        QVERIFY(timeOf(newest.array().at(0).toObject().value("created_at")) < now);
        // A second start keeps it as it is.
        QVERIFY(scaled.restart());
        // A fresh token is needed after the restart. The restaurant count must still be 3, so the
        // large restaurant was not added a second time.
        const QString again = scaled.signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        QCOMPARE(scaled.rest("GET", "/rest/v1/restaurants?select=id", {}, again).array().size(), 3);
    }
};

P_TEST_GUILESS_MAIN(TestDemoData)
#include "test_demo_data.moc"
