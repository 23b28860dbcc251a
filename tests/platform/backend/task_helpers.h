#pragma once

#include "tests/support/test_wait.h"

#include <utility>

// The older names of PTestWait::result, failureOf and anyFailureOf, kept for tests written against
// them; new tests use tests/support/test_wait.h.
template<typename Awaitable>
decltype(auto) waitTask(Awaitable &&awaitable)
{
    return PTestWait::result(std::forward<Awaitable>(awaitable));
}

using PTestWait::anyFailureOf;
using PTestWait::failureOf;
