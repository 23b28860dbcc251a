// The fake backend held to the local backend. Every request the application's repositories send (each
// REST query and write, RPC, edge function and auth call, built by the same platform builders and clients
// with the same query strings and Prefer/Accept/count headers) and their failures (a refused policy, a
// constraint, a bad filter, no row for a single object, an unknown function …) go to PFakeBackend and to the
// local backend, both seeded with the same rows. Their answers must agree: status, error code, rows and
// headers the client reads, once what must differ is named (generated ids, server times, tokens).
//
// Each row of the table is one case: the seed is written again before it, then its steps run in order on
// both backends, each step one call as a repository makes it, through the client of its caller: "ana" and
// "ben" are signed-in owners, "anon" is nobody, other names are clients of the case. A step also names the
// status its last answer has on both backends, and the rows it holds (Rows): how many, or which ones, and the
// total it counts. Two answers that agree prove nothing when both are wrong alike (an empty list where rows are
// expected), so every step states its rows, and a step that states none fails when its answer lists rows.

#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/features/feedback/data/feedback_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/time/utc_timestamp.h"
#include "support/devserver_launcher.h"
#include "support/fake_backend.h"
#include "support/fake_plugins.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QCoro/QCoroNetworkReply>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace PConformance {

// ---- what a backend answered

struct Exchange
{
    // The method and URL are copied here because the request itself is moved into the inner
    // transport and is gone once it is sent. transcript() prints them as the request line, with
    // every token in the URL named.
    QByteArray method;
    QUrl url;
    // The whole answer: status, headers and body. run() reads the status and body of the last
    // exchange, and transcript() turns every exchange into the text the two backends must agree
    // on.
    PHttpResponse response;
};

// The transport of one backend's clients: sends on unchanged and keeps every exchange of the current step.
class RecordingTransport : public PHttpTransport
{
public:
    using PHttpTransport::send;

    // The method and URL are copied before the request is moved on. The exchange is appended only
    // once its answer has come back, so the list follows the order in which answers arrived. If
    // the awaited send ends by an exception, nothing is recorded for it.
    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) override
    {
        const QByteArray method = request.method;
        const QUrl url = request.url;
        auto sending = m_inner->send(std::move(request), std::move(options));
        PHttpResponse response = co_await std::move(sending);
        // The exchange is recorded after the answer, so a step's last exchange is the last answer
        // it awaited. run() takes that exchange's status as the step's status.
        m_exchanges.append(Exchange{method, url, response});
        co_return response;
    }
    // Closing is passed on to the wrapped client; the exchanges recorded so far stay in the list.
    void close() override { m_inner->close(); }

    // This is for answers that do not travel through this transport, such as openLink's browser
    // GET. Recording them here makes them part of the step's transcript, and the last one becomes
    // the step's last answer.
    void record(Exchange exchange) { m_exchanges.append(std::move(exchange)); }
    // transcript() walks this list once for each step on each backend; run() reads its last entry
    // for the status and for the id to remember.
    const QList<Exchange> &exchanges() const { return m_exchanges; }
    // run() calls this before every step, so a transcript holds only that step's exchanges and
    // never those of earlier steps or earlier cases.
    void clear() { m_exchanges.clear(); }

private:
    // Each Side makes its own RecordingTransport, and so its own inner client. makeClient gives
    // this same transport to every client of the side, so all callers' requests in a step land in
    // one list.
    std::shared_ptr<PHttpTransport> m_inner = std::make_shared<PDeadlineHttpClient>();
    QList<Exchange> m_exchanges;
};

// ---- the local backend's database, past every policy

// One psql session as the database's superuser, kept open: starting psql for every seed would cost more
// than the whole case.
class SqlSession
{
public:
    // close() runs here, so psql has ended before the QProcess is destroyed.
    ~SqlSession() { close(); }

    // Ends the session (before the database stops, which waits for its sessions).
    void close()
    {
        // Closing psql's input lets it finish the statements already written and exit. If it has
        // not ended within ten seconds, it is killed.
        if (m_psql.state() != QProcess::NotRunning) {
            m_psql.closeWriteChannel();
            if (!m_psql.waitForFinished(10000))
                m_psql.kill();
        }
    }

    // psql connects through the socket directory under the data directory (-h with a path) as the
    // postgres superuser. -X skips any psqlrc, and -q keeps psql's informational messages out of
    // stderr. This returns false when psql does not start within ten seconds or when the first
    // trivial query reports an error.
    bool open(const QString &dataDir)
    {
        QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
        // This fallback is used only when no psql is found on the PATH.
        if (psql.isEmpty())
            psql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
        // waitForReadyRead watches the current read channel. Errors and run()'s end marker both
        // arrive on stderr, so that is the channel it must watch.
        m_psql.setReadChannel(QProcess::StandardError);
        m_psql.start(psql,
            {u"-X"_s, u"-q"_s, u"-h"_s, dataDir + u"/pg"_s, u"-p"_s, u"5432"_s, u"-U"_s, u"postgres"_s, u"-d"_s, u"postgres"_s});
        // This checks the connection once. "select 1" prints its row to stdout, which run() drains
        // and discards, so an empty result means the session works.
        return m_psql.waitForStarted(10000) && run(u"select 1;"_s).isEmpty();
    }

    // Runs the statements; psql's errors, empty when there were none.
    QString run(const QString &sql)
    {
        // Each call gets a new marker. A leftover marker from an earlier call can never end this
        // wait, because its serial number differs. psql executes "\warn" after every statement
        // written before it, so once the marker has appeared, those statements have run and their
        // errors are already on stderr.
        const QByteArray marker = "statements done " + QByteArray::number(++m_serial);
        m_psql.write(sql.toUtf8() + "\n\\warn " + marker + '\n');
        QByteArray errors;
        // The loop reads until the marker arrives. Each wait gives up after thirty seconds and
        // reports what was collected so far. A long seed therefore needs output at least that
        // often, or the marker itself within that time.
        while (!errors.contains(marker)) {
            if (!m_psql.waitForReadyRead(30000))
                return u"psql did not answer: "_s + QString::fromUtf8(errors);
            errors += m_psql.readAllStandardError();
            // Query results go to stdout. They are read and dropped so that a full pipe never
            // stalls psql while this loop waits on stderr.
            m_psql.readAllStandardOutput();
        }
        // Everything before the marker belongs to this call. For example, a seed that runs without
        // errors leaves only "statements done N" on stderr, so the result is empty and reseed()
        // goes on.
        errors.truncate(errors.indexOf(marker));
        return QString::fromUtf8(errors).trimmed();
    }

private:
    QProcess m_psql;
    int m_serial = 0;
};

// ---- one backend as the application sees it

class Side
{
public:
    // This is "fake" or "local". It appears in the problems a step reports and in the rows-check
    // messages of conformance().
    QString name;
    // The backend's base URL. makeClient gives it to every client, the stored-session key depends
    // on it, and Namer replaces it by {backend} in every text.
    QUrl url;
    QString anonKey;
    // One transport is shared by every client of this side, so all requests of a step, whoever
    // sends them, end up in a single transcript.
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    // Values of this backend under the names the steps use: user ids, remembered ids, mailed tokens.
    QHash<QString, QString> vars;
    // The latest mail to an address of a kind (its token, token_hash and link).
    std::function<QJsonObject(const QString &email, const QString &kind)> lastMail;
    // What went wrong in the current step beyond the answers (a value it needed but did not have):
    // it fails the step, which would otherwise compare two answers to a request of nothing.
    QStringList problems;

    // A missing name yields an empty string, which would still be sent. The problem recorded here
    // makes conformance() fail the step, even when both backends answer an empty value alike.
    QString var(const QString &key)
    {
        if (!vars.contains(key))
            problems.append(u"no value named %1 on the %2 backend"_s.arg(key, name));
        return vars.value(key);
    }

    // The client of a caller: "anon" is nobody signed in; every other caller has a client of its own,
    // signed in as far as the steps (or the set-up) signed it in.
    PBackendClient &client(const QString &caller)
    {
        // A caller's client is made on first use and then kept. A sign-in in one step therefore
        // carries into the later steps of the case. For "anon", "ana" and "ben" it also carries
        // into later cases, because keepOnly spares them.
        auto found = m_clients.find(caller);
        if (found == m_clients.end())
            found = m_clients.emplace(caller, makeClient()).first;
        return *found->second;
    }
    // A client whose stored session carries this access token (restored as the application restores one).
    PBackendClient &clientWithStoredToken(
        const QString &caller, const QString &accessToken, const QString &refreshToken = u"not-a-refresh-token"_s)
    {
        // The fake storage is filled with a session JSON under the key the client reads for this
        // URL. initialize() then restores it as a stored session. The user object uses a fixed
        // made-up id and address. expires_at is set one hour ahead, matching expires_in.
        auto storage = std::make_shared<PFakeSecureStoragePlugin>();
        const QJsonObject session{{"access_token", accessToken}, {"token_type", "bearer"}, {"refresh_token", refreshToken},
            {"expires_in", 3600}, {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
            {"user", QJsonObject{{"id", "00000000-0000-4000-8000-00000000dead"}, {"email", "x@example.test"}}}};
        // The session is stored as compact JSON text under the sessionStorageKey of this side's
        // URL. A client made with another URL would not find it.
        storage->set(
            PBackendClient::sessionStorageKey(url), QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
        auto client = makeClient(storage);
        // The restore finishes before the client is returned, so the step's own call is the first
        // request that uses the token.
        PTestWait::settle(client->initialize());
        // This replaces any earlier client of the caller. The steps that call this again with
        // "old" or "again" each get a new client restored from the tokens they pass.
        m_clients[caller] = client;
        return *client;
    }
    // Forgets the clients of the last case but the long-lived ones.
    void keepOnly(const QStringList &callers)
    {
        // erase() returns the next iterator, so the loop advances either way. conformance() keeps
        // "anon", "ana" and "ben", whose sign-ins were made once in initTestCase. cleanupTestCase
        // passes an empty list and drops every client.
        for (auto it = m_clients.begin(); it != m_clients.end();)
            it = callers.contains(it->first) ? std::next(it) : m_clients.erase(it);
    }

    // Opens a mailed link the way the browser does: one GET, redirects not followed.
    QCoro::Task<void> openLink(QString link)
    {
        // Redirects are not followed, so a 303 and its Location header come back unchanged. The
        // request goes through m_network rather than a PBackendClient. Its exchange is added to
        // the transport by hand, so it still becomes the step's last answer.
        QNetworkRequest request{QUrl(link)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        co_await reply;
        Exchange exchange{"GET", QUrl(link), {}};
        // The status comes from the reply's attribute. With manual redirects, a 303 is reported as
        // 303 and not as the status of the page it points to.
        exchange.response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto &[header, value] : reply->rawHeaderPairs())
            exchange.response.headers.append({header, value});
        exchange.response.body = reply->readAll();
        reply->deleteLater();
        // The Location of the latest link is stored as "location". The sign-up case reads it in
        // its next step and hands it to getSessionFromUrl. Each call overwrites it.
        vars.insert(QStringLiteral("location"), QString::fromUtf8(exchange.response.header("Location")));
        transport->record(std::move(exchange));
    }

private:
    // Automatic refresh is turned off, so every refresh a transcript shows comes from a step's
    // call or from the client's reaction to a refused request. Without a storage, the client
    // starts with no stored session.
    std::shared_ptr<PBackendClient> makeClient(std::shared_ptr<PFakeSecureStoragePlugin> storage = nullptr)
    {
        PBackendClient::Options options;
        options.url = url;
        options.anonKey = anonKey;
        options.transport = transport;
        options.sessionStorage = std::move(storage);
        options.autoRefreshToken = false;
        return std::make_shared<PBackendClient>(options);
    }

    // The clients of this side, by caller name. A std::map keeps the loop in keepOnly simple,
    // since erase returns the next position.
    std::map<QString, std::shared_ptr<PBackendClient>> m_clients;
    // This is used only by openLink, for requests a browser would make outside the backend client.
    QNetworkAccessManager m_network;
};

// ---- the table

using Call = std::function<QCoro::Task<void>(Side &)>;

// The rows a step's last answer must hold, as its transcript names them.
class Rows
{
public:
    // No list of rows: an error, an answer without a body, a single object (single() fails unless there is
    // exactly one), an auth or function answer.
    static Rows none() { return Rows(Kind::none); }
    // A list of `count` rows.
    static Rows count(int count)
    {
        // A list of rows with only their number checked. Their ids are not compared.
        Rows rows(Kind::list);
        rows.m_count = count;
        return rows;
    }
    // A list of exactly these rows, in this order, by the names of their ids: seeded rows ("fa", "aurora", "t1"),
    // the owners ("ana", for settings rows) and names the steps remembered.
    static Rows ids(QStringList names)
    {
        Rows rows(Kind::list);
        // The count is the number of names, so ids() checks both how many rows there are and which
        // rows come in which order.
        rows.m_count = int(names.size());
        rows.m_ids = std::move(names);
        return rows;
    }
    // No list (a HEAD), only the total the answer counts (Content-Range).
    static Rows counted(int total)
    {
        // Counted rows expect no array in the body. Only the total after the slash in
        // Content-Range is checked.
        Rows rows(Kind::counted);
        rows.m_total = total;
        return rows;
    }
    // And the total the answer counts.
    Rows withTotal(int total) const
    {
        // This is a copy with the expected total added. The kind and ids stay as they were, so
        // Rows::ids({...}).withTotal(6) checks rows, order and total.
        Rows rows = *this;
        rows.m_total = total;
        return rows;
    }

    // Why the last answer of a transcript does not hold these rows; empty when it does.
    QString mismatch(const QJsonArray &transcript) const
    {
        // transcript() always appends an outcome object, so the last answer is the next-to-last
        // entry. For example, a step with one request yields [answer, {outcome}], and index size
        // minus 2 is 0. A step without requests has only the outcome, so the answer is empty: no
        // body, no range.
        const QJsonObject answer = transcript.size() >= 2 ? transcript.at(transcript.size() - 2).toObject() : QJsonObject();
        const QJsonValue body = answer.value(u"body"_s);
        const QString range = answer.value(u"Content-Range"_s).toString();
        const qsizetype slash = range.indexOf(u'/');
        // The total is whatever follows the slash. For example, "0-1/6" gives "6". A "*" means the
        // backend did not count, and no slash means there is no total.
        const QString total = slash < 0 ? QString() : range.mid(slash + 1);
        // An answer that counts rows must be stated with withTotal or counted. This keeps a count
        // that is wrong on both backends from passing unnoticed.
        if (!total.isEmpty() && total != u"*"_s && !m_total)
            return u"the answer counts %1 rows: state the total"_s.arg(total);
        // When a total is expected but the answer has no Content-Range, the total is empty and
        // does not match the number, so the step fails.
        if (m_total && total != QString::number(*m_total))
            return u"the answer counts \"%1\", not %2"_s.arg(total).arg(*m_total);
        // Steps with none() or counted() accept any body that is not an array: an error object, a
        // single row, an auth answer or no body at all. Any array fails them, even an empty one.
        if (m_kind != Kind::list) {
            if (body.isArray())
                return u"the answer lists %1 rows: state their count or ids"_s.arg(body.toArray().size());
            return {};
        }
        if (!body.isArray())
            return u"the answer lists no rows, %1 expected"_s.arg(m_count);
        const QJsonArray rows = body.toArray();
        if (rows.size() != m_count)
            return u"the answer lists %1 rows, not %2"_s.arg(rows.size()).arg(m_count);
        // Only as many rows as there are names are compared; count() leaves m_ids empty. Namer has
        // already turned seeded and remembered ids into names, so aurora's id reads "{aurora}".
        // Settings rows have no id, so user_id is used: ids({"ana"}) expects "{ana}".
        for (qsizetype i = 0; i < m_ids.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            const QString id = (row.contains(u"id"_s) ? row.value(u"id"_s) : row.value(u"user_id"_s)).toString();
            if (id != u"{"_s + m_ids.at(i) + u"}"_s)
                return u"row %1 is %2, not {%3}"_s.arg(i + 1).arg(id, m_ids.at(i));
        }
        return {};
    }

private:
    // none: no list in the answer. list: an array of a given size, possibly with given ids.
    // counted: only a total.
    enum class Kind { none, list, counted };
    explicit Rows(Kind kind)
        : m_kind(kind)
    {}

    Kind m_kind;
    int m_count = 0;
    QStringList m_ids;
    // When unset, the answer must not count anything other than "*". When set, the Content-Range
    // total must equal it.
    std::optional<int> m_total;
};

struct Step
{
    // Every step states its rows: there is no step without them.
    Step(int status, Call call, Rows rows, QString remember = {})
        : status(status)
        , call(std::move(call))
        , rows(std::move(rows))
        , remember(std::move(remember))
    {}

    int status = 0; // of the step's last answer, on both backends
    // run() calls this once on the local backend and once on the fake. The task it returns is
    // awaited to the end, and its error, if any, becomes the transcript's outcome.
    Call call;
    Rows rows; // that the step's last answer holds, on both backends
    QString remember; // a name for the id of the answer's (first) row
};

struct Case
{
    // All steps run on both backends after a single reseed. Sign-ins, remembered names and rows
    // written by earlier steps carry into later ones.
    QList<Step> steps;
};

// A task of any result that only settles.
template<typename T>
QCoro::Task<void> settled(QCoro::Task<T> task)
{
    // The result is discarded, but an exception from the task still passes through co_await. run()
    // therefore sees a failed call and records its type name as the outcome.
    co_await std::move(task);
}

} // namespace PConformance

// Registered so that QTest::addColumn and QFETCH can carry a Case.
Q_DECLARE_METATYPE(PConformance::Case)

namespace PConformance {

// ---- the requests, built as the repositories build them (each names the operation it mirrors)

const QString feedbackColumns = u"id, restaurant_id, table_id, rating, comment, tags, negative_tags, ai_analysis, created_at"_s;
// Nulls sort last in both orders. recentFeedbacks uses its own order with nulls first.
const PFilterBuilder::Order ascending{.ascending = true, .nullsFirst = false};
const PFilterBuilder::Order descending{.ascending = false, .nullsFirst = false};

// PRestaurantRepository
QCoro::Task<void> listRestaurants(PBackendClient &c)
{
    // Lists every restaurant the caller may see. The policies, not a filter, limit it to the
    // caller's own rows, so ana sees aurora and harbor and ben sees borealis.
    return settled(c.from(u"restaurants"_s).select(u"*"_s).order(u"created_at"_s, ascending).list());
}
QCoro::Task<void> createRestaurant(PBackendClient &c, const QString &ownerId, const QString &name)
{
    // The insert returns the new row as a single object. A step can then remember its id, and the
    // later listing names it. An owner_id other than the caller's is refused with 403.
    return settled(c.from(u"restaurants"_s).insert(QJsonObject{{"owner_id", ownerId}, {"name", name}}).select().single());
}
QCoro::Task<void> updateRestaurant(PBackendClient &c, const QString &id, const QJsonObject &fields)
{
    // The update is filtered by id and asks for a single row back. When the policies hide the row,
    // no row is updated, and both backends answer 406, as the "rename another's" case expects.
    return settled(c.from(u"restaurants"_s).update(fields).eq(u"id"_s, id).select().single());
}
QCoro::Task<void> deleteRestaurant(PBackendClient &c, const QString &id)
{
    // The RPC returns no body that is read, so its task is returned directly without settled().
    // Its 204, or its 400 for a restaurant that is not the caller's or is gone, is what the steps
    // check.
    return c.rpc(u"delete_restaurant_with_billing_reconcile"_s, {{"p_restaurant_id", id}}).execute();
}

// PSettingsRepository
QCoro::Task<void> getUserSettings(PBackendClient &c, const QString &userId)
{
    // maybeSingle answers 200 even when no row matches. The steps check such an answer as an empty
    // list, for example when ben asks for ana's settings.
    return settled(c.from(u"user_settings"_s).select().eq(u"user_id"_s, userId).maybeSingle());
}
QCoro::Task<void> updateSettings(PBackendClient &c, const QString &userId, const QJsonObject &fields)
{
    // user_id comes first, then the step's fields, then updated_at from the client's clock. That
    // time is not seeded, so Namer names it {time} on both backends.
    QJsonObject body{{"user_id", userId}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
    body.insert("updated_at", PUtcTimestamp::now().toIsoString(PUtcTimestamp::ZoneStyle::Offset));
    PQueryBuilder::UpsertOptions upsert;
    upsert.onConflict = u"user_id"_s;
    // An upsert keyed on user_id. The table expects 201 when it creates ben's missing row and 200
    // when it changes ana's seeded one.
    return settled(c.from(u"user_settings"_s).upsert(body, upsert).select().single());
}

// PAppUrlRepository::getUrl, PAppVersionRepository::getLatestVersionFor
QCoro::Task<void> getUrl(PBackendClient &c, const QString &key)
{
    // Both filters must hold, so the seeded "terms" row, which is marked inactive, yields no row.
    return settled(c.from(u"app_urls"_s).select(u"url_en, url_de"_s).eq(u"key"_s, key).eq(u"is_active"_s, true).maybeSingle());
}
QCoro::Task<void> getLatestVersion(PBackendClient &c, const QString &platform)
{
    // The query takes one public row for the platform. Of the three seeded macOS builds, only the
    // first two are public. "windows" has no rows, so maybeSingle gives an empty answer.
    return settled(c.from(u"app_versions"_s)
                       .select(u"platform, version, build_number"_s)
                       .eq(u"platform"_s, platform)
                       .eq(u"is_public"_s, true)
                       .order(u"build_number"_s)
                       .order(u"released_at"_s)
                       .order(u"id"_s)
                       .limit(1)
                       .maybeSingle());
}

// PQRCodeRepository
QCoro::Task<void> getTables(PBackendClient &c, const QString &restaurantId)
{
    // Tables of one restaurant, oldest first. Another owner gets an empty list, not an error.
    return settled(c.from(u"restaurant_tables"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .order(u"created_at"_s, ascending)
                       .list());
}
QCoro::Task<void> createTable(PBackendClient &c, const QString &restaurantId, const QString &label, const QString &token)
{
    // qr_code_token must be unique. Reusing t1's token answers 409, and a restaurant the caller
    // does not own answers 403.
    return settled(c.from(u"restaurant_tables"_s)
                       .insert(QJsonObject{{"restaurant_id", restaurantId}, {"label", label}, {"qr_code_token", token}})
                       .select()
                       .single());
}
QCoro::Task<void> createBulkTables(PBackendClient &c, const QString &restaurantId, const QStringList &labels)
{
    // The RPC answers with the created rows as a list. The case expects three rows for three
    // labels and 400 for 501 labels.
    return settled(c.rpc(u"create_restaurant_tables_bulk"_s,
                        {{"p_restaurant_id", restaurantId}, {"p_labels", QJsonArray::fromStringList(labels)}})
                       .list());
}
QCoro::Task<void> updateTableLabel(PBackendClient &c, const QString &id, const QString &label)
{
    // Like updateRestaurant: an update for a row that is gone or hidden matches nothing, and
    // single() makes that a 406.
    return settled(c.from(u"restaurant_tables"_s).update({{"label", label}}).eq(u"id"_s, id).select().single());
}
QCoro::Task<void> deleteTable(PBackendClient &c, const QString &id)
{
    // Nothing is asked back, so the answer is 204 whether a row was deleted or not. The "deleting
    // another's" case relies on this and checks the tables afterwards.
    return c.from(u"restaurant_tables"_s).remove().eq(u"id"_s, id).execute();
}
QCoro::Task<void> getQrDesigns(PBackendClient &c, const QString &restaurantId)
{
    // The default design comes first, then the rest oldest first. After a design is saved as the
    // default, it leads the list.
    return settled(c.from(u"restaurant_qr_designs"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .order(u"is_default"_s, descending)
                       .order(u"created_at"_s, ascending)
                       .list());
}
QCoro::Task<void> upsertQrDesign(PBackendClient &c, const QString &restaurantId, const QJsonValue &designId, const QString &name)
{
    // A fixed design body. The cases check which design is the default and what the list holds,
    // not the design fields.
    const QJsonObject design{{"templateId", "classic-safe"}, {"name", name}, {"qrSizeMm", 45}, {"showBorder", true}};
    // A null p_design_id creates a new design, and an existing id saves over it. p_is_default true
    // makes the saved design the only default, as the design cases show.
    return settled(c.rpc(u"upsert_restaurant_qr_design"_s,
                        {{"p_restaurant_id", restaurantId}, {"p_design_id", designId}, {"p_name", name}, {"p_design", design},
                            {"p_is_default", true}, {"p_reuse_default_when_missing", false}})
                       .single());
}
QCoro::Task<void> deleteQrDesign(PBackendClient &c, const QString &designId, const QString &restaurantId)
{
    // Deleting an id that is already gone also answers 204, as the "delete, and again" case
    // expects. A restaurant that is not the caller's answers 403.
    return c.rpc(u"delete_restaurant_qr_design"_s, {{"p_restaurant_id", restaurantId}, {"p_design_id", designId}}).execute();
}

// PFeedbackFilterPresetRepository
QCoro::Task<void> getPresets(PBackendClient &c, const QString &restaurantId)
{
    // All saved filters of one restaurant, oldest first. Another owner gets an empty list.
    return settled(c.from(u"restaurant_feedback_filter_presets"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .order(u"created_at"_s, ascending)
                       .list());
}
QCoro::Task<void> createPreset(PBackendClient &c, const QString &restaurantId, const QString &name)
{
    // Fixed filters. The "create" case checks only that the list grows from one to two.
    const QJsonObject filters{{"category", "food"}, {"polarity", "negative"}, {"period", "last7Days"}};
    return settled(c.from(u"restaurant_feedback_filter_presets"_s)
                       .insert(QJsonObject{{"restaurant_id", restaurantId}, {"name", name}, {"filters", filters}})
                       .select(u"*"_s)
                       .single());
}
QCoro::Task<void> deletePreset(PBackendClient &c, const QString &id, const QString &restaurantId)
{
    // The delete asks back the ids of the rows it removed. A preset hidden from the caller yields
    // an empty list with 200 instead of an error, so a second step is needed to show the row
    // survived.
    return settled(c.from(u"restaurant_feedback_filter_presets"_s)
                       .remove()
                       .eq(u"restaurant_id"_s, restaurantId)
                       .eq(u"id"_s, id)
                       .select(u"id"_s)
                       .list());
}
QCoro::Task<void> checkPresetGone(PBackendClient &c, const QString &id, const QString &restaurantId)
{
    // The same filters as deletePreset, without deleting. It is used after a delete to see whether
    // the row is still there.
    return settled(c.from(u"restaurant_feedback_filter_presets"_s)
                       .select(u"id"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .eq(u"id"_s, id)
                       .list());
}

// PFeedbackRepository
QCoro::Task<void> feedPage(PBackendClient &c, const QString &restaurantId, const QJsonObject &filters)
{
    // Every argument of the RPC is sent, with null or "all" as the default, so the request body is
    // the same on both backends. The step's filters then overwrite arguments by key.
    QJsonObject arguments{{"p_restaurant_id", restaurantId}, {"p_category", QJsonValue::Null}, {"p_polarity_scope", "all"},
        {"p_rating", QJsonValue::Null}, {"p_table_id", QJsonValue::Null}, {"p_since", QJsonValue::Null},
        {"p_cursor_created_at", QJsonValue::Null}, {"p_cursor_id", QJsonValue::Null}, {"p_limit", PFeedbackRepository::pageSize}};
    for (auto it = filters.begin(); it != filters.end(); ++it)
        arguments.insert(it.key(), it.value());
    // keepAtMost caps the rows the client reads at one page. The six seeded aurora rows fit well
    // within it.
    return settled(c.rpc(u"feedback_feed_page"_s, arguments).keepAtMost(PFeedbackRepository::pageSize).value());
}
QCoro::Task<void> getFeedbackById(PBackendClient &c, const QString &id)
{
    // One feedback row by id with the columns the application reads. A row of another owner comes
    // back as an empty answer with 200.
    return settled(c.from(u"feedbacks"_s).select(feedbackColumns).eq(u"id"_s, id).maybeSingle());
}
QCoro::Task<void> deleteFeedback(PBackendClient &c, const QString &id)
{
    // The deleted row's id is asked back as at most one object. For a row the caller may not
    // delete, the table expects 406 on both backends.
    return settled(c.from(u"feedbacks"_s).remove().eq(u"id"_s, id).select(u"id"_s).maybeSingle());
}

// PAIInsightsRepository
QCoro::Task<void> weeklySummaries(PBackendClient &c, const QString &restaurantId)
{
    // Only "weekly" rows, newest period first, at most ten. The running week's "current_weekly"
    // row s3 is therefore left out.
    return settled(c.from(u"ai_summaries"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .eq(u"period_type"_s, u"weekly"_s)
                       .order(u"period_start"_s, descending)
                       .limit(10)
                       .list());
}
QCoro::Task<void> currentSummary(PBackendClient &c, const QString &restaurantId, const QString &periodStart)
{
    // The running week's summary for one period start. A start with no row gives an empty answer.
    return settled(c.from(u"ai_summaries"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .eq(u"period_type"_s, u"current_weekly"_s)
                       .eq(u"period_start"_s, periodStart)
                       .order(u"created_at"_s, descending)
                       .limit(1)
                       .maybeSingle());
}
QCoro::Task<void> summaryById(PBackendClient &c, const QString &restaurantId, const QString &id)
{
    // A summary by id, limited to the two period types the application shows. Another owner's
    // request yields no row.
    return settled(c.from(u"ai_summaries"_s)
                       .select(u"*"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .in(u"period_type"_s, QStringList{u"weekly"_s, u"current_weekly"_s})
                       .eq(u"id"_s, id)
                       .maybeSingle());
}
QCoro::Task<void> feedbackCount(PBackendClient &c, const QString &restaurantId, const QString &start, const QString &end)
{
    // count() asks only for the total, with no rows in the answer. The cases state it with
    // Rows::counted. From "since" to "now", aurora has four rows: fa, fe, fb and fc.
    return settled(c.from(u"feedbacks"_s)
                       .select(u"id"_s)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .gte(u"created_at"_s, start)
                       .lte(u"created_at"_s, end)
                       .count());
}
QCoro::Task<void> deleteSummary(PBackendClient &c, const QString &restaurantId, const QString &id)
{
    // Like deleteFeedback: the removed id is asked back as at most one object, and another owner's
    // attempt is expected to answer 406.
    return settled(
        c.from(u"ai_summaries"_s).remove().eq(u"restaurant_id"_s, restaurantId).eq(u"id"_s, id).select(u"id"_s).maybeSingle());
}
QCoro::Task<void> callFunction(
    PBackendClient &c, const QString &name, const QJsonObject &body, PBackendAuthorization authorization)
{
    // The body keys are sent in the order body.keys() gives, which for a QJsonObject is sorted.
    // That order is the same on both backends.
    PFunctionsClient::Request request;
    request.body = body;
    request.keyOrder = body.keys();
    request.authorization = authorization;
    request.options.safety = PHttpRequestSafety::unsafe;
    return settled(c.functions().invoke(name, std::move(request)));
}

// PDashboardRepository: the pages of a period read (the first with the count, then by keyset or offset) and
// the newest five.
QCoro::Task<void> periodPage(PBackendClient &c, const QString &restaurantId, const QString &columns, const QString &since,
    qint64 limit, bool counted, const QString &afterTime = {}, const QString &afterId = {}, qint64 offset = 0)
{
    // The builder is kept in a variable and extended step by step. Each filter or option below
    // applies only when its argument asks for it. An empty "since" reads all time.
    PFilterBuilder page = c.from(u"feedbacks"_s).select(columns).eq(u"restaurant_id"_s, restaurantId);
    if (!since.isEmpty())
        page = page.gte(u"created_at"_s, since);
    // Only a first page asks for the exact count. Its answer carries the total in Content-Range,
    // which the step must state with withTotal.
    if (counted)
        page = page.exactCount();
    // Keyset paging reads rows after (afterTime, afterId) in ascending order: a later time, or the
    // same time with a greater id. For example, with "tie" (the shared time of fb and fe) and fb's
    // id, fb itself is excluded, fe follows it, and fa comes later, as the keyset case expects.
    if (!afterTime.isEmpty()) {
        const QString time = PRestRequest::formatListItem(afterTime);
        page = page.gte(u"created_at"_s, afterTime)
                   .anyOf(u"created_at.gt.%1,and(created_at.eq.%1,id.gt.%2)"_s.arg(time, PRestRequest::formatListItem(afterId)));
    }
    // Ordering by id after time breaks ties. fb and fe share a time, and fb's id ends in 2 and
    // fe's in 5, so fb comes first.
    page = page.order(u"created_at"_s, ascending)
               .order(u"id"_s, ascending)
               .limit(limit)
               .keepAtMost(std::max<qint64>(limit, PDashboardRepository::pageSize));
    // An offset is used only without a keyset. For example, all of aurora ascending is ff, fd, fc,
    // fb, fe, fa. Offset 2 with limit 3 gives fc, fb and fe.
    if (afterTime.isEmpty() && offset > 0)
        page = page.offset(offset);
    // sendRaw sends the request and the answer is only settled. Rows and count are checked from
    // the transcript, not from the client's result.
    return settled(page.sendRaw());
}
QCoro::Task<void> recentFeedbacks(PBackendClient &c, const QString &restaurantId)
{
    // The five newest rows of aurora, newest first. fg belongs to borealis and never appears. Of
    // aurora's six rows, the oldest, ff, is left out.
    return settled(c.from(u"feedbacks"_s)
                       .select(feedbackColumns)
                       .eq(u"restaurant_id"_s, restaurantId)
                       .order(u"created_at"_s, {.ascending = false, .nullsFirst = true})
                       .limit(5)
                       .list());
}

class TestFakeBackendConformance : public QObject
{
    Q_OBJECT

private:
    // The fake backend under test. reseed() rewrites its rows directly and initTestCase inserts
    // its public rows.
    PFakeBackend m_fake;
    // Without the least time between two mails to one address: the fake keeps no such limit.
    PDevServerLauncher m_local{PDevServerLauncher::mailingAtOnce()};
    // The superuser session reseed() writes through on the local backend. It stays open for the
    // whole run and closes in cleanupTestCase before the backend stops.
    SqlSession m_sql;
    // Each side has its own clients, transport and vars. The same step runs once on each, and
    // their transcripts are compared.
    Side m_fakeSide;
    Side m_localSide;
    // Set once in buildSeed, in whole seconds. Every seeded time, every filter time and the vars
    // since, tie, week and now count back from it.
    PUtcTimestamp m_now;
    // The seeded rows: table → rows, with {ana} and {ben} for the owners' ids.
    QList<QPair<QString, QJsonObject>> m_seed;
    // The seeded times as the database writes them: kept in answers, every other time is named {time}.
    QSet<QString> m_seededTimes;
    // Seeded ids → their names in answers (the same on both backends).
    QHash<QString, QString> m_seededNames;

    // The one password for every owner and sign-up. Cases that change finn's password set it back
    // in their last step, because accounts are not reseeded between cases.
    static inline const QString password = u"secret-123"_s;
    // These accounts are created once on both backends. reseed() clears only restaurants and
    // settings, so a case that changes an account's password, address or existence uses an owner
    // of its own (cara, dora, eve, gus, ida), or, for finn, sets the password back.
    static inline const QStringList owners{u"ana"_s, u"ben"_s, u"cara"_s, u"dora"_s, u"eve"_s, u"finn"_s, u"gus"_s, u"ida"_s};
    static QString emailOf(const QString &owner) { return owner + u"@conformance.test"_s; }

    // ---- seed

    QString seedTime(double hoursAgo, int microseconds) const
    {
        // The instant lies a number of hours before m_now, plus an offset in microseconds, written
        // as the database writes it. For example, seedTime(2, 654321) is m_now minus 7200 s plus
        // 0.654321 s. Because m_now has no fraction, that fraction shows as .654321.
        const PUtcTimestamp at
            = m_now - std::chrono::microseconds(qint64(hoursAgo * 3600e6)) + std::chrono::microseconds(microseconds);
        return PFakeBackend::timestampText(at);
    }

    void addSeed(const QString &table, const QString &name, QJsonObject row)
    {
        // Settings rows have no id column, so they are named by user_id.
        const QString key = table == u"user_settings" ? u"user_id"_s : u"id"_s;
        // The seeded id is mapped to "{name}", so both transcripts show the same name instead of
        // the UUID. The settings row passes no name, and its user_id is named through the owner's
        // var instead.
        if (!name.isEmpty())
            m_seededNames.insert(row.value(key).toString(), u"{"_s + name + u"}"_s);
        for (auto it = row.begin(); it != row.end(); ++it) {
            // A value counts as a time when it parses and contains a 'T'. Plain dates, such as the
            // summaries' period_start, stay as written. The times collected here are kept in
            // answers, while Namer names every other time {time}.
            if (it.value().isString() && PUtcTimestamp::parse(it.value().toString()) && it.value().toString().contains(u'T'))
                m_seededTimes.insert(it.value().toString());
        }
        m_seed.append({table, row});
    }

    // Ids of the seeded rows: the group (1 restaurants, 2 tables, 3 feedback, 4 summaries, 5 designs, 6 presets,
    // 7 web links, 8 QR tokens) and the row's number.
    static QString id(int group, int n)
    {
        // The group digit leads the first block, and the row's number fills the last twelve
        // digits. For example, id(3, 5) is 30000000-0000-4000-8000-000000000005.
        return QString::number(group) + u"0000000-0000-4000-8000-"_s + u"%1"_s.arg(n, 12, 10, QLatin1Char('0'));
    }

    void buildSeed()
    {
        // The current time is cut to whole seconds by integer division of the microseconds. For
        // example, …00.987654 becomes …00.000000, so each seeded fraction is exactly the
        // microseconds passed to seedTime.
        m_now = PUtcTimestamp::fromMicrosecondsSinceEpoch(PUtcTimestamp::now().microsecondsSinceEpoch() / 1000000 * 1000000);
        const QString aurora = id(1, 1), harbor = id(1, 2), borealis = id(1, 3);
        // "{ana}" and "{ben}" stand for the owners here. withOwners puts in each backend's own
        // user id when reseed() writes the row.
        addSeed(u"restaurants"_s, u"aurora"_s,
            {{"id", aurora}, {"owner_id", "{ana}"}, {"name", "Aurora"}, {"logo_url", "https://example.test/aurora.png"},
                {"settings", QJsonObject{{"currency", "EUR"}}}, {"created_at", seedTime(100, 111111)},
                {"updated_at", seedTime(100, 111111)}});
        addSeed(u"restaurants"_s, u"harbor"_s,
            {{"id", harbor}, {"owner_id", "{ana}"}, {"name", "Harbor"}, {"created_at", seedTime(90, 0)},
                {"updated_at", seedTime(80, 500000)}});
        addSeed(u"restaurants"_s, u"borealis"_s,
            {{"id", borealis}, {"owner_id", "{ben}"}, {"name", "Borealis"}, {"created_at", seedTime(95, 5)},
                {"updated_at", seedTime(95, 5)}});
        addSeed(u"restaurant_tables"_s, u"t1"_s,
            {{"id", id(2, 1)}, {"restaurant_id", aurora}, {"label", "Table 1"}, {"qr_code_token", id(8, 1)},
                {"created_at", seedTime(99, 1)}});
        addSeed(u"restaurant_tables"_s, u"t2"_s,
            {{"id", id(2, 2)}, {"restaurant_id", aurora}, {"label", "Table 2"}, {"qr_code_token", id(8, 2)},
                {"created_at", seedTime(99, 2)}});
        addSeed(u"restaurant_tables"_s, u"t3"_s,
            {{"id", id(2, 3)}, {"restaurant_id", borealis}, {"label", "Bar"}, {"qr_code_token", id(8, 3)},
                {"created_at", seedTime(94, 3)}});
        // The seeded QR tokens are named {qr1} to {qr3}. id(8, 9), used for new tables, is not
        // named and shows as a {newN} name.
        for (int n = 1; n <= 3; ++n)
            m_seededNames.insert(id(8, n), u"{qr%1}"_s.arg(n));
        // Builds an ai_analysis with one category. The feed's category and polarity filters read
        // it: fa is positive about food, fc mixed about drinks, fd negative about service.
        const auto analysis = [](const QString &category, const QString &polarity, const QString &evidence) {
            return QJsonObject{{"summary", "Guest " + polarity + " about the " + category + "."},
                {"categories",
                    QJsonObject{{category,
                        QJsonObject{{"mentioned", true}, {"polarity", polarity}, {"confidence", 0.9}, {"evidence", evidence}}}}}};
        };
        // Each feedback row gets its id from group 3, its restaurant, rating and time, and an
        // ip_hash made from its name. The row is then seeded under that name.
        const auto feedback
            = [&](const QString &name, int n, const QString &restaurant, int rating, const QString &at, QJsonObject fields) {
                  fields.insert("id", id(3, n));
                  fields.insert("restaurant_id", restaurant);
                  fields.insert("rating", rating);
                  fields.insert("created_at", at);
                  fields.insert("ip_hash", "guest-" + name);
                  addSeed(u"feedbacks"_s, name, fields);
              };
        feedback(u"fa"_s, 1, aurora, 5, seedTime(1, 123456),
            {{"table_id", id(2, 1)}, {"comment", "Lovely pasta"}, {"tags", QJsonArray{"food"}},
                {"ai_analysis", analysis("food", "positive", "Lovely pasta")}});
        // fb and fe share the same time, 2 h before m_now plus .654321 s. The "tie" var is this
        // time, and the keyset and cursor cases turn on it.
        feedback(u"fb"_s, 2, aurora, 2, seedTime(2, 654321),
            {{"table_id", id(2, 1)}, {"comment", "Slow waiter, we waited forever"}, {"negative_tags", QJsonArray{"service"}}});
        feedback(u"fe"_s, 5, aurora, 4, seedTime(2, 654321), {{"comment", "Nice evening"}});
        feedback(u"fc"_s, 3, aurora, 3, seedTime(3, 10),
            {{"table_id", id(2, 2)}, {"comment", "Cocktails were watery"},
                {"ai_analysis", analysis("drinks", "mixed", "Cocktails were watery")}});
        // fd lies 26 h back and ff 50 h back. Both fall outside the 3.5 h "since" window and
        // inside the seven days of "week".
        feedback(u"fd"_s, 4, aurora, 1, seedTime(26, 0),
            {{"table_id", id(2, 2)}, {"comment", "The waiter never came"},
                {"ai_analysis", analysis("service", "negative", "The waiter never came")}});
        feedback(u"ff"_s, 6, aurora, 1, seedTime(50, 999999),
            {{"comment", "Rude waiter"}, {"negative_tags", QJsonArray{"service", "value"}}, {"tags", QJsonArray{"atmosphere"}}});
        // The only feedback of borealis. It must never appear in a query for aurora.
        feedback(u"fg"_s, 7, borealis, 5, seedTime(5, 42), {{"table_id", id(2, 3)}});
        // Every summary row has the same text, topics and numbers. The cases tell them apart only
        // by id, type, period start and restaurant.
        const auto summary = [&](const QString &name, int n, const QString &restaurant, const QString &type, const QString &start,
                                 const QString &end, double hoursAgo) {
            addSeed(u"ai_summaries"_s, name,
                {{"id", id(4, n)}, {"restaurant_id", restaurant}, {"period_type", type}, {"period_start", start},
                    {"period_end", end}, {"summary_text", "Guests liked the food."},
                    {"topics",
                        QJsonArray{QJsonObject{
                            {"label", "Food"}, {"category", "food"}, {"polarity", "positive"}, {"mention_count", 3}}}},
                    {"highlights", QJsonArray()}, {"avg_rating", 3.75}, {"feedback_count", 4},
                    {"created_at", seedTime(hoursAgo, 77)}});
        };
        // s1 and s2 are aurora's weekly rows, s3 its running week, and s4 a weekly row of
        // borealis. Their created_at decides "newest first" only within one query.
        summary(u"s1"_s, 1, aurora, u"weekly"_s, u"2026-01-05"_s, u"2026-01-12"_s, 300);
        summary(u"s2"_s, 2, aurora, u"weekly"_s, u"2026-01-12"_s, u"2026-01-19"_s, 200);
        summary(u"s3"_s, 3, aurora, u"current_weekly"_s, u"2026-01-19"_s, u"2026-01-21"_s, 10);
        summary(u"s4"_s, 4, borealis, u"weekly"_s, u"2026-01-12"_s, u"2026-01-19"_s, 200);
        addSeed(u"restaurant_qr_designs"_s, u"d1"_s,
            {{"id", id(5, 1)}, {"restaurant_id", aurora}, {"name", "Table cards"},
                {"design", QJsonObject{{"templateId", "smooth-brand"}, {"qrSizeMm", 50}}}, {"is_default", true},
                {"created_at", seedTime(98, 1)}, {"updated_at", seedTime(98, 1)}});
        addSeed(u"restaurant_qr_designs"_s, u"d2"_s,
            {{"id", id(5, 2)}, {"restaurant_id", aurora}, {"name", "Dots"}, {"design", QJsonObject{{"templateId", "dots"}}},
                {"is_default", false}, {"created_at", seedTime(97, 2)}, {"updated_at", seedTime(97, 2)}});
        addSeed(u"restaurant_feedback_filter_presets"_s, u"p1"_s,
            {{"id", id(6, 1)}, {"restaurant_id", aurora}, {"name", "Bad service"},
                {"filters", QJsonObject{{"category", "service"}, {"polarity", "negative"}}}, {"created_at", seedTime(96, 1)},
                {"updated_at", seedTime(96, 1)}});
        // ana's settings select aurora. Deleting aurora in the restaurant case leaves this row
        // readable.
        addSeed(u"user_settings"_s, {},
            {{"user_id", "{ana}"}, {"language", "de-DE"}, {"weekly_summary_weekday", "friday"},
                {"weekly_summary_time_minutes", 600}, {"timezone", "Europe/Berlin"}, {"selected_restaurant_id", aurora},
                {"created_at", seedTime(100, 1)}, {"updated_at", seedTime(100, 1)}});
    }

    // A time as the repositories send it in a filter or an argument.
    QString isoTime(double hoursAgo, int microseconds) const
    {
        // The same instant as seedTime gives for these arguments, in the form the repositories
        // send in filters and arguments. isoTime(-1, 0) lies one hour ahead, so "now" covers every
        // seeded row.
        return (m_now - std::chrono::microseconds(qint64(hoursAgo * 3600e6)) + std::chrono::microseconds(microseconds))
            .toIsoString();
    }

    // Only top-level values equal to "{ana}" or "{ben}" are replaced. The braces are cut off
    // ("{ana}" becomes "ana") and the side's user id is put in.
    static QJsonObject withOwners(const QJsonObject &row, const Side &side)
    {
        QJsonObject result = row;
        for (auto it = result.begin(); it != result.end(); ++it) {
            if (it.value() == QJsonValue(u"{ana}"_s) || it.value() == QJsonValue(u"{ben}"_s))
                it.value() = side.vars.value(it.value().toString().mid(1).chopped(1));
        }
        return result;
    }

    // The public rows (read-only for clients): written once.
    QList<QPair<QString, QJsonObject>> publicRows() const
    {
        // These rows are written once, in initTestCase. They survive every reseed() because it
        // deletes only restaurants and settings. The versions carry no id, so the database gives
        // them one. "faq" has no is_active, so its column default applies.
        return {{u"app_urls"_s,
                    {{"id", id(7, 1)}, {"key", "privacy"}, {"url_en", "https://example.test/en/privacy"},
                        {"url_de", "https://example.test/de/datenschutz"}, {"created_at", seedTime(500, 1)}}},
            {u"app_urls"_s,
                {{"id", id(7, 2)}, {"key", "terms"}, {"is_active", false}, {"url_en", "https://example.test/en/terms"},
                    {"created_at", seedTime(500, 2)}}},
            {u"app_urls"_s,
                {{"id", id(7, 3)}, {"key", "faq"}, {"url_en", "https://example.test/en/faq"}, {"created_at", seedTime(500, 3)}}},
            {u"app_versions"_s,
                {{"platform", "macos"}, {"version", "0.9.0"}, {"build_number", 1}, {"is_public", true},
                    {"released_at", seedTime(1440, 1)}, {"created_at", seedTime(1440, 1)}}},
            {u"app_versions"_s,
                {{"platform", "macos"}, {"version", "1.0.0"}, {"build_number", 2}, {"is_public", true},
                    {"released_at", seedTime(336, 2)}, {"created_at", seedTime(336, 2)}}},
            {u"app_versions"_s,
                {{"platform", "macos"}, {"version", "1.1.0"}, {"build_number", 3}, {"is_public", false},
                    {"released_at", seedTime(24, 3)}, {"created_at", seedTime(24, 3)}}}};
    }

    // jsonb_populate_record maps the JSON onto the table's row type. Only the row's own keys are
    // listed as columns, so every other column takes its default. The JSON sits between $seed$
    // quotes, so quotes inside it need no escaping.
    static QString insertSql(const QString &table, const QJsonObject &row)
    {
        const QStringList columns = row.keys();
        return u"insert into public.%1 (%2) select %2 from jsonb_populate_record(null::public.%1, $seed$%3$seed$::jsonb);\n"_s
            .arg(table, columns.join(u", "_s), QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
    }

    // Writes the seed again on both backends, past every policy.
    bool reseed()
    {
        // Deleting cascades to every row of the restaurants (and is cheaper than truncating the tables).
        QString sql = u"delete from public.restaurants;\ndelete from public.user_settings;\n"_s;
        // Seeded owners are written with the local backend's user ids.
        for (const auto &[table, row] : std::as_const(m_seed))
            sql += insertSql(table, withOwners(row, m_localSide));
        // One transaction: if any statement fails, psql reports it, nothing of the seed stays, and
        // the case fails in its first check.
        const QString error = m_sql.run(u"begin;\n"_s + sql + u"commit;"_s);
        if (!error.isEmpty()) {
            qWarning("the local backend's seed failed: %s", qPrintable(error));
            return false;
        }
        // The fake is cleared as the SQL clears the database: every restaurant through
        // deleteRestaurant, then every settings row.
        for (const QJsonObject &restaurant : m_fake.rows(u"restaurants"_s))
            m_fake.deleteRestaurant(restaurant.value("id").toString());
        for (const QJsonObject &settings : m_fake.rows(u"user_settings"_s))
            m_fake.deleteRow(u"user_settings"_s, settings.value("user_id").toString());
        // The same seed in the same order, with the fake's own user ids.
        for (const auto &[table, row] : std::as_const(m_seed))
            m_fake.insertRow(table, withOwners(row, m_fakeSide));
        return true;
    }

    // ---- comparing

    // A backend's answer with what must differ named: this backend's values of the steps' names, ids it
    // made, server times, tokens and its own address.
    class Namer
    {
    public:
        // Names start from the seeded ids. Every var value is also known as a token name, and vars
        // that are UUIDs, such as user ids and remembered rows, are known as id names in lower
        // case.
        Namer(const Side &side, const QHash<QString, QString> &seeded, const QSet<QString> &seededTimes)
            : m_side(side)
            , m_seededTimes(seededTimes)
        {
            m_known = seeded;
            for (auto it = side.vars.begin(); it != side.vars.end(); ++it)
                m_tokens.insert(it.value(), u"{"_s + it.key() + u"}"_s);
            // The steps' values that are ids (user ids, remembered rows); times and tokens are named otherwise.
            for (auto it = side.vars.begin(); it != side.vars.end(); ++it) {
                if (uuidPattern().match(it.value()).hasMatch())
                    m_known.insert(it.value().toLower(), u"{"_s + it.key() + u"}"_s);
            }
        }

        QString text(QString value)
        {
            // The backend's own address becomes {backend}. Every UUID then becomes its known name,
            // or a new {newN} in the order of first sight. For example, the first unknown id is
            // {new1} and keeps that name wherever it appears again, so both backends must make
            // their new ids in the same order.
            value.replace(m_side.url.toString(), u"{backend}"_s);
            static const QRegularExpression uuid(
                u"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"_s);
            QString result;
            qsizetype from = 0;
            for (QRegularExpressionMatchIterator it = uuid.globalMatch(value); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                result += value.mid(from, match.capturedStart() - from);
                const QString found = match.captured().toLower();
                if (!m_known.contains(found))
                    m_known.insert(found, u"{new%1}"_s.arg(++m_fresh));
                result += m_known.value(found);
                from = match.capturedEnd();
            }
            result += value.mid(from);
            // A whole value in +00:00 form that is not a seeded time becomes {time}. Seeded times
            // are kept, so a seeded row's times must come back exactly.
            static const QRegularExpression timestamp(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,6})?\\+00:00$"_s);
            if (timestamp.match(result).hasMatch() && !m_seededTimes.contains(result))
                return u"{time}"_s;
            // The service's own times of a made-up user are written to the millisecond with a Z.
            static const QRegularExpression utc(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"_s);
            if (utc.match(result).hasMatch())
                return u"{time in ms}"_s;
            return result;
        }

        // The key of the field is passed down, so tokens are recognised by field name. A token a
        // step stored as a var gets that var's name, and any other token gets {token}.
        QJsonValue value(const QJsonValue &value, const QString &key = {})
        {
            static const QStringList tokens{u"access_token"_s, u"refresh_token"_s, u"token"_s, u"token_hash"_s};
            if (tokens.contains(key) && value.isString())
                return m_tokens.value(value.toString(), u"{token}"_s);
            // An expiry within ten minutes of one hour from now is named. For example, now plus
            // 3580 s differs from now plus 3600 s by 20 s, which is under 600, so it reads {in an
            // hour}.
            if (key == u"expires_at" && value.isDouble())
                return std::abs(value.toDouble() - QDateTime::currentSecsSinceEpoch() - 3600) < 600 ? u"{in an hour}"_s : value;
            if (value.isString())
                return text(value.toString());
            if (value.isArray()) {
                QJsonArray array;
                for (const QJsonValue &item : value.toArray())
                    array.append(this->value(item));
                return array;
            }
            // Objects and arrays are walked to the bottom, keeping each member's key, so tokens
            // nested in a session's JSON are named too.
            if (value.isObject()) {
                QJsonObject object;
                const QJsonObject source = value.toObject();
                for (auto it = source.begin(); it != source.end(); ++it)
                    object.insert(it.key(), this->value(it.value(), it.key()));
                return object;
            }
            return value;
        }

        // A link's query and fragment with its tokens named.
        QString link(const QString &location)
        {
            QUrl url(location);
            // The query and the fragment are both checked, because the auth links carry their
            // tokens in either. Secret keys become {token}, and other values pass through text().
            for (const bool fragment : {false, true}) {
                QUrlQuery query(fragment ? url.fragment(QUrl::FullyEncoded) : url.query(QUrl::FullyEncoded));
                if (query.isEmpty())
                    continue;
                QUrlQuery named;
                for (const auto &[key, item] : query.queryItems(QUrl::FullyDecoded)) {
                    static const QStringList secret{
                        u"access_token"_s, u"refresh_token"_s, u"code"_s, u"expires_at"_s, u"token_hash"_s, u"token"_s};
                    named.addQueryItem(key, secret.contains(key) ? u"{token}"_s : text(item));
                }
                if (fragment)
                    url.setFragment(named.toString());
                else
                    url.setQuery(named);
            }
            // The whole rebuilt URL passes through text() once more, so the backend address and
            // any UUIDs in the path are named as well.
            return text(url.toString());
        }

        static const QRegularExpression &uuidPattern()
        {
            // Anchored, unlike the pattern in text(): it tests whether a whole var is an id, while
            // text() finds ids inside longer strings.
            static const QRegularExpression pattern(
                u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"_s);
            return pattern;
        }

    private:
        // A reference to the side, so a Namer must not outlive the transcript() call that makes
        // it.
        const Side &m_side;
        const QSet<QString> &m_seededTimes;
        // Lower-case UUID → name. It grows as text() meets new ids, so one id gets the same name
        // throughout a transcript.
        QHash<QString, QString> m_known;
        // Inserted in var order, so when two vars hold the same value, the later one's name wins.
        QHash<QString, QString> m_tokens; // the steps' tokens (by value) and their names
        // Starts at zero for each Namer, so {new1} is the first new id of this step on this
        // backend.
        int m_fresh = 0;
    };

    // One step's exchanges on one backend, as far as the application reads them.
    QJsonArray transcript(const Side &side, const QString &failure)
    {
        // A new Namer for each step and side, so {newN} counting restarts every step, and ids new
        // in an earlier step are named only through remembered vars.
        Namer namer(side, m_seededNames, m_seededTimes);
        QJsonArray result;
        for (const Exchange &exchange : side.transport->exchanges()) {
            const PHttpResponse &response = exchange.response;
            QJsonObject entry{{"request", QString::fromLatin1(exchange.method) + u' ' + namer.link(exchange.url.toString())},
                {"status", response.statusCode}};
            // The media type without parameters, in lower case. For example, "application/json;
            // charset=utf-8" becomes "application/json".
            const QByteArray type = response.header("Content-Type").split(';').first().trimmed().toLower();
            if (!response.body.isEmpty()) {
                const QJsonDocument json = QJsonDocument::fromJson(response.body);
                if (type.contains("json") && !json.isNull()) {
                    QJsonValue body = json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
                    // Errors agree on their codes, not their wording.
                    if (response.statusCode >= 400 && body.isObject() && body.toObject().contains(u"code"_s)) {
                        QJsonObject error = body.toObject();
                        error.remove(u"message"_s);
                        body = error;
                    }
                    entry.insert("body", namer.value(body));
                } else if (type.contains("json") || type.startsWith("text/"))
                    entry.insert("body", namer.value(QJsonValue(QString::fromUtf8(response.body))));
                else
                    entry.insert(
                        "body", QString::fromLatin1(QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex()));
                entry.insert("type", QString::fromLatin1(type));
            }
            // Of all headers, only these two are compared. Content-Range carries counts and
            // Location carries auth redirects.
            for (const QByteArray &name : {QByteArrayLiteral("Content-Range"), QByteArrayLiteral("Location")}) {
                if (response.hasHeader(name))
                    entry.insert(QString::fromLatin1(name),
                        name == "Location" ? namer.link(QString::fromUtf8(response.header(name)))
                                           : QString::fromLatin1(response.header(name)));
            }
            result.append(entry);
        }
        // The outcome is the last entry: "ok", or the type name of the error the call ended with.
        // Rows::mismatch relies on this entry always being there.
        result.append(QJsonObject{{"outcome", failure}});
        return result;
    }

    // Runs a step on one backend: its transcript, and the status of its last answer (0 without any).
    QJsonArray run(Side &side, const Step &step, int &status)
    {
        // The recorded exchanges and the problems of the previous step are dropped first, so both
        // belong to this step alone.
        side.transport->clear();
        side.problems.clear();
        const auto outcome = PTestWait::settle(step.call(side));
        const QList<Exchange> &exchanges = side.transport->exchanges();
        // 0 when the step sent nothing at all, which no step expects, so it fails the status
        // check.
        status = exchanges.isEmpty() ? 0 : exchanges.last().response.statusCode;
        if (!step.remember.isEmpty()) {
            // The id is taken from the last answer's first row when the body is an array, or from
            // the object itself. A missing or non-string id becomes a problem, so later steps
            // never use a missing name silently.
            const QJsonDocument body = QJsonDocument::fromJson(exchanges.isEmpty() ? QByteArray() : exchanges.last().response.body);
            QJsonObject row = body.isArray() ? body.array().at(0).toObject() : body.object();
            if (row.contains(u"results"_s)) // the summary trigger's answer
                row = row.value(u"results"_s).toArray().at(0).toObject();
            // The function answers carry their id as summaryId. Every other answer carries it as
            // id.
            const QString key = row.contains(u"summaryId"_s) ? u"summaryId"_s : u"id"_s;
            if (row.value(key).isString())
                side.vars.insert(step.remember, row.value(key).toString());
            else
                side.problems.append(u"no id to remember as %1 on the %2 backend"_s.arg(step.remember, side.name));
        }
        // The transcript is built after remembering, so the new var's name already replaces the id
        // in this step's own transcript.
        return transcript(side, outcome.succeeded() ? u"ok"_s : PTestWait::typeNameOf(outcome.error));
    }

    static QString pretty(const QJsonArray &array)
    {
        // Used only for the warning that prints both transcripts when they differ.
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    }

private slots:
    // The order matters. The local backend must run before psql can connect. The owners must exist
    // before ana and ben sign in. buildSeed sets m_now before the time vars are computed, and the
    // public rows come last.
    void initTestCase()
    {
        QVERIFY2(m_local.start(), qPrintable(m_local.errorString()));
        QVERIFY2(m_sql.open(m_local.dataDir()), "psql does not reach the local backend's database");
        m_fakeSide.name = u"fake"_s;
        m_fakeSide.url = m_fake.url();
        m_fakeSide.anonKey = m_fake.anonKey();
        m_fakeSide.lastMail = [this](const QString &email, const QString &kind) { return m_fake.lastMail(email, kind); };
        m_localSide.name = u"local"_s;
        m_localSide.url = m_local.url();
        m_localSide.anonKey = m_local.anonKey();
        m_localSide.lastMail = [this](const QString &email, const QString &kind) { return m_local.lastMail(email, kind); };

        // Each owner is created on both backends. Their user ids are stored under the owner's
        // name, which withOwners and Namer both rely on.
        for (const QString &owner : owners) {
            const QJsonObject local = m_local.createOwner(emailOf(owner), password);
            QVERIFY2(!local.isEmpty(), qPrintable(owner));
            m_localSide.vars.insert(owner, local.value("user").toObject().value("id").toString());
            const QJsonObject fake = m_fake.createOwner(emailOf(owner), password);
            m_fakeSide.vars.insert(owner, fake.value("user").toObject().value("id").toString());
        }
        for (Side *side : {&m_fakeSide, &m_localSide}) {
            // ana and ben are signed in once for the whole run. Their clients survive every
            // keepOnly between cases.
            for (const QString &owner : {u"ana"_s, u"ben"_s}) {
                const auto signedIn = PTestWait::settle(side->client(owner).auth().signInWithPassword(emailOf(owner), password));
                QVERIFY2(signedIn.succeeded(), PTestWait::describe(signedIn.error).constData());
            }
        }

        buildSeed();
        for (Side *side : {&m_fakeSide, &m_localSide}) {
            // since is 3.5 h back, covering fa, fe, fb and fc. tie is the shared time of fb and
            // fe. week covers all six aurora rows. now lies one hour ahead.
            side->vars.insert(u"since"_s, isoTime(3.5, 0));
            side->vars.insert(u"tie"_s, isoTime(2, 654321));
            side->vars.insert(u"week"_s, isoTime(24 * 7, 0));
            side->vars.insert(u"now"_s, isoTime(-1, 0));
        }
        // restart identity lets the versions get the same ids every run. The public rows' times
        // join the seeded times, so answers keep them.
        QString sql = u"truncate public.app_urls, public.app_versions restart identity;\n"_s;
        for (const auto &[table, row] : publicRows()) {
            sql += insertSql(table, row);
            m_fake.insertRow(table, row);
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (it.value().isString() && it.value().toString().contains(u'T') && PUtcTimestamp::parse(it.value().toString()))
                    m_seededTimes.insert(it.value().toString());
            }
        }
        // The public rows go in without a transaction. Any error printed fails the whole test case
        // here.
        const QString error = m_sql.run(sql);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void conformance_data();
    // Each case reseeds both backends and drops the clients of the last case, then runs its steps
    // in order. Every step must produce no problems and identical transcripts. Its local status
    // must equal the stated one, and both last answers must hold the stated rows.
    void conformance()
    {
        QFETCH(Case, testCase);
        const QList<Step> &steps = testCase.steps;
        // Reseeding before every case means no case depends on what an earlier case wrote, except
        // for account changes.
        QVERIFY(reseed());
        for (Side *side : {&m_fakeSide, &m_localSide})
            side->keepOnly({u"anon"_s, u"ana"_s, u"ben"_s});
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            // The transcripts hold every status: the fake's last one agrees when they do.
            int fakeStatus = 0;
            int localStatus = 0;
            // The local backend runs first, then the fake, each with its own clients and vars.
            const QJsonArray local = run(m_localSide, step, localStatus);
            const QJsonArray fake = run(m_fakeSide, step, fakeStatus);
            const QByteArray where = u"step %1"_s.arg(i + 1).toUtf8();
            const QStringList problems = m_localSide.problems + m_fakeSide.problems;
            QVERIFY2(problems.isEmpty(), (where + ": " + problems.join(u"; "_s).toUtf8()).constData());
            // Both transcripts are printed before the check fails, so the difference can be read
            // in the log.
            if (local != fake)
                qWarning("%s\nlocal backend:\n%s\nfake backend:\n%s", where.constData(), qPrintable(pretty(local)),
                    qPrintable(pretty(fake)));
            QVERIFY2(local == fake, where.constData());
            QVERIFY2(localStatus == step.status,
                (where + " answered " + QByteArray::number(localStatus) + ", expected " + QByteArray::number(step.status))
                    .constData());
            // The rows are checked on both sides. Agreeing transcripts could still both be empty
            // where rows are expected.
            for (const auto &[side, transcript] : {std::pair{&m_localSide, &local}, std::pair{&m_fakeSide, &fake}}) {
                const QString mismatch = step.rows.mismatch(*transcript);
                QVERIFY2(mismatch.isEmpty(), (where + " on the " + side->name.toUtf8() + " backend: " + mismatch.toUtf8()).constData());
            }
        }
    }

    void cleanupTestCase()
    {
        // The clients are dropped before the database session ends and the local backend stops.
        for (Side *side : {&m_fakeSide, &m_localSide})
            side->keepOnly({});
        m_sql.close();
        m_local.stop();
    }
};

void TestFakeBackendConformance::conformance_data()
{
    QTest::addColumn<Case>("testCase");
    // Each row of the table is one Case, named for the behaviour it checks.
    const auto row = [](const char *name, QList<Step> steps) { QTest::newRow(name) << Case{std::move(steps)}; };
    using S = Side;

    // ---- restaurants
    row("restaurants: the owner's, oldest first",
        {{200, [](S &s) { return listRestaurants(s.client("ana")); }, Rows::ids({u"aurora"_s, u"harbor"_s})},
            {200, [](S &s) { return listRestaurants(s.client("ben")); }, Rows::ids({u"borealis"_s})}});
    // Without a session, the REST read is refused with 401 on both backends.
    row("restaurants: nobody signed in", {{401, [](S &s) { return listRestaurants(s.client("anon")); }, Rows::none()}});
    // The new row's id is remembered as "cove", so the listing in the next step can name it third,
    // after the older seeded rows.
    row("restaurants: create",
        {{201, [](S &s) { return createRestaurant(s.client("ana"), s.var("ana"), u"Cove"_s); }, Rows::none(), "cove"},
            {200, [](S &s) { return listRestaurants(s.client("ana")); }, Rows::ids({u"aurora"_s, u"harbor"_s, u"cove"_s})}});
    // A name of 201 characters is refused with 400.
    row("restaurants: a name too long",
        {{400, [](S &s) { return createRestaurant(s.client("ana"), s.var("ana"), QString(201, u'x')); }, Rows::none()}});
    // Inserting a row whose owner_id is ben's, as ana, is refused by policy with 403.
    row("restaurants: for another owner",
        {{403, [](S &s) { return createRestaurant(s.client("ana"), s.var("ben"), u"Theirs"_s); }, Rows::none()}});
    row("restaurants: rename", {{200, [](S &s) {
                                     return updateRestaurant(s.client("ana"), id(1, 1), {{"name", "Aurora Nova"}});
                                 }, Rows::none()}});
    row("restaurants: rename another's", {{406, [](S &s) {
                                               return updateRestaurant(s.client("ben"), id(1, 1), {{"name", "Mine"}});
                                           }, Rows::none()}});
    // The RPC removes aurora together with its tables and feedback. ana's settings row, which
    // selected aurora, stays readable, and harbor is the only restaurant left.
    row("restaurants: delete with everything of it",
        {{204, [](S &s) { return deleteRestaurant(s.client("ana"), id(1, 1)); }, Rows::none()},
            {200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::count(0)},
            {200, [](S &s) { return getFeedbackById(s.client("ana"), id(3, 1)); }, Rows::count(0)},
            {200, [](S &s) { return getUserSettings(s.client("ana"), s.var("ana")); }, Rows::ids({u"ana"_s})},
            {200, [](S &s) { return listRestaurants(s.client("ana")); }, Rows::ids({u"harbor"_s})}});
    // Deleting another owner's restaurant through the RPC answers 400, the same as deleting one
    // that is gone.
    row("restaurants: delete another's", {{400, [](S &s) { return deleteRestaurant(s.client("ben"), id(1, 1)); },
                                                Rows::none()}});
    row("restaurants: delete one that is gone", {{400, [](S &s) { return deleteRestaurant(s.client("ana"), id(1, 9)); },
                                                       Rows::none()}});

    // ---- settings
    row("settings: the own row", {{200, [](S &s) { return getUserSettings(s.client("ana"), s.var("ana")); },
                                        Rows::ids({u"ana"_s})}});
    // Reading another owner's settings is not an error: the policies hide the row, and maybeSingle
    // answers 200 with no row.
    row("settings: another's row is not read", {{200, [](S &s) { return getUserSettings(s.client("ben"), s.var("ana")); },
                                                      Rows::count(0)}});
    // ben has no seeded settings row. The first upsert creates it with 201, and the next read
    // finds it, named by ben's user id.
    row("settings: the first write makes the row with the defaults",
        {{200, [](S &s) { return getUserSettings(s.client("ben"), s.var("ben")); }, Rows::count(0)},
            {201,
                [](S &s) {
                    return updateSettings(s.client("ben"), s.var("ben"), {{"language", "en-US"}});
                }, Rows::none()},
            {200, [](S &s) { return getUserSettings(s.client("ben"), s.var("ben")); }, Rows::ids({u"ben"_s})}});
    // Several fields change at once, including a null timezone. The answer is a single object with
    // 200, because the row already exists.
    row("settings: a write changes the row",
        {{200, [](S &s) {
              return updateSettings(s.client("ana"), s.var("ana"),
                  {{"email_weekly_summary", false}, {"weekly_summary_weekday", "sunday"}, {"weekly_summary_time_minutes", 1200},
                      {"critical_rating_threshold", 3}, {"selected_restaurant_id", id(1, 2)}, {"timezone", QJsonValue::Null}});
          }, Rows::none()}});
    // Selecting a restaurant of another owner, or one that does not exist, is refused with 403 in
    // both cases.
    row("settings: another's restaurant is not selected",
        {{403, [](S &s) {
              return updateSettings(s.client("ana"), s.var("ana"), {{"selected_restaurant_id", id(1, 3)}});
          }, Rows::none()}});
    row("settings: a restaurant that does not exist is not selected",
        {{403, [](S &s) {
              return updateSettings(s.client("ana"), s.var("ana"), {{"selected_restaurant_id", id(1, 9)}});
          }, Rows::none()}});
    row("settings: another's row is not written",
        {{403, [](S &s) {
              return updateSettings(s.client("ben"), s.var("ana"), {{"language", "en-US"}});
          }, Rows::none()}});
    // A string for a number column is refused with 400.
    row("settings: a value of the wrong type",
        {{400, [](S &s) {
              return updateSettings(s.client("ana"), s.var("ana"), {{"weekly_summary_time_minutes", "soon"}});
          }, Rows::none()}});

    // ---- web links and versions
    row("app urls: an active key, for anyone",
        {{200, [](S &s) { return getUrl(s.client("anon"), u"privacy"_s); }, Rows::count(1)},
            {200, [](S &s) { return getUrl(s.client("ana"), u"faq"_s); }, Rows::count(1)}});
    // An inactive key yields no row, even though the row exists.
    row("app urls: an inactive key", {{200, [](S &s) { return getUrl(s.client("anon"), u"terms"_s); }, Rows::count(0)}});
    // The newest public macOS build is the second seeded one, since the third is not public. A
    // platform without versions yields no row.
    row("app versions: the newest public build",
        {{200, [](S &s) { return getLatestVersion(s.client("anon"), u"macos"_s); }, Rows::count(1)},
            {200, [](S &s) { return getLatestVersion(s.client("ana"), u"windows"_s); }, Rows::count(0)}});

    // ---- tables
    row("tables: a restaurant's, oldest first",
        {{200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::ids({u"t1"_s, u"t2"_s})},
            {200, [](S &s) { return getTables(s.client("ben"), id(1, 1)); }, Rows::count(0)}});
    // The new table is remembered as "terrace" and listed after t1 and t2, which are older.
    row("tables: create",
        {{201, [](S &s) { return createTable(s.client("ana"), id(1, 1), u"Terrace"_s, id(8, 9)); }, Rows::none(), "terrace"},
            {200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::ids({u"t1"_s, u"t2"_s, u"terrace"_s})}});
    // id(8, 1) is t1's token, so the insert clashes with it and answers 409.
    row("tables: a QR token that is taken",
        {{409, [](S &s) { return createTable(s.client("ana"), id(1, 1), u"Copy"_s, id(8, 1)); }, Rows::none()}});
    row("tables: in another's restaurant",
        {{403, [](S &s) { return createTable(s.client("ben"), id(1, 1), u"Mine"_s, id(8, 9)); }, Rows::none()}});
    row("tables: in a restaurant that does not exist",
        {{403, [](S &s) { return createTable(s.client("ana"), id(1, 9), u"Nowhere"_s, id(8, 9)); }, Rows::none()}});
    row("tables: a label too long",
        {{400, [](S &s) { return createTable(s.client("ana"), id(1, 1), QString(201, u'y'), id(8, 9)); }, Rows::none()}});
    // Three labels give three new rows, so aurora then lists five tables.
    row("tables: several at once, in order",
        {{200,
             [](S &s) {
                 return createBulkTables(s.client("ana"), id(1, 1), {u"Table 3"_s, u"Table 4"_s, u"Table 5"_s});
             }, Rows::count(3)},
            {200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::count(5)}});
    row("tables: several in another's restaurant",
        {{403, [](S &s) { return createBulkTables(s.client("ben"), id(1, 1), {u"Table 3"_s}); }, Rows::none()}});
    // 501 labels, one more than the case name allows, are refused with 400.
    row("tables: more than 500 at once", {{400, [](S &s) {
                                               QStringList labels;
                                               for (int i = 1; i <= 501; ++i)
                                                   labels.append(u"Table %1"_s.arg(i));
                                               return createBulkTables(s.client("ana"), id(1, 1), labels);
                                           }, Rows::none()}});
    row("tables: rename", {{200, [](S &s) { return updateTableLabel(s.client("ana"), id(2, 2), u"Window"_s); },
                                 Rows::none()}});
    // Renaming a table that is gone, or another owner's table, answers 406, because single() gets
    // no row from the update.
    row("tables: rename one that is gone",
        {{406, [](S &s) { return updateTableLabel(s.client("ana"), id(2, 9), u"Window"_s); }, Rows::none()}});
    row("tables: rename another's", {{406, [](S &s) { return updateTableLabel(s.client("ben"), id(2, 1), u"Mine"_s); },
                                           Rows::none()}});
    // t1's feedback fb is still readable after the delete. Only the table row is gone.
    row("tables: delete; its feedback stays without a table",
        {{204, [](S &s) { return deleteTable(s.client("ana"), id(2, 1)); }, Rows::none()},
            {200, [](S &s) { return getFeedbackById(s.client("ana"), id(3, 2)); }, Rows::ids({u"fb"_s})},
            {200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::ids({u"t2"_s})}});
    // ben's delete answers 204 but removes nothing: ana still lists both tables.
    row("tables: deleting another's deletes nothing",
        {{204, [](S &s) { return deleteTable(s.client("ben"), id(2, 1)); }, Rows::none()},
            {200, [](S &s) { return getTables(s.client("ana"), id(1, 1)); }, Rows::ids({u"t1"_s, u"t2"_s})}});

    // ---- designs
    row("designs: the default first", {{200, [](S &s) { return getQrDesigns(s.client("ana"), id(1, 1)); },
                                             Rows::ids({u"d1"_s, u"d2"_s})}});
    // A new design saved as default is remembered as "newDesign". It leads the list, and d1
    // follows as a non-default ordered by age.
    row("designs: a new design becomes the only default",
        {{200, [](S &s) { return upsertQrDesign(s.client("ana"), id(1, 1), QJsonValue::Null, u"Fresh"_s); },
               Rows::none(), "newDesign"},
            {200, [](S &s) { return getQrDesigns(s.client("ana"), id(1, 1)); },
                  Rows::ids({u"newDesign"_s, u"d1"_s, u"d2"_s})}});
    // Saving over d2 makes it the default, so it now comes before d1. The blank name is accepted.
    row("designs: saved over an existing one",
        {{200, [](S &s) { return upsertQrDesign(s.client("ana"), id(1, 1), id(5, 2), u"  "_s); }, Rows::none()},
            {200, [](S &s) { return getQrDesigns(s.client("ana"), id(1, 1)); }, Rows::ids({u"d2"_s, u"d1"_s})}});
    row("designs: in another's restaurant",
        {{403, [](S &s) { return upsertQrDesign(s.client("ben"), id(1, 1), QJsonValue::Null, u"Mine"_s); }, Rows::none()}});
    // Deleting the same design twice answers 204 both times, and only d1 remains.
    row("designs: delete, and again",
        {{204, [](S &s) { return deleteQrDesign(s.client("ana"), id(5, 2), id(1, 1)); }, Rows::none()},
            {204, [](S &s) { return deleteQrDesign(s.client("ana"), id(5, 2), id(1, 1)); }, Rows::none()},
            {200, [](S &s) { return getQrDesigns(s.client("ana"), id(1, 1)); }, Rows::ids({u"d1"_s})}});
    row("designs: delete in another's restaurant",
        {{403, [](S &s) { return deleteQrDesign(s.client("ben"), id(5, 1), id(1, 1)); }, Rows::none()}});

    // ---- saved filters
    row("presets: a restaurant's",
        {{200, [](S &s) { return getPresets(s.client("ana"), id(1, 1)); }, Rows::ids({u"p1"_s})},
            {200, [](S &s) { return getPresets(s.client("ben"), id(1, 1)); }, Rows::count(0)}});
    // Creating a preset answers 201 with the new row, and the list grows to two.
    row("presets: create",
        {{201, [](S &s) { return createPreset(s.client("ana"), id(1, 1), u"Food issues"_s); }, Rows::none()},
            {200, [](S &s) { return getPresets(s.client("ana"), id(1, 1)); }, Rows::count(2)}});
    row("presets: in another's restaurant", {{403, [](S &s) { return createPreset(s.client("ben"), id(1, 1), u"Mine"_s); },
                                                   Rows::none()}});
    // The delete answers with the removed id, p1, and the check that follows finds no row.
    row("presets: delete",
        {{200, [](S &s) { return deletePreset(s.client("ana"), id(6, 1), id(1, 1)); }, Rows::ids({u"p1"_s})},
            {200, [](S &s) { return checkPresetGone(s.client("ana"), id(6, 1), id(1, 1)); }, Rows::count(0)}});
    // ben's delete answers 200 with no rows. ben cannot see the row afterwards, but ana still can.
    row("presets: another's is not deleted",
        {{200, [](S &s) { return deletePreset(s.client("ben"), id(6, 1), id(1, 1)); }, Rows::count(0)},
            {200, [](S &s) { return checkPresetGone(s.client("ben"), id(6, 1), id(1, 1)); }, Rows::count(0)},
            {200, [](S &s) { return checkPresetGone(s.client("ana"), id(6, 1), id(1, 1)); }, Rows::ids({u"p1"_s})}});

    // ---- the feed
    const auto feed = [&](const char *name, QJsonObject filters, Rows rows, const char *caller = "ana", int status = 200) {
        // Filter values starting with '$' are replaced at call time by the var of that name on
        // each backend. For example, "$since" becomes that backend's "since" time.
        row(name, {{status, [filters, caller = QString::fromLatin1(caller)](S &s) {
                        QJsonObject resolved = filters;
                        for (auto it = resolved.begin(); it != resolved.end(); ++it) {
                            if (it.value().isString() && it.value().toString().startsWith(u'$'))
                                it.value() = s.var(it.value().toString().mid(1));
                        }
                        return feedPage(s.client(caller), id(1, 1), resolved);
                    }, std::move(rows)}});
    };
    // Newest first: fa, then fe and fb, which share a time, then fc, fd and ff. fg belongs to
    // borealis and is not listed.
    feed("feed: newest first", {}, Rows::ids({u"fa"_s, u"fe"_s, u"fb"_s, u"fc"_s, u"fd"_s, u"ff"_s}));
    // Service issues are fb by its negative tag, fd by its negative analysis and ff by its tags.
    feed("feed: a category's issues", {{"p_category", "service"}, {"p_polarity_scope", "issueEvidence"}},
        Rows::ids({u"fb"_s, u"fd"_s, u"ff"_s}));
    feed("feed: issues of any category", {{"p_polarity_scope", "issueEvidence"}},
        Rows::ids({u"fb"_s, u"fc"_s, u"fd"_s, u"ff"_s}));
    feed("feed: a category", {{"p_category", "drinks"}}, Rows::ids({u"fc"_s}));
    feed("feed: positive", {{"p_polarity_scope", "positiveOnly"}}, Rows::ids({u"fa"_s, u"fe"_s}));
    feed("feed: neutral", {{"p_polarity_scope", "neutralOnly"}}, Rows::ids({u"fc"_s}));
    // Negative rows rated 1 are fd and ff.
    feed("feed: negative, one rating", {{"p_polarity_scope", "negativeOnly"}, {"p_rating", 1}},
        Rows::ids({u"fd"_s, u"ff"_s}));
    // Only fa and fb were left at t1.
    feed("feed: one table", {{"p_table_id", id(2, 1)}}, Rows::ids({u"fa"_s, u"fb"_s}));
    // "since" is 3.5 h back, so fd (26 h) and ff (50 h) drop out.
    feed("feed: since", {{"p_since", "$since"}}, Rows::ids({u"fa"_s, u"fe"_s, u"fb"_s, u"fc"_s}));
    // The cursor is fe's position. The rows after it, newest first, are fb (same time), then fc,
    // fd and ff.
    feed("feed: after a cursor sharing its time", {{"p_cursor_created_at", "$tie"}, {"p_cursor_id", id(3, 5)}},
        Rows::ids({u"fb"_s, u"fc"_s, u"fd"_s, u"ff"_s}));
    // Another owner gets an empty page, not an error.
    feed("feed: another's restaurant", {}, Rows::count(0), "ben");
    feed("feed: nobody signed in", {}, Rows::none(), "anon", 401);
    // An unknown polarity scope or category is refused with 400.
    feed("feed: an unknown scope", {{"p_polarity_scope", "loud"}}, Rows::none(), "ana", 400);
    feed("feed: an unknown category", {{"p_category", "music"}}, Rows::none(), "ana", 400);
    // One feedback row by id. Another owner gets no row.
    row("feedback: one by id",
        {{200, [](S &s) { return getFeedbackById(s.client("ana"), id(3, 4)); }, Rows::ids({u"fd"_s})},
            {200, [](S &s) { return getFeedbackById(s.client("ben"), id(3, 4)); }, Rows::count(0)}});
    // After the delete, the same id reads as no row.
    row("feedback: delete",
        {{200, [](S &s) { return deleteFeedback(s.client("ana"), id(3, 3)); }, Rows::none()},
            {200, [](S &s) { return getFeedbackById(s.client("ana"), id(3, 3)); }, Rows::count(0)}});
    row("feedback: another's is not deleted", {{406, [](S &s) { return deleteFeedback(s.client("ben"), id(3, 3)); },
                                                     Rows::none()}});

    // ---- summaries
    row("summaries: the weekly ones, newest first", {{200, [](S &s) { return weeklySummaries(s.client("ana"), id(1, 1)); },
                                                           Rows::ids({u"s2"_s, u"s1"_s})}});
    // The running week's row for its start date is s3. A later start date yields no row.
    row("summaries: the running week's",
        {{200, [](S &s) { return currentSummary(s.client("ana"), id(1, 1), u"2026-01-19"_s); }, Rows::ids({u"s3"_s})},
            {200, [](S &s) { return currentSummary(s.client("ana"), id(1, 1), u"2026-01-26"_s); }, Rows::count(0)}});
    row("summaries: one by id",
        {{200, [](S &s) { return summaryById(s.client("ana"), id(1, 1), id(4, 3)); }, Rows::ids({u"s3"_s})},
            {200, [](S &s) { return summaryById(s.client("ben"), id(1, 1), id(4, 3)); }, Rows::count(0)}});
    // From "since" to "now", aurora counts four rows. ben, who does not own aurora, counts none.
    row("summaries: feedback counted in a period",
        {{200, [](S &s) { return feedbackCount(s.client("ana"), id(1, 1), s.var("since"), s.var("now")); },
               Rows::counted(4)},
            {200, [](S &s) { return feedbackCount(s.client("ben"), id(1, 1), s.var("since"), s.var("now")); },
                  Rows::counted(0)}});
    // Deleting s1 leaves s2 as the only weekly summary of aurora.
    row("summaries: delete",
        {{200, [](S &s) { return deleteSummary(s.client("ana"), id(1, 1), id(4, 1)); }, Rows::none()},
            {200, [](S &s) { return weeklySummaries(s.client("ana"), id(1, 1)); }, Rows::ids({u"s2"_s})}});
    row("summaries: another's is not deleted", {{406, [](S &s) { return deleteSummary(s.client("ben"), id(1, 1), id(4, 1)); },
                                                      Rows::none()}});
    // Makes a step that invokes the weekly-summary trigger for a restaurant as the caller's
    // signed-in session.
    const auto trigger = [](const QString &caller, const QString &restaurant) {
        return [caller, restaurant](S &s) {
            return callFunction(s.client(caller), u"summary-generate-weekly-trigger"_s, {{"restaurantId", restaurant}},
                PBackendAuthorization::Session);
        };
    };
    // The first trigger's summaryId is remembered. A second trigger still answers 200, and the
    // remembered summary is then read back by id.
    row("summaries: the running week made once",
        {{200, trigger(u"ana"_s, id(1, 1)), Rows::none(), "weekSummary"}, {200, trigger(u"ana"_s, id(1, 1)), Rows::none()},
            {200, [](S &s) { return summaryById(s.client("ana"), id(1, 1), s.var("weekSummary")); },
                  Rows::ids({u"weekSummary"_s})}});
    row("summaries: a week without feedback", {{200, trigger(u"ana"_s, id(1, 2)), Rows::none()}});
    // Triggering for another owner's restaurant answers 404.
    row("summaries: another's restaurant", {{404, trigger(u"ben"_s, id(1, 1)), Rows::none()}});

    // ---- the dashboard
    row("dashboard: a period's first page with its count",
        {{200, [](S &s) { return periodPage(s.client("ana"), id(1, 1), feedbackColumns, s.var("week"), 2, true); },
               Rows::ids({u"ff"_s, u"fd"_s}).withTotal(6)}});
    // The previous case reads the seven-day window ascending with a page of two: ff and fd, out of
    // six in total. This case reads by keyset after fb, at the shared time, which gives fe and
    // then fa.
    row("dashboard: the page after a row, by keyset", {{200, [](S &s) {
                                                            return periodPage(s.client("ana"), id(1, 1), feedbackColumns,
                                                                s.var("week"), 1000, false, s.var("tie"), id(3, 2));
                                                        }, Rows::ids({u"fe"_s, u"fa"_s})}});
    // Offset 2 with limit 3 over all six aurora rows ascending skips ff and fd.
    row("dashboard: a page by offset",
        {{200,
            [](S &s) { return periodPage(s.client("ana"), id(1, 1), u"id, rating, created_at"_s, {}, 3, false, {}, {}, 2); },
                Rows::ids({u"fc"_s, u"fb"_s, u"fe"_s})}});
    // All time with the count: all six aurora rows ascending, and a total of 6.
    row("dashboard: all time, counted",
        {{200, [](S &s) { return periodPage(s.client("ana"), id(1, 1), feedbackColumns, {}, 1000, true); },
               Rows::ids({u"ff"_s, u"fd"_s, u"fc"_s, u"fb"_s, u"fe"_s, u"fa"_s}).withTotal(6)}});
    // Another owner reads an empty page, and its count is also 0.
    row("dashboard: another's restaurant counts nothing",
        {{200, [](S &s) { return periodPage(s.client("ben"), id(1, 1), feedbackColumns, {}, 1000, true); },
               Rows::count(0).withTotal(0)}});
    // The five newest rows; fe comes before fb although they share a time.
    row("dashboard: the newest five", {{200, [](S &s) { return recentFeedbacks(s.client("ana"), id(1, 1)); },
                                             Rows::ids({u"fa"_s, u"fe"_s, u"fb"_s, u"fc"_s, u"fd"_s})}});
    // Each theme case uses its own fingerprint string as the function's input.
    const auto theme = [](const QString &caller, const QString &restaurant, const QString &period, const QString &category,
                           const QString &fingerprint) {
        return [=](S &s) {
            return callFunction(s.client(caller), u"dashboard-issue-theme"_s,
                {{"restaurantId", restaurant}, {"period", period}, {"category", category}, {"fingerprint", fingerprint}},
                PBackendAuthorization::Session);
        };
    };
    // The same request twice must give the same 200 answer both times.
    row("issue theme: a theme, then from the cache",
        {{200, theme(u"ana"_s, id(1, 1), u"allTime"_s, u"service"_s, u"conformance-1"_s), Rows::none()},
            {200, theme(u"ana"_s, id(1, 1), u"allTime"_s, u"service"_s, u"conformance-1"_s), Rows::none()}});
    // "daily" over aurora yields too little evidence, which answers 422. Another owner gets 404
    // and an unknown period 400.
    row("issue theme: too little evidence", {{422, theme(u"ana"_s, id(1, 1), u"daily"_s, u"service"_s, u"conformance-2"_s),
                                                   Rows::none()}});
    row("issue theme: another's restaurant", {{404, theme(u"ben"_s, id(1, 1), u"allTime"_s, u"service"_s, u"conformance-3"_s),
                                                    Rows::none()}});
    row("issue theme: an unknown period", {{400, theme(u"ana"_s, id(1, 1), u"yearly"_s, u"service"_s, u"conformance-4"_s),
                                                 Rows::none()}});

    // ---- auth
    const QString portal = u"http://127.0.0.1:4999"_s;
    // A sign-in step for a caller's client, with the shared password unless another is given.
    const auto signIn = [](const QString &caller, const QString &email, const QString &secret = password) -> Call {
        return [=](S &s) { return settled(s.client(caller).auth().signInWithPassword(email, secret)); };
    };
    // A step that sets a new password through the caller's current session.
    const auto newPassword = [](const QString &caller, const QString &secret) -> Call {
        return [=](S &s) {
            PAuthClient::UserAttributes changed;
            changed.password = secret;
            return settled(s.client(caller).auth().updateUser(std::move(changed)));
        };
    };
    // "fresh" is a client made only for this case and dropped before the next one. A wrong
    // password and an unknown address both answer 400.
    row("auth: sign-in",
        {{200, signIn(u"ana"_s, emailOf(u"ana"_s)), Rows::none()},
            {400, signIn(u"fresh"_s, emailOf(u"ana"_s), u"wrong-1"_s), Rows::none()},
            {400, signIn(u"fresh"_s, u"nobody@conformance.test"_s), Rows::none()}});
    // gina signs up with a redirect to the portal. Before confirming she cannot sign in. Opening
    // the mailed link answers 303 to the portal with the session in its Location, from which the
    // client takes the session.
    row("auth: sign-up, confirmed through the mailed link",
        {{200,
             [portal](S &s) {
                 return settled(s.client("gina").auth().signUp(emailOf(u"gina"_s), password,
                     {{"name", "Gina"}, {"language", "de-DE"}, {"newsletter_consent", true}},
                     portal + u"/verify-email?tryApp=true"_s));
             }, Rows::none()},
            {400, signIn(u"fresh"_s, emailOf(u"gina"_s)), Rows::none()},
            {303, [](S &s) { return s.openLink(s.lastMail(emailOf(u"gina"_s), u"confirmation"_s).value("link").toString()); },
                  Rows::none()},
            {200, [](S &s) { return settled(s.client("gina").auth().getSessionFromUrl(QUrl(s.var("location")))); },
                  Rows::none()},
            {200, [](S &s) { return settled(s.client("gina").auth().getUser()); }, Rows::none()}});
    // Signing up with a taken address answers 200, like a new sign-up.
    row("auth: sign-up with a taken address", {{200, [portal](S &s) {
                                                    return settled(s.client("fresh").auth().signUp(emailOf(u"ana"_s), password,
                                                        {{"name", "Ana"}}, portal + u"/verify-email?tryApp=true"_s));
                                                }, Rows::none()}});
    // A five-character password is refused with 422, and an address that is not one with 400.
    row("auth: sign-up refused",
        {{422, [](S &s) { return settled(s.client("fresh").auth().signUp(u"weak@conformance.test"_s, u"12345"_s, {}, {})); },
               Rows::none()},
            {400, [](S &s) { return settled(s.client("fresh").auth().signUp(u"not-an-address"_s, password, {}, {})); },
                  Rows::none()}});
    // Resending the sign-up mail to ben's confirmed address answers 200.
    row("auth: resend for a confirmed address", {{200, [portal](S &s) {
                                                      return s.client("fresh").auth().resend(
                                                          emailOf(u"ben"_s), u"signup"_s, portal + u"/verify-email"_s);
                                                  }, Rows::none()}});
    // cara asks for recovery and verifies the mailed token_hash. Reusing the old password and a
    // three-character one are both refused with 422. The new password then works for a sign-in.
    row("auth: a new password through the mailed recovery link",
        {{200,
             [portal](S &s) {
                 return s.client("cara").auth().resetPasswordForEmail(
                     emailOf(u"cara"_s), portal + u"/password-reset/update?tryApp=true"_s);
             }, Rows::none()},
            {200,
                [](S &s) {
                    return settled(s.client("cara").auth().verifyOtp(
                        u"recovery"_s, s.lastMail(emailOf(u"cara"_s), u"recovery"_s).value("token_hash").toString()));
                }, Rows::none()},
            {422, newPassword(u"cara"_s, password), Rows::none()},
            {422, newPassword(u"cara"_s, u"123"_s), Rows::none()},
            {200, newPassword(u"cara"_s, u"another-secret"_s), Rows::none()},
            {200, signIn(u"fresh"_s, emailOf(u"cara"_s), u"another-secret"_s), Rows::none()}});
    // An unknown address answers 200 like a known one. An address that is not one answers 400.
    row("auth: recovery of an unknown or invalid address",
        {{200, [](S &s) { return s.client("fresh").auth().resetPasswordForEmail(u"nobody@conformance.test"_s, {}); },
               Rows::none()},
            {400, [](S &s) { return s.client("fresh").auth().resetPasswordForEmail(u"not-an-address"_s, {}); },
                  Rows::none()}});
    // A recovery token that was never mailed is refused with 403.
    row("auth: a link that is not valid",
        {{403, [](S &s) { return settled(s.client("fresh").auth().verifyOtp(u"recovery"_s, u"pkce_0123456789abcdef"_s)); },
               Rows::none()}});
    // The access token is captured before the sign-out, which then answers 204. Asking for the
    // user with that token afterwards is refused with 403.
    row("auth: sign-out ends the session",
        {{200, signIn(u"finn"_s, emailOf(u"finn"_s)), Rows::none()},
            {200, [](S &s) { return settled(s.client("finn").auth().refreshSession()); }, Rows::none()},
            {204,
                [](S &s) {
                    s.vars.insert(u"finnToken"_s, s.client("finn").auth().currentSession()->accessToken);
                    return s.client("finn").auth().signOut(PAuthClient::SignOutScope::Local);
                }, Rows::none()},
            {403, [](S &s) { return settled(s.client("fresh").auth().getUser(s.var("finnToken"))); }, Rows::none()}});
    // After the sign-out, refreshing with the old refresh token fails with 400. The old access
    // token still reads the REST API, with no restaurants for finn.
    row("auth: sign-out ends the session's refresh, not its token",
        {{200, signIn(u"finn"_s, emailOf(u"finn"_s)), Rows::none()},
            {204,
                [](S &s) {
                    s.vars.insert(u"finnToken"_s, s.client("finn").auth().currentSession()->accessToken);
                    s.vars.insert(u"finnRefresh"_s, s.client("finn").auth().currentSession()->refreshToken);
                    return s.client("finn").auth().signOut(PAuthClient::SignOutScope::Local);
                }, Rows::none()},
            {400,
                [](S &s) {
                    return settled(
                        s.clientWithStoredToken(u"old"_s, s.var("finnToken"), s.var("finnRefresh")).auth().refreshSession());
                }, Rows::none()},
            {200, [](S &s) { return listRestaurants(s.clientWithStoredToken(u"old"_s, s.var("finnToken"))); },
                  Rows::count(0)},
            // Its token signs out nobody any more (the client signs itself out all the same).
            {403,
                [](S &s) {
                    return s.clientWithStoredToken(u"old"_s, s.var("finnToken")).auth().signOut(PAuthClient::SignOutScope::Local);
                }, Rows::none()},
            // The function refuses the token (401), and the client's refresh after it is refused too.
            {400, [](S &s) {
                 return callFunction(s.clientWithStoredToken(u"old"_s, s.var("finnToken")), u"account-request-email-change"_s,
                     {{"language", "en-US"}}, PBackendAuthorization::Session);
             }, Rows::none()}});
    // A refresh answered but lost: the token it replaced gets the session's current tokens for a while; any
    // other reuse of a replaced token ends the session's refreshes.
    row("auth: a refresh token used again",
        {{200, signIn(u"finn"_s, emailOf(u"finn"_s)), Rows::none()},
            {200,
                [](S &s) {
                    // "first" is the refresh token from the sign-in, which the refresh below
                    // replaces.
                    s.vars.insert(u"first"_s, s.client("finn").auth().currentSession()->refreshToken);
                    return settled(s.client("finn").auth().refreshSession());
                }, Rows::none()},
            {200,
                [](S &s) {
                    s.vars.insert(u"second"_s, s.client("finn").auth().currentSession()->refreshToken);
                    return settled(s.client("finn").auth().refreshSession());
                }, Rows::none()},
            {200,
                [](S &s) {
                    // "second" is the token the last refresh replaced. A new client reuses it and
                    // answers 200. The reuse of the older "first" in the next step answers 400,
                    // and after that finn's own refresh is refused too, though getUser with the
                    // access token still answers 200.
                    const PAuthSession current = *s.client("finn").auth().currentSession();
                    s.vars.insert(u"third"_s, current.refreshToken);
                    return settled(
                        s.clientWithStoredToken(u"again"_s, current.accessToken, s.var("second")).auth().refreshSession());
                }, Rows::none()},
            {400,
                [](S &s) {
                    const PAuthSession current = *s.client("finn").auth().currentSession();
                    return settled(
                        s.clientWithStoredToken(u"again"_s, current.accessToken, s.var("first")).auth().refreshSession());
                }, Rows::none()},
            {400, [](S &s) { return settled(s.client("finn").auth().refreshSession()); }, Rows::none()},
            {200, [](S &s) { return settled(s.client("finn").auth().getUser()); }, Rows::none()}});
    // A second session, "other", is signed in first. After finn's new password, "other" cannot
    // read the user or refresh, while finn's own session still can. The last step sets the
    // password back.
    row("auth: a new password ends the other sessions",
        {{200, signIn(u"other"_s, emailOf(u"finn"_s)), Rows::none()},
            {200, signIn(u"finn"_s, emailOf(u"finn"_s)), Rows::none()},
            {200, newPassword(u"finn"_s, password + u"!"_s), Rows::none()},
            {403, [](S &s) { return settled(s.client("other").auth().getUser()); }, Rows::none()},
            {400, [](S &s) { return settled(s.client("other").auth().refreshSession()); }, Rows::none()},
            {200, [](S &s) { return settled(s.client("finn").auth().getUser()); }, Rows::none()},
            {200, newPassword(u"finn"_s, password), Rows::none()}});
    // The token of a session that a new password ended signs out nobody: the session that changed the
    // password lives on.
    row("auth: a sign-out with the token of an ended session",
        {{200, signIn(u"other"_s, emailOf(u"finn"_s)), Rows::none()},
            {200, signIn(u"finn"_s, emailOf(u"finn"_s)), Rows::none()},
            {200, newPassword(u"finn"_s, password + u"!"_s), Rows::none()},
            {403, [](S &s) { return s.client("other").auth().signOut(PAuthClient::SignOutScope::Others); }, Rows::none()},
            {403, [](S &s) { return s.client("other").auth().signOut(PAuthClient::SignOutScope::Global); }, Rows::none()},
            {200, [](S &s) { return settled(s.client("finn").auth().getUser()); }, Rows::none()},
            {200, [](S &s) { return settled(s.client("finn").auth().refreshSession()); }, Rows::none()},
            {200, newPassword(u"finn"_s, password), Rows::none()}});
    // A second sign-up before confirming replaces the password. After confirming the latest mail,
    // only "other-password" signs in.
    row("auth: a sign-up again before its confirmation, and the mail again",
        {{200,
             [](S &s) {
                 return settled(s.client("hugo").auth().signUp(emailOf(u"hugo"_s), password, {{"name", "Hugo"}}, {}));
             }, Rows::none()},
            {200,
                [](S &s) {
                    return settled(
                        s.client("hugo").auth().signUp(emailOf(u"hugo"_s), u"other-password"_s, {{"name", "Ugo"}}, {}));
                }, Rows::none()},
            {200, [](S &s) { return s.client("hugo").auth().resend(emailOf(u"hugo"_s), u"signup"_s, {}); }, Rows::none()},
            {200,
                [](S &s) {
                    return settled(s.client("fresh").auth().verifyOtp(
                        u"signup"_s, s.lastMail(emailOf(u"hugo"_s), u"confirmation"_s).value("token_hash").toString()));
                }, Rows::none()},
            {200, signIn(u"fresh"_s, emailOf(u"hugo"_s), u"other-password"_s), Rows::none()},
            {400, signIn(u"fresh"_s, emailOf(u"hugo"_s)), Rows::none()}});
    // After a second recovery mail, the first token_hash is refused with 403 and the latest one is
    // accepted.
    row("auth: recovery asked twice, the older link void",
        {{200, [](S &s) { return s.client("fresh").auth().resetPasswordForEmail(emailOf(u"ida"_s), {}); }, Rows::none()},
            {200,
                [](S &s) {
                    s.vars.insert(u"firstLink"_s, s.lastMail(emailOf(u"ida"_s), u"recovery"_s).value("token_hash").toString());
                    return s.client("fresh").auth().resetPasswordForEmail(emailOf(u"ida"_s), {});
                }, Rows::none()},
            {403, [](S &s) { return settled(s.client("fresh").auth().verifyOtp(u"recovery"_s, s.var("firstLink"))); },
                  Rows::none()},
            {200, [](S &s) {
                 return settled(s.client("fresh").auth().verifyOtp(
                     u"recovery"_s, s.lastMail(emailOf(u"ida"_s), u"recovery"_s).value("token_hash").toString()));
             }, Rows::none()}});
    // Refused with 401, and the client's one refresh after it refused too.
    row("auth: a token the backend never issued",
        {{400, [](S &s) { return listRestaurants(s.clientWithStoredToken(u"forged"_s, u"forged-token"_s)); },
               Rows::none()}});

    // ---- account functions
    // A function called with a body that is given (a QJsonObject) or made on the backend (from its mails).
    const auto function = [](const QString &caller, const QString &name, auto body, bool session) -> Call {
        // if constexpr chooses at compile time whether body is a function of the Side, evaluated
        // in the step so it can read that backend's mails, or a fixed QJsonObject. session picks
        // the caller's session or only the anon key as authorization.
        return [=](S &s) {
            QJsonObject made;
            if constexpr (std::is_invocable_v<decltype(body), S &>)
                made = body(s);
            else
                made = body;
            return callFunction(
                s.client(caller), name, made, session ? PBackendAuthorization::Session : PBackendAuthorization::AnonKey);
        };
    };
    // A function of the Side that reads the token of the latest mail of a kind to an owner's
    // address.
    const auto mailToken = [](const QString &owner, const QString &kind) {
        return [=](S &s) { return s.lastMail(emailOf(owner), kind).value("token").toString(); };
    };
    // dora asks for an address change. Verifying with ben's address answers 409. A new request, a
    // bad address (400) and a valid one follow. The confirmation mail's token completes the change
    // once, and reusing it answers 400. dora then signs in at the new address.
    row("account: the e-mail address changed in three steps",
        {{200, signIn(u"dora"_s, emailOf(u"dora"_s)), Rows::none()},
            {200, function(u"dora"_s, u"account-request-email-change"_s, QJsonObject{{"language", "de-DE"}}, true),
                  Rows::none()},
            {409,
                function(
                    u"fresh"_s, u"account-verify-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{{"token", mailToken(u"dora"_s, u"email_change_request"_s)(s)},
                            {"newEmail", emailOf(u"ben"_s)}, {"language", "de-DE"}};
                    },
                    false),
                Rows::none()},
            {200, function(u"dora"_s, u"account-request-email-change"_s, QJsonObject{{"language", "en-US"}}, true),
                  Rows::none()},
            {400,
                function(
                    u"fresh"_s, u"account-verify-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{
                            {"token", mailToken(u"dora"_s, u"email_change_request"_s)(s)}, {"newEmail", "not-an-address"}};
                    },
                    false),
                Rows::none()},
            {200,
                function(
                    u"fresh"_s, u"account-verify-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{{"token", mailToken(u"dora"_s, u"email_change_request"_s)(s)},
                            {"newEmail", "dora.new@conformance.test"}, {"language", "en-US"}};
                    },
                    false),
                Rows::none()},
            {200,
                function(
                    u"fresh"_s, u"account-complete-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{
                            {"token",
                                s.lastMail(u"dora.new@conformance.test"_s, u"email_change_confirm"_s).value("token").toString()},
                            {"language", "en-US"}};
                    },
                    false),
                Rows::none()},
            {400,
                function(
                    u"fresh"_s, u"account-complete-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{{"token",
                            s.lastMail(u"dora.new@conformance.test"_s, u"email_change_confirm"_s).value("token").toString()}};
                    },
                    false),
                Rows::none()},
            {200, signIn(u"fresh"_s, u"dora.new@conformance.test"_s), Rows::none()}});
    // Without a session the request answers 401. Without a token, or with an unknown one, the
    // other two answer 400.
    row("account: refused without a session or a token",
        {{401, function(u"fresh"_s, u"account-request-email-change"_s, QJsonObject{{"language", "en-US"}}, false),
               Rows::none()},
            {400, function(u"fresh"_s, u"account-verify-email-change"_s, QJsonObject{{"newEmail", "a@b.test"}}, false),
                  Rows::none()},
            {400,
                function(u"fresh"_s, u"account-complete-account-deletion"_s, QJsonObject{{"token", "nope"}}, false),
                    Rows::none()}});
    // eve creates a restaurant, asks for deletion and completes it with the mailed token.
    // Afterwards she can no longer sign in.
    row("account: deleted with everything of it",
        {{200, signIn(u"eve"_s, emailOf(u"eve"_s)), Rows::none()},
            {201, [](S &s) { return createRestaurant(s.client("eve"), s.var("eve"), u"Eve's"_s); }, Rows::none()},
            {200, function(u"eve"_s, u"account-request-account-deletion"_s, QJsonObject{{"language", "en-US"}}, true),
                  Rows::none()},
            {200,
                function(
                    u"fresh"_s, u"account-complete-account-deletion"_s,
                    [=](S &s) {
                        return QJsonObject{{"token", mailToken(u"eve"_s, u"account_deletion"_s)(s)}};
                    },
                    false),
                Rows::none()},
            {400, signIn(u"fresh"_s, emailOf(u"eve"_s)), Rows::none()}});
    // gus asks for deletion and for an address change, then sets a new password. Both tokens
    // mailed before the change are refused with 400, and the new password signs in.
    row("account: a password change voids the links mailed before it",
        {{200, signIn(u"gus"_s, emailOf(u"gus"_s)), Rows::none()},
            {200, function(u"gus"_s, u"account-request-account-deletion"_s, QJsonObject{{"language", "en-US"}}, true),
                  Rows::none()},
            {200, function(u"gus"_s, u"account-request-email-change"_s, QJsonObject{{"language", "en-US"}}, true),
                  Rows::none()},
            {200, newPassword(u"gus"_s, u"another-secret"_s), Rows::none()},
            {400,
                function(
                    u"fresh"_s, u"account-complete-account-deletion"_s,
                    [=](S &s) {
                        return QJsonObject{{"token", mailToken(u"gus"_s, u"account_deletion"_s)(s)}};
                    },
                    false),
                Rows::none()},
            {400,
                function(
                    u"fresh"_s, u"account-verify-email-change"_s,
                    [=](S &s) {
                        return QJsonObject{{"token", mailToken(u"gus"_s, u"email_change_request"_s)(s)},
                            {"newEmail", "gus.new@conformance.test"}, {"language", "en-US"}};
                    },
                    false),
                Rows::none()},
            {200, signIn(u"fresh"_s, emailOf(u"gus"_s), u"another-secret"_s), Rows::none()}});
    // An unknown function name answers 404.
    row("functions: an unknown one",
        {{404, function(u"ana"_s, u"no-such-function"_s, QJsonObject(), true), Rows::none()}});

    // ---- what the gateway refuses
    row("rest: an unknown table", {{404, [](S &s) { return settled(s.client("ana").from(u"guests"_s).select().list()); },
                                         Rows::none()}});
    // An unknown operator, an unknown column and a value that is not an id in an id filter are
    // each refused with 400.
    row("rest: an unknown operator",
        {{400, [](S &s) { return settled(s.client("ana").from(u"feedbacks"_s).select().anyOf(u"rating.about.5"_s).list()); },
               Rows::none()}});
    row("rest: an unknown column",
        {{400, [](S &s) { return settled(s.client("ana").from(u"feedbacks"_s).select().eq(u"colour"_s, u"red"_s).list()); },
               Rows::none()}});
    row("rest: not an id",
        {{400, [](S &s) { return settled(s.client("ana").from(u"feedbacks"_s).select().eq(u"id"_s, u"nope"_s).list()); },
               Rows::none()}});
    // Rating 6 matches no feedback, and rating 1 matches fd and ff. single() answers 406 for both.
    row("rest: a single object of none",
        {{406, [](S &s) { return settled(s.client("ana").from(u"feedbacks"_s).select().eq(u"rating"_s, 6).single()); },
               Rows::none()}});
    row("rest: a single object of several",
        {{406, [](S &s) { return settled(s.client("ana").from(u"feedbacks"_s).select().eq(u"rating"_s, 1).single()); },
               Rows::none()}});

    // ---- public storage
    row("storage: a public file and a missing one",
        {{200,
             [](S &s) {
                 // The path is opened like a link, without the backend client. Its body is
                 // compared by hash, so both backends must serve the same file. A missing name
                 // answers 404.
                 return s.openLink(s.url.toString() + u"/storage/v1/object/public/parlivo_public/demo/trattoria-aurora.png"_s);
             }, Rows::none()},
            {404, [](S &s) {
                 return s.openLink(s.url.toString() + u"/storage/v1/object/public/parlivo_public/demo/missing.png"_s);
             }, Rows::none()}});
}

} // namespace PConformance

using TestFakeBackendConformance = PConformance::TestFakeBackendConformance;
// A main without a GUI that runs this test object.
P_TEST_GUILESS_MAIN(TestFakeBackendConformance)
#include "test_fake_backend_conformance.moc"
