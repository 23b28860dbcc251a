#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// The longest the event loop of the thread that makes it stood still while it lives, on that
// thread's own account: the time between two turns (a timer every 2 ms) less the time the thread
// waited meanwhile for a processor it was ready to run on (the second figure of
// /proc/thread-self/schedstat). A loaded machine that hands the thread no processor does not count
// as the code holding it; a thread blocked in a call (on a lock, a socket, a lookup) counts in full.
// Where the kernel does not tell, the whole time counts.
class PEventLoopStalls
{
public:
    PEventLoopStalls()
    {
        m_turns.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_turns, &QTimer::timeout, &m_turns, [this] { turn(); });
        m_since.start();
        m_waitedAtTurn = waitedNs();
        m_turns.start(2);
    }

    // In milliseconds, the stretch still under way included.
    qint64 longestMs() const { return std::max(m_longestNs, stoodStillNs()) / 1000000; }

private:
    // Nanoseconds this thread has waited for a processor so far; the last figure read when the
    // kernel does not answer this time.
    qint64 waitedNs() const
    {
        const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return m_lastWaited;
        char text[128] = {};
        const ssize_t read = ::read(file, text, sizeof text - 1);
        ::close(file);
        if (read <= 0)
            return m_lastWaited;
        char *end = nullptr;
        std::strtoll(text, &end, 10); // the time on a processor
        char *last = nullptr;
        const qint64 waited = std::strtoll(end, &last, 10);
        if (last == end)
            return m_lastWaited;
        m_lastWaited = std::max(m_lastWaited, waited);
        return m_lastWaited;
    }

    qint64 stoodStillNs() const { return std::max<qint64>(0, m_since.nsecsElapsed() - (waitedNs() - m_waitedAtTurn)); }

    void turn()
    {
        m_longestNs = std::max(m_longestNs, stoodStillNs());
        m_since.restart();
        m_waitedAtTurn = waitedNs();
    }

    QTimer m_turns;
    QElapsedTimer m_since;
    qint64 m_waitedAtTurn = 0;
    qint64 m_longestNs = 0;
    mutable qint64 m_lastWaited = 0;
};
