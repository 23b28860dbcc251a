/*
 * Drives a Python client over its standard input and output to read this application as the AT-SPI
 * bus shows it, with one compact JSON request per line carrying an id and one answer per line.
 * Every request runs the event loop while it waits, because the client's questions to this
 * application are answered from that loop. A watchdog thread aborts the process when the loop
 * stands still too long during a request. start checks the environment, collects Qt's
 * accessibility warnings, waits for the client's answer with id 0, then for Qt's bridge and for
 * this process on the bus, and finally sends probes. Probes are objectless accessibles renamed to
 * learn when the client has caught up, and their events are filtered out of what callers see.
 */
#include "support/atspi_reader.h"

#include "support/build_paths.h"
#include "support/objectless_accessible.h"

#include <QAccessible>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageLogContext>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Debian's interpreter, where python3-pyatspi is installed; not whatever python3 the PATH finds first.
const QString pythonProgram = u"/usr/bin/python3"_s;
// A request the client answers on a loaded two-core machine (a walk of a page's tree is the longest).
constexpr int requestLimitMs = 60000;
// The client's start, this application's first appearance on the bus, the first probe's return.
constexpr int startLimitMs = 60000;
// How often a wait asks the client again, and how often a probe nobody heard is sent again.
constexpr int pollMs = 20;
// While no probe is heard, probe registers a fresh one every 500 ms and keeps each until it
// returns, so a 60000 ms limit can register up to about 120.
constexpr int probeAgainMs = 500;

// Resolved against the source tree; unavailable checks that it exists before start launches it
// with pythonProgram.
QString clientScript()
{
    return PBuildPaths::sourceDirectory() + u"/tests/support/atspi/atspi_reader.py"_s;
}

// Runs the event loop for `ms` (Qt answers the client's questions meanwhile).
void spin(int ms)
{
    QEventLoop loop;
    // The loop is the timer's context, so the quit is dropped if the loop is gone before it fires.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// How long the event loop may stand still while a request waits before the reader takes this
// application for frozen, and how often the loop marks that it turns.
constexpr int frozenLimitMs = 15000;
// With a 100 ms beat and a 15000 ms limit, about 150 beats must be missed before an abort. The
// watcher also checks every 100 ms, so the abort comes between 15000 and about 15100 ms after the
// last beat.
constexpr int heartbeatMs = 100;

// While a request waits for the client, a thread of its own watches that the event loop still turns
// (the client's questions are answered from it): when it has stood still for frozenLimitMs, an
// answer to the client never ended, and the test ends with a message naming the request.
class FreezeWatch
{
public:
    // m_thread is declared last and so constructed last: every field run reads already exists when
    // the thread starts. The heartbeat timer lives in the constructing thread and only fires while
    // that thread's event loop turns, which is what makes a missing beat mean a frozen loop.
    FreezeWatch()
        : m_thread([this] { run(); })
    {
        m_heartbeat.setInterval(heartbeatMs);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { beat(); });
        m_heartbeat.start();
    }

    // m_stop is set under the lock before the notify, so run sees it on its next check at the
    // latest; join then waits for run to return.
    ~FreezeWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    FreezeWatch(const FreezeWatch &) = delete;
    FreezeWatch &operator=(const FreezeWatch &) = delete;

    // Resetting m_lastBeat here means stillness before this request never counts toward the limit.
    void watch(const QByteArray &request)
    {
        const std::lock_guard lock(m_mutex);
        m_request = request;
        m_watching = true;
        m_lastBeat = Clock::now();
    }

    // Outside a request, no length of stillness aborts.
    void stopWatching()
    {
        const std::lock_guard lock(m_mutex);
        m_watching = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Runs on the event loop's thread, through the heartbeat timer.
    void beat()
    {
        const std::lock_guard lock(m_mutex);
        m_lastBeat = Clock::now();
    }

    // Holds the lock except while waiting, so watch, stopWatching and beat never interleave with a
    // check. abort ends the whole process from this thread, with the first 300 bytes of the
    // request in the message.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(heartbeatMs));
            if (m_watching && Clock::now() - m_lastBeat > std::chrono::milliseconds(frozenLimitMs)) {
                std::fprintf(stderr,
                             "FAIL! PAtspiReader: this application's event loop has stood still for %d ms while the "
                             "client answered %s: an answer to the client never ended (a freeze)\n",
                             frozenLimitMs, m_request.constData());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_watching = false;
    QByteArray m_request;
    // Written by the heartbeat and by watch, read by the watcher thread; every access holds
    // m_mutex.
    Clock::time_point m_lastBeat = Clock::now();
    QTimer m_heartbeat;
    std::thread m_thread;
};

// An object of this application that exists only to be told of: its renaming goes through Qt's
// bridge like any event, and once the client has heard it, it has heard everything sent before.
PObjectlessAccessible *newProbe()
{
    QAccessible::State state;
    state.invisible = true;
    // It has no QObject behind it, so the id it is registered under is the only handle, and probe
    // deletes it through that id.
    return new PObjectlessAccessible(QAccessible::NoRole, state);
}

// Qt's accessibility warnings of this process, while a reader lives.
QStringList *qtWarningSink = nullptr;
// The handler start replaced, restored by the destructor. qtWarningSink being set also marks that
// a reader is running, so only one reader collects at a time.
QtMessageHandler previousHandler = nullptr;

// Keeps warnings and critical messages of categories starting with qt.accessibility. Every message
// is then passed on to the replaced handler, or printed formatted when there was none, so output
// is unchanged.
void recordQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A null category becomes empty, so it never matches the prefix.
    const QByteArray category(context.category ? context.category : "");
    if (qtWarningSink && (type == QtWarningMsg || type == QtCriticalMsg) && category.startsWith("qt.accessibility"))
        qtWarningSink->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// A value that is not an object, as when a failed request gave an empty QJsonValue through
// value_or, yields an Object with empty fields. A missing childCount or index reads as -1, apart
// from a real zero.
PAtspiReader::Object objectFrom(const QJsonValue &value)
{
    PAtspiReader::Object object;
    if (!value.isObject())
        return object;
    const QJsonObject json = value.toObject();
    object.path = json.value("path"_L1).toString();
    object.role = json.value("role"_L1).toString();
    object.name = json.value("name"_L1).toString();
    object.description = json.value("description"_L1).toString();
    for (const QJsonValue &state : json.value("states"_L1).toArray())
        object.states.append(state.toString());
    object.childCount = json.value("childCount"_L1).toInt(-1);
    object.index = json.value("index"_L1).toInt(-1);
    for (const QJsonValue &action : json.value("actions"_L1).toArray())
        object.actions.append(action.toString());
    return object;
}

PAtspiReader::Event eventFrom(const QJsonObject &json)
{
    PAtspiReader::Event event;
    // seq is read as 64-bit, the same kind mark returns and events takes as since.
    event.seq = json.value("seq"_L1).toInteger();
    event.type = json.value("type"_L1).toString();
    event.source = json.value("source"_L1).toString();
    event.detail1 = json.value("detail1"_L1).toInt();
    event.detail2 = json.value("detail2"_L1).toInt();
    event.data = json.value("data"_L1).toString();
    event.sourceName = json.value("sourceName"_L1).toString();
    event.sourceRole = json.value("sourceRole"_L1).toString();
    return event;
}

} // namespace

struct PAtspiReader::Private
{
    QProcess client;
    // Output not yet ending in a newline, kept between reads because an answer can arrive split
    // over several reads.
    QByteArray pending;
    QHash<qint64, QJsonObject> answers;
    // Starts at 1, since start waits for id 0 as the client's ready answer.
    qint64 nextId = 1;
    QString error;
    QStringList qtWarnings;
    // The paths of the probes sent: their events are the reader's own, not the application's.
    QSet<QString> probes;
    FreezeWatch freezeWatch;

    // Reads the client's answers that arrived.
    void readAnswers()
    {
        pending += client.readAllStandardOutput();
        qsizetype end;
        // Each complete line is one JSON answer. A line that does not parse gives an empty object,
        // and lines without an id are dropped.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            if (answer.contains("id"_L1))
                answers.insert(answer.value("id"_L1).toInteger(), answer);
        }
    }

    // Waits (the event loop running) for the answer with this id; none after the limit, or when the
    // client ended.
    std::optional<QJsonObject> awaitAnswer(qint64 id, int limitMs)
    {
        readAnswers();
        // The loop is entered only when this answer is not already in and the client runs. It ends
        // on the limit, on the client ending, or when a read brings this id; answers for other ids
        // read meanwhile stay in answers.
        if (!answers.contains(id) && client.state() == QProcess::Running) {
            QEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&client, &QProcess::readyReadStandardOutput, &loop, [&] {
                readAnswers();
                if (answers.contains(id))
                    loop.quit();
            });
            QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
            limit.start(limitMs);
            loop.exec();
            readAnswers();
        }
        if (!answers.contains(id)) {
            error = client.state() == QProcess::Running ? u"the client did not answer within %1 ms"_s.arg(limitMs)
                                                         : u"the client ended"_s;
            // The client's error output is appended in either case, so a failure message carries
            // the client's own explanation.
            error += u"; its error output: "_s + QString::fromLocal8Bit(client.readAllStandardError());
            return std::nullopt;
        }
        // take removes the answer, so each id is returned once.
        return answers.take(id);
    }

    // Sends a request and waits for its result; none when it failed (error says why).
    std::optional<QJsonValue> request(QJsonObject request, int limitMs = requestLimitMs)
    {
        if (client.state() != QProcess::Running) {
            error = u"the client is not running"_s;
            return std::nullopt;
        }
        // Ids grow by one per request: the first request after start carries 1, the next 2.
        const qint64 id = nextId++;
        request.insert("id"_L1, id);
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
        client.write(line + '\n');
        // The watch starts after the write, so only the wait for this answer is timed. The first
        // 300 bytes name the request in the freeze message.
        freezeWatch.watch(line.left(300));
        const std::optional<QJsonObject> answer = awaitAnswer(id, limitMs);
        freezeWatch.stopWatching();
        if (!answer)
            return std::nullopt;
        // A missing ok reads as false; error then holds the client's error text, or an empty
        // string if it sent none.
        if (!answer->value("ok"_L1).toBool()) {
            error = answer->value("error"_L1).toString();
            return std::nullopt;
        }
        return answer->value("result"_L1);
    }

    QList<PAtspiReader::Event> events(qint64 since, const QString &type)
    {
        const std::optional<QJsonValue> result = request({{"op"_L1, "events"_L1}, {"since"_L1, since}, {"type"_L1, type}});
        QList<PAtspiReader::Event> found;
        if (!result)
            return found;
        for (const QJsonValue &value : result->toArray()) {
            PAtspiReader::Event event = eventFrom(value.toObject());
            // Events of any probe this reader has ever sent are dropped, earlier syncs' included,
            // so callers see only the application's own events.
            if (!probes.contains(event.source))
                found.append(event);
        }
        return found;
    }

    // Sends probes until the client hears one, or the limit passes.
    bool probe(int limitMs)
    {
        // Events are asked from this mark on, so the search covers only what arrived after probing
        // began.
        const std::optional<QJsonValue> before = request({{"op"_L1, "mark"_L1}});
        if (!before)
            return false;
        const qint64 since = before->toInteger();
        QSet<QString> sent;
        QList<QAccessible::Id> ids;
        // Every probe registered in this call is deleted on each way out. Its path stays in
        // probes, so later event lists keep excluding it.
        const auto release = [&ids] {
            for (const QAccessible::Id id : std::as_const(ids))
                QAccessible::deleteAccessibleInterface(id);
        };
        QElapsedTimer elapsed;
        elapsed.start();
        QElapsedTimer sinceProbe;
        while (elapsed.elapsed() < limitMs) {
            if (!sinceProbe.isValid() || sinceProbe.elapsed() >= probeAgainMs) {
                auto *probe = newProbe();
                const QAccessible::Id id = QAccessible::registerAccessibleInterface(probe);
                ids.append(id);
                // Built from the registered id in the form the client reports as an event's
                // source, which is how a heard probe is recognised below.
                const QString path = u"/org/a11y/atspi/accessible/%1"_s.arg(id);
                sent.insert(path);
                probes.insert(path);
                // A name change is the event the loop looks for as object:property-change.
                QAccessibleEvent renamed(probe, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
                sinceProbe.start();
            }
            const std::optional<QJsonValue> heard =
                request({{"op"_L1, "events"_L1}, {"since"_L1, since}, {"type"_L1, "object:property-change"_L1}});
            // The request has already set error; the probes are released before giving up.
            if (!heard) {
                release();
                return false;
            }
            for (const QJsonValue &value : heard->toArray()) {
                if (sent.contains(value.toObject().value("source"_L1).toString())) {
                    release();
                    return true;
                }
            }
            // Lets the event loop answer the client's questions about the probe between polls.
            spin(pollMs);
        }
        release();
        // For example, from start this reads: within 60000 ms.
        error = u"the client heard none of this application's probes within %1 ms"_s.arg(limitMs);
        return false;
    }
};

// Returns the first unmet condition as a reason, or an empty string when the reader can run; start
// launches nothing while a reason is set.
QString PAtspiReader::unavailable()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        return u"reads the application through the AT-SPI bus: runs on xcb (CTest's atspi/ entries)"_s;
    if (qEnvironmentVariableIsEmpty("PARLIVO_ATSPI_SESSION") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return u"needs an accessibility bus of its own: run it under tests/support/atspi/atspi-session"_s;
    if (!QFileInfo(pythonProgram).isExecutable())
        return u"needs %1 with python3-pyatspi (./scripts/setup)"_s.arg(pythonProgram);
    if (!QFileInfo::exists(clientScript()))
        return u"the client %1 is missing"_s.arg(clientScript());
    return {};
}

PAtspiReader::PAtspiReader()
    : d(std::make_unique<Private>())
{
}

// Asks the client to quit and closes its input, then waits 10 s; if it has not ended, kills it and
// waits up to 10 s more.
PAtspiReader::~PAtspiReader()
{
    if (d->client.state() == QProcess::Running) {
        d->client.write(R"({"op": "quit"})"
                        "\n");
        d->client.closeWriteChannel();
        if (!d->client.waitForFinished(10000)) {
            d->client.kill();
            d->client.waitForFinished(10000);
        }
    }
    // Restored only when this reader installed the handler, so a reader whose start was refused
    // leaves another's in place.
    if (qtWarningSink == &d->qtWarnings) {
        qInstallMessageHandler(previousHandler);
        qtWarningSink = nullptr;
        previousHandler = nullptr;
    }
}

bool PAtspiReader::start()
{
    if (const QString why = unavailable(); !why.isEmpty()) {
        d->error = why;
        return false;
    }
    // The message handler is process-wide, so only one reader may run at a time.
    if (qtWarningSink) {
        d->error = u"another reader is running"_s;
        return false;
    }
    // Installed before the client starts, so warnings during bus start-up are caught. If start
    // fails later, it stays until the destructor restores it.
    qtWarningSink = &d->qtWarnings;
    previousHandler = qInstallMessageHandler(recordQtMessage);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Python then writes each answer line to the pipe when printed rather than when a buffer
    // fills, and leaves no bytecode files beside the script.
    environment.insert(u"PYTHONUNBUFFERED"_s, u"1"_s);
    environment.insert(u"PYTHONDONTWRITEBYTECODE"_s, u"1"_s);
    d->client.setProcessEnvironment(environment);
    d->client.start(pythonProgram, {clientScript()});
    if (!d->client.waitForStarted(startLimitMs)) {
        d->error = u"the client did not start: "_s + d->client.errorString();
        return false;
    }
    // Its listeners are registered once it says so.
    if (!d->awaitAnswer(0, startLimitMs))
        return false;

    // Qt's bridge connects to the bus on the event loop's next turn.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!QAccessible::isActive() && elapsed.elapsed() < startLimitMs)
        spin(pollMs);
    if (!QAccessible::isActive()) {
        d->error = u"Qt's accessibility did not come on (is QT_LINUX_ACCESSIBILITY_ALWAYS_ON set?)"_s;
        return false;
    }
    // elapsed is not restarted, so the bridge's start and this search share one 60000 ms limit.
    // Each application() call is itself a request that waits, and the last request's error is
    // appended to the message.
    while (application().isNull()) {
        if (d->client.state() != QProcess::Running || elapsed.elapsed() >= startLimitMs) {
            d->error = u"the client did not find this application (pid %1) on the bus; "_s.arg(QCoreApplication::applicationPid())
                       + d->error;
            return false;
        }
        spin(pollMs);
    }
    // A heard probe shows the client receives this process's events, not only that it can find it.
    return d->probe(startLimitMs);
}

QString PAtspiReader::error() const
{
    return d->error;
}

PAtspiReader::Object PAtspiReader::application()
{
    // A failed request gives an empty Object, which start's loop reads as not yet found.
    return objectFrom(d->request({{"op"_L1, "app"_L1}, {"pid"_L1, QCoreApplication::applicationPid()}}).value_or(QJsonValue()));
}

PAtspiReader::Object PAtspiReader::find(const QString &role, const QString &name)
{
    return find(role, name, Object());
}

// An empty role or name and a null within are left out of the request, so the client applies only
// the conditions given.
PAtspiReader::Object PAtspiReader::find(const QString &role, const QString &name, const Object &within)
{
    QJsonObject request{{"op"_L1, "find"_L1}};
    if (!role.isEmpty())
        request.insert("role"_L1, role);
    if (!name.isEmpty())
        request.insert("name"_L1, name);
    if (!within.isNull())
        request.insert("within"_L1, within.path);
    return objectFrom(d->request(request).value_or(QJsonValue()));
}

QList<PAtspiReader::Object> PAtspiReader::children(const Object &parent, const QString &role)
{
    QJsonObject request{{"op"_L1, "children"_L1}, {"path"_L1, parent.path}};
    if (!role.isEmpty())
        request.insert("role"_L1, role);
    QList<Object> found;
    // A failed request gives an empty list, the same as a parent without such children.
    if (const std::optional<QJsonValue> result = d->request(request)) {
        for (const QJsonValue &value : result->toArray())
            found.append(objectFrom(value));
    }
    return found;
}

PAtspiReader::Object PAtspiReader::describe(const Object &object)
{
    return describe(object.path);
}

PAtspiReader::Object PAtspiReader::describe(const QString &path)
{
    return objectFrom(d->request({{"op"_L1, "describe"_L1}, {"path"_L1, path}}).value_or(QJsonValue()));
}

PAtspiReader::Object PAtspiReader::focus()
{
    return objectFrom(d->request({{"op"_L1, "focus"_L1}}).value_or(QJsonValue()));
}

QStringList PAtspiReader::names(const QList<Object> &objects)
{
    QStringList found;
    for (const Object &object : objects)
        found.append(object.name);
    return found;
}

// True once the client has heard a fresh probe: every event this application sent before the call
// is then in the client's list.
bool PAtspiReader::sync()
{
    return d->probe(requestLimitMs);
}

qint64 PAtspiReader::mark()
{
    // Syncing first puts the mark after every event sent before the call. The result is -1 when
    // the sync or the mark request fails.
    if (!sync())
        return -1;
    return d->request({{"op"_L1, "mark"_L1}}).value_or(QJsonValue(-1)).toInteger();
}

QList<PAtspiReader::Event> PAtspiReader::events(qint64 since, const QString &typePrefix)
{
    return d->events(since, typePrefix);
}

QStringList PAtspiReader::clientWarnings(qint64 since)
{
    QStringList found;
    // Reads events of type warning and takes each one's data as the text.
    for (const Event &event : d->events(since, u"warning"_s))
        found.append(event.data);
    return found;
}

QStringList PAtspiReader::qtWarnings() const
{
    return d->qtWarnings;
}

bool PAtspiReader::doAction(const Object &object, const QString &action)
{
    // A failed request reads as false.
    return d->request({{"op"_L1, "action"_L1}, {"path"_L1, object.path}, {"name"_L1, action}}).value_or(QJsonValue(false)).toBool();
}

QString PAtspiReader::text(const Object &object)
{
    // A failed request reads as an empty string.
    return d->request({{"op"_L1, "text"_L1}, {"path"_L1, object.path}}).value_or(QJsonValue()).toString();
}

// Builds a readable form of the question. For example, ask text, offset 2, no unit, end 5 gives
// text(2, 5); end appears only for text and rangeExtents.
QString PAtspiReader::TextQuestion::toString() const
{
    QString said = ask + u'(' + QString::number(offset);
    if (!unit.isEmpty())
        said += u", "_s + unit;
    if (ask == "text"_L1 || ask == "rangeExtents"_L1)
        said += u", "_s + QString::number(end);
    return said + u')';
}

// A string value gives one text, and an array gives its string elements in order, skipping any
// others. Any other value gives an empty list.
QStringList PAtspiReader::TextAnswer::texts() const
{
    QStringList found;
    if (value.isString())
        found.append(value.toString());
    for (const QJsonValue &part : value.toArray()) {
        if (part.isString())
            found.append(part.toString());
    }
    return found;
}

// All questions go in one request, and end is always sent. The answers come back in the client's
// order; a failed request gives an empty list, and a missing ms reads as -1.
QList<PAtspiReader::TextAnswer> PAtspiReader::ask(const Object &object, const QList<TextQuestion> &questions)
{
    QJsonArray asked;
    for (const TextQuestion &question : questions) {
        QJsonObject one{{"ask"_L1, question.ask}, {"offset"_L1, question.offset}, {"end"_L1, question.end}};
        if (!question.unit.isEmpty())
            one.insert("unit"_L1, question.unit);
        asked.append(one);
    }
    QList<TextAnswer> answers;
    const std::optional<QJsonValue> result =
        d->request({{"op"_L1, "ask"_L1}, {"path"_L1, object.path}, {"questions"_L1, asked}});
    if (!result)
        return answers;
    for (const QJsonValue &value : result->toArray()) {
        const QJsonObject json = value.toObject();
        TextAnswer answer;
        answer.value = json.value("value"_L1);
        answer.error = json.value("error"_L1).toString();
        answer.ms = json.value("ms"_L1).toDouble(-1);
        answers.append(answer);
    }
    return answers;
}

bool PAtspiReader::edit(const Object &object, const QString &edit, const QJsonArray &arguments)
{
    const QJsonObject request{
        {"op"_L1, "edit"_L1}, {"path"_L1, object.path}, {"edit"_L1, edit}, {"arguments"_L1, arguments}};
    // A failed request reads as false.
    return d->request(request).value_or(QJsonValue(false)).toBool();
}
