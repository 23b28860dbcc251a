#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class QProcess;

// The private PostgreSQL cluster of a data folder (DIR/pg). It is created on first use with initdb, or copied
// from a template cluster that is built once (in the data folder of the server that builds it) and kept in a cache
// folder of this user's alone. The server listens on a Unix socket
// inside the cluster folder only (no TCP). When this process runs as root, initdb and postgres run as an
// unprivileged system user ("postgres", else "nobody"); postgres is stopped with this process, also when it
// dies (parent-death signal).
class PPgCluster : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString dataDir;
        QString binDir;
        QString templateCache;
        QString templateStamp;
        QString osUser;
    };

    explicit PPgCluster(Settings settings, QObject* parent = nullptr);
    ~PPgCluster() override;

    // Makes sure DIR/pg holds a cluster. initializeTemplate runs against a freshly built template cluster
    // (given its connection string) before the template is stored. A template cache that cannot be used (not
    // safely, or it cannot take the template) fails nothing: the cluster is built in DIR as without a cache, and
    // templateProblem() says why.
    bool prepare(const std::function<void(const QByteArray&)>& initializeTemplate, QString* error);
    // Why the last prepare() neither took nor stored a template although it was given a cache; empty otherwise.
    QString templateProblem() const;
    bool start(QString* error);
    void stop();
    bool isRunning() const;
    QByteArray connectionInfo() const;

Q_SIGNALS:
    void exitedUnexpectedly();

private:
    bool resolveOsUser(QString* error);
    bool makeOwnedDirectory(const QString& path, QString* error) const;
    bool runAsOwner(const QString& program, const QStringList& arguments, QString* error) const;
    bool initdb(const QString& clusterDir, QString* error) const;
    bool launch(const QString& clusterDir, QString* error);
    void shutdownProcess();
    void stopOrphan(const QString& clusterDir) const;
    QString socketDirectoryFor(const QString& clusterDir, QString* error);
    // The template cache, the folder that holds it and its lock must be this user's alone (so nobody else can
    // have the server empty a folder through a link, feed it a cluster or hold every start on a lock of theirs).
    // Walks the path of the folder that holds the cache from the root folder, one name at a time, following only
    // links this user or root made in folders nobody else may change, checks every folder on the way, and keeps
    // the path it took as the cache's from then on.
    bool checkTemplateCache(QString* error);
    bool checkTemplateLock(QString* error) const;
    QString templateLockPath() const;
    // The template cache opened without following a link (made when missing), checked to be this user's alone
    // once open; -1 (and why in `error`) otherwise. The caller closes it.
    int openTemplateCache(QString* error) const;
    // Builds the template as the cluster of `clusterDir` and stores a copy in the template cache (see
    // storeTemplate); false only when the cluster itself could not be built.
    bool buildTemplate(const std::function<void(const QByteArray&)>& initializeTemplate, const QString& clusterDir,
                       QString* error);
    // Stores a copy of the cluster `clusterDir` in the template cache, in place of anything the cache held (removed
    // without following links); when that fails, the cache is left empty.
    bool storeTemplate(const QString& clusterDir, QString* error) const;
    // Whether the template cache holds a finished template of this build.
    bool templateIsCurrent() const;
    bool copyTemplate(const QString& clusterDir, QString* error) const;

    Settings m_settings;
    bool m_dropPrivileges = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_socketDir;
    QString m_temporarySocketDir;
    std::unique_ptr<QProcess> m_process;
    bool m_stopping = false;
    QString m_templateProblem;
};
