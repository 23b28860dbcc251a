#pragma once

#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <optional>

// The gate of every /_dev endpoint (the mail outbox and the test hooks): only loopback peers, and only with
// the run's dev key as bearer token ("Authorization: Bearer <dev key>"; the key is printed at start and
// changes with every start). The anon key is not enough: it ships inside every client build.
namespace PDevAccess {

// The answer that refuses the request, or nothing when it may pass.
std::optional<PServerResponse> refusal(const PServerRequest& request, const PServiceConfig& config);

}
