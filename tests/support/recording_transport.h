#pragma once

#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_transport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

// The data source's transport of a test against a backend that records nothing itself (the local
// backend), or when the test must know which answers the application has received: every request
// the application sends is kept and sent on unchanged, and every answer is noted as it arrives.
//
//     auto transport = std::make_shared<PRecordingTransport>();
//     setup.transportFactory = [transport] { return transport; };
//     … transport->bodies("/rest/v1/rpc/feedback_feed_page")
class PRecordingTransport : public PHttpTransport
{
public:
    using PHttpTransport::send;

    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) override
    {
        m_requests.append(request);
        const QString path = request.url.path();
        auto sending = m_inner->send(std::move(request), std::move(options));
        PHttpResponse response = co_await std::move(sending);
        m_answered.append(path);
        co_return response;
    }

    void close() override { m_inner->close(); }

    const QList<PHttpRequest> &requests() const { return m_requests; }
    // The paths of the requests whose answers arrived, in the order they arrived.
    const QStringList &answered() const { return m_answered; }
    void clear()
    {
        m_requests.clear();
        m_answered.clear();
    }
    // The JSON bodies of the requests whose path ends with `path`, oldest first.
    QList<QJsonObject> bodies(const QString &path) const
    {
        QList<QJsonObject> result;
        for (const PHttpRequest &request : m_requests) {
            if (request.url.path().endsWith(path))
                result.append(QJsonDocument::fromJson(request.body).object());
        }
        return result;
    }

private:
    std::shared_ptr<PHttpTransport> m_inner = std::make_shared<PDeadlineHttpClient>();
    QList<PHttpRequest> m_requests;
    QStringList m_answered;
};
