#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

// The network of a client that sends through a QNetworkAccessManager of its own (the bounded client's
// calls of the backend's functions): every request is sent as usual and noted by its path, and so is
// every request given up before its answer arrived (cancelled or timed out).
//
//     PRecordingNetwork network;
//     boundedHttpClientProvider.overrideWithValue(std::make_shared<PBoundedHttpClient>(
//         PBoundedHttpClient::Defaults{}, &network));
//     … network.sent.count(u"/functions/v1/dashboard-issue-theme"_s)
class PRecordingNetwork : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    QStringList sent;
    QStringList givenUp;

    void clear()
    {
        sent.clear();
        givenUp.clear();
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        const QString path = request.url().path();
        sent.append(path);
        connect(reply, &QNetworkReply::errorOccurred, this, [this, path](QNetworkReply::NetworkError error) {
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
                givenUp.append(path);
        });
        return reply;
    }
};
