#include "platform/crash/crash_reporter.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString dsnKey = QStringLiteral("0123456789abcdef0123456789abcdef");

QString dsnFor(const PScriptedHttpServer &server)
{
    return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(dsnKey).arg(server.port());
}

PCrashEvent eventWith(const QString &type, const QString &value)
{
    PCrashEvent event;
    event.exceptions.append({type, value, type + QStringLiteral(": ") + value});
    return event;
}

// The event payload of an envelope: header line, item header line, payload line.
QJsonObject payloadOf(const QByteArray &envelope)
{
    const QList<QByteArray> lines = envelope.split('\n');
    if (lines.size() < 3)
        return {};
    return QJsonDocument::fromJson(lines.at(2)).object();
}
} // namespace

class TestCrashReporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseDsn_data();
    void parseDsn();
    void sendsEnvelopeToIngest();
    void beforeSendCanDrop();
    void queueIsBounded();
    void flushWaitIsBounded();
    void ingestAnswerIsReadUpToItsCap();
    void sampling_data();
    void sampling();
    void disabledWithoutValidDsn();
};

void TestCrashReporter::parseDsn_data()
{
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("envelopeUrl");
    QTest::newRow("hosted") << QStringLiteral("https://%1@o123.ingest.example.com/4567").arg(dsnKey) << true
                            << QStringLiteral("https://o123.ingest.example.com/api/4567/envelope/");
    QTest::newRow("port and path") << QStringLiteral("http://%1@127.0.0.1:9000/sub/7").arg(dsnKey) << true
                                   << QStringLiteral("http://127.0.0.1:9000/sub/api/7/envelope/");
    QTest::newRow("no key") << QStringLiteral("https://ingest.example.com/1") << false << QString();
    QTest::newRow("short key") << QStringLiteral("https://abc@ingest.example.com/1") << false << QString();
    QTest::newRow("upper-case key") << QStringLiteral("https://%1@h/1").arg(dsnKey.toUpper()) << false << QString();
    QTest::newRow("no project") << QStringLiteral("https://%1@ingest.example.com/").arg(dsnKey) << false << QString();
    QTest::newRow("other scheme") << QStringLiteral("ftp://%1@h/1").arg(dsnKey) << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void TestCrashReporter::parseDsn()
{
    QFETCH(QString, dsn);
    QFETCH(bool, valid);
    QFETCH(QString, envelopeUrl);
    const auto parsed = PCrashDsn::parse(dsn);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(parsed->publicKey, dsnKey);
        QCOMPARE(parsed->envelopeUrl().toString(), envelopeUrl);
    }
}

void TestCrashReporter::sendsEnvelopeToIngest()
{
    PScriptedHttpServer ingest;
    ingest.setDefaultReply(PScriptedReply::json(200, R"({"id":"x"})"));
    PCrashReporter reporter({.dsn = dsnFor(ingest), .release = QStringLiteral("parlivo@1.0.0+1")});
    PCrashEvent event = eventWith(QStringLiteral("StateError"), QStringLiteral("Bad state: x"));
    event.setTag(QStringLiteral("app_error_context"), QStringLiteral("X.y failed"));

    const QString id = reporter.capture(event);
    QCOMPARE(id.size(), 32);
    QVERIFY(PTestWait::result(reporter.flush(5s)));

    QCOMPARE(ingest.requestCount(), 1);
    const PRecordedRequest request = ingest.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/api/42/envelope/"));
    QVERIFY(request.header("X-Sentry-Auth").contains("sentry_key=" + dsnKey.toUtf8()));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-sentry-envelope"));
    const QJsonObject header = QJsonDocument::fromJson(request.body.split('\n').first()).object();
    QCOMPARE(header.value(QStringLiteral("event_id")).toString(), id);
    const QJsonObject payload = payloadOf(request.body);
    QCOMPARE(payload.value(QStringLiteral("release")).toString(), QStringLiteral("parlivo@1.0.0+1"));
    QCOMPARE(payload.value(QStringLiteral("tags")).toObject().value(QStringLiteral("app_error_context")).toString(),
             QStringLiteral("X.y failed"));
    const QJsonObject exception =
        payload.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().first().toObject();
    QCOMPARE(exception.value(QStringLiteral("type")).toString(), QStringLiteral("StateError"));
}

void TestCrashReporter::beforeSendCanDrop()
{
    PScriptedHttpServer ingest;
    ingest.setDefaultReply(PScriptedReply::json(200, "{}"));
    int seen = 0;
    PCrashReporter reporter({.dsn = dsnFor(ingest), .beforeSend = [&seen](PCrashEvent event) -> std::optional<PCrashEvent> {
                                 ++seen;
                                 if (event.exceptions.first().type == QLatin1String("Noise"))
                                     return std::nullopt;
                                 event.setTag(QStringLiteral("filtered"), QStringLiteral("yes"));
                                 return event;
                             }});
    QVERIFY(reporter.capture(eventWith(QStringLiteral("Noise"), QStringLiteral("x"))).isEmpty());
    QVERIFY(!reporter.capture(eventWith(QStringLiteral("Real"), QStringLiteral("x"))).isEmpty());
    QVERIFY(PTestWait::result(reporter.flush(5s)));
    QCOMPARE(seen, 2);
    QCOMPARE(ingest.requestCount(), 1);
    QCOMPARE(payloadOf(ingest.lastRequest().body).value(QStringLiteral("tags")).toObject().value(QStringLiteral("filtered")),
             QJsonValue(QStringLiteral("yes")));
}

void TestCrashReporter::queueIsBounded()
{
    PScriptedHttpServer ingest;
    PScriptedReply held = PScriptedReply::json(200, "{}");
    held.holdUntilReleased = true;
    ingest.setDefaultReply(held);
    PCrashReporter reporter({.dsn = dsnFor(ingest), .maxQueuedEvents = 3});
    for (int i = 0; i < 10; ++i)
        reporter.capture(eventWith(QStringLiteral("E"), QString::number(i)));
    // One is in flight, three wait; the six oldest waiting ones were dropped.
    QCOMPARE(reporter.pendingCount(), 4);
    QCOMPARE(reporter.droppedCount(), 6);
    QVERIFY(ingest.waitForRequests(1));
    ingest.setDefaultReply(PScriptedReply::json(200, "{}"));
    ingest.releaseHeld();
    QVERIFY(PTestWait::result(reporter.flush(5s)));
    QCOMPARE(ingest.requestCount(), 4);
    QCOMPARE(payloadOf(ingest.lastRequest().body)
                 .value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray()
                 .first().toObject().value(QStringLiteral("value")).toString(),
             QStringLiteral("9"));
}

void TestCrashReporter::flushWaitIsBounded()
{
    PScriptedHttpServer ingest;
    PScriptedReply held = PScriptedReply::json(200, "{}");
    held.holdUntilReleased = true;
    ingest.setDefaultReply(held);
    PCrashReporter reporter({.dsn = dsnFor(ingest)});
    reporter.capture(eventWith(QStringLiteral("E"), QStringLiteral("x")));
    QVERIFY(!PTestWait::result(reporter.flush(50ms)));
    QCOMPARE(reporter.pendingCount(), 1);
    ingest.releaseHeld();
    QVERIFY(PTestWait::result(reporter.flush(5s)));
}

void TestCrashReporter::ingestAnswerIsReadUpToItsCap()
{
    // An ingest whose answer never ends: the send ends as soon as more than maxAnswerBytes came,
    // well before its time-out, and holds no more of it than that.
    PScriptedHttpServer ingest;
    ingest.setDefaultReply(PScriptedReply::endlessBody(200, "application/json"));
    PCrashReporter reporter({.dsn = dsnFor(ingest)});
    QSignalSpy sent(&reporter, &PCrashReporter::eventSent);
    reporter.capture(eventWith(QStringLiteral("E"), QStringLiteral("x")));
    QVERIFY(PTestWait::result(reporter.flush(5s)));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().at(1).toInt(), 0);
    QVERIFY2(ingest.endlessBytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(ingest.endlessBytesSent())));
    QVERIFY(ingest.waitForOpenConnections(0));
}

void TestCrashReporter::sampling_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("random");
    QTest::addColumn<bool>("sampled");
    QTest::newRow("0.2 below") << 0.2 << 0.19 << true;
    QTest::newRow("0.2 at") << 0.2 << 0.2 << false;
    QTest::newRow("zero") << 0.0 << 0.0 << false;
    QTest::newRow("one") << 1.0 << 0.999 << true;
}

void TestCrashReporter::sampling()
{
    QFETCH(double, rate);
    QFETCH(double, random);
    QFETCH(bool, sampled);
    PCrashReporter reporter({.dsn = QStringLiteral("https://%1@h/1").arg(dsnKey), .tracesSampleRate = rate,
                             .random = [random] { return random; }});
    QCOMPARE(reporter.sampleTrace(), sampled);
}

void TestCrashReporter::disabledWithoutValidDsn()
{
    PCrashReporter reporter({.dsn = QStringLiteral("not a dsn")});
    QVERIFY(!reporter.isEnabled());
    QVERIFY(reporter.capture(eventWith(QStringLiteral("E"), QStringLiteral("x"))).isEmpty());
    QCOMPARE(reporter.pendingCount(), 0);
}

P_TEST_GUILESS_MAIN(TestCrashReporter)
#include "test_crash_reporter.moc"
