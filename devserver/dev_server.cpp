/*
 * Runs one development server. The constructor fills the shared service config and a random dev
 * key. start builds everything in dependency order (lock, keys, cluster, schema, services,
 * listener, demo) and stops at the first failure with a line on stderr. route sends each request
 * to one service by its path prefix, and shutdown closes the listener and stops PostgreSQL. The
 * services hold references to m_config, m_database and one another, and baseUrl, portalUrl and
 * siteUrl reach m_config only once the listener is up.
 */
#include "dev_server.h"

#include "auth_service.h"
#include "database.h"
#include "demo_seeder.h"
#include "dev_access.h"
#include "function_script.h"
#include "function_service.h"
#include "guest_page.h"
#include "http_server.h"
#include "mail_outbox.h"
#include "pg_cluster.h"
#include "pg_error.h"
#include "portal_page.h"
#include "request_authenticator.h"
#include "rest_gateway.h"
#include "schema_loader.h"
#include "storage_service.h"
#include "test_hooks.h"

#include <QDir>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

void report(const QString& line)
{
    // Flushed at once, so a process reading the output sees each line as soon as it is printed.
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

void fail(const QString& line)
{
    QTextStream err(stderr);
    // Every error line starts with the program name.
    err << "parlivo-devserver: " << line << '\n';
    err.flush();
}

// One line about something that does not stop the server.
void warn(const QString& line)
{
    fail(QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

}

PDevServer::PDevServer(PDevServerOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Only the values the services read are copied here; the addresses are filled in by start once
    // the port is known.
    m_config.autoConfirm = m_options.autoConfirm;
    m_config.jwtExpirySeconds = m_options.jwtExpirySeconds;
    m_config.otpTtlSeconds = m_options.otpTtlSeconds;
    m_config.flowStateTtlSeconds = m_options.flowStateTtlSeconds;
    m_config.mailIntervalSeconds = m_options.mailIntervalSeconds;
    m_config.redirectAllowPrefixes = m_options.redirectAllowPrefixes;
    m_config.maxRows = m_options.maxRows;
    m_config.statementTimeoutSeconds = m_options.statementTimeoutSeconds;
    m_config.refreshReuseIntervalSeconds = m_options.refreshReuseIntervalSeconds;
    m_config.signUpsPer5Minutes = m_options.signUpsPer5Minutes;
    m_config.mailsPerHour = m_options.mailsPerHour;
    // 24 random bytes, filled as six 32-bit words and printed as 48 hex characters; each
    // construction makes a new key.
    QByteArray secret(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    m_config.devKey = secret.toHex();
}

PDevServer::~PDevServer()
{
    // Also runs when start failed partway; shutdown checks each part before stopping it.
    shutdown();
}

bool PDevServer::start()
{
    const QString dataDir = QDir(m_options.dataDir).absolutePath();
    if (!QDir().mkpath(dataDir)) {
        fail(QStringLiteral("cannot create the data folder %1").arg(dataDir));
        return false;
    }
    // The lock file in the data folder keeps a second server away from the same cluster, keys and
    // storage.
    m_lock = std::make_unique<QLockFile>(dataDir + QStringLiteral("/devserver.lock"));
    // A stale time of 0 means the lock's age alone never makes it stale, and tryLock(0) gives up
    // at once instead of waiting.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        fail(QStringLiteral("the data folder %1 is in use by another devserver").arg(dataDir));
        return false;
    }
    QString error;
    if (!m_keys.load(dataDir, &error)) {
        fail(error);
        return false;
    }

    PPgCluster::Settings clusterSettings;
    clusterSettings.dataDir = dataDir;
    clusterSettings.binDir = m_options.pgBinDir;
    clusterSettings.templateCache = m_options.templateCache.isEmpty() ? QString() : QDir(m_options.templateCache).absolutePath();
    // The stamp joins the schema's hash and the program folder, so it changes when either of them
    // changes.
    clusterSettings.templateStamp = QString::fromLatin1(PSchemaLoader::hash()) + QLatin1Char(' ') + m_options.pgBinDir;
    clusterSettings.osUser = m_options.pgUser;
    m_cluster = std::make_unique<PPgCluster>(clusterSettings);
    connect(m_cluster.get(), &PPgCluster::exitedUnexpectedly, this, [] {
        fail(QStringLiteral("PostgreSQL stopped unexpectedly; requests are answered with 503"));
    });
    // Handed to prepare as the way to load the schema into a cluster; it opens and closes a
    // connection of its own.
    const auto loadSchema = [](const QByteArray& connectionInfo) {
        PPgConnection connection(connectionInfo);
        PSchemaLoader::apply(connection);
    };
    if (!m_cluster->prepare(loadSchema, &error) || !m_cluster->start(&error)) {
        fail(error);
        return false;
    }
    // A template problem is only a warning: the server still runs on a cluster it built itself.
    if (const QString problem = m_cluster->templateProblem(); !problem.isEmpty())
        warn(QStringLiteral("the template cache is not used, this server built its own cluster: %1").arg(problem));

    m_database = std::make_unique<PDatabase>(m_cluster->connectionInfo());
    try {
        // The schema is applied again on the running cluster before the schema cache reads it; a
        // database error here ends start.
        PPgConnection& connection = m_database->connection();
        PSchemaLoader::apply(connection);
        m_schema.load(connection);
    } catch (const PPgError& failure) {
        fail(QStringLiteral("cannot load the schema: %1 %2").arg(failure.message(), failure.detail()));
        return false;
    }

    // The services keep references to m_keys, m_database, m_schema, m_config and one another, so
    // they are built only once those exist, each after the parts it takes.
    m_authenticator = std::make_unique<PRequestAuthenticator>(m_keys);
    m_outbox = std::make_unique<PMailOutbox>(*m_database);
    m_rest = std::make_unique<PRestGateway>(*m_database, m_schema, *m_authenticator, m_config);
    m_auth = std::make_unique<PAuthService>(*m_database, m_keys, *m_authenticator, *m_outbox, m_config);
    m_functionScript = std::make_unique<PFunctionScript>();
    m_functions = std::make_unique<PFunctionService>(*m_database, *m_authenticator, *m_outbox, *m_functionScript, m_config);
    m_guestPage = std::make_unique<PGuestPage>(*m_database, m_keys.derivedKey("guest-address"), m_options.guestPostsPerMinute);
    // The test hooks exist only with --test-hooks; route checks for null before it uses them.
    if (m_options.testHooks)
        m_testHooks = std::make_unique<PTestHooks>(*m_database, *m_functionScript);
    m_storage = std::make_unique<PStorageService>(dataDir + QStringLiteral("/storage"), m_config);
    if (!m_storage->seed(&error)) {
        fail(error);
        return false;
    }

    PHttpServer::Limits limits;
    limits.maxConnections = m_options.maxConnections;
    limits.requestTimeoutMs = m_options.requestTimeoutSeconds * 1000;
    limits.idleTimeoutMs = m_options.idleTimeoutMs;
    // Every request goes through route, and the request timeout is turned from seconds into
    // milliseconds for the limits.
    m_http = std::make_unique<PHttpServer>([this](const PServerRequest& request) { return route(request); }, limits);
    // Only loopback is bound; port 0 lets the system pick a port, which is read back below.
    if (!m_http->listen(QHostAddress::LocalHost, m_options.port)) {
        fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(m_options.port).arg(m_http->errorString()));
        return false;
    }
    // Known only now when the system chose the port; no request is handled before control returns to the loop.
    m_config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_http->port());
    const QString publicFiles = m_config.baseUrl + QStringLiteral("/storage/v1/object/public/parlivo_public");
    m_config.portalUrl = m_options.portalUrl.isEmpty() ? publicFiles + QStringLiteral("/portal") : m_options.portalUrl;
    m_config.siteUrl = m_options.siteUrl.isEmpty() ? publicFiles + QStringLiteral("/site") : m_options.siteUrl;
    // Built only now because it needs the portal address; until then route skips it.
    m_portalPage = std::make_unique<PPortalPage>(m_config.portalUrl);

    if (m_options.demo) {
        try {
            PDemoSeeder::Settings demo;
            demo.email = m_options.demoEmail;
            demo.password = m_options.demoPassword;
            demo.siteUrl = m_config.siteUrl;
            demo.publicFilesUrl = publicFiles;
            demo.scale = m_options.demoScale;
            // Runs on the calling thread's connection while the server already listens; a database
            // error ends start, and the destructor then closes the listener and stops the cluster.
            PDemoSeeder::seed(m_database->connection(), demo);
        } catch (const PPgError& failure) {
            fail(QStringLiteral("cannot create the demo data: %1").arg(failure.message()));
            return false;
        }
        report(QStringLiteral("demo owner: %1 / %2").arg(m_options.demoEmail, m_options.demoPassword));
    }
    // Printed before the address, so whoever waits for "listening on" has read it already.
    report(QStringLiteral("dev key: %1 (bearer token of /_dev%2)")
               .arg(QString::fromLatin1(m_config.devKey), m_options.testHooks ? QStringLiteral("; test hooks on") : QString()));
    report(QStringLiteral("listening on %1").arg(m_config.baseUrl));
    report(QStringLiteral("anon key: %1").arg(m_keys.anonKey()));
    report(QStringLiteral("data folder: %1 (development server, never for production)").arg(dataDir));
    return true;
}

void PDevServer::shutdown()
{
    // The null checks let this run after a start that stopped early.
    if (m_http)
        m_http->close();
    if (m_cluster)
        m_cluster->stop();
}

PServerResponse PDevServer::route(const PServerRequest& request) const
{
    const QString& path = request.path;
    // The bare /rest/v1 also goes to the REST gateway, while the other services need a path below
    // their prefix.
    if (path.startsWith(QLatin1String("/rest/v1/")) || path == QLatin1String("/rest/v1"))
        return m_rest->handle(request);
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return m_auth->handle(request);
    if (path.startsWith(QLatin1String("/functions/v1/")))
        return m_functions->handle(request);
    // Checked before /storage/v1/ because the default portal address lies under the public storage
    // path, so a path the portal page claims is answered by it and not by storage.
    if (m_portalPage && !m_portalPage->routeFor(path).isEmpty())
        return m_portalPage->handle(request);
    if (path.startsWith(QLatin1String("/storage/v1/")))
        return m_storage->handle(request);
    if (path.startsWith(QLatin1String("/feedback/")))
        return m_guestPage->handle(request);
    // The outbox is served with or without --test-hooks, but, like the hooks, only to loopback
    // callers that send the dev key.
    if (path == QLatin1String("/_dev/outbox")) {
        if (const auto refusal = PDevAccess::refusal(request, m_config))
            return *refusal;
        return m_outbox->handle(request);
    }
    if (m_testHooks && path.startsWith(QLatin1String("/_dev/"))) {
        if (const auto refusal = PDevAccess::refusal(request, m_config))
            return *refusal;
        return m_testHooks->handle(request);
    }
    return PServerResponse::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}});
}
