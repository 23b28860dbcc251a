/*
 * Builds Retry values and computes the default exponential backoff.
 */
#include "platform/state/retry.h"

#include "platform/errors/exceptions.h"

Retry::Retry() = default;

Retry Retry::containerDefault()
{
    return Retry();
}

Retry Retry::off()
{
    Retry retry;
    retry.m_mode = Mode::Off;
    return retry;
}

Retry Retry::with(RetryFunction function)
{
    Retry retry;
    // An empty function falls back to Off, so a Custom retry always has a function to call.
    retry.m_mode = function ? Mode::Custom : Mode::Off;
    retry.m_function = std::move(function);
    return retry;
}

std::optional<std::chrono::milliseconds> Retry::defaultSchedule(int retryCount, const std::exception_ptr &error)
{
    if (PErrors::isProgrammingError(error) || PErrors::waitsForTheOwner(error) || retryCount >= defaultMaxRetries)
        return std::nullopt;
    std::chrono::milliseconds delay = defaultInitialDelay;
    // Doubling stops at the cap, so the delay cannot overflow: retry 0 waits 200 ms, retry 3 waits
    // 1600 ms, retry 5 reaches 6400 ms and stays there.
    for (int i = 0; i < retryCount && delay < defaultMaxDelay; ++i)
        delay *= 2;
    return std::min(delay, defaultMaxDelay);
}

RetryFunction Retry::defaultScheduleWithDelay(std::chrono::milliseconds delay)
{
    return [delay](int retryCount, const std::exception_ptr &error) -> std::optional<std::chrono::milliseconds> {
        // Keeps the default's decision to give up, but replaces its delay with the fixed one.
        if (!defaultSchedule(retryCount, error))
            return std::nullopt;
        return delay;
    };
}
