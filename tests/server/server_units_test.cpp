#include "server/blob/storage_key.h"
#include "server/config/server_config.h"
#include "server/http/http_message.h"
#include "server/storage/database_url.h"
#include "server/storage/postgres_connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace feltmark::server {
namespace {

const std::string digest = "ab" + std::string(62, '0');

TEST(StorageKey, isDerivedFromUserAndContentOnly) {
    EXPECT_EQ(storageKey(7, digest), "users/7/ab/" + digest);
    EXPECT_TRUE(isStorageKey(storageKey(7, digest)));
}

TEST(StorageKey, acceptsNothingElse) {
    for (const std::string& bad :
         {"users/7/ab/" + digest + "/x", "users/07/ab/" + digest, "users/x/ab/" + digest, "users/7/cd/" + digest,
          "users/7/../" + digest, "../users/7/ab/" + digest, "users//ab/" + digest,
          "users/7/AB/AB" + std::string(62, '0'), std::string("/etc/passwd")}) {
        EXPECT_FALSE(isStorageKey(bad)) << bad;
    }
}

TEST(Placeholders, numberedOutsideQuotesOnly) {
    EXPECT_EQ(numberPlaceholders("SELECT a FROM t WHERE b = ? AND c = '?' AND \"d?\" = ?"),
              "SELECT a FROM t WHERE b = $1 AND c = '?' AND \"d?\" = $2");
}

TEST(DatabaseUrl, schemesAndRedaction) {
    EXPECT_EQ(parseDatabaseUrl("sqlite:///var/lib/x.db").target, "/var/lib/x.db");
    EXPECT_EQ(parseDatabaseUrl("postgres://h/db").dialect, SqlDialect::postgresql);
    EXPECT_THROW(parseDatabaseUrl("mysql://h/db"), std::invalid_argument);
    EXPECT_THROW(parseDatabaseUrl("sqlite://"), std::invalid_argument);
    EXPECT_EQ(redactDatabaseUrl("postgresql://app:s3cret@db.internal:5432/feltmark"),
              "postgresql://app:***@db.internal:5432/feltmark");
    EXPECT_EQ(redactDatabaseUrl("postgresql://db/feltmark?user=app&password=s3cret&sslmode=require"),
              "postgresql://db/feltmark?user=app&password=***&sslmode=require");
}

TEST(Query, parametersArePercentDecoded) {
    Request request;
    request.query = "start=2024-01-01&name=a%20b+c&empty=&bad=%zz";
    EXPECT_EQ(request.queryParam("start"), "2024-01-01");
    EXPECT_EQ(request.queryParam("name"), "a b c");
    EXPECT_EQ(request.queryParam("empty"), "");
    EXPECT_FALSE(request.queryParam("bad"));
    EXPECT_FALSE(request.queryParam("missing"));
}

class Config : public ::testing::Test {
protected:
    ServerConfig load(const std::vector<std::string>& args) {
        return loadServerConfig(args, [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        });
    }

    std::map<std::string, std::string> environment{{"HOME", "/home/player"}};
};

TEST_F(Config, defaultsFollowTheDataDir) {
    const ServerConfig config = load({});
    EXPECT_EQ(config.http.host, "127.0.0.1");
    EXPECT_EQ(config.http.port, 8787);
    EXPECT_EQ(config.dataDir, "/home/player/.local/share/feltmark-server");
    EXPECT_EQ(config.databaseUrl, "sqlite:///home/player/.local/share/feltmark-server/feltmark-server.db");
    EXPECT_EQ(config.http.bodyLimit, 16u * 1024 * 1024);
    EXPECT_EQ(config.accessTokenTtl, std::chrono::minutes(15));
    EXPECT_EQ(config.uploadLinkTtl, std::chrono::hours(1));
    EXPECT_EQ(config.ai.prompts.size(), 6u);
}

TEST_F(Config, flagsBeatEnvironmentWhichBeatsTheFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "feltmark-config-test.json";
    std::ofstream(file) << R"({"port": 9000, "host": "0.0.0.0", "access_token_ttl": "5m", "data_dir": "/srv/f",
                              "ai": {"provider": "anthropic", "provider_order": ["anthropic", "openai"]}})";
    environment["FELTMARK_CONFIG"] = file.string();
    environment["FELTMARK_PORT"] = "9100";
    environment["FELTMARK_MAX_BODY_SIZE"] = "1MiB";
    const ServerConfig config = load({"--port", "9200", "--access-log=false", "--trust-forwarded-for"});
    std::filesystem::remove(file);
    EXPECT_EQ(config.http.port, 9200);
    EXPECT_EQ(config.http.host, "0.0.0.0");
    EXPECT_EQ(config.accessTokenTtl, std::chrono::minutes(5));
    EXPECT_EQ(config.http.bodyLimit, 1024u * 1024);
    EXPECT_FALSE(config.http.accessLog);
    EXPECT_TRUE(config.http.trustForwardedFor);
    EXPECT_EQ(config.blobDir, "/srv/f/blobs");
    EXPECT_EQ(config.ai.provider, "anthropic");
    EXPECT_EQ(config.ai.providerOrder, (std::vector<std::string>{"anthropic", "openai"}));
}

TEST_F(Config, badSettingsNameTheirSource) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "70000"}, "--port"},
        {{"--access-token-ttl", "15x"}, "--access-token-ttl"},
        {{"--max-body-size", "0"}, "--max-body-size"},
        {{"--colour", "blue"}, "unknown option"},
        {{"--tls-cert", "/c.pem"}, "tls_key"},
        {{"--public-url", "ftp://x"}, "public_url"},
        {{"--port"}, "needs a value"},
    };
    for (const auto& [args, expected] : cases) {
        try {
            load(args);
            ADD_FAILURE() << args.front() << " was accepted";
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
    environment["FELTMARK_LOGIN_LOCKOUT"] = "soon";
    EXPECT_THROW(load({}), ConfigError);
}

TEST_F(Config, durationsAndSizesTakeUnits) {
    const ServerConfig config = load({"--refresh-token-ttl", "2d", "--upload-link-ttl", "90", "--login-lockout",
                                      "3h", "--max-upload-size", "512K", "--password-mem-limit", "1GiB"});
    EXPECT_EQ(config.refreshTokenTtl, std::chrono::hours(48));
    EXPECT_EQ(config.uploadLinkTtl, std::chrono::seconds(90));
    EXPECT_EQ(config.loginThrottle.lockout, std::chrono::hours(3));
    EXPECT_EQ(config.maxUploadBytes, 512u * 1024);
    EXPECT_EQ(config.passwordCost.memLimit, 1024u * 1024 * 1024);
}

TEST_F(Config, xdgDataHomeWins) {
    environment["XDG_DATA_HOME"] = "/xdg";
    EXPECT_EQ(load({}).dataDir, "/xdg/feltmark-server");
}

}  // namespace
}  // namespace feltmark::server
