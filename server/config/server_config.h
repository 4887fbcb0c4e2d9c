#pragma once

#include "server/ai/ai_settings.h"
#include "server/auth/login_throttle.h"
#include "server/auth/password_hasher.h"
#include "server/http/http_server.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace feltmark::server {

class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const std::string& message) : std::runtime_error(message) {}
};

struct ServerConfig {
    HttpServerOptions http;
    std::filesystem::path dataDir;
    std::string databaseUrl;
    std::filesystem::path blobDir;
    std::string publicUrl;
    std::filesystem::path signingKeyFile;  // empty: generated in the data dir
    std::chrono::seconds accessTokenTtl{15 * 60};
    std::chrono::seconds refreshTokenTtl{30 * 24 * 3600};
    std::chrono::seconds uploadLinkTtl{3600};
    std::size_t maxUploadBytes = 64 * 1024 * 1024;
    PasswordCost passwordCost = PasswordCost::interactive();
    LoginThrottleSettings loginThrottle;
    bool autoMigrate = true;
    AiSettings ai;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Builds the configuration from, in rising precedence: defaults, the JSON config file
// (--config or FELTMARK_CONFIG), FELTMARK_* environment variables and the flags in args.
// Raises ConfigError naming the bad setting.
ServerConfig loadServerConfig(const std::vector<std::string>& args, const EnvironmentLookup& environment);

// One line per option for --help.
std::string configOptionsHelp();

// $XDG_DATA_HOME/feltmark-server, else ~/.local/share/feltmark-server.
std::filesystem::path defaultDataDir(const EnvironmentLookup& environment);

}  // namespace feltmark::server
