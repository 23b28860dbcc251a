#pragma once

#include "request_authenticator.h"
#include "schema_cache.h"
#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <functional>

class PDatabase;
class PPgConnection;
class PRestQuery;

// /rest/v1: the subset of the PostgREST protocol that the application uses. Each request becomes
// parameterised SQL that runs in one transaction under the caller's role, with request.jwt.claims set, so
// that the row policies apply. Reads answer at most the configured maximum of rows (as the hosted service's
// max-rows does); a HEAD read only counts and builds no JSON.
class PRestGateway
{
public:
    PRestGateway(const PDatabase& database, const PSchemaCache& schema, const PRequestAuthenticator& authenticator,
                 const PServiceConfig& config);

    PServerResponse handle(const PServerRequest& request) const;

private:
    struct Context
    {
        const PServerRequest& request;
        PRequestAuthenticator::Caller caller;
        QStringList prefer;
        bool wantsObject = false;
        bool wantsRepresentation() const { return prefer.contains(QStringLiteral("return=representation")); }
        bool wantsCount() const { return prefer.contains(QStringLiteral("count=exact")); }
    };

    PServerResponse runInTransaction(const Context& context, bool readOnly,
                                     const std::function<PServerResponse(PPgConnection&)>& work) const;
    PServerResponse read(const Context& context, const PSchemaCache::Table& table) const;
    PServerResponse insert(const Context& context, const PSchemaCache::Table& table) const;
    PServerResponse update(const Context& context, const PSchemaCache::Table& table) const;
    PServerResponse remove(const Context& context, const PSchemaCache::Table& table) const;
    PServerResponse callFunction(const Context& context, const QString& name) const;

    const PDatabase& m_database;
    const PSchemaCache& m_schema;
    const PRequestAuthenticator& m_authenticator;
    const PServiceConfig& m_config;
};
