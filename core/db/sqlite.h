#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace feltmark::db {

// A failed SQLite call, with SQLite's own explanation ("database is locked").
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Statement;

// One SQLite connection. Not thread-safe: callers serialise its use.
class Connection {
public:
    struct Options {
        // How long a statement waits for another connection's lock before failing.
        int busyTimeoutMs = 2000;
    };

    // Opens the file, creating it and its folder when missing.
    Connection(const std::filesystem::path& path, const Options& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Hands the text of every statement run to the callback (diagnostics).
    void setTrace(std::function<void(std::string_view)> trace);
    // Runs statements without parameters or results.
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

private:
    friend class Statement;
    [[noreturn]] void fail(std::string_view what, int code) const;

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::function<void(std::string_view)> trace_;
};

// A prepared statement. Parameters are numbered from 1, result columns from 0.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);
    Statement& bindNull(int index);

    // Advances to the next row; false when there is none (the statement is done).
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset();

    bool isNull(int column) const;
    // SQLite's storage class of the column in the current row.
    bool isBlob(int column) const;
    bool isText(int column) const;
    std::int64_t integer(int column) const;
    // Text of the column (empty for NULL), valid until the next step.
    std::string_view text(int column) const;
    // Bytes of a BLOB column (empty for NULL), valid until the next step.
    std::span<const std::uint8_t> blob(int column) const;

private:
    friend class Connection;
    Statement(Connection& connection, sqlite3_stmt* statement) : connection_(&connection), statement_(statement) {}

    Connection* connection_;
    sqlite3_stmt* statement_;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace feltmark::db
