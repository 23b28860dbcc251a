#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_template.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QJsonArray>
#include <QTest>

using namespace PQrTest;
using namespace Qt::Literals::StringLiterals;
using Level = ParlivoLogger::Level;

namespace {

QByteArray tableRow(const QString &id, const QString &label)
{
    return QJsonDocument(QJsonObject{{"id", id}, {"restaurant_id", "r1"}, {"label", label},
                                     {"qr_code_token", "00000000-0000-4000-8000-000000000001"},
                                     {"created_at", "2026-01-02T03:04:05Z"}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject designRow(const QString &id, bool isDefault)
{
    return QJsonObject{{"id", id}, {"restaurant_id", "r1"}, {"name", "Design " + id}, {"design", QJsonObject()},
                       {"is_default", isDefault}, {"created_at", "2026-01-02T03:04:05Z"},
                       {"updated_at", "2026-01-02T03:04:05Z"}};
}

} // namespace

// The exact requests the tables and designs repository sends, and what it makes of answers the
// local backend never gives, with a scripted server.
class TestQrCodeRepositoryRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_scripted = std::make_unique<PScriptedHttpServer>();
        m_supabase = makeSignedInDataSource(m_scripted->url(), u"user-1"_s, m_log.logger);
        QVERIFY(m_supabase->ownsBackend());
    }

    void init()
    {
        m_log.entries.clear();
        m_scripted->clear();
        m_scriptedRepository = std::make_unique<PQRCodeRepository>(m_supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_scriptedRepository.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        m_scripted.reset();
    }

    void upsertSendsEveryArgumentAndNoIdInTheDesign_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("a saved design") << std::optional<QString>(u"d-7"_s);
        QTest::newRow("a design never saved") << std::optional<QString>();
    }

    void upsertSendsEveryArgumentAndNoIdInTheDesign()
    {
        QFETCH(std::optional<QString>, id);
        QJsonObject stored = designRow(u"d-7"_s, true);
        m_scripted->route("POST", "/rest/v1/rpc/upsert_restaurant_qr_design", [stored](const PRecordedRequest &) {
            return PScriptedReply::json(200, QJsonDocument(stored).toJson(QJsonDocument::Compact));
        });
        const PQrCodeDesign design = PQrCodeTemplate::byId(u"smooth-brand"_s)->toDesign().copyWith(
            {.id = id, .name = u"  Brand  "_s, .frameWidthMm = 400});
        QR_AWAIT(record, m_scriptedRepository->upsertQrDesign(design, u"r1"_s));
        QCOMPARE(record.id(), u"d-7"_s);

        const QJsonObject body = m_scripted->lastRequest().json().object();
        QCOMPARE(body.keys(), (QStringList{u"p_design"_s, u"p_design_id"_s, u"p_is_default"_s, u"p_name"_s,
                                           u"p_restaurant_id"_s, u"p_reuse_default_when_missing"_s}));
        QCOMPARE(body.value("p_restaurant_id").toString(), u"r1"_s);
        QCOMPARE(body.value("p_design_id"), id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("p_name").toString(), u"Brand"_s);
        QCOMPARE(body.value("p_is_default"), QJsonValue(true));
        QCOMPARE(body.value("p_reuse_default_when_missing"), QJsonValue(false));
        const QJsonObject sent = body.value("p_design").toObject();
        QVERIFY(!sent.contains("id"));
        QCOMPARE(sent.value("frameWidthMm").toDouble(), 160.0);
        QCOMPARE(PQrCodeDesign::fromJson(sent), design.normalizedForRendering().copyWith({.clearId = true}));
    }

    void designListSkipsRowsItCannotRead()
    {
        QJsonArray rows{designRow(u"a"_s, true), 42, QJsonObject{{"id", 5}}, designRow(u"b"_s, false),
                        QJsonObject{{"id", "c"}, {"restaurant_id", "r1"}, {"created_at", "never"}, {"updated_at", "never"}}};
        m_scripted->route("GET", "/rest/v1/restaurant_qr_designs", [rows](const PRecordedRequest &) {
            return PScriptedReply::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        });
        QR_AWAIT(records, m_scriptedRepository->getQrDesigns(u"r1"_s));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).id(), u"a"_s);
        QCOMPARE(records.at(1).id(), u"b"_s);
        QCOMPARE(m_log.countStartingWith(Level::Warning, u"PQRCodeRepository.getQrDesigns: skipped row"_s), 3);

        const PRecordedRequest request = m_scripted->lastRequest();
        QCOMPARE(request.query.queryItemValue("restaurant_id"), u"eq.r1"_s);
        QCOMPARE(request.query.queryItemValue("order"), u"is_default.desc.nullslast,created_at.asc.nullslast"_s);
        QCOMPARE(request.query.queryItemValue("select"), u"*"_s);
    }

    void tableRequests()
    {
        m_scripted->route("GET", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[" + tableRow(u"t1"_s, u"Table 1"_s) + "]");
        });
        QR_AWAIT(tables, m_scriptedRepository->getTables(u"r1"_s));
        QCOMPARE(tables.size(), 1);
        PRecordedRequest request = m_scripted->lastRequest();
        QCOMPARE(request.query.queryItemValue("restaurant_id"), u"eq.r1"_s);
        QCOMPARE(request.query.queryItemValue("order"), u"created_at.asc.nullslast"_s);

        m_scripted->route("PATCH", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, tableRow(u"t1"_s, u"Bar"_s));
        });
        QR_AWAIT(renamed, m_scriptedRepository->updateTableLabel(u"t1"_s, u"Bar"_s));
        QCOMPARE(renamed.label(), u"Bar"_s);
        request = m_scripted->lastRequest();
        QCOMPARE(request.json().object(), (QJsonObject{{"label", "Bar"}}));
        QCOMPARE(request.query.queryItemValue("id"), u"eq.t1"_s);

        m_scripted->route("DELETE", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(204, {});
        });
        QR_AWAIT_DONE(m_scriptedRepository->deleteTable(u"t1"_s));
        QCOMPARE(m_scripted->lastRequest().query.queryItemValue("id"), u"eq.t1"_s);

        m_scripted->route("POST", "/rest/v1/rpc/delete_restaurant_qr_design", [](const PRecordedRequest &) {
            return PScriptedReply::json(204, {});
        });
        QR_AWAIT_DONE(m_scriptedRepository->deleteQrDesign(u"d1"_s, u"r1"_s));
        QCOMPARE(m_scripted->lastRequest().json().object(),
                 (QJsonObject{{"p_restaurant_id", "r1"}, {"p_design_id", "d1"}}));
    }

    void bulkCreationSendsTheLabelsAndNothingWhenTheReadFails()
    {
        m_scripted->route("GET", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[" + tableRow(u"t1"_s, u"Table 1"_s) + "," + tableRow(u"t2"_s, u"Table 2"_s) + "]");
        });
        m_scripted->route("POST", "/rest/v1/rpc/create_restaurant_tables_bulk", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[" + tableRow(u"t3"_s, u"Table 3"_s) + "]");
        });
        QR_AWAIT(created, m_scriptedRepository->createBulkTables(u"r1"_s, 3, u"Table"_s));
        QCOMPARE(created.size(), 1);
        const QJsonObject body = m_scripted->lastRequest().json().object();
        QCOMPARE(body, (QJsonObject{{"p_restaurant_id", "r1"},
                                    {"p_labels", QJsonArray{"Table 3", "Table 4", "Table 5"}}}));

        // The read fails: no creation is sent.
        m_scripted->clear();
        m_scripted->route("GET", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(500, R"({"code": "XX000", "message": "boom"})");
        });
        const auto failed = PTestWait::settle(m_scriptedRepository->createBulkTables(u"r1"_s, 3, u"Table"_s));
        QVERIFY2(PErrors::as<PPostgrestException>(failed.error), describe(failed.error).constData());
        QCOMPARE(m_scripted->requestCount(), 1);

        // Numbers past the largest 64-bit integer: nothing is sent.
        m_scripted->clear();
        m_scripted->route("GET", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[" + tableRow(u"t1"_s, u"Table 9223372036854775806"_s) + "]");
        });
        const auto overflow = PTestWait::settle(m_scriptedRepository->createBulkTables(u"r1"_s, 2, u"Table"_s));
        QVERIFY2(PErrors::as<PStateError>(overflow.error), describe(overflow.error).constData());
        QCOMPARE(m_scripted->requestCount(), 1);
    }

    void bulkCreationRejectsResultsOfTheWrongShape_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("not a list") << QByteArray(R"({"id": "t3"})") << u"FormatException"_s;
        QTest::newRow("an element that is not a row") << QByteArray("[42]") << u"TypeError"_s;
        QTest::newRow("a row without label") << QByteArray(R"([{"id": "t3", "restaurant_id": "r1", "qr_code_token": "x",
            "created_at": "2026-01-02T03:04:05Z"}])") << u"TypeError"_s;
        QTest::newRow("no row for a table asked for") << QByteArray("[]") << u"StateError"_s;
    }

    void bulkCreationRejectsResultsOfTheWrongShape()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, typeName);
        m_scripted->route("GET", "/rest/v1/restaurant_tables", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[]");
        });
        m_scripted->route("POST", "/rest/v1/rpc/create_restaurant_tables_bulk", [result](const PRecordedRequest &) {
            return PScriptedReply::json(200, result);
        });
        const auto settled = PTestWait::settle(m_scriptedRepository->createBulkTables(u"r1"_s, 1, u"Table"_s));
        QVERIFY(settled.error);
        QCOMPARE(PErrors::typeName(settled.error), typeName);
    }

private:
    std::unique_ptr<PScriptedHttpServer> m_scripted;
    LogCapture m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PQRCodeRepository> m_scriptedRepository;
};

P_TEST_GUILESS_MAIN(TestQrCodeRepositoryRequests)
#include "test_qr_code_repository_requests.moc"
