#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One running instance per user: a second start hands its links to the running one over a local
// socket and ends.
class PLinkHandover : public QObject
{
    Q_OBJECT
public:
    explicit PLinkHandover(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~PLinkHandover() override;

    static QString defaultServerName();

    // Sends the links to a running instance; true when one took them (then this process ends).
    bool forwardToRunningInstance(const QStringList &links, int timeoutMs = 1000) const;
    // Starts accepting links from later instances.
    bool listen();

    // The links among command-line arguments (anything with a scheme).
    static QStringList linksFromArguments(const QStringList &arguments);

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    void readLinks(class QLocalSocket *socket);

    QString m_serverName;
    QLocalServer m_server;
};
