#include "app/data/supabase_data_source.h"
#include "app/features/feedback/data/feedback_filter_preset_repository.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/malformed_answers.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using PMalformedAnswers::Outcome;

namespace {

using PFeedbackTest::presetsPath;
using PMalformedAnswers::list;
using PMalformedAnswers::userId;


QByteArray presetRow()
{
    return QJsonDocument(QJsonObject{{u"id"_s, u"p-1"_s}, {u"restaurant_id"_s, u"r1"_s}, {u"name"_s, u"Bad food"_s},
                                     {u"filters"_s, QJsonObject{{u"period"_s, u"last7Days"_s}, {u"rating"_s, u"all"_s},
                                                                {u"category"_s, u"food"_s},
                                                                {u"polarity"_s, u"negativeOnly"_s},
                                                                {u"tableId"_s, QJsonValue::Null}}},
                                     {u"created_at"_s, u"2026-03-01T09:00:00Z"_s},
                                     {u"updated_at"_s, u"2026-03-01T09:00:00Z"_s}})
        .toJson(QJsonDocument::Compact);
}

QByteArray idRow()
{
    return QJsonDocument(QJsonObject{{u"id"_s, u"p-1"_s}}).toJson(QJsonDocument::Compact);
}

// A good row with one column replaced by `json` (a JSON text).
QByteArray presetWith(const QString &key, const QByteArray &json)
{
    return PMalformedAnswers::withColumn(presetRow(), key, json);
}

} // namespace

// Answers the local backend never gives, through a scripted server: listing, saving and deleting a
// saved filter each end in a failure the feed page shows (never a list made of the rows that
// happened to read, never "deleted" while the filter may still be there), and the next good answer
// is read as usual. A delete answered with no row looks the filter up again ("check").
class TestFeedbackFilterPresetRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_repository = std::make_unique<PFeedbackFilterPresetRepository>(m_backend.supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        PMalformedAnswers::addOperationColumns();

        const QByteArray row = presetRow();
        const auto json = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        const QString typeError = u"TypeError"_s;
        const QString formatError = u"FormatException"_s;
        const QString stillThere = u"Exception"_s;

        for (const QString &operation : {u"list"_s, u"save"_s, u"delete"_s, u"check"_s}) {
            const QByteArray good = operation == u"save"_s ? row : operation == u"list"_s ? list(row) : list(idRow());
            PMalformedAnswers::addBrokenRows(operation, good);
        }

        // The list is an array of row objects; one row that does not read fails the whole list.
        PMalformedAnswers::addRows(u"list"_s, {
            {"null", json("null"), formatError, {}},
            {"a bare text", json(R"("p-1")"), formatError, {}},
            {"an empty body", json(""), formatError, {}},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError, {}},
            {"null in place of a row", json(list(row + ",null")), typeError, {}},
            {"id a number", json(list(presetWith(u"id"_s, "5"))), typeError, {}},
            {"name a list", json(list(row + "," + presetWith(u"name"_s, "[]"))), typeError, {}},
            {"updated_at unreadable", json(list(presetWith(u"updated_at"_s, R"("last week")"))), formatError, {}},
            // Filters it does not know read as no filter; they never fail the list.
            {"filters of unknown values", json(list(presetWith(u"filters"_s, R"({"period":7,"rating":"six","category":null})"))),
             PMalformedAnswers::noError, u"1 presets: p-1 (all/all)"_s},
        });

        // Saving wants the one stored row back.
        PMalformedAnswers::addRows(u"save"_s, {
            {"null", json("null"), formatError},
            {"a bare text", json(R"("p-1")"), formatError},
            {"an empty body", json(""), formatError},
            {"the row in a list", json(list(row)), formatError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), typeError},
            {"restaurant_id missing", json(R"({"id":"p-1","name":"Bad food","created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})"),
             typeError},
            {"created_at a number", json(presetWith(u"created_at"_s, "1740819600")), typeError},
        });

        // The delete's answer: an answer that is no list fails; no row sends the check, which finds
        // the filter gone here.
        PMalformedAnswers::addRows(u"delete"_s, {
            {"null", json("null"), formatError, {}},
            {"a bare text", json(R"("deleted")"), formatError, {}},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError, {}},
            {"an empty body", json(""), PMalformedAnswers::noError, u"deleted"_s},
        });

        // The check's answer, after a delete that named no row: only a list without the filter
        // counts as deleted.
        PMalformedAnswers::addRows(u"check"_s, {
            {"null", json("null"), formatError},
            {"a bare text", json(R"("p-1")"), formatError},
            {"an empty body", json(""), formatError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError},
            {"the filter still there", json(list(idRow())), stillThere},
            {"null in place of a row", json("[null]"), stillThere},
        });
    }

    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(QString, operation);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        QFETCH(QString, value);
        m_backend.scripted->clear();
        route(operation, reply);

        const Outcome outcome = run(operation);
        QVERIFY2(outcome.done, "the call never ended");
        QVERIFY2(outcome.failure() == failure, outcome.describe().constData());
        QCOMPARE(outcome.value, value);

        // The application goes on: the next good answer reads as usual.
        route(operation, std::nullopt);
        const Outcome next = run(operation);
        QVERIFY2(next.done && !next.error, next.describe().constData());
        QCOMPARE(next.value, operation == u"list"_s   ? u"1 presets: p-1 (last7Days/food)"_s
                             : operation == u"save"_s ? u"p-1 Bad food"_s
                                                      : u"deleted"_s);
    }

private:
    // The operation's requests answered well, except the one `reply` is given for.
    void route(const QString &operation, const std::optional<PScriptedReply> &reply)
    {
        const auto answer = [this](QByteArray method, PScriptedReply scripted) {
            m_backend.scripted->route(method, presetsPath, [scripted](const PRecordedRequest &) { return scripted; });
        };
        const auto good = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        if (operation == u"list"_s) {
            answer("GET", reply.value_or(good(list(presetRow()))));
        } else if (operation == u"save"_s) {
            answer("POST", reply.value_or(good(presetRow())));
        } else if (operation == u"delete"_s) {
            answer("DELETE", reply.value_or(good(list(idRow()))));
            answer("GET", good("[]"));
        } else {
            answer("DELETE", good("[]"));
            answer("GET", reply.value_or(good("[]")));
        }
    }

    Outcome run(const QString &operation)
    {
        if (operation == u"list"_s) {
            return PMalformedAnswers::outcomeOf(m_repository->getPresets(u"r1"_s), [](const QList<FeedbackFilterPreset> &presets) {
                QStringList names;
                for (const FeedbackFilterPreset &preset : presets) {
                    names.append(u"%1 (%2/%3)"_s.arg(preset.id(), FeedbackPeriodScopeX::name(preset.filters().period),
                                                     FeedbackFilterX::name(preset.filters().category)));
                }
                return u"%1 presets: %2"_s.arg(presets.size()).arg(names.join(u','));
            });
        }
        if (operation == u"save"_s) {
            FeedbackFiltersState filters;
            filters.period = FeedbackPeriodScope::last7Days;
            filters.category = FeedbackFilter::food;
            return PMalformedAnswers::outcomeOf(m_repository->createPreset(u"r1"_s, u"Bad food"_s, filters),
                                                [](const FeedbackFilterPreset &preset) {
                                                    return preset.id() + u" "_s + preset.name();
                                                });
        }
        return PMalformedAnswers::outcomeOf(m_repository->deletePreset(u"p-1"_s, u"r1"_s), [](bool) { return u"deleted"_s; });
    }

    PTestLog m_log;
    PMalformedBackend m_backend;
    std::unique_ptr<PFeedbackFilterPresetRepository> m_repository;
};

P_TEST_MAIN(TestFeedbackFilterPresetRepositoryMalformed)
#include "test_feedback_filter_preset_repository_malformed.moc"
