#pragma once

#include "server/storage/sql.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace feltmark::server {

struct UserRecord {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    bool isAdmin = false;
    std::int64_t createdAt = 0;
};

class UserRepository {
public:
    explicit UserRepository(SqlConnection& db) : db_(db) {}

    std::optional<UserRecord> findById(std::int64_t id);
    std::optional<UserRecord> findByEmail(const std::string& email);
    std::vector<UserRecord> all();

    // Creates an account; none when the e-mail is taken. The first account ever created
    // becomes an administrator, decided atomically so two simultaneous sign-ups on an
    // empty database cannot both win.
    std::optional<UserRecord> create(const std::string& email, const std::string& passwordHash, std::int64_t now);

    void setPasswordHash(std::int64_t id, const std::string& passwordHash, std::int64_t now);
    void setAdmin(std::int64_t id);

private:
    std::optional<UserRecord> findOne(const char* sql, const SqlValue& key);

    SqlConnection& db_;
};

}  // namespace feltmark::server
