#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

// One HTTP request as the backend client hands it to its transport.
struct PHttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// A complete response: any status is a response, only transport failures are errors.
struct PHttpResponse
{
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names as received
    QByteArray body;
    QUrl url;
    QByteArray reasonPhrase;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
};

// What carries the backend client's requests. The application gives it the deadline client;
// failures are the client exceptions of platform/errors (time-out, socket, client).
class PHttpTransport
{
public:
    virtual ~PHttpTransport();
    virtual QCoro::Task<PHttpResponse> send(PHttpRequest request) = 0;
    // Fails every request in flight and every later one.
    virtual void close() = 0;
};
