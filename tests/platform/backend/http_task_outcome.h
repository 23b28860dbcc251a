#pragma once

#include "platform/backend/http_transport.h"
#include "platform/errors/exceptions.h"
#include "tests/support/task_settle.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Settling an HTTP client's request task in the tests of the app's HTTP clients.
namespace PHttpTaskOutcome {

inline std::pair<std::optional<PHttpResponse>, std::exception_ptr> settle(QCoro::Task<PHttpResponse> task)
{
    auto settled = PTaskSettle::settle(std::move(task));
    return {std::move(settled.value), settled.error};
}

// The response of a request expected to succeed; a failure fails the running test.
inline PHttpResponse run(QCoro::Task<PHttpResponse> task)
{
    auto [response, error] = settle(std::move(task));
    if (error) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected failure: ") + PErrors::text(error)), __FILE__, __LINE__);
        return PHttpResponse{};
    }
    return *response;
}

// The failure of a request expected to fail (null, with a warning, when it succeeded).
inline std::exception_ptr failureOf(QCoro::Task<PHttpResponse> task)
{
    auto [response, error] = settle(std::move(task));
    if (!error)
        qWarning("expected a failure, got status %d", response->statusCode);
    return error;
}

} // namespace PHttpTaskOutcome
