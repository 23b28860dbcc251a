#pragma once

#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <QString>

// /storage/v1/object/public/<bucket>/<path>: files under DIR/storage/<bucket>/<path>, read only. In .xml and
// .html files the text @BACKEND_URL@ is replaced by the server's address, so feeds can name absolute URLs.
class PStorageService
{
public:
    PStorageService(QString root, const PServiceConfig& config);

    PServerResponse handle(const PServerRequest& request) const;
    // Copies the built-in public files (the appcast feed) into the folder when they are missing.
    bool seed(QString* error) const;

private:
    QString m_root;
    const PServiceConfig& m_config;
};
