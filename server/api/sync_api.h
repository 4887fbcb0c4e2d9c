#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace feltmark::server {

// Hand-history file sync: the plan, the signed uploads it hands out, and the commit.
void addSyncRoutes(Router& router, ApiContext& context);

}  // namespace feltmark::server
