#pragma once

#include "tests/support/test_wait.h"

#include <chrono>
#include <exception>
#include <utility>

// The older form of PTestWait::result, kept for tests written against it: the value, or the
// failure rethrown; a PStateError when the limit runs out (without failing the test, so that a
// test can expect it). New tests use tests/support/test_wait.h.
namespace TestWait {

template<typename Awaitable>
auto syncWait(Awaitable &&awaitable, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto settled = PTestWait::settle(std::forward<Awaitable>(awaitable), limit);
    if (!settled.done)
        throw PStateError(QStringLiteral("syncWait: gave up waiting"));
    if (settled.error)
        std::rethrow_exception(settled.error);
    if constexpr (!std::is_void_v<PTestWait::ResultOf<Awaitable>>)
        return std::move(*settled.value);
}

} // namespace TestWait
