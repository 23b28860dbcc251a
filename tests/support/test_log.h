#pragma once

#include "app/utils/parlivo_logger.h"

#include <QList>
#include <QString>

#include <memory>

// The application logger of a test with every entry it received, for checks of what was reported.
struct PTestLog
{
    using Level = ParlivoLogger::Level;

    ParlivoLoggerPtr logger = std::make_shared<ParlivoLogger>(false);
    QList<ParlivoLogger::Entry> entries;

    PTestLog()
    {
        logger->addSink([this](const ParlivoLogger::Entry &entry) { entries.append(entry); });
    }
    PTestLog(const PTestLog &) = delete;
    PTestLog &operator=(const PTestLog &) = delete;

    void clear() { entries.clear(); }

    // Entries of this level with exactly this message.
    int count(Level level, const QString &message) const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : entries)
            n += entry.level == level && entry.message == message ? 1 : 0;
        return n;
    }
    bool contains(Level level, const QString &message) const { return count(level, message) > 0; }
    bool containsStart(Level level, const QString &prefix) const
    {
        for (const ParlivoLogger::Entry &entry : entries) {
            if (entry.level == level && entry.message.startsWith(prefix))
                return true;
        }
        return false;
    }
    // Entries of this level whose message starts with the prefix.
    int countStartingWith(Level level, const QString &prefix) const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : entries)
            n += entry.level == level && entry.message.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Whether any entry (message, error text or stack) holds the text anywhere.
    bool mentions(const QString &text) const
    {
        for (const ParlivoLogger::Entry &entry : entries) {
            if (entry.message.contains(text) || entry.errorText.contains(text) || entry.stackTrace.contains(text))
                return true;
        }
        return false;
    }
};
