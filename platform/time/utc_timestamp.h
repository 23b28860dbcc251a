#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <optional>

class QDebug;

// One instant in UTC with microsecond precision, as the backend stores it (QDateTime keeps only
// milliseconds: convert to it for display only).
//
// parse() reads ISO-8601 as the backend and PostgreSQL write it:
//   2026-01-02T03:04:05.123456+00:00, …Z, …+02:00, …-0530, …+00 (PostgreSQL), a space instead of
//   "T", no fraction or 1 to 9 fraction digits (cut to microseconds), seconds optional, a date alone
//   (midnight), and no zone at all (read as UTC).
// toIsoString() writes 2026-01-02T03:04:05.123456Z, or …+00:00 with ZoneStyle::Offset.
//
// Arithmetic saturates at the ends of the qint64 range instead of overflowing.
class PUtcTimestamp
{
public:
    enum class ZoneStyle { Z, Offset };

    constexpr PUtcTimestamp() = default; // the Unix epoch

    static constexpr PUtcTimestamp fromMicrosecondsSinceEpoch(qint64 microseconds)
    {
        PUtcTimestamp result;
        result.m_us = microseconds;
        return result;
    }
    static PUtcTimestamp fromMillisecondsSinceEpoch(qint64 milliseconds);
    // Throws PArgumentError for an invalid QDateTime.
    static PUtcTimestamp fromDateTime(const QDateTime &dateTime);
    static PUtcTimestamp now();

    static std::optional<PUtcTimestamp> parse(QStringView text);

    constexpr qint64 microsecondsSinceEpoch() const { return m_us; }
    qint64 millisecondsSinceEpoch() const; // rounded down
    QString toIsoString(ZoneStyle zone = ZoneStyle::Z) const;
    // In UTC, rounded down to the millisecond; for display only.
    QDateTime toDateTime() const;

    constexpr auto operator<=>(const PUtcTimestamp &) const = default;

    PUtcTimestamp &operator+=(std::chrono::microseconds duration);
    PUtcTimestamp &operator-=(std::chrono::microseconds duration);

    template<typename Rep, typename Period>
    friend PUtcTimestamp operator+(PUtcTimestamp timestamp, std::chrono::duration<Rep, Period> duration)
    {
        return timestamp += std::chrono::duration_cast<std::chrono::microseconds>(duration);
    }
    template<typename Rep, typename Period>
    friend PUtcTimestamp operator-(PUtcTimestamp timestamp, std::chrono::duration<Rep, Period> duration)
    {
        return timestamp -= std::chrono::duration_cast<std::chrono::microseconds>(duration);
    }
    // The time from `other` to this one (saturating).
    std::chrono::microseconds operator-(const PUtcTimestamp &other) const;

private:
    qint64 m_us = 0;
};

size_t qHash(const PUtcTimestamp &timestamp, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PUtcTimestamp &timestamp);
