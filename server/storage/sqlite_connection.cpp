/*
 * Implements SqlConnection over one SQLite handle. The constructor opens the file, sets a busy
 * wait and turns on WAL, NORMAL sync and foreign keys. query and execute both go through prepare,
 * which caches one prepared statement per distinct SQL text and binds the parameters. They then
 * step the statement and reset it so the cache can reuse it. Every SQLite failure is rethrown as
 * SqlError carrying SQLite's message, and transactions are plain BEGIN IMMEDIATE, COMMIT and
 * ROLLBACK scripts.
 */
#include "server/storage/sqlite_connection.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace feltmark::server {
namespace {

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(const std::filesystem::path& file) {
        // NOMUTEX drops SQLite's own per-connection locking, which relies on SqlConnection being
        // used by one thread at a time.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can return a handle even when it fails, so the message is read from
            // it before closing. A null handle means SQLite could not allocate one.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw SqlError("cannot open SQLite database " + file.string() + ": " + message);
        }
        // A locked database is retried for up to 10000 ms before a statement fails with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 10000);
        executeScript("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    }

    ~SqliteConnection() override {
        // Statements are finalized before the close, because sqlite3_close refuses to close a
        // handle that still has unfinalized statements.
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    SqlDialect dialect() const override { return SqlDialect::sqlite; }

    SqlRows query(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        SqlRows rows;
        const int columns = sqlite3_column_count(statement);
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) break;
            // fail resets the statement before throwing, so the cached statement stays reusable
            // after an error.
            if (step != SQLITE_ROW) fail(statement);
            std::vector<SqlValue> cells;
            cells.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) cells.push_back(readColumn(statement, i));
            rows.emplace_back(std::move(cells));
        }
        // The reset ends the statement's read so the cached statement can run again.
        sqlite3_reset(statement);
        return rows;
    }

    std::int64_t execute(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        int step;
        // Rows the statement yields, such as RETURNING output, are stepped through and discarded.
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE) fail(statement);
        sqlite3_reset(statement);
        // sqlite3_changes64 counts the rows changed by the most recent INSERT, UPDATE or DELETE on
        // this handle.
        return sqlite3_changes64(db_);
    }

    void executeScript(std::string_view sql) override {
        char* error = nullptr;
        // The view is copied into a std::string because sqlite3_exec needs a NUL-terminated
        // string, which a string_view does not guarantee.
        if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw SqlError(message);
        }
    }

    // IMMEDIATE takes the write lock at BEGIN instead of at the first write.
    void beginWrite() override { executeScript("BEGIN IMMEDIATE"); }
    void commit() override { executeScript("COMMIT"); }
    void rollback() override {
        // An error may already have ended the transaction. SQLite is then back in autocommit, and
        // a ROLLBACK would itself fail, so it is issued only while a transaction is open.
        if (!sqlite3_get_autocommit(db_)) executeScript("ROLLBACK");
    }
    // A local file has no session that can break, so there is nothing to re-establish.
    void ensureUsable() override {}

private:
    sqlite3_stmt* prepare(std::string_view sql, const SqlParams& params) {
        // The cache key is the exact SQL text, so two spellings of one statement are prepared and
        // cached separately.
        auto found = statements_.find(std::string(sql));
        sqlite3_stmt* statement = nullptr;
        if (found != statements_.end()) {
            statement = found->second;
        } else {
            if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &statement, nullptr) != SQLITE_OK) {
                throw SqlError(std::string(sqlite3_errmsg(db_)) + " in: " + std::string(sql));
            }
            statements_.emplace(std::string(sql), statement);
        }
        // Clearing first means no value bound by the previous use of this cached statement
        // survives into this one.
        sqlite3_clear_bindings(statement);
        // A count mismatch throws after the bindings are cleared and before anything is bound.
        if (static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) != params.size()) {
            throw SqlError("wrong number of parameters for: " + std::string(sql));
        }
        for (std::size_t i = 0; i < params.size(); ++i) bind(statement, static_cast<int>(i) + 1, params[i]);
        return statement;
    }

    static void bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on
            // params staying alive.
            sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            // Only the nullptr alternative is left here, and it binds as SQL NULL.
            sqlite3_bind_null(statement, index);
        }
    }

    static SqlValue readColumn(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                return std::int64_t{sqlite3_column_int64(statement, column)};
            case SQLITE_FLOAT:
                return sqlite3_column_double(statement, column);
            case SQLITE_NULL:
                return nullptr;
            default: {
                // Text and blob cells are both read as strings. The length comes from
                // sqlite3_column_bytes, called after sqlite3_column_text, so embedded NUL bytes
                // are kept.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            }
        }
    }

    [[noreturn]] void fail(sqlite3_stmt* statement) {
        // The message is copied before the reset, so the reset cannot replace it.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        throw SqlError(message);
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> openSqlite(const std::filesystem::path& file) {
    return std::make_unique<SqliteConnection>(file);
}

}  // namespace feltmark::server
