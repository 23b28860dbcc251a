#include "pg_cluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int socketPort = 5432;

void applyChildSettings(bool dropPrivileges, uid_t uid, gid_t gid, int deathSignal)
{
    ::setpgid(0, 0);
    if (dropPrivileges) {
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    }
    // Set after the user change, which clears it.
    if (deathSignal != 0)
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
}

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// lstat of a path: false (errno set) when there is nothing there or it cannot be read.
bool linkStatus(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

}

PPgCluster::PPgCluster(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

PPgCluster::~PPgCluster()
{
    stop();
}

bool PPgCluster::resolveOsUser(QString* error)
{
    if (::geteuid() != 0)
        return true;
    QStringList candidates;
    if (!m_settings.osUser.isEmpty())
        candidates << m_settings.osUser;
    else
        candidates << QStringLiteral("postgres") << QStringLiteral("nobody");
    for (const QString& name : std::as_const(candidates)) {
        if (const passwd* entry = ::getpwnam(name.toLocal8Bit().constData())) {
            if (entry->pw_uid == 0)
                continue;
            m_dropPrivileges = true;
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
            return true;
        }
    }
    *error = QStringLiteral("running as root, but none of the users %1 exists to run PostgreSQL").arg(candidates.join(QStringLiteral(", ")));
    return false;
}

bool PPgCluster::makeOwnedDirectory(const QString& path, QString* error) const
{
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    if (m_dropPrivileges && ::chown(native.constData(), m_uid, m_gid) != 0) {
        *error = QStringLiteral("cannot hand %1 to the PostgreSQL user").arg(path);
        return false;
    }
    ::chmod(native.constData(), 0700);
    return true;
}

bool PPgCluster::runAsOwner(const QString& program, const QStringList& arguments, QString* error) const
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QStringLiteral("/"));
    const bool drop = m_dropPrivileges;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    process.setChildProcessModifier([drop, uid, gid] { applyChildSettings(drop, uid, gid, SIGKILL); });
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(QFileInfo(program).fileName(),
                                                     QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        if (process.error() == QProcess::FailedToStart)
            *error = QStringLiteral("cannot run %1 (is postgresql-15 installed?)").arg(program);
        return false;
    }
    return true;
}

bool PPgCluster::initdb(const QString& clusterDir, QString* error) const
{
    if (!makeOwnedDirectory(clusterDir, error))
        return false;
    return runAsOwner(m_settings.binDir + QStringLiteral("/initdb"),
                      {QStringLiteral("-D"), clusterDir, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
                       QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                       QStringLiteral("-N"), QStringLiteral("--no-instructions")},
                      error);
}

QString PPgCluster::socketDirectoryFor(const QString& clusterDir, QString* error)
{
    // A Unix socket path must stay below about 107 bytes.
    const QString inside = clusterDir;
    if (QFile::encodeName(inside + QStringLiteral("/.s.PGSQL.%1.lock").arg(socketPort)).size() < 100)
        return inside;
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/parlivo-pg-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("cannot create a socket folder");
        return {};
    }
    m_temporarySocketDir = QFile::decodeName(pattern);
    if (m_dropPrivileges && ::chown(pattern.constData(), m_uid, m_gid) != 0) {
        *error = QStringLiteral("cannot hand the socket folder to the PostgreSQL user");
        return {};
    }
    return m_temporarySocketDir;
}

void PPgCluster::stopOrphan(const QString& clusterDir) const
{
    QFile pidFile(clusterDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const qint64 pid = pidFile.readLine().trimmed().toLongLong();
    pidFile.close();
    if (!processAlive(pid))
        return;
    ::kill(pid_t(pid), SIGINT);
    QElapsedTimer timer;
    timer.start();
    while (processAlive(pid) && timer.elapsed() < 15000)
        QThread::msleep(50);
    if (processAlive(pid))
        ::kill(pid_t(pid), SIGQUIT);
}

bool PPgCluster::launch(const QString& clusterDir, QString* error)
{
    stopOrphan(clusterDir);
    m_socketDir = socketDirectoryFor(clusterDir, error);
    if (m_socketDir.isEmpty())
        return false;

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_settings.binDir + QStringLiteral("/postgres"));
    m_process->setArguments({QStringLiteral("-D"), clusterDir,
                             QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                             QStringLiteral("-c"), QStringLiteral("unix_socket_directories=") + m_socketDir,
                             QStringLiteral("-c"), QStringLiteral("unix_socket_permissions=0700"),
                             QStringLiteral("-c"), QStringLiteral("port=%1").arg(socketPort),
                             QStringLiteral("-c"), QStringLiteral("fsync=off"),
                             QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                             QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
                             QStringLiteral("-c"), QStringLiteral("timezone=UTC"),
                             QStringLiteral("-c"), QStringLiteral("log_timezone=UTC"),
                             QStringLiteral("-c"), QStringLiteral("dynamic_shared_memory_type=mmap"),
                             QStringLiteral("-c"), QStringLiteral("shared_buffers=128MB"),
                             QStringLiteral("-c"), QStringLiteral("work_mem=16MB"),
                             QStringLiteral("-c"), QStringLiteral("jit=off"),
                             // The data of a development server lives in memory: index reads cost little more than
                             // sequential ones.
                             QStringLiteral("-c"), QStringLiteral("random_page_cost=1.1"),
                             QStringLiteral("-c"), QStringLiteral("effective_cache_size=1GB"),
                             QStringLiteral("-c"), QStringLiteral("max_connections=40"),
                             QStringLiteral("-c"), QStringLiteral("logging_collector=off"),
                             QStringLiteral("-c"), QStringLiteral("log_min_messages=warning"),
                             QStringLiteral("-c"), QStringLiteral("lc_messages=C")});
    m_process->setWorkingDirectory(QStringLiteral("/"));
    const QString logFile = clusterDir + QStringLiteral("/../postgres.log");
    m_process->setStandardOutputFile(logFile, QIODevice::Append);
    m_process->setStandardErrorFile(logFile, QIODevice::Append);
    const bool drop = m_dropPrivileges;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    m_process->setChildProcessModifier([drop, uid, gid] { applyChildSettings(drop, uid, gid, SIGINT); });
    connect(m_process.get(), &QProcess::finished, this, [this] {
        if (!m_stopping)
            Q_EMIT exitedUnexpectedly();
    });
    m_stopping = false;
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1").arg(m_process->program());
        return false;
    }

    const QByteArray info = connectionInfo();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (PQping(info.constData()) == PQPING_OK)
            return true;
        if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(25)) {
            *error = QStringLiteral("PostgreSQL did not start; see %1").arg(QDir::cleanPath(logFile));
            return false;
        }
    }
    *error = QStringLiteral("PostgreSQL did not become ready within 60 s; see %1").arg(QDir::cleanPath(logFile));
    return false;
}

void PPgCluster::shutdownProcess()
{
    if (!m_process)
        return;
    m_stopping = true;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGINT);
        if (!m_process->waitForFinished(15000)) {
            ::kill(pid_t(m_process->processId()), SIGQUIT);
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    if (!m_temporarySocketDir.isEmpty()) {
        QDir(m_temporarySocketDir).removeRecursively();
        m_temporarySocketDir.clear();
    }
}

QString PPgCluster::templateLockPath() const
{
    return m_settings.templateCache + QStringLiteral(".lock");
}

bool PPgCluster::checkTemplateCache(QString* error) const
{
    const QString cache = m_settings.templateCache;
    const QString parent = QFileInfo(cache).absolutePath();
    const uid_t user = ::geteuid();
    const QByteArray nativeParent = QFile::encodeName(parent);
    struct stat link = {};
    struct stat info = {};
    if (!linkStatus(parent, &link)) {
        // Made for this user alone (whatever the umask), and open to the PostgreSQL user when it runs as another.
        QDir().mkpath(QFileInfo(parent).absolutePath());
        if (::mkdir(nativeParent.constData(), 0755) == 0)
            ::chmod(nativeParent.constData(), 0755);
        if (!linkStatus(parent, &link)) {
            *error = QStringLiteral("cannot create %1").arg(parent);
            return false;
        }
    }
    // Nobody else may replace what the folder holding the cache and its lock holds, nor the folder itself: it
    // is this user's or the system's, and a folder others may write to (such as /tmp) must be sticky.
    const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
    const bool parentIsSafe = (!S_ISLNK(link.st_mode) || trusted(link.st_uid))
        && ::stat(nativeParent.constData(), &info) == 0 && S_ISDIR(info.st_mode) && trusted(info.st_uid)
        && (!(info.st_mode & (S_IWGRP | S_IWOTH)) || (info.st_mode & S_ISVTX));
    if (!parentIsSafe) {
        *error = QStringLiteral("the folder %1 that holds the template cache can be changed by other users; choose another --template-cache")
                     .arg(parent);
        return false;
    }
    if (linkStatus(cache, &info)
        && (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & (S_IWGRP | S_IWOTH)))) {
        *error = QStringLiteral("the template cache %1 is not a folder of this user's alone (a link, another user's folder or one "
                                "others may write); remove it or choose another --template-cache")
                     .arg(cache);
        return false;
    }
    return checkTemplateLock(error);
}

bool PPgCluster::checkTemplateLock(QString* error) const
{
    const QString lockPath = templateLockPath();
    struct stat info = {};
    if (linkStatus(lockPath, &info) && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        *error = QStringLiteral("the lock %1 of the template cache is not this user's; remove it or choose another --template-cache")
                     .arg(lockPath);
        return false;
    }
    return true;
}

bool PPgCluster::templateIsCurrent() const
{
    QFile stampFile(m_settings.templateCache + QStringLiteral("/stamp"));
    return stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == m_settings.templateStamp.toUtf8()
        && QFileInfo::exists(m_settings.templateCache + QStringLiteral("/pg/PG_VERSION"));
}

bool PPgCluster::copyTemplate(const QString& clusterDir, QString* error) const
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_settings.templateCache + QStringLiteral("/pg"), clusterDir});
    if (!copy.waitForFinished(120000) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("cannot copy the template cluster: %1").arg(QString::fromLocal8Bit(copy.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool PPgCluster::buildTemplate(const std::function<void(const QByteArray&)>& initializeTemplate, QString* error)
{
    const QString cache = m_settings.templateCache;
    const QString stampPath = cache + QStringLiteral("/stamp");
    QFile stampFile(stampPath);
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == m_settings.templateStamp.toUtf8()
        && QFileInfo::exists(cache + QStringLiteral("/pg/PG_VERSION")))
        return true;
    stampFile.close();
    // Checked to be this user's folder: what it holds is removed without following links.
    QDir(cache).removeRecursively();
    // Made anew here, never taken over: in a shared folder another user may have put something at its place.
    const QByteArray nativeCache = QFile::encodeName(cache);
    if (::mkdir(nativeCache.constData(), 0755) != 0) {
        if (!checkTemplateCache(error))
            return false;
        *error = QStringLiteral("cannot create %1").arg(cache);
        return false;
    }
    ::chmod(nativeCache.constData(), 0755);
    const QString clusterDir = cache + QStringLiteral("/pg");
    if (!initdb(clusterDir, error) || !launch(clusterDir, error)) {
        shutdownProcess();
        return false;
    }
    try {
        initializeTemplate(connectionInfo());
    } catch (const std::exception& failure) {
        *error = QStringLiteral("cannot load the schema into the template: %1").arg(QString::fromLocal8Bit(failure.what()));
        shutdownProcess();
        return false;
    }
    shutdownProcess();
    if (!stampFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(stampPath);
        return false;
    }
    stampFile.write(m_settings.templateStamp.toUtf8());
    return true;
}

bool PPgCluster::prepare(const std::function<void(const QByteArray&)>& initializeTemplate, QString* error)
{
    if (!resolveOsUser(error))
        return false;
    const QString dataDir = QDir(m_settings.dataDir).absolutePath();
    if (m_dropPrivileges) {
        // The PostgreSQL user must be able to pass through every folder above its cluster.
        ::chmod(QFile::encodeName(dataDir).constData(), 0755);
        QString folder = dataDir;
        while (!folder.isEmpty() && folder != QLatin1String("/")) {
            struct stat info = {};
            if (::stat(QFile::encodeName(folder).constData(), &info) == 0 && !(info.st_mode & S_IXOTH) && info.st_uid != m_uid) {
                *error = QStringLiteral("PostgreSQL runs as an unprivileged user that cannot enter %1; "
                                        "choose a data folder outside it (for example under /tmp or the build folder)")
                             .arg(folder);
                return false;
            }
            folder = QFileInfo(folder).absolutePath();
        }
    }
    const QString clusterDir = dataDir + QStringLiteral("/pg");
    if (QFileInfo::exists(clusterDir + QStringLiteral("/PG_VERSION")))
        return true;
    if (QFileInfo::exists(clusterDir))
        QDir(clusterDir).removeRecursively(); // an interrupted creation

    if (m_settings.templateCache.isEmpty())
        return initdb(clusterDir, error);
    if (!checkTemplateCache(error))
        return false;

    // A finished template is only read, so servers starting side by side copy it at the same time.
    // The stamp is checked again after the copy: a template rebuilt meanwhile sends this one the
    // locked way.
    if (templateIsCurrent() && copyTemplate(clusterDir, nullptr) && templateIsCurrent())
        return true;
    QDir(clusterDir).removeRecursively();

    // Building (or waiting for another server's build) holds the lock. It is asked for every 50 ms:
    // QLockFile::tryLock(timeout) sleeps up to 6.4 s between its attempts, which lined waiting
    // servers up one after another.
    // Only a lock file of this user's counts: a lock put there by anybody else is an error, not a wait.
    QLockFile lock(templateLockPath());
    lock.setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    while (!lock.tryLock(0)) {
        if (!checkTemplateLock(error))
            return false;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() > 300000) {
            *error = QStringLiteral("cannot lock the template cache %1").arg(m_settings.templateCache);
            return false;
        }
        QThread::msleep(50);
    }
    if (!buildTemplate(initializeTemplate, error))
        return false;
    return copyTemplate(clusterDir, error);
}

bool PPgCluster::start(QString* error)
{
    return launch(QDir(m_settings.dataDir).absolutePath() + QStringLiteral("/pg"), error);
}

void PPgCluster::stop()
{
    shutdownProcess();
}

bool PPgCluster::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray PPgCluster::connectionInfo() const
{
    QString socketDir = m_socketDir;
    socketDir.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("host='%1' port=%2 dbname=postgres user=postgres connect_timeout=5 application_name=parlivo-devserver")
        .arg(socketDir)
        .arg(socketPort)
        .toUtf8();
}
