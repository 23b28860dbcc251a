/*
 * Keeps secrets in the system keychain through QtKeychain jobs and falls back to an in-memory
 * table once a keychain call fails. Every keychain call goes through bounded(), which starts the
 * operation in a separate coroutine reporting into a shared Bound object, and waits at most
 * m_timeout for it. After the first failure m_keychainUsable stays false for the rest of the run:
 * reads and writes then use memory only, while removals still ask the keychain.
 */
#include "host/plugins/secure_storage_plugin.h"

#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecureStorage, "parlivo.host.secure_storage")

namespace {

using Result = PHostSecureStoragePlugin::Keychain::Result;
using Status = PHostSecureStoragePlugin::Keychain::Status;

class QtKeychain : public PHostSecureStoragePlugin::Keychain
{
public:
    explicit QtKeychain(QString service)
        : m_service(std::move(service))
    {
    }

    // A read fills the value only when the job succeeded; NotFound and Failed carry none.
    QCoro::Task<Result> read(QString key) override
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        prepare(job, key);
        co_await qCoro(job, &QKeychain::Job::finished);
        Result result = resultOf(job);
        if (result.status == Status::Done)
            result.value = job->textData();
        co_return result;
    }

    QCoro::Task<Result> write(QString key, QString value) override
    {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        prepare(job, key);
        job->setTextData(value);
        co_await qCoro(job, &QKeychain::Job::finished);
        co_return resultOf(job);
    }

    QCoro::Task<Result> remove(QString key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        prepare(job, key);
        co_await qCoro(job, &QKeychain::Job::finished);
        co_return resultOf(job);
    }

private:
    static void prepare(QKeychain::Job *job, const QString &key)
    {
        job->setAutoDelete(true); // deleted after `finished`, also when nobody waits any more
        // Without the fallback QtKeychain never stores the secret outside the keychain; a missing
        // keychain becomes an error that switches the plug-in to memory.
        job->setInsecureFallback(false);
        job->setKey(key);
        job->start();
    }

    static Result resultOf(const QKeychain::Job *job)
    {
        // Only a missing entry is told apart; every other error code, with its message, is a
        // failure.
        switch (job->error()) {
        case QKeychain::NoError:
            return {Status::Done, {}, {}};
        case QKeychain::EntryNotFound:
            return {Status::NotFound, {}, {}};
        default:
            return {Status::Failed, {}, job->errorString()};
        }
    }

    QString m_service;
};

// Finishes when the operation does or the time is up.
class Bound : public QObject
{
    Q_OBJECT
public:
    // Keeps only the first result. The object is shared, so an answer arriving after bounded gave
    // up is still recorded and signalled, with no one waiting for it.
    void finish(Result result)
    {
        if (m_result)
            return;
        m_result = std::move(result);
        Q_EMIT finished();
    }
    const std::optional<Result> &result() const { return m_result; }

Q_SIGNALS:
    void finished();

private:
    std::optional<Result> m_result;
};

// The Bound is held by shared pointer so it outlives a time-out in bounded; an exception from the
// keychain becomes a Failed result instead of escaping.
QCoro::Task<void> runBounded(QCoro::Task<Result> operation, std::shared_ptr<Bound> bound)
{
    Result result;
    try {
        result = co_await operation;
    } catch (const std::exception &error) {
        result = {Status::Failed, {}, QString::fromUtf8(error.what())};
    }
    bound->finish(std::move(result));
}

} // namespace

PHostSecureStoragePlugin::Keychain::~Keychain() = default;

std::unique_ptr<PHostSecureStoragePlugin::Keychain> PHostSecureStoragePlugin::systemKeychain(const QString &service)
{
    return std::make_unique<QtKeychain>(service);
}

PHostSecureStoragePlugin::PHostSecureStoragePlugin()
    : PHostSecureStoragePlugin(systemKeychain(), defaultTimeout)
{
}

PHostSecureStoragePlugin::PHostSecureStoragePlugin(std::unique_ptr<Keychain> keychain, std::chrono::milliseconds timeout,
                                                   QObject *parent)
    : PSecureStoragePlugin(parent)
    , m_keychain(std::move(keychain))
    , m_timeout(timeout)
{
}

PHostSecureStoragePlugin::~PHostSecureStoragePlugin() = default;

QCoro::Task<PHostSecureStoragePlugin::Keychain::Result> PHostSecureStoragePlugin::bounded(QCoro::Task<Keychain::Result> operation)
{
    const auto bound = std::make_shared<Bound>();
    // The task is started and not awaited; if it already finished there is nothing to wait for,
    // otherwise the finished signal is awaited for at most m_timeout.
    runBounded(std::move(operation), bound);
    if (!bound->result())
        co_await qCoro(bound.get(), &Bound::finished, m_timeout);
    // Still empty means the time-out passed; the operation keeps running, but its result is
    // discarded.
    if (!bound->result())
        co_return Result{Status::Failed, {}, QStringLiteral("the keychain did not answer in time")};
    co_return *bound->result();
}

void PHostSecureStoragePlugin::keychainFailed(const QString &error)
{
    // Only the first failure logs and changes state; later ones return at once.
    if (!m_keychainUsable)
        return;
    m_keychainUsable = false;
    qCWarning(lcSecureStorage).noquote() << "The system keychain cannot be used (" + error
                                                + "); secrets are kept in memory for this run only.";
}

QCoro::Task<std::optional<QString>> PHostSecureStoragePlugin::read(QString key)
{
    // The plug-in may be deleted while the keychain is awaited; the guard keeps the coroutine from
    // touching its members afterwards.
    const QPointer<PHostSecureStoragePlugin> self(this);
    if (m_keychainUsable) {
        const Result result = co_await bounded(m_keychain->read(key));
        if (!self)
            co_return std::nullopt;
        if (result.status == Keychain::Status::Done)
            co_return result.value;
        // NotFound falls through to memory without disabling the keychain; a failure disables it
        // and also falls through to memory.
        if (result.status == Keychain::Status::Failed)
            keychainFailed(result.error);
    }
    if (!m_memory.contains(key))
        co_return std::nullopt;
    co_return m_memory.value(key);
}

QCoro::Task<void> PHostSecureStoragePlugin::write(QString key, QString value)
{
    const QPointer<PHostSecureStoragePlugin> self(this);
    if (m_keychainUsable) {
        const Result result = co_await bounded(m_keychain->write(key, value));
        if (!self)
            co_return;
        // Any status but Failed counts as written, and the value is not kept in memory.
        if (result.status != Keychain::Status::Failed) {
            m_memory.remove(key);
            co_return;
        }
        keychainFailed(result.error);
    }
    // Reached when the keychain was already unusable or this write just failed, so the value
    // survives only in memory for this run.
    m_memory.insert(key, value);
}

QCoro::Task<void> PHostSecureStoragePlugin::remove(QString key)
{
    const QPointer<PHostSecureStoragePlugin> self(this);
    // Memory is cleared before the await, so a read during the removal no longer finds the value
    // there.
    m_memory.remove(key);
    // Always asked, also after an earlier failure: a value left in the keychain (a signed-out
    // session) would come back at the next start.
    const Result result = co_await bounded(m_keychain->remove(key));
    if (!self)
        co_return;
    if (result.status == Keychain::Status::Failed) {
        // keychainFailed logs nothing once the keychain is unusable, so this warning covers later
        // failed removals; on a first failure keychainFailed's own warning is the one logged.
        if (!m_keychainUsable)
            qCWarning(lcSecureStorage).noquote() << "A value could not be removed from the system keychain ("
                                                        + result.error + ")";
        keychainFailed(result.error);
    }
}

#include "secure_storage_plugin.moc"
