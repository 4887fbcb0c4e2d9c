#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace feltmark::server {

// The service's own web pages (the desktop opens the forgot-password page in a browser).
void addPageRoutes(Router& router, const ApiContext& context);

}  // namespace feltmark::server
