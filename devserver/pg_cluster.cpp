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
#include <cstdlib>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

// Whether nobody but this user (and the system) can change what the folder described by `info` holds: it is this
// user's or root's, and others may not write to it; with `stickyWillDo`, a folder others may write to counts when
// it is sticky (they cannot rename or remove what is this user's in it, such as /tmp).
bool isSafeFolder(const struct stat& info, bool stickyWillDo)
{
    const uid_t user = ::geteuid();
    if (!S_ISDIR(info.st_mode) || (info.st_uid != user && info.st_uid != 0))
        return false;
    return !(info.st_mode & (S_IWGRP | S_IWOTH)) || (stickyWillDo && (info.st_mode & S_ISVTX));
}

// The folder at an absolute path, opened by walking the path one name at a time from the root folder, so that no
// link is followed unless it can be trusted: every folder on the way must be this user's or root's and closed to
// others (or sticky), a link is followed only when it is this user's or root's and lies in a folder nobody else
// may write to (not even a sticky one), and the folder reached must be closed to others. Missing folders are made
// for this user alone when `create` holds. `resolved` is the path the walk took (links replaced by where they
// lead): nobody else can change any folder on it. False and why in `error` when the path is refused.
class TrustedWalk
{
public:
    TrustedWalk() = default;
    ~TrustedWalk()
    {
        for (const Step& step : m_steps)
            ::close(step.folder);
    }
    TrustedWalk(const TrustedWalk&) = delete;
    TrustedWalk& operator=(const TrustedWalk&) = delete;

    bool walk(const QString& path, bool create, QString* resolved, QString* error)
    {
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) {
            *error = QStringLiteral("cannot open the root folder");
            return false;
        }
        m_steps.push_back({root, QByteArray()});
        std::deque<QByteArray> names;
        appendNames(QFile::encodeName(path), &names);
        int linksFollowed = 0;
        while (!names.empty()) {
            const QByteArray name = names.front();
            names.pop_front();
            if (name == ".")
                continue;
            if (name == "..") {
                if (m_steps.size() > 1) {
                    ::close(m_steps.back().folder);
                    m_steps.pop_back();
                }
                continue;
            }
            const int current = m_steps.back().folder;
            const QString here = pathOf(name);
            bool made = false;
            int folder = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0 && errno == ENOENT && create) {
                made = ::mkdirat(current, name.constData(), 0700) == 0;
                folder = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (folder < 0) {
                const int openError = errno;
                struct stat link = {};
                if ((openError != ELOOP && openError != ENOTDIR)
                    || ::fstatat(current, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
                    *error = openError == ELOOP || openError == ENOTDIR
                        ? QStringLiteral("%1 on the way to the template cache is not a folder").arg(here)
                        : QStringLiteral("cannot create %1").arg(here);
                    return false;
                }
                if (!followLink(name, link, here, &names, &linksFollowed, error))
                    return false;
                continue;
            }
            struct stat info = {};
            if (::fstat(folder, &info) != 0) {
                ::close(folder);
                *error = QStringLiteral("cannot read %1").arg(here);
                return false;
            }
            // Made here for this user alone, whatever the umask.
            if (made && info.st_uid == ::geteuid()) {
                ::fchmod(folder, 0700);
                info.st_mode &= ~mode_t(077);
            }
            m_steps.push_back({folder, name});
            // The last folder is judged as the one that holds the cache, below.
            if (!names.empty() && !isSafeFolder(info, true)) {
                *error = QStringLiteral("the folder %1 above the template cache can be changed by other users; choose another --template-cache")
                             .arg(here);
                return false;
            }
        }
        // Nobody else may put anything at the cache's place or at its lock's, nor replace the folder that holds
        // them: that folder is this user's alone (a shared folder such as /tmp, sticky or not, lets others take
        // the names first).
        *resolved = pathOf({});
        struct stat info = {};
        if (::fstat(m_steps.back().folder, &info) != 0 || !isSafeFolder(info, false)) {
            *error = QStringLiteral("the folder %1 that holds the template cache can be changed by other users; choose another --template-cache")
                         .arg(*resolved);
            return false;
        }
        return true;
    }

private:
    struct Step
    {
        int folder;
        QByteArray name;
    };

    static void appendNames(const QByteArray& path, std::deque<QByteArray>* names, bool atFront = false)
    {
        QList<QByteArray> parts = path.split('/');
        parts.removeAll(QByteArray());
        if (atFront)
            names->insert(names->begin(), parts.begin(), parts.end());
        else
            names->insert(names->end(), parts.begin(), parts.end());
    }

    // The path walked so far, followed by `name` when there is one.
    QString pathOf(const QByteArray& name) const
    {
        QByteArray path;
        for (const Step& step : m_steps) {
            if (!step.name.isEmpty())
                path += '/' + step.name;
        }
        if (!name.isEmpty())
            path += '/' + name;
        return path.isEmpty() ? QStringLiteral("/") : QFile::decodeName(path);
    }

    // Takes the link `name` of the current folder (described by `link`) when it can be trusted: its target's
    // names go in front of those still to walk, from the root folder when it is absolute.
    bool followLink(const QByteArray& name, const struct stat& link, const QString& here, std::deque<QByteArray>* names,
                    int* linksFollowed, QString* error)
    {
        if (link.st_uid != ::geteuid() && link.st_uid != 0) {
            *error = QStringLiteral("the link %1 on the way to the template cache is another user's; remove it or choose another --template-cache")
                         .arg(here);
            return false;
        }
        struct stat holder = {};
        if (::fstat(m_steps.back().folder, &holder) != 0 || !isSafeFolder(holder, false)) {
            *error = QStringLiteral("the link %1 on the way to the template cache lies in a folder other users can change; "
                                    "remove it or choose another --template-cache")
                         .arg(here);
            return false;
        }
        if (++*linksFollowed > 40) {
            *error = QStringLiteral("too many links on the way to the template cache at %1").arg(here);
            return false;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(m_steps.back().folder, name.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size()) {
            *error = QStringLiteral("cannot read the link %1").arg(here);
            return false;
        }
        target.truncate(length);
        if (target.startsWith('/')) {
            while (m_steps.size() > 1) {
                ::close(m_steps.back().folder);
                m_steps.pop_back();
            }
        }
        appendNames(target, names, true);
        return true;
    }

    std::vector<Step> m_steps; // the folders walked, from the root folder on, each open
};

// Whether the template cache described by `info` (its own status, never its link's target) is a folder of this
// user's alone, and the text that says it is not.
bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

QString notPrivateError(const QString& cache)
{
    return QStringLiteral("the template cache %1 is not a folder of this user's alone (a link, another user's folder or one "
                          "others may write); remove it or choose another --template-cache")
        .arg(cache);
}

// The first line of a program's error output, for a message of one line.
QString firstLine(const QString& text)
{
    return text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Removes everything the folder open as `folder` holds, never following a link: a link (or any other entry that
// is not a folder) is unlinked itself, and a folder is opened without following links and emptied the same way
// before it is removed. False when something could not be removed.
bool emptyFolder(int folder)
{
    const int listing = ::dup(folder);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    ::rewinddir(entries);
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    bool emptied = true;
    for (const QByteArray& name : names) {
        if (::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR) {
            emptied = false;
            continue;
        }
        const int child = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            emptied = false;
            continue;
        }
        emptied = emptyFolder(child) && emptied;
        ::close(child);
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
            emptied = false;
    }
    return emptied;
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

bool PPgCluster::checkTemplateCache(QString* error)
{
    // The folder that holds the cache is reached by a walk that follows no link another user could have put on
    // the way; from here on the cache, its lock and its template are reached by the path it took alone (a link of
    // this user's on the way, ~/.cache leading elsewhere, say, neither hides the folder nor changes later on).
    const QString cache = m_settings.templateCache;
    QString parent;
    if (!TrustedWalk().walk(QFileInfo(cache).absolutePath(), true, &parent, error))
        return false;
    m_settings.templateCache = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + QFileInfo(cache).fileName();
    struct stat info = {};
    if (linkStatus(m_settings.templateCache, &info) && !isPrivateFolder(info)) {
        *error = notPrivateError(m_settings.templateCache);
        return false;
    }
    return checkTemplateLock(error);
}

int PPgCluster::openTemplateCache(QString* error) const
{
    const QString cache = m_settings.templateCache;
    const QByteArray parent = QFile::encodeName(QFileInfo(cache).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(cache).fileName());
    const int parentFolder = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parentFolder < 0) {
        *error = QStringLiteral("cannot open %1").arg(QFile::decodeName(parent));
        return -1;
    }
    // Never through a link: opened, or made and then opened, by its name in the folder checked before.
    int folder = ::openat(parentFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == ENOENT && ::mkdirat(parentFolder, name.constData(), 0700) == 0)
        folder = ::openat(parentFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFolder);
    struct stat info = {};
    if (folder < 0 || ::fstat(folder, &info) != 0 || !isPrivateFolder(info)) {
        if (folder >= 0)
            ::close(folder);
        *error = notPrivateError(cache);
        return -1;
    }
    return folder;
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

bool PPgCluster::buildTemplate(const std::function<void(const QByteArray&)>& initializeTemplate, const QString& clusterDir,
                               QString* error)
{
    // Built as this data folder's own cluster, where the PostgreSQL user may work (the cache may be closed to it),
    // and then stored in the cache.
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
    // The cluster is this data folder's whatever becomes of the copy: a cache that cannot take it (a full disk,
    // say) costs the next servers a build of their own, never this one its start.
    QString problem;
    if (!storeTemplate(clusterDir, &problem))
        m_templateProblem = problem;
    return true;
}

bool PPgCluster::storeTemplate(const QString& clusterDir, QString* error) const
{
    const QString cache = m_settings.templateCache;
    const int folder = openTemplateCache(error);
    if (folder < 0)
        return false;
    if (!emptyFolder(folder)) {
        ::close(folder);
        *error = QStringLiteral("cannot empty the template cache %1").arg(cache);
        return false;
    }
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), clusterDir, cache + QStringLiteral("/pg")});
    bool stored = copy.waitForFinished(120000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    if (!stored) {
        *error = QStringLiteral("cannot store the template in %1 (%2)").arg(cache, firstLine(QString::fromLocal8Bit(copy.readAllStandardError())));
    } else {
        // The stamp last: a template without it is never taken.
        QFile stampFile(cache + QStringLiteral("/stamp"));
        const QByteArray stamp = m_settings.templateStamp.toUtf8();
        stored = stampFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) && stampFile.write(stamp) == stamp.size() && stampFile.flush();
        if (!stored)
            *error = QStringLiteral("cannot write %1 (%2)").arg(stampFile.fileName(), stampFile.errorString());
    }
    // What a failed copy left would only take room: the next server builds the template again.
    if (!stored)
        emptyFolder(folder);
    ::close(folder);
    return stored;
}

bool PPgCluster::prepare(const std::function<void(const QByteArray&)>& initializeTemplate, QString* error)
{
    m_templateProblem.clear();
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
    // A cache that cannot be used safely is left alone: this server builds its own cluster, as without a cache.
    QString problem;
    if (!checkTemplateCache(&problem)) {
        m_templateProblem = problem;
        return initdb(clusterDir, error);
    }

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
        if (!checkTemplateLock(&problem) || lock.error() != QLockFile::LockFailedError || waited.elapsed() > 300000) {
            m_templateProblem = problem.isEmpty() ? QStringLiteral("cannot lock the template cache %1").arg(m_settings.templateCache) : problem;
            return initdb(clusterDir, error);
        }
        QThread::msleep(50);
    }
    // Another server may have built it while this one waited.
    if (templateIsCurrent())
        return copyTemplate(clusterDir, error);
    return buildTemplate(initializeTemplate, clusterDir, error);
}

QString PPgCluster::templateProblem() const
{
    return m_templateProblem;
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
