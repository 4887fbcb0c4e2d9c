/*
 * Parses the command line into a command, checks the command's own arguments, loads the settings
 * from what remains and hands them to the matching serve, migrate or user action, whose return
 * value becomes the exit status. With no first argument, or one starting with "--", the command is
 * serve. Usage mistakes and configuration errors print the message with the full help and exit
 * with 2, and any other exception that escapes is logged and exits with 1.
 */
#include "core/util/log.h"
#include "server/admin/admin_commands.h"
#include "server/app/serve_command.h"
#include "server/config/server_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace feltmark::server;

constexpr const char* usage =
    "usage: feltmark-server [serve] [OPTIONS]       run the web service (the default)\n"
    "       feltmark-server migrate [OPTIONS]       bring the database schema up to date\n"
    "       feltmark-server user list [OPTIONS]\n"
    "       feltmark-server user grant-admin EMAIL [OPTIONS]\n"
    "       feltmark-server user reset-password EMAIL [OPTIONS]\n"
    "\n"
    "Settings come from a JSON file (--config FILE or FELTMARK_CONFIG), FELTMARK_<NAME>\n"
    "environment variables (FELTMARK_PORT=8787) and these options, the options winning:\n";

// Passed to loadServerConfig as its lookup for environment variables; an unset variable gives
// nullopt, not an empty string.
std::optional<std::string> environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

int usageError(const std::string& message) {
    std::cerr << "feltmark-server: " << message << "\n\n" << usage << configOptionsHelp();
    return 2;
}

int run(std::vector<std::string> args) {
    std::string command = "serve";
    // rfind at position 0 only tests the prefix: in "migrate --port 1" migrate is the command,
    // while "--port 1" keeps serve and leaves every argument for the settings.
    if (!args.empty() && args.front().rfind("--", 0) != 0) {
        command = args.front();
        args.erase(args.begin());
    }
    if (command == "help" || (!args.empty() && (args.front() == "--help" || args.front() == "-h"))) {
        std::cout << usage << configOptionsHelp();
        return 0;
    }
    std::string subcommand;
    std::string email;
    if (command == "user") {
        if (args.empty()) return usageError("user needs list, grant-admin or reset-password");
        subcommand = args.front();
        args.erase(args.begin());
        if (subcommand == "grant-admin" || subcommand == "reset-password") {
            // An option in the email's place is refused, so in "user grant-admin --config f" the
            // string "--config" is not taken as the address.
            if (args.empty() || args.front().rfind("--", 0) == 0) return usageError(subcommand + " needs an EMAIL");
            email = args.front();
            args.erase(args.begin());
        } else if (subcommand != "list") {
            return usageError("unknown user command " + subcommand);
        }
    } else if (command != "serve" && command != "migrate") {
        return usageError("unknown command " + command);
    }

    ServerConfig config;
    try {
        config = loadServerConfig(args, environment);
    } catch (const ConfigError& error) {
        return usageError(error.what());
    }
    if (command == "serve") return serve(config);
    if (command == "migrate") return migrateDatabase(config);
    if (subcommand == "list") return listUsers(config);
    if (subcommand == "grant-admin") return grantAdmin(config, email);
    // Only reset-password can reach here, because the checks above reject every other subcommand.
    return resetPassword(config, email);
}

}  // namespace

int main(int argc, char** argv) {
    // Databases, keys and uploaded histories are private to the service's account.
    umask(077);
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        feltmark::logLine(std::string("feltmark-server: ") + error.what());
        return 1;
    }
}
