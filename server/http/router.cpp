/*
 * Matches requests against routes kept in the order they were added, comparing the exact path and
 * then the method, and runs the chosen handler, turning anything it throws into an error answer.
 * The first route that matches both wins, so a duplicate added later is never reached.
 */
#include "server/http/router.h"

#include "core/util/log.h"

namespace feltmark::server {

void Router::add(std::string method, std::string path, Handler handler, std::size_t bodyLimit, Screen screen) {
    routes_.push_back({std::move(method), std::move(path), std::move(handler), bodyLimit, std::move(screen)});
}

std::variant<const Route*, Response> Router::find(const std::string& method, const std::string& path) const {
    std::string allowed;
    for (const Route& route : routes_) {
        if (route.path != path) continue;
        if (route.method == method) return &route;
        // Gathers the other methods on this path, so routes for POST and PUT asked with GET give
        // 405 with Allow "POST, PUT".
        allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    if (allowed.empty()) return errorResponse(404, "Not found");
    return std::move(errorResponse(405, "Method not allowed").header("Allow", allowed));
}

Response Router::run(const Route& route, const Request& request) {
    try {
        return route.handler(request);
    } catch (const HttpError& error) {
        Response response = errorResponse(error.status(), error.what());
        if (error.status() == 401) response.header("WWW-Authenticate", "Bearer");
        return response;
    } catch (const std::exception& error) {
        logLine("error: " + request.method + " " + request.path + ": " + error.what());
        return errorResponse(500, "Internal server error");
    }
}

}  // namespace feltmark::server
