#pragma once

// What the screen benchmarks share: a signed-in owner with one fixed restaurant, a navigation that
// stays where it is, and the watches of the UI thread (its longest busy stretch, its CPU time).
// Header-only; each benchmark program includes it.

#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/ui/navigation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace PBench {

class FixedAuth : public AuthNotifier
{
public:
    PAuthState build() override { return PAuthState::authenticated; }
};

class FixedRestaurant : public RestaurantNotifier
{
public:
    explicit FixedRestaurant(RestaurantModel restaurant)
        : m_restaurant(std::move(restaurant))
    {
    }
    QCoro::Task<std::optional<RestaurantModel>> build() override
    {
        std::optional<RestaurantModel> copy = m_restaurant;
        co_return copy;
    }

private:
    RestaurantModel m_restaurant;
};

class NoNavigation : public PNavigation
{
public:
    using PNavigation::pop;
    void go(const QString &) override {}
    void push(const QString &) override {}
    void pop() override {}
    bool canPop() const override { return false; }
};

// The longest gap between the ticks of a 5 ms timer while it runs, less the 5 ms: how long the UI
// thread was busy at once.
class BusyWatch
{
public:
    BusyWatch()
    {
        m_heartbeat.setInterval(5);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_tick.nsecsElapsed() / 1e6 - 5);
            m_tick.restart();
        });
        m_tick.start();
        m_heartbeat.start();
    }
    // The longest gap so far, the one still open included.
    double longest() const { return std::max(m_longest, m_tick.nsecsElapsed() / 1e6 - 5); }

private:
    QTimer m_heartbeat;
    QElapsedTimer m_tick;
    double m_longest = 0;
};

// The CPU time the calling thread has used, in milliseconds: on a busy machine it tells the work
// apart from the waiting for a core.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace PBench
