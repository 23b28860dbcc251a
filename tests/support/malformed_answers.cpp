/*
 * Builds the scripted HTTP replies and QTest data rows that the repositories' malformed-answer
 * tests share, plus the backend those tests run against. broken() turns one good body into six
 * failing answers, each paired with the failure type name a call should end in, using the helpers
 * above it for the cut-off, oversized and stalled variants. The row adders feed those answers, and
 * each test's own cases, into the running `_data` function under matching column names.
 * PMalformedBackend creates the server first, because the data source is built from its URL, and
 * disposes of the data source before releasing the server.
 */
#include "malformed_answers.h"

#include "app/data/supabase_data_source.h"
#include "tests/support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace PMalformedAnswers {

QByteArray list(const QByteArray &rows)
{
    return "[" + rows + "]";
}

// A row that is not a JSON object parses to an empty object, so the result then holds only the new
// column.
QByteArray withColumn(const QByteArray &row, const QString &key, const QByteArray &json)
{
    QJsonObject object = QJsonDocument::fromJson(row).object();
    // Wrapping `json` in brackets lets a bare value such as 42 or "x" parse, since QJsonDocument
    // reads only an array or object at the top level; at(0) takes it back out.
    object.insert(key, QJsonDocument::fromJson("[" + json + "]").array().at(0));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PScriptedReply stalled(const QByteArray &body)
{
    PScriptedReply reply = PScriptedReply::json(200, {});
    // The split is at the middle: a 9-byte body goes as 4 bytes, then 5 after a 60-second delay,
    // far beyond the 1.5-second deadline.
    reply.chunks = {body.left(body.size() / 2), body.mid(body.size() / 2)};
    reply.chunkDelayMs = 60000;
    return reply;
}

PScriptedReply cutOff(const QByteArray &body)
{
    // For a 9-byte body, 4 bytes are sent under a declared length of 9.
    PScriptedReply reply = PScriptedReply::json(200, body.left(body.size() / 2));
    reply.declaredLength = body.size();
    return reply;
}

PScriptedReply oversized(const QByteArray &body, qint64 cap)
{
    // Leading spaces keep the JSON valid, and the total is cap plus the body's size, above the cap
    // for any non-empty body.
    return PScriptedReply::json(200, QByteArray(cap, ' ') + body);
}

PScriptedReply okWithErrorBody()
{
    return PScriptedReply::json(
        200, R"({"code":"PGRST116","details":null,"hint":null,"message":"JSON object requested, multiple (or no) rows returned"})");
}

PScriptedReply proxyErrorPage()
{
    return PScriptedReply::content(502, "text/html", "<html><h1>Bad Gateway</h1></html>");
}

QList<PMalformedAnswer> broken(const QByteArray &body)
{
    return {
        {"truncated JSON", PScriptedReply::json(200, body.left(body.size() - 3)), QStringLiteral("FormatException")},
        {"body cut off by a closed connection", cutOff(body), socketFailure},
        {"a body over the size cap", oversized(body), QStringLiteral("PHttpResponseTooLargeException")},
        {"HTML from a proxy", proxyErrorPage(), QStringLiteral("PostgrestException")},
        {"a stalled body", stalled(body), QStringLiteral("TimeoutException")},
        {"a dropped connection", PScriptedReply::dropped(), socketFailure},
    };
}

void addWriteCutRows()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("stored");
    QTest::newRow("after the status line") << int(PScriptedReply::Cut::afterStatusLine) << false;
    QTest::newRow("after the headers") << int(PScriptedReply::Cut::afterHeaders) << false;
    QTest::newRow("after the whole answer") << int(PScriptedReply::Cut::none) << true;
}

void addReadWriteRows(const QByteArray &row, const char *read, const char *write, const QList<ReadWriteCase> &cases)
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<PScriptedReply>("reply");
    QTest::addColumn<QString>("failure");
    // Read rows get the broken answers around a list of `row`, write rows around `row` itself,
    // since the read expects an array.
    for (const PMalformedAnswer &answer : broken(list(row)))
        QTest::addRow("%s: %s", read, answer.name.constData()) << false << answer.reply << answer.failure;
    for (const PMalformedAnswer &answer : broken(row))
        QTest::addRow("%s: %s", write, answer.name.constData()) << true << answer.reply << answer.failure;
    for (const ReadWriteCase &entry : cases) {
        PScriptedReply readReply = entry.reply;
        if (entry.rowShaped)
            readReply.body = list(readReply.body);
        QTest::addRow("%s: %s", read, entry.name) << false << readReply << entry.readFailure;
        QTest::addRow("%s: %s", write, entry.name) << true << entry.reply << entry.writeFailure;
    }
}

void addOperationColumns()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<PScriptedReply>("reply");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("value");
}

void addBrokenRows(const QString &operation, const QByteArray &good)
{
    const QByteArray name = operation.toUtf8();
    for (const PMalformedAnswer &answer : broken(good))
        QTest::addRow("%s: %s", name.constData(), answer.name.constData()) << operation << answer.reply << answer.failure << QString();
}

void addRows(const QString &operation, const QList<OperationCase> &cases)
{
    const QByteArray name = operation.toUtf8();
    for (const OperationCase &entry : cases)
        QTest::addRow("%s: %s", name.constData(), entry.name) << operation << entry.reply << entry.failure << entry.value;
}

} // namespace PMalformedAnswers

bool PMalformedBackend::start(const QString &userId, const ParlivoLoggerPtr &logger)
{
    scripted = std::make_unique<PScriptedHttpServer>();
    supabase = PTestDataSource::makeSignedInWithLimits(scripted->url(), userId, PMalformedAnswers::deadline,
                                                       PMalformedAnswers::sizeCap, logger);
    // False also when the data source could not be made at all.
    return supabase && supabase->currentUserId() == userId;
}

void PMalformedBackend::stop()
{
    if (supabase)
        PTestDataSource::dispose(supabase);
    scripted.reset();
}
