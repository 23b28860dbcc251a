#pragma once

#include "platform/backend/http_transport.h"
#include "platform/errors/exceptions.h"
#include "tests/support/test_wait.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <source_location>
#include <utility>

// The older form of settling an HTTP request task, kept for tests written against it; new tests
// use PTestWait (tests/support/test_wait.h).
namespace PHttpTaskOutcome {

inline std::pair<std::optional<PHttpResponse>, std::exception_ptr> settle(QCoro::Task<PHttpResponse> task)
{
    auto settled = PTestWait::settle(std::move(task));
    return {std::move(settled.value), settled.error};
}

// The response of a request expected to succeed; a failure fails the running test at the caller's line.
inline PHttpResponse run(QCoro::Task<PHttpResponse> task, std::source_location where = std::source_location::current())
{
    auto [response, error] = settle(std::move(task));
    if (error) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected failure: ") + PErrors::text(error)), where.file_name(),
                     int(where.line()));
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
