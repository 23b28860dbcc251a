#pragma once

#include "platform/state/retry.h"

// Settings of one ProviderContainer.
struct ProviderContainerOptions
{
    // Retry of every asynchronous provider that keeps the container's default. Tests inject a
    // quick one, e.g. Retry::defaultScheduleWithDelay(1ms).
    RetryFunction retry = &Retry::defaultSchedule;
};
