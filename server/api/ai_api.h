#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace feltmark::server {

// The per-user AI policy and the AI configuration and quick prompts of this server.
void addAiRoutes(Router& router, ApiContext& context);

}  // namespace feltmark::server
