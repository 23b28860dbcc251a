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

QByteArray withColumn(const QByteArray &row, const QString &key, const QByteArray &json)
{
    QJsonObject object = QJsonDocument::fromJson(row).object();
    object.insert(key, QJsonDocument::fromJson("[" + json + "]").array().at(0));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PScriptedReply stalled(const QByteArray &body)
{
    PScriptedReply reply = PScriptedReply::json(200, {});
    reply.chunks = {body.left(body.size() / 2), body.mid(body.size() / 2)};
    reply.chunkDelayMs = 60000;
    return reply;
}

PScriptedReply cutOff(const QByteArray &body)
{
    PScriptedReply reply = PScriptedReply::json(200, body.left(body.size() / 2));
    reply.declaredLength = body.size();
    return reply;
}

PScriptedReply oversized(const QByteArray &body, qint64 cap)
{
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

} // namespace PMalformedAnswers

bool PMalformedBackend::start(const QString &userId, const ParlivoLoggerPtr &logger)
{
    scripted = std::make_unique<PScriptedHttpServer>();
    supabase = PTestDataSource::makeSignedInWithLimits(scripted->url(), userId, PMalformedAnswers::deadline,
                                                       PMalformedAnswers::sizeCap, logger);
    return supabase && supabase->currentUserId() == userId;
}

void PMalformedBackend::stop()
{
    if (supabase)
        PTestDataSource::dispose(supabase);
    scripted.reset();
}
