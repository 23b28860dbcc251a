#pragma once

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>

// A clock the test moves by hand (milliseconds since the epoch), for code that takes its time from
// a clock function.
struct PManualClock
{
    std::shared_ptr<std::atomic<qint64>> nowMs = std::make_shared<std::atomic<qint64>>(QDateTime::currentMSecsSinceEpoch());

    std::function<qint64()> function() const
    {
        auto now = nowMs;
        return [now] { return now->load(); };
    }
    qint64 seconds() const { return nowMs->load() / 1000; }
    void set(qint64 ms) { nowMs->store(ms); }
};
