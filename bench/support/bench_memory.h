#pragma once

// The memory figures of a benchmark (Linux): a process's resident memory and its peak, read from
// /proc, and the peak started over. Header-only; each benchmark program includes it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>

namespace PBench {

// A line of /proc/<pid>/status in MiB ("VmRSS": resident now, "VmHWM": its peak since the last
// resetPeakMemory); -1 when unknown. Without a pid, this process's.
inline double statusMiB(const QByteArray &field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// This process's resident memory now, in MiB; 0 when unknown.
inline double residentMiB()
{
    return std::max(0.0, statusMiB("VmRSS"));
}

// This process's peak resident memory since the last resetPeakMemory, in MiB; 0 when unknown.
inline double peakMemoryMiB()
{
    return std::max(0.0, statusMiB("VmHWM"));
}

// Starts the peak resident memory of process `pid` (this process's without one) over from the present
// (5 > /proc/<pid>/clear_refs: a child of this process's, say); false when it cannot.
inline bool resetPeakMemory(qint64 pid = 0)
{
    QFile refs(pid > 0 ? QStringLiteral("/proc/%1/clear_refs").arg(pid) : QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace PBench
