/*
 * Wraps SQLite in three RAII types: Connection owns the database handle, Statement owns one
 * prepared statement and points back to its Connection to report failures with the file path and
 * SQLite's message, and Transaction pairs BEGIN IMMEDIATE with COMMIT or ROLLBACK. Each failing
 * call becomes a DatabaseError carrying SQLite's result code. A Statement must not outlive its
 * Connection, whose pointer it keeps without owning it.
 */
#include "core/db/sqlite.h"

#include <sqlite3.h>

#include <system_error>

namespace feltmark::db {

Connection::Connection(const std::filesystem::path& path, const Options& options) : path_(path) {
    std::error_code ignored;
    // A folder that cannot be created is not reported here; the open below then fails and reports
    // it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    const int code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
    if (code != SQLITE_OK) {
        // Even a failed open can hand back a handle, which holds the more specific message and
        // still has to be closed.
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("Cannot open database " + path.string() + ": " + reason, code);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::setTrace(std::function<void(std::string_view)> trace) {
    trace_ = std::move(trace);
    // The callback is stored in the member before registering because SQLite receives the member's
    // address as context; Connection can be neither copied nor moved, so that address stays valid.
    // An empty callback passes mask 0, which switches tracing off.
    sqlite3_trace_v2(
        db_, trace_ ? SQLITE_TRACE_STMT : 0,
        [](unsigned, void* context, void* statement, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql != nullptr) (*static_cast<std::function<void(std::string_view)>*>(context))(sql);
            return 0;
        },
        &trace_);
}

void Connection::fail(std::string_view what, int code) const {
    throw DatabaseError(std::string(what) + " failed on " + path_.string() + ": " + sqlite3_errmsg(db_), code);
}

void Connection::exec(std::string_view sql) {
    const std::string statement(sql);
    const int code = sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(statement, code);
}

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) fail(sql, code);
    return Statement(*this, statement);
}

Statement::Statement(Statement&& other) noexcept : connection_(other.connection_), statement_(other.statement_) {
    other.statement_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end right after the
    // call.
    const int code = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK) connection_->fail(sqlite3_sql(statement_), code);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    const int code = sqlite3_bind_int64(statement_, index, number);
    if (code != SQLITE_OK) connection_->fail(sqlite3_sql(statement_), code);
    return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob is still a blob, not NULL.
    static const std::uint8_t kEmpty = 0;
    // SQLITE_STATIC does not copy: the caller's bytes must stay alive until the statement has been
    // stepped, reset or rebound.
    const int code = sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                                         SQLITE_STATIC);
    if (code != SQLITE_OK) connection_->fail(sqlite3_sql(statement_), code);
    return *this;
}

Statement& Statement::bindNull(int index) {
    const int code = sqlite3_bind_null(statement_, index);
    if (code != SQLITE_OK) connection_->fail(sqlite3_sql(statement_), code);
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // A failed step is reset so the statement can be rebound and run again once the error is
    // caught.
    sqlite3_reset(statement_);
    connection_->fail(sqlite3_sql(statement_), code);
}

// Any rows produced are discarded. The reset also clears bindings, so each rerun must bind its
// parameters anew.
void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
bool Statement::isBlob(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_BLOB; }
bool Statement::isText(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_TEXT; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view Statement::text(int column) const {
    // The text is fetched before its byte count, as SQLite requires for the count to describe the
    // converted text; NULL yields an empty view.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (data == nullptr) return {};
    return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// IMMEDIATE takes the write lock at the start, so lock waits and busy errors happen here rather
// than at a later write.
Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            connection_.exec("ROLLBACK");
        } catch (...) {
            // The failure that got us here is the one worth reporting.
        }
    }
}

void Transaction::commit() {
    // If COMMIT throws, done_ stays false and the destructor still issues ROLLBACK.
    connection_.exec("COMMIT");
    done_ = true;
}

}  // namespace feltmark::db
