#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace feltmark::server {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

inline SqlValue sqlFlag(bool flag) { return std::int64_t{flag ? 1 : 0}; }

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string& message) : std::runtime_error(message) {}
};

// One result row. Cells keep what the driver gave (PostgreSQL answers in text), and the
// accessors convert, so repositories read both backends the same way.
class SqlRow {
public:
    explicit SqlRow(std::vector<SqlValue> cells) : cells_(std::move(cells)) {}

    bool isNull(std::size_t column) const;
    std::int64_t integer(std::size_t column) const;
    double real(std::size_t column) const;
    std::string text(std::size_t column) const;
    bool flag(std::size_t column) const { return integer(column) != 0; }

private:
    const SqlValue& cell(std::size_t column) const;
    std::vector<SqlValue> cells_;
};

using SqlRows = std::vector<SqlRow>;

enum class SqlDialect { sqlite, postgresql };

// One database session. Statements use "?" placeholders in both dialects and are always
// bound, never assembled from values. A connection is used by one thread at a time.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    virtual SqlDialect dialect() const = 0;
    virtual SqlRows query(std::string_view sql, const SqlParams& params = {}) = 0;
    // Returns the number of rows changed.
    virtual std::int64_t execute(std::string_view sql, const SqlParams& params = {}) = 0;
    // Several statements without parameters (schema changes).
    virtual void executeScript(std::string_view sql) = 0;

    // Starts a transaction that will write; SQLite takes its write lock at once so that
    // concurrent writers wait for each other instead of failing when they upgrade.
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Re-establishes a broken session; called before a pooled connection is handed out.
    virtual void ensureUsable() = 0;
};

// Runs body inside a write transaction: committed when it returns, rolled back when it throws.
template <typename Body>
decltype(auto) inTransaction(SqlConnection& db, Body&& body) {
    db.beginWrite();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            db.commit();
        } else {
            decltype(auto) result = body();
            db.commit();
            return result;
        }
    } catch (...) {
        try {
            db.rollback();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace feltmark::server
