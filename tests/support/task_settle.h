#pragma once

#include "tests/support/test_wait.h"

#include <utility>

// The older name of PTestWait::settle, kept for tests written against it; new tests use
// tests/support/test_wait.h.
namespace PTaskSettle {

using PTestWait::Settled;

template<typename Awaitable>
auto settle(Awaitable &&awaitable, int timeoutMs = 10000)
{
    return PTestWait::settle(std::forward<Awaitable>(awaitable), std::chrono::milliseconds(timeoutMs));
}

} // namespace PTaskSettle
