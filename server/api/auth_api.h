#pragma once

#include "server/api/api_context.h"
#include "server/http/router.h"

namespace feltmark::server {

// Registration, sign-in, token renewal, sign-out, the profile and password changes.
void addAuthRoutes(Router& router, ApiContext& context);

}  // namespace feltmark::server
