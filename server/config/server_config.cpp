/*
 * Turns command-line flags, FELTMARK_* environment variables and a JSON config file into a
 * ServerConfig. One table of options drives all three sources, apart from the file's ai section.
 * Each option has a key, help text, a switch marker and an apply function. The file uses the key
 * as is, the environment upper-cases it behind FELTMARK_, and flags turn underscores into dashes
 * behind --. loadServerConfig first splits the flags to learn the config file, then applies the
 * file, the environment and the flags in that order, so later sources overwrite earlier ones.
 * Last, it fills in paths derived from the data dir and checks settings that belong together;
 * every bad value surfaces as ConfigError prefixed with where it came from.
 */
#include "server/config/server_config.h"

#include "core/util/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace feltmark::server {
namespace {

// Binary multiples: K, M and G in sizes mean 1024, 1024² and 1024³ bytes.
constexpr std::size_t kib = 1024;

// Accepts only plain decimal digits that fill the whole text. from_chars refuses signs and leading
// spaces, the end check rejects trailing text ("12x"), and the empty check rejects "". A value
// beyond uint64 sets an error code and fails the same way; `what` names the setting in the
// message.
std::uint64_t parseNumber(const std::string& text, std::string_view what) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw ConfigError(std::string(what) + " must be a whole number, not \"" + text + "\"");
    }
    return value;
}

// A positive count of seconds: "900", "90s", "15m", "12h", "30d".
std::chrono::seconds parseDuration(const std::string& text) {
    static constexpr std::pair<char, std::uint64_t> units[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    std::string digits = text;
    std::uint64_t factor = 1;
    // Each unit whose letter ends the remaining text is stripped and sets the factor. For "15m"
    // the 'm' entry leaves digits "15" and factor 60, giving 900 seconds; text with no letter
    // keeps factor 1.
    for (const auto& [suffix, seconds] : units) {
        if (!digits.empty() && digits.back() == suffix) {
            digits.pop_back();
            factor = seconds;
        }
    }
    const std::uint64_t value = parseNumber(digits, "a duration (seconds, or with s, m, h or d)");
    // Zero is refused after the suffix is removed, so "0m" fails as well as "0".
    if (value == 0) throw ConfigError("a duration must be positive");
    return std::chrono::seconds(static_cast<std::int64_t>(value * factor));
}

// A positive byte count: "16777216", "512KiB", "16MiB", "1GiB" (K, M and G are read the same).
std::size_t parseSize(const std::string& text) {
    // Suffixes are matched on the end of the text, and the number before them is multiplied:
    // "16MiB" is 16 × 1048576 = 16777216 bytes and "512K" is 524288.
    static constexpr std::pair<std::string_view, std::uint64_t> units[] = {
        {"KiB", kib}, {"MiB", kib * kib}, {"GiB", kib * kib * kib}, {"K", kib}, {"M", kib * kib}, {"G", kib * kib * kib}};
    for (const auto& [suffix, bytes] : units) {
        if (endsWith(text, suffix)) {
            const std::uint64_t value = parseNumber(text.substr(0, text.size() - suffix.size()), "a size");
            if (value == 0) throw ConfigError("a size must be positive");
            return value * bytes;
        }
    }
    // No suffix matched, so the whole text is read as a byte count.
    const std::uint64_t value = parseNumber(text, "a size (bytes, or with KiB, MiB or GiB)");
    if (value == 0) throw ConfigError("a size must be positive");
    return value;
}

// Accepts four spellings for each value, compared case-sensitively, so "True" is rejected.
bool parseBool(const std::string& text) {
    if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
    if (text == "false" || text == "0" || text == "no" || text == "off") return false;
    throw ConfigError("expected true or false, not \"" + text + "\"");
}

// Bounded to 1..maximum so the cast to int cannot lose value; each caller passes its own ceiling,
// for example 256 for io_threads.
int parseCount(const std::string& text, int maximum) {
    const std::uint64_t value = parseNumber(text, "a count");
    if (value == 0 || value > static_cast<std::uint64_t>(maximum)) {
        throw ConfigError("a count must lie between 1 and " + std::to_string(maximum));
    }
    return static_cast<int>(value);
}

// One configurable setting. isSwitch marks booleans that may be given as a bare flag; apply parses
// the text and writes the field, throwing ConfigError on bad text.
struct Option {
    std::string_view key;
    std::string_view help;
    bool isSwitch;
    void (*apply)(ServerConfig&, const std::string&);
};

// The order here is the order of the --help lines and of the environment lookups. The defaults
// quoted in the help texts are not set here; the table only parses overrides.
const Option options[] = {
    {"host", "address to listen on (127.0.0.1)", false, [](ServerConfig& c, const std::string& v) { c.http.host = v; }},
    {"port", "port to listen on, 0 for any free one (8787)", false,
     [](ServerConfig& c, const std::string& v) {
         // Parsed as a wide unsigned number first, so a value above 65535 is caught before
         // narrowing to unsigned short. Zero passes and lets the system pick a free port.
         const std::uint64_t port = parseNumber(v, "port");
         if (port > 65535) throw ConfigError("port must be at most 65535");
         c.http.port = static_cast<unsigned short>(port);
     }},
    {"data_dir", "where the database, signing key and files live", false,
     [](ServerConfig& c, const std::string& v) { c.dataDir = v; }},
    {"db", "sqlite://PATH or postgresql://... (sqlite in the data dir)", false,
     [](ServerConfig& c, const std::string& v) { c.databaseUrl = v; }},
    {"blob_dir", "where uploaded files are stored (DATA_DIR/blobs)", false,
     [](ServerConfig& c, const std::string& v) { c.blobDir = v; }},
    {"public_url", "base URL clients reach this service at, used in upload links", false,
     [](ServerConfig& c, const std::string& v) { c.publicUrl = v; }},
    {"signing_key_file", "file holding the token signing secret (generated in the data dir)", false,
     [](ServerConfig& c, const std::string& v) { c.signingKeyFile = v; }},
    {"access_token_ttl", "access token lifetime (15m)", false,
     [](ServerConfig& c, const std::string& v) { c.accessTokenTtl = parseDuration(v); }},
    {"refresh_token_ttl", "refresh token lifetime (30d)", false,
     [](ServerConfig& c, const std::string& v) { c.refreshTokenTtl = parseDuration(v); }},
    {"upload_link_ttl", "lifetime of signed upload links (1h)", false,
     [](ServerConfig& c, const std::string& v) { c.uploadLinkTtl = parseDuration(v); }},
    {"max_body_size", "largest JSON request body (16MiB)", false,
     [](ServerConfig& c, const std::string& v) { c.http.bodyLimit = parseSize(v); }},
    {"max_upload_size", "largest uploaded file, held in memory while it is checked (64MiB)", false,
     [](ServerConfig& c, const std::string& v) { c.maxUploadBytes = parseSize(v); }},
    {"tls_cert", "PEM certificate chain; serves HTTPS together with tls_key", false,
     [](ServerConfig& c, const std::string& v) {
         // Either TLS setting creates the TLS block; completeDefaults later refuses a block in
         // which only one of the two paths was set.
         if (!c.http.tls) c.http.tls.emplace();
         c.http.tls->certificateChain = v;
     }},
    {"tls_key", "PEM private key of the certificate", false,
     [](ServerConfig& c, const std::string& v) {
         if (!c.http.tls) c.http.tls.emplace();
         c.http.tls->privateKey = v;
     }},
    {"io_threads", "network threads (1)", false,
     [](ServerConfig& c, const std::string& v) { c.http.ioThreads = static_cast<unsigned>(parseCount(v, 256)); }},
    {"workers", "threads for database and password work (twice the processors, at least 4)", false,
     [](ServerConfig& c, const std::string& v) { c.http.workerThreads = static_cast<unsigned>(parseCount(v, 1024)); }},
    {"idle_timeout", "close connections idle this long (60s)", false,
     [](ServerConfig& c, const std::string& v) { c.http.idleTimeout = parseDuration(v); }},
    {"request_timeout", "how long a client may stay silent within a request (60s)", false,
     [](ServerConfig& c, const std::string& v) { c.http.requestTimeout = parseDuration(v); }},
    {"access_log", "log one line per request (true)", true,
     [](ServerConfig& c, const std::string& v) { c.http.accessLog = parseBool(v); }},
    {"trust_forwarded_for", "take client addresses from X-Forwarded-For; only behind a proxy (false)", true,
     [](ServerConfig& c, const std::string& v) { c.http.trustForwardedFor = parseBool(v); }},
    {"password_ops_limit", "argon2id passes (libsodium interactive)", false,
     [](ServerConfig& c, const std::string& v) { c.passwordCost.opsLimit = parseNumber(v, "password_ops_limit"); }},
    {"password_mem_limit", "argon2id memory (libsodium interactive, 64MiB)", false,
     [](ServerConfig& c, const std::string& v) { c.passwordCost.memLimit = parseSize(v); }},
    {"login_max_failures", "failed sign-ins per account before a lockout (5)", false,
     [](ServerConfig& c, const std::string& v) { c.loginThrottle.maxAccountFailures = parseCount(v, 1000000); }},
    {"login_max_failures_per_address", "failed sign-ins per client address before a lockout (20)", false,
     [](ServerConfig& c, const std::string& v) { c.loginThrottle.maxAddressFailures = parseCount(v, 1000000); }},
    {"login_failure_window", "how long failed sign-ins are counted (15m)", false,
     [](ServerConfig& c, const std::string& v) { c.loginThrottle.window = parseDuration(v); }},
    {"login_lockout", "how long a lockout lasts (15m)", false,
     [](ServerConfig& c, const std::string& v) { c.loginThrottle.lockout = parseDuration(v); }},
    {"auto_migrate", "bring the database schema up to date at start (true)", true,
     [](ServerConfig& c, const std::string& v) { c.autoMigrate = parseBool(v); }},
};

// Linear search by the exact key as written in the config file.
const Option* findOption(std::string_view key) {
    for (const Option& option : options) {
        if (option.key == key) return &option;
    }
    return nullptr;
}

// Prefixes the source to the message, for example "FELTMARK_PORT: port must be at most 65535", so
// the user sees which setting was wrong and where it was given.
void applyOption(ServerConfig& config, const Option& option, const std::string& value, const std::string& source) {
    try {
        option.apply(config, value);
    } catch (const ConfigError& error) {
        throw ConfigError(source + ": " + error.what());
    }
}

// "access_log" becomes "FELTMARK_ACCESS_LOG".
std::string envName(std::string_view key) {
    std::string name = "FELTMARK_";
    for (const char c : key) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return name;
}

// "access_log" becomes "--access-log".
std::string flagName(std::string_view key) {
    std::string name = "--";
    for (const char c : key) name.push_back(c == '_' ? '-' : c);
    return name;
}

std::string scalarText(const nlohmann::json& value, const std::string& key) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    throw ConfigError("config file: " + key + " must be text, a whole number or true/false");
}

void applyFile(ServerConfig& config, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw ConfigError("cannot read the config file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    // Parsing with exceptions off yields a discarded value for malformed JSON, which is not an
    // object. Broken syntax and a non-object top level therefore get the same error.
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (!document.is_object()) throw ConfigError("the config file " + file.string() + " is not a JSON object");
    for (const auto& [key, value] : document.items()) {
        // The ai section is a nested object read by readAiSettings rather than a scalar option.
        // Its std::invalid_argument is rethrown as ConfigError, so callers catch one type.
        if (key == "ai") {
            try {
                config.ai = readAiSettings(value);
            } catch (const std::invalid_argument& error) {
                throw ConfigError("config file: " + std::string(error.what()));
            }
            continue;
        }
        const Option* option = findOption(key);
        // Unknown keys are errors rather than ignored, so a misspelt setting cannot silently fall
        // back to its default.
        if (!option) throw ConfigError("config file: unknown setting " + key);
        applyOption(config, *option, scalarText(value, key), "config file: " + key);
    }
}

// A flag matched to its option, with its raw value kept until the file and environment have been
// applied.
struct Flag {
    const Option* option;
    std::string value;
};

// Splits the flags, so that --config can be read before anything else.
std::vector<Flag> readFlags(const std::vector<std::string>& args, std::optional<std::string>& configFile) {
    std::vector<Flag> flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Both "--name=value" and "--name value" are accepted. The name ends at the first '=', so
        // a value may itself contain '='.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        std::optional<std::string> inlineValue;
        if (eq != std::string::npos) inlineValue = arg.substr(eq + 1);
        // --config is not in the options table; it only sets configFile, replacing any value taken
        // from FELTMARK_CONFIG.
        if (name == "--config") {
            if (!inlineValue && i + 1 >= args.size()) throw ConfigError("--config needs a file");
            configFile = inlineValue ? *inlineValue : args[++i];
            continue;
        }
        const Option* option = nullptr;
        // Every option's flag name is built and compared whole, so abbreviations count as unknown
        // options.
        for (const Option& candidate : options) {
            if (flagName(candidate.key) == name) option = &candidate;
        }
        if (!option) throw ConfigError("unknown option " + arg);
        if (inlineValue) {
            flags.push_back({option, *inlineValue});
        } else if (option->isSwitch) {
            flags.push_back({option, "true"});
        } else if (i + 1 < args.size()) {
            flags.push_back({option, args[++i]});
        } else {
            throw ConfigError(name + " needs a value");
        }
    }
    return flags;
}

void completeDefaults(ServerConfig& config, const EnvironmentLookup& environment) {
    if (config.dataDir.empty()) config.dataDir = defaultDataDir(environment);
    if (config.databaseUrl.empty()) config.databaseUrl = "sqlite://" + (config.dataDir / "feltmark-server.db").string();
    if (config.blobDir.empty()) config.blobDir = config.dataDir / "blobs";
    if (config.http.tls && (config.http.tls->certificateChain.empty() || config.http.tls->privateKey.empty())) {
        throw ConfigError("tls_cert and tls_key go together");
    }
    while (!config.publicUrl.empty() && config.publicUrl.back() == '/') config.publicUrl.pop_back();
    if (!config.publicUrl.empty() && !startsWith(config.publicUrl, "http://") &&
        !startsWith(config.publicUrl, "https://")) {
        throw ConfigError("public_url must start with http:// or https://");
    }
}

}  // namespace

// Reads the flags before anything else, so --config is known and flag syntax errors surface before
// the file is opened. Flag values are applied last, so they override both the file and the
// environment.
ServerConfig loadServerConfig(const std::vector<std::string>& args, const EnvironmentLookup& environment) {
    ServerConfig config;
    // hardware_concurrency may report 0, in which case the floor of 4 applies. The default is set
    // first, so a workers setting from any source replaces it.
    config.http.workerThreads = std::max(4u, 2 * std::thread::hardware_concurrency());
    std::optional<std::string> configFile = environment("FELTMARK_CONFIG");
    const std::vector<Flag> flags = readFlags(args, configFile);
    if (configFile) applyFile(config, *configFile);
    for (const Option& option : options) {
        const std::string name = envName(option.key);
        if (const auto value = environment(name)) applyOption(config, option, *value, name);
    }
    for (const Flag& flag : flags) applyOption(config, *flag.option, flag.value, flagName(flag.option->key));
    completeDefaults(config, environment);
    return config;
}

// Each line is two spaces, then the flag with its VALUE or [=BOOL] placeholder padded to 36
// characters (or two spaces past a longer one), then the help. "--port VALUE" is 12 characters and
// gets 24 spaces.
std::string configOptionsHelp() {
    std::string text;
    for (const Option& option : options) {
        std::string flag = flagName(option.key) + (option.isSwitch ? "[=BOOL]" : " VALUE");
        flag.resize(std::max<std::size_t>(flag.size() + 2, 36), ' ');
        text += "  " + flag + std::string(option.help) + "\n";
    }
    return text;
}

std::filesystem::path defaultDataDir(const EnvironmentLookup& environment) {
    // XDG_DATA_HOME counts only when it is an absolute path; an empty or relative value falls
    // through to HOME, and with no usable HOME there is no default.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return std::filesystem::path(*xdg) / "feltmark-server";
    }
    const auto home = environment("HOME");
    if (!home || home->empty()) throw ConfigError("no data dir: set --data-dir, XDG_DATA_HOME or HOME");
    return std::filesystem::path(*home) / ".local" / "share" / "feltmark-server";
}

}  // namespace feltmark::server
