/*
 * Reads and writes user accounts. Every lookup selects the same columns string and decodes it with
 * readUser, so the positions read in readUser must follow that list. create runs inside a write
 * transaction, where it inserts the account and tries to claim the one-time first-admin flag.
 */
#include "server/storage/user_repository.h"

namespace feltmark::server {
namespace {

constexpr const char* columns = "id, email, password_hash, is_admin, created_at";

UserRecord readUser(const SqlRow& row) {
    // The indexes 0 to 4 follow the order of `columns`; reordering one without the other misreads
    // fields.
    return {row.integer(0), row.text(1), row.text(2), row.flag(3), row.integer(4)};
}

}  // namespace

std::optional<UserRecord> UserRepository::findOne(const char* where, const SqlValue& key) {
    // Only the condition text is spliced into the SQL. The two callers pass fixed literals, and
    // the key is still bound.
    const SqlRows rows = db_.query(std::string("SELECT ") + columns + " FROM users WHERE " + where, {key});
    if (rows.empty()) return std::nullopt;
    return readUser(rows.front());
}

std::optional<UserRecord> UserRepository::findById(std::int64_t id) { return findOne("id = ?", id); }

std::optional<UserRecord> UserRepository::findByEmail(const std::string& email) {
    return findOne("email = ?", email);
}

std::vector<UserRecord> UserRepository::all() {
    std::vector<UserRecord> users;
    for (const SqlRow& row : db_.query(std::string("SELECT ") + columns + " FROM users ORDER BY id")) {
        users.push_back(readUser(row));
    }
    return users;
}

std::optional<UserRecord> UserRepository::create(const std::string& email, const std::string& passwordHash,
                                                 std::int64_t now) {
    return inTransaction(db_, [&]() -> std::optional<UserRecord> {
        // ON CONFLICT DO NOTHING with RETURNING yields no row when the e-mail exists. A duplicate
        // then gives nullopt instead of an exception.
        const SqlRows inserted = db_.query(
            "INSERT INTO users (email, password_hash, is_admin, created_at, password_changed_at) "
            "VALUES (?, ?, 0, ?, ?) ON CONFLICT (email) DO NOTHING RETURNING id",
            {email, passwordHash, now, now});
        if (inserted.empty()) return std::nullopt;
        UserRecord user{inserted.front().integer(0), email, passwordHash, false, now};
        // The WHERE value = 0 lets only one transaction change the flag row, and it alone sees a
        // count of 1. Every later sign-up sees 0.
        const std::int64_t claimed = db_.execute(
            "UPDATE service_flags SET value = 1 WHERE name = 'first_admin_claimed' AND value = 0");
        if (claimed == 1) {
            // This runs in the same transaction as the insert and the flag claim, so a failed
            // commit undoes all three together.
            setAdmin(user.id);
            user.isAdmin = true;
        }
        return user;
    });
}

void UserRepository::setPasswordHash(std::int64_t id, const std::string& passwordHash, std::int64_t now) {
    db_.execute("UPDATE users SET password_hash = ?, password_changed_at = ? WHERE id = ?", {passwordHash, now, id});
}

void UserRepository::setAdmin(std::int64_t id) { db_.execute("UPDATE users SET is_admin = 1 WHERE id = ?", {id}); }

}  // namespace feltmark::server
