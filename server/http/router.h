#pragma once

#include "server/http/http_message.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace feltmark::server {

using Handler = std::function<Response(const Request&)>;
using Screen = std::function<std::optional<Response>(const Request&)>;

struct Route {
    std::string method;
    std::string path;
    // Runs on a worker thread with the whole request.
    Handler handler;
    // Largest body accepted; 0 means the server's limit for JSON bodies.
    std::size_t bodyLimit = 0;
    // Optional check on the headers alone, before the body is read: an answer here ends
    // the request without reading the body. Runs on a network thread, so it must be cheap.
    Screen screen;
};

// Exact-path routing. Unknown paths get 404 and known paths with another method 405.
class Router {
public:
    void add(std::string method, std::string path, Handler handler, std::size_t bodyLimit = 0, Screen screen = {});

    std::variant<const Route*, Response> find(const std::string& method, const std::string& path) const;

    // Runs the handler; HttpError becomes its error answer and anything else a 500 whose
    // cause goes to the log only.
    static Response run(const Route& route, const Request& request);

private:
    std::vector<Route> routes_;
};

}  // namespace feltmark::server
