#include "app/data/supabase_data_source.h"
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "platform/errors/exceptions.h"

#include "support/malformed_answers.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using PMalformedAnswers::userId;

const QString restaurantId = u"r1"_s;
const QString listPath = u"/rest/v1/restaurant_qr_designs"_s;
const QString savePath = u"/rest/v1/rpc/upsert_restaurant_qr_design"_s;

QByteArray goodRow()
{
    return QJsonDocument(QJsonObject{{u"id"_s, u"d-1"_s}, {u"restaurant_id"_s, restaurantId},
                                     {u"name"_s, u"Terrasse"_s}, {u"design"_s, QJsonObject{{u"qrSizeMm"_s, 40}}},
                                     {u"is_default"_s, true}, {u"created_at"_s, u"2026-03-01T09:00:00Z"_s},
                                     {u"updated_at"_s, u"2026-03-01T09:00:00Z"_s}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Answers the local backend never gives, through a scripted server: a design save ends in a failure
// the designer can show (never as "saved"), the list fails or leaves out the rows it cannot read,
// and the next good answer is read as usual.
class TestQrCodeRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_repository = std::make_unique<PQRCodeRepository>(m_backend.supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        const QByteArray row = goodRow();
        // The list asks for rows, the save for the one stored row. A row the list cannot read is left
        // out ("skipped": an empty list).
        const auto rowReply = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        const QString skipped = u"skipped"_s;
        PMalformedAnswers::addReadWriteRows(row, "list", "save", {
            {"id a number", rowReply(R"({"id":5,"restaurant_id":"r1","design":{},"created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})"),
             true, skipped, u"TypeError"_s},
            {"created_at unreadable", rowReply(R"({"id":"d-1","restaurant_id":"r1","design":{},"created_at":"never","updated_at":"never"})"),
             true, skipped, u"FormatException"_s},
            {"null where the row is expected", rowReply("null"), true, skipped, u"FormatException"_s},
            {"two rows", rowReply("[" + row + "," + row + "]"), false, u"no error"_s, u"FormatException"_s},
            {"a bare text", rowReply(R"("d-1")"), false, u"FormatException"_s, u"FormatException"_s},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), false, u"FormatException"_s, u"TypeError"_s},
        });
    }

    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(bool, write);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        m_backend.scripted->clear();
        const QString path = write ? savePath : listPath;
        m_backend.scripted->route("", path, [reply](const PRecordedRequest &) { return reply; });
        const PQrCodeDesign design = PQrCodeTemplate::byId(u"smooth-brand"_s)->toDesign();

        if (write) {
            const auto saved = PTestWait::settle(m_repository->upsertQrDesign(design, restaurantId), 10000);
            QVERIFY2(saved.done, "the save never ended");
            QVERIFY2(!saved.succeeded(), "a design the backend never confirmed was reported as saved");
            QCOMPARE(PTestWait::typeNameOf(saved.error), failure);
        } else {
            const auto listed = PTestWait::settle(m_repository->getQrDesigns(restaurantId), 10000);
            QVERIFY2(listed.done, "the list never ended");
            if (failure == u"skipped"_s) {
                QVERIFY2(listed.succeeded(), PTestWait::describe(listed.error).constData());
                QVERIFY(listed.value->isEmpty());
            } else {
                QCOMPARE(PTestWait::typeNameOf(listed.error), failure);
            }
        }

        // The application goes on: the next good answer reads as usual.
        m_backend.scripted->route("", path, [write](const PRecordedRequest &) {
            return PScriptedReply::json(200, write ? goodRow() : "[" + goodRow() + "]");
        });
        if (write) {
            const auto saved = PTestWait::settle(m_repository->upsertQrDesign(design, restaurantId), 10000);
            QVERIFY2(saved.succeeded(), PTestWait::describe(saved.error).constData());
            QCOMPARE(saved.value->id(), u"d-1"_s);
        } else {
            const auto listed = PTestWait::settle(m_repository->getQrDesigns(restaurantId), 10000);
            QVERIFY2(listed.succeeded(), PTestWait::describe(listed.error).constData());
            QCOMPARE(listed.value->size(), 1);
        }
    }

    // A design save whose connection is cut at a step of the answer is reported as saved only when
    // the whole answer came, and then as what the backend received; otherwise as not saved.
    void saveCutAtEachStepIsStoredOrReportedNotStored_data()
    {
        PMalformedAnswers::addWriteCutRows();
    }

    void saveCutAtEachStepIsStoredOrReportedNotStored()
    {
        QFETCH(int, cut);
        QFETCH(bool, stored);
        m_backend.scripted->clear();
        // Like the backend, the answer is the design row as written; the connection closes after it.
        m_backend.scripted->route("", savePath, [cut](const PRecordedRequest &request) {
            const QJsonObject arguments = request.json().object();
            const QJsonObject row{{u"id"_s, u"d-1"_s},
                                  {u"restaurant_id"_s, arguments.value(u"p_restaurant_id"_s)},
                                  {u"name"_s, arguments.value(u"p_name"_s)},
                                  {u"design"_s, arguments.value(u"p_design"_s)},
                                  {u"is_default"_s, arguments.value(u"p_is_default"_s)},
                                  {u"created_at"_s, u"2026-03-01T09:00:00Z"_s},
                                  {u"updated_at"_s, u"2026-03-01T09:00:00Z"_s}};
            return PScriptedReply::cutAt(
                PScriptedReply::Cut(cut),
                PScriptedReply::json(200, QJsonDocument(row).toJson(QJsonDocument::Compact), {{"Connection", "close"}}));
        });
        const PQrCodeDesign design = PQrCodeTemplate::byId(u"smooth-brand"_s)->toDesign();

        const auto saved = PTestWait::settle(m_repository->upsertQrDesign(design, restaurantId), 10000);
        QVERIFY2(saved.done, "the save never ended");
        QVERIFY(m_backend.scripted->requestCount() >= 1);
        const QJsonObject received = m_backend.scripted->lastRequest().json().object();
        QCOMPARE(received.value(u"p_restaurant_id"_s).toString(), restaurantId);
        if (stored) {
            QVERIFY2(saved.succeeded(), PTestWait::describe(saved.error).constData());
            QCOMPARE(saved.value->restaurantId(), restaurantId);
            QCOMPARE(saved.value->name(), received.value(u"p_name"_s).toString());
            QCOMPARE(saved.value->design().toJson(false), received.value(u"p_design"_s).toObject());
        } else {
            QVERIFY2(!saved.succeeded(), "a design save whose answer was cut off was reported as saved");
            QCOMPARE(PTestWait::typeNameOf(saved.error), PMalformedAnswers::socketFailure);
        }
    }

private:
    PTestLog m_log;
    PMalformedBackend m_backend;
    std::unique_ptr<PQRCodeRepository> m_repository;
};

P_TEST_MAIN(TestQrCodeRepositoryMalformed)
#include "test_qr_code_repository_malformed.moc"
