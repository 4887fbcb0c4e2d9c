/*
 * Command-line administration. Each command opens the configured database, migrated first except
 * for migrateDatabase, which reports the migrations itself. It then does its work and returns an
 * exit code, 1 when the account is missing or the new password is refused. Password reset reads
 * the password, checks it and hashes it. It then changes the stored hash, revokes the account's
 * refresh tokens and clears its login throttle in one transaction.
 */
#include "server/admin/admin_commands.h"

#include "core/time/local_date_time.h"
#include "server/app/startup.h"
#include "server/auth/credentials.h"
#include "server/auth/login_throttle.h"
#include "server/auth/password_hasher.h"
#include "server/storage/migrations.h"
#include "server/storage/refresh_token_repository.h"
#include "server/storage/user_repository.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

namespace feltmark::server {
namespace {

std::unique_ptr<SqlConnection> openForAdmin(const ServerConfig& config) {
    prepareDataDir(config);
    return openMigratedDatabase(config, parseDatabaseUrl(config.databaseUrl));
}

std::optional<UserRecord> findUser(SqlConnection& db, const std::string& email) {
    // The address is looked up in its normalised form when normalizeEmail gives one, otherwise as
    // typed.
    const auto user = UserRepository(db).findByEmail(normalizeEmail(email).value_or(email));
    if (!user) std::cerr << "feltmark-server: no account with the e-mail address " << email << "\n";
    return user;
}

std::string promptHidden(const char* prompt) {
    std::cerr << prompt << std::flush;
    // Echo is switched off only for this read, and the saved settings are put back afterwards;
    // TCSAFLUSH also discards input typed before each change.
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios hidden = saved;
    hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
    return line;
}

std::optional<std::string> readNewPassword() {
    if (!isatty(STDIN_FILENO)) {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        // A trailing carriage return, left by CRLF line ends, is dropped so it does not become
        // part of the password; end of input gives no password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    const std::string first = promptHidden("New password: ");
    if (promptHidden("Repeat the new password: ") != first) {
        std::cerr << "feltmark-server: the passwords do not match\n";
        return std::nullopt;
    }
    return first;
}

}  // namespace

int listUsers(const ServerConfig& config) {
    const auto db = openForAdmin(config);
    const std::vector<UserRecord> users = UserRepository(*db).all();
    std::printf("%-8s %-40s %-6s %s\n", "ID", "EMAIL", "ADMIN", "CREATED");
    for (const UserRecord& user : users) {
        // The id is cast to long long to match %lld whatever width the id has.
        std::printf("%-8lld %-40s %-6s %s\n", static_cast<long long>(user.id), user.email.c_str(),
                    user.isAdmin ? "yes" : "no", isoUtc(user.createdAt).c_str());
    }
    return 0;
}

int grantAdmin(const ServerConfig& config, const std::string& email) {
    const auto db = openForAdmin(config);
    const auto user = findUser(*db, email);
    if (!user) return 1;
    UserRepository(*db).setAdmin(user->id);
    std::printf("%s is now an administrator\n", user->email.c_str());
    return 0;
}

int resetPassword(const ServerConfig& config, const std::string& email) {
    const auto db = openForAdmin(config);
    const auto user = findUser(*db, email);
    if (!user) return 1;
    const auto password = readNewPassword();
    if (!password) {
        std::cerr << "feltmark-server: no password given\n";
        return 1;
    }
    if (const auto problem = passwordProblem(*password)) {
        std::cerr << "feltmark-server: " << *problem << "\n";
        return 1;
    }
    // The hash is computed before the transaction, so the transaction itself only writes.
    const std::string hash = PasswordHasher(config.passwordCost).hash(*password);
    const std::int64_t now = epochMillisNow();
    inTransaction(*db, [&] {
        UserRepository(*db).setPasswordHash(user->id, hash, now);
        RefreshTokenRepository(*db).revokeUserTokens(user->id, "", now);
        LoginThrottle(config.loginThrottle).clearAccount(*db, user->email);
    });
    std::printf("The password of %s was reset; every sign-in of the account has ended\n", user->email.c_str());
    return 0;
}

int migrateDatabase(const ServerConfig& config) {
    prepareDataDir(config);
    const auto db = openDatabase(parseDatabaseUrl(config.databaseUrl));
    const std::vector<int> applied = migrate(*db);
    // With nothing applied, the current schema version is printed instead, so either branch
    // reports an outcome.
    if (applied.empty()) {
        std::printf("The database schema is up to date (version %d)\n", schemaVersion(*db));
    } else {
        for (const int version : applied) std::printf("Applied schema version %d\n", version);
    }
    return 0;
}

}  // namespace feltmark::server
