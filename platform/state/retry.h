#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// Decides whether a failed asynchronous build is tried again: the delay before retry number
// `retryCount` (counted from 0), or nullopt to give up and publish the error.
using RetryFunction =
    std::function<std::optional<std::chrono::milliseconds>(int retryCount, const std::exception_ptr &error)>;

// The retry choice of one provider: the container's default (see ProviderContainerOptions), off,
// or a function of its own. Programming errors (PErrors::isProgrammingError) and failures that wait
// for the owner (PErrors::waitsForTheOwner: a proxy's refusal) are never retried, whatever the choice.
class Retry
{
public:
    // The container's default.
    Retry();

    static Retry containerDefault();
    static Retry off();
    static Retry with(RetryFunction function);

    bool isOff() const { return m_mode == Mode::Off; }
    bool usesContainerDefault() const { return m_mode == Mode::ContainerDefault; }
    const RetryFunction &function() const { return m_function; }

    // The default schedule: at most 10 retries; the delay before retry n is 200 ms × 2^n, at most
    // 6.4 s; programming errors are not retried.
    static constexpr int defaultMaxRetries = 10;
    static constexpr std::chrono::milliseconds defaultInitialDelay{200};
    static constexpr std::chrono::milliseconds defaultMaxDelay{6400};
    static std::optional<std::chrono::milliseconds> defaultSchedule(int retryCount, const std::exception_ptr &error);

    // The default schedule's decisions with a fixed delay, so tests run retries quickly.
    static RetryFunction defaultScheduleWithDelay(std::chrono::milliseconds delay);

private:
    enum class Mode { ContainerDefault, Off, Custom };
    Mode m_mode = Mode::ContainerDefault;
    RetryFunction m_function;
};
