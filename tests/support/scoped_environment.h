#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// Sets an environment variable (or, given none, removes it) for as long as it lives, then puts back
// what was there.
class PScopedEnvironmentVariable
{
public:
    PScopedEnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~PScopedEnvironmentVariable()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    PScopedEnvironmentVariable(const PScopedEnvironmentVariable &) = delete;
    PScopedEnvironmentVariable &operator=(const PScopedEnvironmentVariable &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};
