#pragma once

#include "platform/plugins/plugins.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

class QLocalSocket;

// One running instance per user: a later start hands its links (if any) to the running one over a
// local socket and ends. An instance takes the socket name over only when nobody answers on it
// (a name left behind by a crashed instance).
class PLinkHandover : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        Forwarded, // a running instance took the links: this process ends
        Listening, // this process is the running instance now
        Failed,    // neither: nobody answers and the name cannot be taken (links are opened here only)
    };

    explicit PLinkHandover(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~PLinkHandover() override;

    static QString defaultServerName();

    // The start of every instance: forwards to a running instance when one answers, otherwise
    // listens for later ones.
    Start start(const QStringList &links, int timeoutMs = 1000);

    // Sends the links (possibly none) to a running instance; true when one took them.
    bool forwardToRunningInstance(const QStringList &links, int timeoutMs = 1000) const;
    // Starts accepting links from later instances; false when another instance answers on the name.
    bool listen(int probeTimeoutMs = 1000);

    // Links longer than this, or with more parameters (PDeepLinkPlugin::isWithinLinkBounds), are
    // dropped where they come in (arguments and messages), before they are parsed.
    static constexpr qsizetype maxLinkLength = PDeepLinkPlugin::maxLinkLength;

    // The links among command-line arguments (anything with a scheme, within the bounds).
    static QStringList linksFromArguments(const QStringList &arguments);

Q_SIGNALS:
    void linkReceived(const QString &link);
    // A later start handed over its message (with or without links): bring the window forward.
    void activationRequested();

private:
    void readMessage(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer m_server;
};
