/*
 * Runs the server binary's admin subcommands (user list, grant-admin, reset-password, migrate)
 * beside a running test server and checks their effects through the HTTP API. The fixture tests
 * run on both backends. Standalone tests check exit code 2 for bad usage and a migration of a new
 * SQLite file.
 */
#include "tests/server/support/test_server.h"

namespace feltmark::server::test {
namespace {

using AdminCommands = ServerTest;

TEST_P(AdminCommands, listAndGrantAdmin) {
    server().registerAccount("owner@example.com");
    const Account player = server().registerAccount("player@example.com");

    const ProcessResult list = server().runCommand({"user", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("owner@example.com"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("player@example.com"), std::string::npos);

    // The email is matched without regard to case; an unknown address exits with 1.
    const ProcessResult grant = server().runCommand({"user", "grant-admin", "Player@Example.com"});
    EXPECT_EQ(grant.exitCode, 0) << grant.output;
    EXPECT_EQ(server().get("/api/users/me", player.accessToken).json()["is_admin"], true);
    EXPECT_EQ(server().runCommand({"user", "grant-admin", "nobody@example.com"}).exitCode, 1);
}

TEST_P(AdminCommands, resetPasswordReadsStdinAndEndsSignIns) {
    const Account account = server().registerAccount("forgetful@example.com", "lost password");
    // The new password is read from stdin up to the newline; one under the length limit exits with
    // 1.
    const ProcessResult weak = server().runCommand({"user", "reset-password", account.email}, "short\n");
    EXPECT_EQ(weak.exitCode, 1);

    const ProcessResult reset = server().runCommand({"user", "reset-password", account.email}, "fresh password\n");
    EXPECT_EQ(reset.exitCode, 0) << reset.output;
    // The output must not echo the new password.
    EXPECT_EQ(reset.output.find("fresh password"), std::string::npos);
    // A reset also revokes existing refresh tokens and the old password.
    EXPECT_EQ(server().post("/api/auth/refresh", {{"refresh_token", account.refreshToken}}).status, 401);
    EXPECT_EQ(server().post("/api/auth/login", {{"email", account.email}, {"password", "lost password"}}).status, 401);
    EXPECT_EQ(server().post("/api/auth/login", {{"email", account.email}, {"password", "fresh password"}}).status, 200);
}

TEST_P(AdminCommands, migrateReportsTheSchema) {
    const ProcessResult migrated = server().runCommand({"migrate"});
    EXPECT_EQ(migrated.exitCode, 0);
    EXPECT_NE(migrated.output.find("up to date"), std::string::npos) << migrated.output;
}

// Instantiates each AdminCommands test for both database backends.
FELTMARK_ON_BOTH_BACKENDS(AdminCommands);

TEST(AdminCommandLine, badUsageExitsWithTwo) {
    // Usage errors exit with 2: no subcommand, a missing email, an unknown command, a non-numeric
    // port. --help exits with 0 and lists --public-url.
    EXPECT_EQ(runProcess({FELTMARK_SERVER_BIN, "user"}).exitCode, 2);
    EXPECT_EQ(runProcess({FELTMARK_SERVER_BIN, "user", "grant-admin"}).exitCode, 2);
    EXPECT_EQ(runProcess({FELTMARK_SERVER_BIN, "frobnicate"}).exitCode, 2);
    EXPECT_EQ(runProcess({FELTMARK_SERVER_BIN, "--port", "x"}).exitCode, 2);
    const ProcessResult help = runProcess({FELTMARK_SERVER_BIN, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--public-url"), std::string::npos);
}

TEST(AdminCommandLine, migrateCreatesTheSchemaOnAFreshDatabase) {
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
    char directory[] = "/tmp/feltmark-migrate.XXXXXX";
    ASSERT_TRUE(mkdtemp(directory));
    const std::string db = "sqlite://" + std::string(directory) + "/fresh.db";
    const ProcessResult first = runProcess({FELTMARK_SERVER_BIN, "migrate", "--data-dir", directory, "--db", db});
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("Applied schema version 1"), std::string::npos) << first.output;
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace feltmark::server::test
