#pragma once

#include "dev_server_options.h"
#include "key_store.h"
#include "schema_cache.h"
#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <QObject>

#include <memory>

class PAuthService;
class PDatabase;
class PFunctionScript;
class PFunctionService;
class PGuestPage;
class PHttpServer;
class PMailOutbox;
class PPortalPage;
class PPgCluster;
class PRequestAuthenticator;
class PRestGateway;
class PStorageService;
class PTestHooks;
class QLockFile;

// The development server: owns the cluster, the services and the HTTP listener of one data folder, and routes
// /rest/v1, /auth/v1, /functions/v1, /storage/v1, the guest page /feedback/<token>, /_dev/outbox and (with
// --test-hooks) the test hooks under /_dev.
class PDevServer : public QObject
{
    Q_OBJECT

public:
    explicit PDevServer(PDevServerOptions options, QObject* parent = nullptr);
    ~PDevServer() override;

    // Prepares the folder, starts PostgreSQL, loads the schema, listens, seeds the demo and prints the address.
    bool start();
    // Stops listening and stops PostgreSQL.
    void shutdown();

private:
    PServerResponse route(const PServerRequest& request) const;

    PDevServerOptions m_options;
    PServiceConfig m_config;
    PKeyStore m_keys;
    PSchemaCache m_schema;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<PPgCluster> m_cluster;
    std::unique_ptr<PDatabase> m_database;
    std::unique_ptr<PRequestAuthenticator> m_authenticator;
    std::unique_ptr<PMailOutbox> m_outbox;
    std::unique_ptr<PRestGateway> m_rest;
    std::unique_ptr<PAuthService> m_auth;
    std::unique_ptr<PFunctionScript> m_functionScript;
    std::unique_ptr<PFunctionService> m_functions;
    std::unique_ptr<PGuestPage> m_guestPage;
    std::unique_ptr<PPortalPage> m_portalPage;
    std::unique_ptr<PTestHooks> m_testHooks;
    std::unique_ptr<PStorageService> m_storage;
    std::unique_ptr<PHttpServer> m_http;
};
