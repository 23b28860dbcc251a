// bench_devserver: the local backend with a large restaurant. Starts a parlivo-devserver on a fresh data folder,
// seeds 100 000 generated feedback rows through the test hook, then reads them all in pages of 1 000 the way the
// dashboard does (keyset pages ordered by creation time and id, the first one with the exact count), and the way
// a client paging by offset and limit would, several times each; then counts them with HEAD and asks the
// issue-theme function with new fingerprints (never cached). Prints one JSON line per figure:
// {"name", "median", "p95", "unit"}. Goals: a page's p95 under 0.3 s, the whole read under 15 s.
// Then, on a server of its own with a restaurant of 5 000 rows, the load of many clients at once: 200 keep-alive
// connections (--load-connections) ask in turn for a feed page, the newest five feedbacks and a dashboard page of
// 1 000 rows, each its next request as soon as its answer is in, for 15 s (--load-seconds): answers per second,
// their latency (median, p95), the server's own CPU time per answer, its highest resident memory (its peak, started
// over before the load), the one left once the connections are closed (when it has settled) and the one 10 s after
// they closed. --load runs only that part.
// Then, on a server that confirms sign-ups by mail, what a sign-up (of a new address, of one waiting for its
// confirmation and of one with a confirmed account), a wrong password, a recovery and a resent confirmation cost
// for addresses with an account and without, 100 of each kind in turns (--account-samples): each kind's time, and
// how well the time tells an address with an account from one without (the AUC of the two kinds' times, 0.5 when
// no better than a coin, and the difference of their medians), so that their time tells nobody which addresses
// have accounts. --accounts runs only that part.
//
//   bench_devserver [--rows N] [--runs N] [--devserver PATH] [--load-seconds S] [--load-connections N] [--load]
//                   [--accounts] [--account-samples N]
#include "bench/support/bench_devserver.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

using PBench::err;
using PBench::runEventsFor;
using PBench::fail;
using PBench::Stats;
using PBench::statsOf;

// `object` as compact JSON text, for request bodies.
QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct Reply
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key == name)
                return value;
        }
        return {};
    }
};

// One keep-alive connection, as the application's HTTP client keeps one.
class Connection
{
public:
    explicit Connection(quint16 port)
        : m_port(port)
    {
    }

    Reply send(const QByteArray& method, const QByteArray& target, const QList<QPair<QByteArray, QByteArray>>& headers,
               const QByteArray& body = {})
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                m_socket.abort();
                m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
                if (!m_socket.waitForConnected(10000))
                    return {};
            }
            QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n";
            for (const auto& [name, value] : headers)
                request += name + ": " + value + "\r\n";
            if (!body.isEmpty() || method == "POST")
                request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
            request += "\r\n" + body;
            m_socket.write(request);
            if (std::optional<Reply> reply = read(method == "HEAD"))
                return *reply;
        }
        return {};
    }

private:
    std::optional<Reply> read(bool headOnly)
    {
        QByteArray buffer;
        qsizetype headEnd = -1;
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
            if (!m_socket.waitForReadyRead(60000))
                return std::nullopt;
            buffer += m_socket.readAll();
        }
        Reply reply;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        reply.status = lines.value(0).split(' ').value(1).toInt();
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            reply.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
            if (line.left(colon).toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (headOnly)
            length = 0;
        buffer.remove(0, headEnd + 4);
        while (buffer.size() < length) {
            if (!m_socket.waitForReadyRead(60000))
                return std::nullopt;
            buffer += m_socket.readAll();
        }
        reply.body = buffer.left(length);
        if (reply.header("connection") == "close")
            m_socket.disconnectFromHost();
        return reply;
    }

    quint16 m_port;
    QTcpSocket m_socket;
};

void printFigure(const QString& name, double median, double p95, const QString& unit)
{
    PBench::print(name, median, p95, unit, {}, 4);
}

void printFigure(const QString& name, const Stats& stats, const QString& unit)
{
    PBench::print(name, stats, unit, {}, 4);
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The CPU time process `pid` has used so far (user and system, all its threads), in seconds; 0 when unknown.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the program's name, which is in parentheses and may hold blanks: utime and stime are the
    // 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

int run(QCoreApplication& application);

// A parlivo-devserver with the test hooks, on a fresh data folder.
class Server : public PBench::DevServerProcess
{
public:
    Server(const QString& program, const QStringList& extraArguments)
        : DevServerProcess(program, QStringLiteral("parlivo-bench-devserver-XXXXXX"), QStringList{QStringLiteral("--test-hooks")} + extraArguments)
    {
    }
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// An owner of the server's with a restaurant of 40 tables and generated feedback over the last 180 days.
struct Restaurant
{
    Headers owner; // apikey and the owner's bearer token
    QByteArray id;
    double seedSeconds = 0; // what the generator took for the rows
};

Restaurant seedRestaurant(Connection& connection, const Server& server, int rows)
{
    const Reply signUp = connection.send("POST", "/auth/v1/signup", {{"apikey", server.anonKey}, {"Authorization", "Bearer " + server.anonKey}},
                                         compactJson({{"email", "bench@example.test"}, {"password", "bench-secret"}}));
    const QJsonObject session = QJsonDocument::fromJson(signUp.body).object();
    const QByteArray token = session.value(QLatin1String("access_token")).toString().toLatin1();
    if (token.isEmpty())
        fail(QStringLiteral("sign-up failed: %1").arg(QString::fromUtf8(signUp.body)));
    Restaurant restaurant;
    restaurant.owner = {{"apikey", server.anonKey}, {"Authorization", "Bearer " + token}};
    const Reply created = connection.send(
        "POST", "/rest/v1/restaurants?select=id", restaurant.owner + Headers{{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}},
        compactJson({{"owner_id", session.value(QLatin1String("user")).toObject().value(QLatin1String("id"))}, {"name", "Grand Bench"}}));
    restaurant.id = QJsonDocument::fromJson(created.body).object().value(QLatin1String("id")).toString().toLatin1();
    if (restaurant.id.isEmpty())
        fail(QStringLiteral("cannot create the restaurant: %1").arg(QString::fromUtf8(created.body)));
    QJsonArray labels;
    for (int i = 1; i <= 40; ++i)
        labels.append(QStringLiteral("Table %1").arg(i));
    connection.send("POST", "/rest/v1/rpc/create_restaurant_tables_bulk", restaurant.owner,
                    compactJson({{"p_restaurant_id", QString::fromLatin1(restaurant.id)}, {"p_labels", labels}}));

    // One call of the generator hook.
    const QDateTime until = QDateTime::currentDateTimeUtc();
    QElapsedTimer seedTimer;
    seedTimer.start();
    const Reply seeded = connection.send("POST", "/_dev/feedback/generate", {{"Authorization", "Bearer " + server.devKey}},
                                         compactJson({{"restaurantId", QString::fromLatin1(restaurant.id)}, {"count", rows},
                                                      {"since", until.addDays(-180).toString(Qt::ISODateWithMs)},
                                                      {"until", until.toString(Qt::ISODateWithMs)}, {"seed", 1}}));
    restaurant.seedSeconds = seconds(seedTimer);
    if (seeded.status != 201)
        fail(QStringLiteral("seeding failed: %1 %2").arg(seeded.status).arg(QString::fromUtf8(seeded.body)));
    return restaurant;
}

// One keep-alive client of the load: it sends its requests in turn, each as soon as the answer before it is in,
// and notes the time each answer took.
class LoadClient : public QObject
{
public:
    LoadClient(quint16 port, const QList<QByteArray>& requests)
        : m_requests(requests)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { sendNext(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { take(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_done)
                ++failures;
            m_done = true;
        });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    // No request after the one under way.
    void stop()
    {
        m_stopping = true;
        if (!m_waiting)
            m_done = true;
    }
    bool done() const { return m_done; }

    QList<double> latencies; // seconds, of the answers that came
    int failures = 0;        // answers other than 200, and connections the server ended

private:
    void sendNext()
    {
        m_waiting = false;
        if (m_stopping) {
            m_done = true;
            return;
        }
        m_waiting = true;
        m_timer.start();
        m_socket.write(m_requests.at(m_next++ % m_requests.size()));
    }

    void take()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            if (m_answerSize < 0) {
                const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QByteArray head = m_buffer.left(headEnd).toLower();
                const qsizetype at = head.indexOf("\r\ncontent-length:");
                const qint64 length = at < 0 ? 0 : head.mid(at + 17).split('\r').value(0).trimmed().toLongLong();
                m_answerSize = headEnd + 4 + length;
            }
            if (m_buffer.size() < m_answerSize)
                return;
            if (m_buffer.mid(9, 3) != "200")
                ++failures;
            m_buffer.remove(0, m_answerSize);
            m_answerSize = -1;
            latencies.append(seconds(m_timer));
            sendNext();
        }
    }

    QTcpSocket m_socket;
    QList<QByteArray> m_requests;
    qsizetype m_next = 0;
    QElapsedTimer m_timer;
    QByteArray m_buffer;
    qint64 m_answerSize = -1; // head and body of the answer under way, once its head is in
    bool m_waiting = false;
    bool m_stopping = false;
    bool m_done = false;
};

// Many clients at once, each on a keep-alive connection of its own, as long as `loadSeconds`: what the server
// answers per second, how long an answer takes, and what the server holds once the clients are gone.
void loadFigures(const QString& program, double loadSeconds, int connections)
{
    err() << "load: " << connections << " connections for " << loadSeconds << " s…\n";
    err().flush();
    const Server server(program, {QStringLiteral("--auto-confirm")});
    Connection setUp(server.port);
    const Restaurant restaurant = seedRestaurant(setUp, server, 5000);
    const qint64 pid = server.pid();

    // What the feedback page and the dashboard ask, in turn: a feed page, the newest five feedbacks, and the first
    // page of a period of the dashboard (1 000 rows, counted).
    QByteArray headers = "Host: 127.0.0.1:" + QByteArray::number(server.port) + "\r\n";
    for (const auto& [name, value] : restaurant.owner)
        headers += name + ": " + value + "\r\n";
    const QByteArray feedBody = compactJson({{"p_restaurant_id", QString::fromLatin1(restaurant.id)}, {"p_polarity_scope", "all"}, {"p_limit", 20}});
    const QByteArray feedbacks = "/rest/v1/feedbacks?select=id,restaurant_id,table_id,rating,comment,tags,negative_tags,ai_analysis,created_at"
                                 "&restaurant_id=eq." + restaurant.id;
    const QList<QByteArray> requests{
        "POST /rest/v1/rpc/feedback_feed_page HTTP/1.1\r\n" + headers + "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(feedBody.size()) + "\r\n\r\n" + feedBody,
        "GET " + feedbacks + "&order=created_at.desc.nullsfirst&limit=5 HTTP/1.1\r\n" + headers + "\r\n",
        "GET " + feedbacks + "&order=created_at.asc.nullslast,id.asc.nullslast&limit=1000 HTTP/1.1\r\n" + headers
            + "Prefer: count=exact\r\n\r\n"};

    const double before = PBench::statusMiB("VmRSS", pid);
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < connections; ++i)
        clients.push_back(std::make_unique<LoadClient>(server.port, requests));
    // The server is this program's child: its peak is started over here and read once the load is over.
    if (!PBench::resetPeakMemory(pid))
        fail(QStringLiteral("cannot start the peak resident memory of the devserver over"));
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer timer;
    timer.start();
    runEventsFor(int(loadSeconds * 1000), [] { return false; });
    const double elapsed = seconds(timer);
    const double cpuDuring = cpuSeconds(pid) - cpuBefore;
    qsizetype answered = 0;
    for (const auto& client : clients) {
        client->stop();
        answered += client->latencies.size();
    }
    runEventsFor(60000, [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->done(); }); });
    QList<double> latencies;
    int failures = 0;
    for (const auto& client : clients) {
        latencies += client->latencies;
        failures += client->failures;
    }
    clients.clear();
    QElapsedTimer sinceClosed;
    sinceClosed.start();
    const double highest = PBench::statusMiB("VmHWM", pid);

    // Settled: the connections are gone and the server gave back what it gives back; and what it holds 10 s after
    // the connections closed, however it settled.
    const double settled = PBench::settledResidentMiB(pid);
    runEventsFor(int(std::max<qint64>(0, 10000 - sinceClosed.elapsed())), [] { return false; });
    const double tenSecondsAfter = PBench::statusMiB("VmRSS", pid);
    if (!server.isRunning())
        fail(QStringLiteral("the devserver stopped under the load"));

    const double perSecond = answered / elapsed;
    const Stats latency = statsOf(latencies);
    err() << "load: " << answered << " answers in " << elapsed << " s (" << failures << " failed), resident " << before
          << " MiB before, " << highest << " MiB at the highest, " << settled << " MiB after, " << tenSecondsAfter
          << " MiB 10 s after\n";
    err().flush();
    PBench::print(QStringLiteral("devserver.load_%1_connections_answers_per_second").arg(connections), perSecond, perSecond,
                  QStringLiteral("1/s"), {}, 0);
    printFigure(QStringLiteral("devserver.load_%1_connections_latency").arg(connections), latency, QStringLiteral("s"));
    printFigure(QStringLiteral("devserver.load_failed_answers"), failures, failures, QStringLiteral("count"));
    // The server's own CPU time (all its threads, PostgreSQL's aside) per answer: what a busy machine changes
    // least, and what the threads' waiting for one another adds to.
    const double cpuPerAnswer = answered > 0 ? cpuDuring / double(answered) * 1e6 : 0;
    PBench::print(QStringLiteral("devserver.load_server_cpu_per_answer"), cpuPerAnswer, cpuPerAnswer, QStringLiteral("us"), {}, 0);
    PBench::print(QStringLiteral("devserver.load_resident_highest"), highest, highest, QStringLiteral("MiB"), {}, 1);
    PBench::print(QStringLiteral("devserver.load_resident_after_close"), settled, settled, QStringLiteral("MiB"), {}, 1);
    PBench::print(QStringLiteral("devserver.load_resident_10_s_after_close"), tenSecondsAfter, tenSecondsAfter, QStringLiteral("MiB"), {}, 1);
}

// The probability that a sample of `a` is longer than one of `b` (ties count half): 0.5 when their times tell
// the two apart no better than a coin, 1 or 0 when every sample of one is longer than every one of the other.
double separation(const QList<double>& a, const QList<double>& b)
{
    double longer = 0;
    for (const double x : a) {
        for (const double y : b)
            longer += x > y ? 1.0 : x == y ? 0.5 : 0.0;
    }
    return a.isEmpty() || b.isEmpty() ? 0.5 : longer / (double(a.size()) * double(b.size()));
}

// Sign-ups, password grants, recoveries and resent confirmations for addresses with and without an account: what
// each costs the server, and how well the time of an answer tells the kinds apart.
void accountFigures(const QString& program, int samples)
{
    err() << "accounts…\n";
    err().flush();
    // Mail confirms sign-ups; no interval between mails and no limits, so that every request does its work.
    const Server server(program, {QStringLiteral("--mail-interval"), QStringLiteral("0"), QStringLiteral("--sign-ups-per-5-minutes"),
                                  QStringLiteral("0"), QStringLiteral("--mails-per-hour"), QStringLiteral("0")});
    Connection connection(server.port);
    const QList<QPair<QByteArray, QByteArray>> anonymous{{"apikey", server.anonKey}, {"Authorization", "Bearer " + server.anonKey}};
    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const auto post = [&](const QByteArray& target, const QJsonObject& body) { return connection.send("POST", target, anonymous, json(body)); };
    const auto address = [](const char* kind, int i) { return QStringLiteral("bench-%1-%2@example.test").arg(QLatin1String(kind)).arg(i); };
    const QJsonObject challenge{{"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, {"code_challenge_method", "s256"}};
    // A sign-up as the application sends it: with a code challenge and data.
    const auto signUpBody = [&](const QString& email) {
        QJsonObject body = challenge;
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("password"), QStringLiteral("bench-secret"));
        body.insert(QStringLiteral("data"), QJsonObject{{"name", "Bench"}, {"language", "en-US"}});
        return body;
    };

    // Owners with confirmed addresses, signed up and confirmed through the mailed token hash, and addresses
    // waiting for their confirmation. An owner takes at most five wrong passwords (ten within five minutes
    // would lock its grants).
    const int owners = std::max(4, (samples + 4) / 5);
    constexpr int pending = 8;
    for (int i = 0; i < owners; ++i) {
        if (post("/auth/v1/signup", {{"email", address("owner", i)}, {"password", "bench-secret"}}).status != 200)
            fail(QStringLiteral("cannot sign up the owners"));
        const Reply mails = connection.send("GET", "/_dev/outbox?kind=confirmation&email=" + QUrl::toPercentEncoding(address("owner", i)),
                                            {{"Authorization", "Bearer " + server.devKey}});
        const QString hash = QJsonDocument::fromJson(mails.body).array().last().toObject().value(QLatin1String("token_hash")).toString();
        if (post("/auth/v1/verify", {{"type", "signup"}, {"token_hash", hash}}).status != 200)
            fail(QStringLiteral("cannot confirm the owners"));
    }
    for (int i = 0; i < pending; ++i) {
        if (post("/auth/v1/signup", signUpBody(address("pending", i))).status != 200)
            fail(QStringLiteral("cannot sign up the addresses waiting for their confirmation"));
    }

    struct Kind
    {
        QString name;
        QByteArray target;
        int status;
        std::function<QJsonObject(int)> body;
        QList<double> times;
    };
    QList<Kind> kinds{
        {QStringLiteral("sign_up_new_address"), "/auth/v1/signup", 200, [&](int i) { return signUpBody(address("new", i)); }, {}},
        {QStringLiteral("sign_up_pending_address"), "/auth/v1/signup", 200, [&](int i) { return signUpBody(address("pending", i % pending)); }, {}},
        {QStringLiteral("sign_up_confirmed_address"), "/auth/v1/signup", 200, [&](int i) { return signUpBody(address("owner", i % owners)); }, {}},
        {QStringLiteral("wrong_password_existing_account"), "/auth/v1/token?grant_type=password", 400,
         [&](int i) { return QJsonObject{{"email", address("owner", i % owners)}, {"password", "wrong-secret"}}; }, {}},
        {QStringLiteral("password_unknown_address"), "/auth/v1/token?grant_type=password", 400,
         [&](int i) { return QJsonObject{{"email", address("nobody", i)}, {"password", "wrong-secret"}}; }, {}},
        {QStringLiteral("recover_existing_account"), "/auth/v1/recover", 200,
         [&](int i) {
             QJsonObject body = challenge;
             body.insert(QStringLiteral("email"), address("owner", i % owners));
             return body;
         }, {}},
        {QStringLiteral("recover_unknown_address"), "/auth/v1/recover", 200,
         [&](int i) {
             QJsonObject body = challenge;
             body.insert(QStringLiteral("email"), address("nobody", i));
             return body;
         }, {}},
        {QStringLiteral("resend_pending_address"), "/auth/v1/resend", 200,
         [&](int i) { return QJsonObject{{"email", address("pending", i % pending)}, {"type", "signup"}}; }, {}},
        {QStringLiteral("resend_unknown_address"), "/auth/v1/resend", 200,
         [&](int i) { return QJsonObject{{"email", address("nobody", i)}, {"type", "signup"}}; }, {}},
    };
    // The kinds in turns, each turn in an order of its own (shuffled, the same in every run), so that a busy
    // moment of the machine, the place in the turn and the request before fall on all of them alike.
    QList<qsizetype> order(kinds.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffling(20240101);
    for (int i = 0; i < samples; ++i) {
        std::shuffle(order.begin(), order.end(), shuffling);
        for (const qsizetype k : order) {
            Kind& kind = kinds[k];
            const QByteArray body = json(kind.body(i));
            QElapsedTimer timer;
            timer.start();
            const Reply reply = connection.send("POST", kind.target, anonymous, body);
            kind.times.append(seconds(timer));
            if (reply.status != kind.status)
                fail(QStringLiteral("%1 answered %2: %3").arg(kind.name).arg(reply.status).arg(QString::fromUtf8(reply.body.left(300))));
        }
    }
    for (const Kind& kind : kinds)
        printFigure(QStringLiteral("devserver.") + kind.name, statsOf(kind.times), QStringLiteral("s"));
    // How well the time tells an address with an account from one without: 0.5 is no better than a coin.
    const auto timesOf = [&kinds](const QString& name) {
        return std::find_if(kinds.cbegin(), kinds.cend(), [&name](const Kind& kind) { return kind.name == name; })->times;
    };
    const auto compare = [&timesOf](const QString& name, const QString& first, const QString& second) {
        const QList<double> a = timesOf(first);
        const QList<double> b = timesOf(second);
        const double auc = separation(a, b);
        const double difference = statsOf(a).median - statsOf(b).median;
        PBench::print(QStringLiteral("devserver.timing_%1").arg(name), auc, auc, QStringLiteral("AUC"),
                      {{QStringLiteral("median_difference_ms"), std::round(difference * 1e5) / 1e2}}, 3);
    };
    compare(QStringLiteral("sign_up_confirmed_vs_new"), QStringLiteral("sign_up_confirmed_address"), QStringLiteral("sign_up_new_address"));
    compare(QStringLiteral("sign_up_confirmed_vs_pending"), QStringLiteral("sign_up_confirmed_address"),
            QStringLiteral("sign_up_pending_address"));
    compare(QStringLiteral("sign_up_pending_vs_new"), QStringLiteral("sign_up_pending_address"), QStringLiteral("sign_up_new_address"));
    compare(QStringLiteral("password_existing_vs_unknown"), QStringLiteral("wrong_password_existing_account"),
            QStringLiteral("password_unknown_address"));
    compare(QStringLiteral("recover_existing_vs_unknown"), QStringLiteral("recover_existing_account"), QStringLiteral("recover_unknown_address"));
    compare(QStringLiteral("resend_pending_vs_unknown"), QStringLiteral("resend_pending_address"), QStringLiteral("resend_unknown_address"));
}

}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return PBench::runFailing("bench_devserver", [&application] { return run(application); });
}

namespace {

int run(QCoreApplication& application)
{
    PBench::Options options(QStringLiteral("Seeds the local backend with generated feedback and reads it as the dashboard does."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Feedback rows to seed."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption serverOption(QStringLiteral("devserver"), QStringLiteral("The parlivo-devserver program."), QStringLiteral("PATH"),
                                          QStringLiteral(PARLIVO_BINARY_DIR "/bin/parlivo-devserver"));
    const QCommandLineOption loadSecondsOption(QStringLiteral("load-seconds"), QStringLiteral("How long the load of many clients lasts."),
                                               QStringLiteral("S"), QStringLiteral("15"));
    const QCommandLineOption loadConnectionsOption(QStringLiteral("load-connections"), QStringLiteral("Keep-alive connections of the load."),
                                                   QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption loadOption(QStringLiteral("load"), QStringLiteral("Only the load of many clients."));
    const QCommandLineOption accountsOption(QStringLiteral("accounts"),
                                            QStringLiteral("Only the figures of sign-ups, passwords, recoveries and resent mails."));
    const QCommandLineOption accountSamplesOption(QStringLiteral("account-samples"),
                                                  QStringLiteral("Requests of each kind for the figures of sign-ups, passwords, recoveries and resent mails."),
                                                  QStringLiteral("N"), QStringLiteral("100"));
    parser.addOptions({rowsOption, serverOption, loadSecondsOption, loadConnectionsOption, loadOption, accountsOption, accountSamplesOption});
    options.process(application);
    const int rows = parser.value(rowsOption).toInt();
    // Whole reads of each kind.
    const int runs = options.runs(3);
    const double loadSeconds = parser.value(loadSecondsOption).toDouble();
    const int loadConnections = parser.value(loadConnectionsOption).toInt();
    if (rows < 1)
        fail(QStringLiteral("--rows must be at least 1"));
    if (!(loadSeconds > 0) || loadConnections < 1)
        fail(QStringLiteral("--load-seconds and --load-connections must be above 0"));
    const int accountSamples = parser.value(accountSamplesOption).toInt();
    if (accountSamples < 1)
        fail(QStringLiteral("--account-samples must be at least 1"));
    const QString program = parser.value(serverOption);

    if (parser.isSet(accountsOption)) {
        accountFigures(program, accountSamples);
        return 0;
    }
    if (parser.isSet(loadOption)) {
        loadFigures(program, loadSeconds, loadConnections);
        return 0;
    }

    const Server server(program, {QStringLiteral("--auto-confirm")});
    Connection connection(server.port);
    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    err() << "seeding " << rows << " rows…\n";
    err().flush();
    const Restaurant seeded = seedRestaurant(connection, server, rows);
    const QByteArray restaurant = seeded.id;
    const Headers owner = seeded.owner;
    printFigure(QStringLiteral("devserver.seed_feedback_%1_rows").arg(rows), seeded.seedSeconds, seeded.seedSeconds, QStringLiteral("s"));

    // Every row of the restaurant in pages of 1 000, ordered by creation time and id: by keyset, as the dashboard
    // reads (each page starts after the last row of the one before), and by offset.
    const QByteArray columns = "/rest/v1/feedbacks?select=id,restaurant_id,table_id,rating,comment,tags,negative_tags,ai_analysis,created_at"
                               "&restaurant_id=eq." + restaurant;
    const QByteArray order = "&order=created_at.asc.nullslast,id.asc.nullslast&limit=1000";
    const QByteArray base = columns + "&order=created_at.asc.nullslast,id.asc.nullslast";
    struct ReadFigures
    {
        QList<double> pages;
        QList<double> wholeReads;
        qint64 bytes = 0;
    };
    // Only the requests are timed: parsing the pages is the client's work, not the server's.
    const auto readAll = [&](bool keyset, const char* label) {
        ReadFigures figures;
        for (int run = 0; run < runs; ++run) {
            double whole = 0;
            qint64 read = 0;
            QString lastTime;
            QString lastId;
            for (qint64 offset = 0;; offset += 1000) {
                QByteArray target = columns + order;
                QList<QPair<QByteArray, QByteArray>> headers = owner;
                if (keyset && offset > 0) {
                    const QByteArray time = QUrl::toPercentEncoding(QLatin1Char('"') + lastTime + QLatin1Char('"'));
                    const QByteArray id = QUrl::toPercentEncoding(QLatin1Char('"') + lastId + QLatin1Char('"'));
                    target += "&created_at=gte." + QUrl::toPercentEncoding(lastTime) + "&or=(created_at.gt." + time
                        + ",and(created_at.eq." + time + ",id.gt." + id + "))";
                } else if (keyset) {
                    headers.append(qMakePair(QByteArray("Prefer"), QByteArray("count=exact")));
                } else {
                    target += "&offset=" + QByteArray::number(offset);
                }
                QElapsedTimer page;
                page.start();
                const Reply reply = connection.send("GET", target, headers);
                figures.pages.append(seconds(page));
                whole += figures.pages.last();
                if (figures.pages.last() > 0.3)
                    err() << "slow page (" << label << "): run " << (run + 1) << ", page " << (offset / 1000) << ": " << figures.pages.last() << " s\n";
                if (reply.status != 200)
                    fail(QStringLiteral("page at %1 failed: %2 %3").arg(offset).arg(reply.status).arg(QString::fromUtf8(reply.body.left(300))));
                const QJsonArray rowsRead = QJsonDocument::fromJson(reply.body).array();
                read += rowsRead.size();
                figures.bytes += reply.body.size();
                if (rowsRead.size() < 1000)
                    break;
                lastTime = rowsRead.last().toObject().value(QLatin1String("created_at")).toString();
                lastId = rowsRead.last().toObject().value(QLatin1String("id")).toString();
            }
            figures.wholeReads.append(whole);
            if (read != rows)
                fail(QStringLiteral("read %1 rows instead of %2 (%3)").arg(read).arg(rows).arg(QLatin1String(label)));
            err() << "whole read " << (run + 1) << " (" << label << "): " << figures.wholeReads.last() << " s\n";
            err().flush();
        }
        return figures;
    };
    const ReadFigures keysetRead = readAll(true, "keyset");
    const ReadFigures offsetRead = readAll(false, "offset");
    const Stats page = statsOf(keysetRead.pages);
    printFigure(QStringLiteral("devserver.dashboard_page_1000_rows"), page, QStringLiteral("s"));
    printFigure(QStringLiteral("devserver.dashboard_page_1000_rows_worst"), page.max, page.max, QStringLiteral("s"));
    const Stats whole = statsOf(keysetRead.wholeReads);
    printFigure(QStringLiteral("devserver.dashboard_whole_read_%1_rows").arg(rows), whole, QStringLiteral("s"));
    const double pageSize = double(keysetRead.bytes) / keysetRead.pages.size() / 1024.0 / 1024.0;
    printFigure(QStringLiteral("devserver.dashboard_page_size"), pageSize, pageSize, QStringLiteral("MiB"));
    const Stats offsetPage = statsOf(offsetRead.pages);
    printFigure(QStringLiteral("devserver.offset_page_1000_rows"), offsetPage, QStringLiteral("s"));
    printFigure(QStringLiteral("devserver.offset_page_1000_rows_worst"), offsetPage.max, offsetPage.max, QStringLiteral("s"));
    const Stats offsetWhole = statsOf(offsetRead.wholeReads);
    printFigure(QStringLiteral("devserver.offset_whole_read_%1_rows").arg(rows), offsetWhole, QStringLiteral("s"));

    // Counting all rows without reading them, and the first feed page.
    QList<double> counts;
    QList<double> feedPages;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        const Reply head = connection.send("HEAD", base, owner + QList<QPair<QByteArray, QByteArray>>{{"Prefer", "count=exact"}});
        counts.append(seconds(timer));
        if (!head.header("content-range").endsWith('/' + QByteArray::number(rows)))
            fail(QStringLiteral("HEAD counted %1").arg(QString::fromLatin1(head.header("content-range"))));
        timer.start();
        connection.send("POST", "/rest/v1/rpc/feedback_feed_page", owner,
                        json({{"p_restaurant_id", QString::fromLatin1(restaurant)}, {"p_polarity_scope", "issueEvidence"}, {"p_limit", 20}}));
        feedPages.append(seconds(timer));
    }
    const Stats count = statsOf(counts);
    printFigure(QStringLiteral("devserver.head_count_exact_%1_rows").arg(rows), count, QStringLiteral("s"));
    const Stats feed = statsOf(feedPages);
    printFigure(QStringLiteral("devserver.feed_page_20_issue_evidence"), feed, QStringLiteral("s"));

    // The issue-theme function with a new fingerprint each time, so it never answers from its cache.
    QList<double> themes;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        const Reply theme = connection.send("POST", "/functions/v1/dashboard-issue-theme", owner,
                                            json({{"restaurantId", QString::fromLatin1(restaurant)}, {"period", "allTime"},
                                                  {"category", i % 2 ? "service" : "food"}, {"fingerprint", QStringLiteral("bench|%1").arg(i)}}));
        themes.append(seconds(timer));
        if (theme.status != 200 && theme.status != 422)
            fail(QStringLiteral("issue theme failed: %1 %2").arg(theme.status).arg(QString::fromUtf8(theme.body.left(300))));
    }
    const Stats theme = statsOf(themes);
    printFigure(QStringLiteral("devserver.issue_theme_uncached_%1_rows").arg(rows), theme, QStringLiteral("s"));

    err() << "goals: page p95 " << page.p95 << " s (goal 0.3 s; worst " << page.max << " s), whole read " << whole.median
          << " s (goal 15 s)\n";
    err().flush();
    loadFigures(program, loadSeconds, loadConnections);
    accountFigures(program, accountSamples);
    return 0;
}

}
