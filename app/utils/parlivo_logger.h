#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The application logger: levels debug, info, warning and error. It prints to the console in debug
// builds only; sinks (tests, the crash-report breadcrumbs) see every entry in every build.
class ParlivoLogger
{
public:
    enum class Level { Debug, Info, Warning, Error };

    struct Entry
    {
        Level level;
        QString message;
        QString errorText; // text form of the error, empty when none
        QString stackTrace;
    };
    using Sink = std::function<void(const Entry &)>;

    ParlivoLogger();
    // consoleOutput: whether entries are printed (the default follows the build type).
    explicit ParlivoLogger(bool consoleOutput);

    void d(const QString &message) const;
    void i(const QString &message) const;
    void w(const QString &message) const;
    void e(const QString &message, const std::exception_ptr &error = nullptr, const QString &stackTrace = {}) const;

    // Returns an id for removeSink.
    int addSink(Sink sink);
    void removeSink(int id);

    static bool consoleOutputByDefault();
    // "true" or "false", for log texts.
    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString levelName(Level level);

private:
    void log(Level level, const QString &message, const std::exception_ptr &error, const QString &stackTrace) const;

    bool m_console;
    std::vector<std::pair<int, Sink>> m_sinks;
    int m_nextSinkId = 1;
};

using ParlivoLoggerPtr = std::shared_ptr<ParlivoLogger>;
