#pragma once

// Shared pieces of the onboarding tests.

#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_transport.h"
#include "platform/errors/exceptions.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace POnboardingTest {

using namespace Qt::Literals::StringLiterals;

inline const QString bulkFunctionPath = u"/rest/v1/rpc/create_restaurant_tables_bulk"_s;

// The data source's transport with faults a test can arm: the bulk creation of tables never
// reaches the backend, or it is carried out and only its answer is lost; a read of the tables never
// reaches the backend. Each count is the number of requests it hits. Every request is noted as
// "METHOD path" in `sent`.
class FaultyTransport : public PHttpTransport
{
public:
    using PHttpTransport::send;

    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) override
    {
        const QUrl url = request.url;
        sent.append(QString::fromLatin1(request.method) + u' ' + url.path());
        const bool bulk = url.path().endsWith(bulkFunctionPath);
        const bool tablesRead = request.method == "GET" && url.path().endsWith(u"/rest/v1/restaurant_tables"_s);
        if ((bulk && refuseBulk > 0) || (tablesRead && refuseTablesRead > 0)) {
            --(bulk ? refuseBulk : refuseTablesRead);
            throw PClientSocketException(u"Connection refused"_s, url);
        }
        auto sending = m_inner->send(std::move(request), std::move(options));
        const PHttpResponse response = co_await std::move(sending);
        if (bulk && loseBulkAnswer > 0) {
            --loseBulkAnswer;
            throw PClientSocketException(u"Connection closed before the answer arrived"_s, url);
        }
        co_return response;
    }

    void close() override { m_inner->close(); }

    int refuseBulk = 0;
    int loseBulkAnswer = 0;
    int refuseTablesRead = 0;
    QStringList sent;

private:
    std::shared_ptr<PHttpTransport> m_inner = std::make_shared<PDeadlineHttpClient>();
};

} // namespace POnboardingTest
