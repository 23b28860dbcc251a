/*
 * Drives the settings repository through PMalformedBackend, a scripted HTTP server signed in as
 * PMalformedAnswers::userId, to check its handling of answers the real backend never sends. The
 * backend, preferences and repository are built once in initTestCase and shared by every data row,
 * and each row clears the script before adding its own route. The first test routes one bad reply
 * to the settings path, expects the read or write to settle with the named failure type, then
 * routes a good reply and expects the same repository to succeed. The second cuts the write's
 * echoed answer at the step its row names and checks the outcome against whether that answer
 * arrived whole.
 */
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/data/settings_repository.h"
#include "platform/errors/exceptions.h"

#include "support/fake_plugins.h"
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

// The path that reads and writes of the settings both reach; every route in these tests targets
// it.
const QString settingsPath = u"/rest/v1/user_settings"_s;

// A well-formed row for userId; writes are answered with it as a single object and reads with it
// wrapped in a one-element array.
QByteArray goodRow()
{
    return QJsonDocument(QJsonObject{{u"user_id"_s, userId}, {u"language"_s, u"de"_s},
                                     {u"updated_at"_s, u"2026-03-01T09:00:00+00:00"_s}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Answers the local backend never gives, through a scripted server: each read and each write of the
// settings ends in a failure the screens can show (never in a value, never as "stored"), and the
// next good answer is read as usual.
class TestSettingsRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The backend is started for userId with the shared test logger; failing here stops the
        // whole run.
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_prefs = std::make_shared<PSharedPrefsDataSource>(std::make_shared<PFakePreferencesPlugin>());
        P_AWAIT_DONE(m_prefs->initialize(m_log.logger));
        // No clock is given, so the repository uses its default one; none of these tests checks
        // updated_at.
        m_repository = std::make_unique<PSettingsRepository>(m_backend.supabase, m_prefs, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        const QByteArray row = goodRow();
        // A read asks for a list of rows, a write for the one stored row.
        const auto rowReply = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        // Each case gives a name, the reply, a flag, and then the expected failure type names for
        // the read row and the write row, in that order; the helper expands each case into those
        // rows.
        PMalformedAnswers::addReadWriteRows(row, "read", "write", {
            {"user_id a number", rowReply(R"({"user_id":5,"updated_at":"2026-03-01T09:00:00Z"})"), true,
             u"TypeError"_s, u"TypeError"_s},
            {"updated_at unreadable", rowReply(R"({"user_id":"user-1","updated_at":"yesterday"})"), true,
             u"FormatException"_s, u"FormatException"_s},
            {"language an object",
             rowReply(R"({"user_id":"user-1","language":{},"updated_at":"2026-03-01T09:00:00Z"})"), true,
             u"TypeError"_s, u"TypeError"_s},
            {"null where the row is expected", rowReply("null"), true, u"FormatException"_s, u"FormatException"_s},
            {"two rows", rowReply("[" + row + "," + row + "]"), false, u"PostgrestException"_s,
             u"FormatException"_s},
            {"a bare text", rowReply(R"("user-1")"), false, u"FormatException"_s, u"FormatException"_s},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), false, u"FormatException"_s, u"TypeError"_s},
        });
    }

    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(bool, write);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        // Clearing first keeps a route from an earlier row from answering this one.
        m_backend.scripted->clear();
        m_backend.scripted->route("", settingsPath, [reply](const PRecordedRequest &) { return reply; });

        if (write) {
            // Waits up to 10000 ms; done stays false if the future never settles, which the next
            // check reports.
            const auto stored = PTestWait::settle(
                m_repository->updateSettings(userId, QJsonObject{{u"language"_s, u"fr"_s}}), 10000);
            QVERIFY2(stored.done, "the write never ended");
            QVERIFY2(!stored.succeeded(), "a write the backend never confirmed was reported as stored");
            QCOMPARE(PTestWait::typeNameOf(stored.error), failure);
        } else {
            const auto read = PTestWait::settle(m_repository->getUserSettings(userId), 10000);
            QVERIFY2(read.done, "the read never ended");
            QVERIFY2(!read.succeeded(), "a malformed answer was read as settings");
            QCOMPARE(PTestWait::typeNameOf(read.error), failure);
        }

        // The application goes on: the next good answer reads as usual.
        m_backend.scripted->route("", settingsPath, [write](const PRecordedRequest &) {
            return PScriptedReply::json(200, write ? goodRow() : "[" + goodRow() + "]");
        });
        if (write) {
            const auto stored = PTestWait::settle(
                m_repository->updateSettings(userId, QJsonObject{{u"language"_s, u"de"_s}}), 10000);
            QVERIFY2(stored.succeeded(), PTestWait::describe(stored.error).constData());
            // The language comes from goodRow, the answer the route gives back.
            QCOMPARE(stored.value->language(), u"de"_s);
        } else {
            const auto read = PTestWait::settle(m_repository->getUserSettings(userId), 10000);
            QVERIFY2(read.succeeded(), PTestWait::describe(read.error).constData());
            // The outer optional is the settled result, the inner one whether a row was found.
            QVERIFY(read.value->has_value());
            QCOMPARE(read.value->value().userId(), userId);
        }
    }

    // A write whose connection is cut at a step of the answer is reported as stored only when the
    // whole answer came, and then as what the backend received; otherwise as not stored.
    void writeCutAtEachStepIsStoredOrReportedNotStored_data()
    {
        // The helper adds the rows, each with a cut step and whether the write should count as
        // stored.
        PMalformedAnswers::addWriteCutRows();
    }

    void writeCutAtEachStepIsStoredOrReportedNotStored()
    {
        QFETCH(int, cut);
        QFETCH(bool, stored);
        m_backend.scripted->clear();
        // Like the backend, the answer is the row as written; the connection closes after it.
        m_backend.scripted->route("", settingsPath, [cut](const PRecordedRequest &request) {
            // The reply echoes the request body as the stored row, with Connection: close, and is
            // cut at the row's step.
            return PScriptedReply::cutAt(PScriptedReply::Cut(cut),
                                         PScriptedReply::json(200, request.body, {{"Connection", "close"}}));
        });

        const auto write =
            PTestWait::settle(m_repository->updateSettings(userId, QJsonObject{{u"language"_s, u"fr"_s}}), 10000);
        QVERIFY2(write.done, "the write never ended");
        // At least one request must have arrived, so lastRequest below refers to the repository's
        // write.
        QVERIFY(m_backend.scripted->requestCount() >= 1);
        const QJsonObject received = m_backend.scripted->lastRequest().json().object();
        QCOMPARE(received.value(u"language"_s).toString(), u"fr"_s);
        // Because the reply echoed the request, a successful write must return exactly the user id
        // and language the server received.
        if (stored) {
            QVERIFY2(write.succeeded(), PTestWait::describe(write.error).constData());
            QCOMPARE(write.value->userId(), received.value(u"user_id"_s).toString());
            QCOMPARE(write.value->language(), received.value(u"language"_s).toString());
        } else {
            QVERIFY2(!write.succeeded(), "a write whose answer was cut off was reported as stored");
            // A cut answer must end in the helper's socket failure type, never in a value.
            QCOMPARE(PTestWait::typeNameOf(write.error), PMalformedAnswers::socketFailure);
        }
    }

private:
    PTestLog m_log;
    PMalformedBackend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PSettingsRepository> m_repository;
};

P_TEST_MAIN(TestSettingsRepositoryMalformed)
#include "test_settings_repository_malformed.moc"
