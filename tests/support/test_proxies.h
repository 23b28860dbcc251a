#pragma once

#include "platform/backend/http_network.h"
#include "tests/support/scoped_environment.h"

#include <QList>
#include <QNetworkProxy>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// What the proxy tests share: where proxies come from is the test's choice.
namespace PTestProxies {

// The desktop's proxy (as Qt would give it) for every request: 127.0.0.1 at `port`, with a user and
// a password when given.
inline PHttpNetwork::Settings desktop(quint16 port, const QString &user = {}, const QString &password = {},
                                      PHttpNetwork::Settings settings = {})
{
    settings.desktopProxies = [port, user, password](const QNetworkProxyQuery &) {
        return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port, user, password)};
    };
    return settings;
}

// None of the machine's proxy variables, for as long as it lives: a test sets those it wants with
// qputenv, and every one is put back afterwards.
class NoEnvironment
{
public:
    NoEnvironment()
    {
        static constexpr std::array names{"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                          "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
        for (std::size_t i = 0; i < names.size(); ++i)
            m_variables[i] = std::make_unique<PScopedEnvironmentVariable>(names[i], std::nullopt);
    }

private:
    std::array<std::unique_ptr<PScopedEnvironmentVariable>, 8> m_variables;
};

} // namespace PTestProxies
