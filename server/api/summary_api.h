#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace feltmark::server {

// Hand-summary batches and their per-day counts.
void addSummaryRoutes(Router& router, ApiContext& context);

}  // namespace feltmark::server
