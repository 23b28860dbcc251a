/*
 * Logs messages at four levels. Each entry goes to every registered sink and, when console output
 * is on, also as a timestamped line to standard error. The four level methods all funnel into log,
 * which turns an exception pointer into text once so that the sinks and the console line share it.
 */
#include "app/utils/parlivo_logger.h"

#include "platform/errors/exceptions.h"

#include <QDateTime>

#include <cstdio>

ParlivoLogger::ParlivoLogger()
    : ParlivoLogger(consoleOutputByDefault())
{
}

ParlivoLogger::ParlivoLogger(bool consoleOutput)
    : m_console(consoleOutput)
{
}

bool ParlivoLogger::consoleOutputByDefault()
{
#ifdef NDEBUG
    // NDEBUG is defined in release builds, so console output defaults to off there.
    return false;
#else
    return true;
#endif
}

QString ParlivoLogger::levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("DEBUG");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Error:
        return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the enum's listed members; it gives an empty name.
    return {};
}

void ParlivoLogger::d(const QString &message) const
{
    log(Level::Debug, message, nullptr, {});
}

void ParlivoLogger::i(const QString &message) const
{
    log(Level::Info, message, nullptr, {});
}

void ParlivoLogger::w(const QString &message) const
{
    log(Level::Warning, message, nullptr, {});
}

void ParlivoLogger::e(const QString &message, const std::exception_ptr &error, const QString &stackTrace) const
{
    log(Level::Error, message, error, stackTrace);
}

int ParlivoLogger::addSink(Sink sink)
{
    // Ids start at 1 and only grow, so removeSink with an old id does not remove a newer sink.
    const int id = m_nextSinkId++;
    m_sinks.emplace_back(id, std::move(sink));
    return id;
}

void ParlivoLogger::removeSink(int id)
{
    // An unknown id removes nothing.
    std::erase_if(m_sinks, [id](const auto &entry) { return entry.first == id; });
}

void ParlivoLogger::log(Level level, const QString &message, const std::exception_ptr &error,
                        const QString &stackTrace) const
{
    const Entry entry{level, message, error ? PErrors::text(error) : QString(), stackTrace};
    // Copy: a sink may remove itself while it runs.
    const auto sinks = m_sinks;
    for (const auto &[id, sink] : sinks)
        sink(entry);

    if (!m_console)
        return;
    QString line = QStringLiteral("%1 [%2] %3")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                            levelName(level), message);
    if (!entry.errorText.isEmpty())
        line += QStringLiteral("\n  error: ") + entry.errorText;
    if (!stackTrace.isEmpty())
        line += QStringLiteral("\n  stack: ") + stackTrace;
    // The line is converted to the local 8-bit encoding and flushed at once, so it appears even if
    // the process ends right after.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
