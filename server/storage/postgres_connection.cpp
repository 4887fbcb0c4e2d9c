/*
 * Implements SqlConnection on one libpq connection and sends every query and statement as a
 * prepared statement, with its parameters passed as text. query and execute both go through run,
 * which prepares the SQL the first time this connection sees it and caches the statement name
 * under its SQL text. run also turns any failed result into SqlError. Placeholders written as "?"
 * are renumbered to the $1, $2 form before preparing.
 */
#include "server/storage/postgres_connection.h"

#include "core/util/text.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <unordered_map>

namespace feltmark::server {
namespace {

// Lets Result clear each libpq result when it goes out of scope, also when check throws.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Installed as the notice processor so that server notices are dropped instead of being printed by
// libpq.
void ignoreNotice(void*, const char*) {}

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // A null connection object can only mean allocation failed; otherwise the error
            // message is read before the failed connection is freed.
            const std::string message = conn_ ? trimmedError() : "out of memory";
            PQfinish(conn_);
            throw SqlError("cannot connect to PostgreSQL: " + message);
        }
        PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    }

    ~PostgresConnection() override { PQfinish(conn_); }

    SqlDialect dialect() const override { return SqlDialect::postgresql; }

    SqlRows query(std::string_view sql, const SqlParams& params) override {
        Result result = run(sql, params);
        const int rowCount = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        SqlRows rows;
        rows.reserve(static_cast<std::size_t>(rowCount));
        for (int row = 0; row < rowCount; ++row) {
            std::vector<SqlValue> cells;
            cells.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                if (PQgetisnull(result.get(), row, column)) {
                    cells.emplace_back(nullptr);
                } else {
                    cells.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                                   static_cast<std::size_t>(PQgetlength(result.get(), row, column))));
                }
            }
            rows.emplace_back(std::move(cells));
        }
        return rows;
    }

    std::int64_t execute(std::string_view sql, const SqlParams& params) override {
        Result result = run(sql, params);
        // PQcmdTuples gives the affected row count as text, empty for commands that report none,
        // and strtoll turns empty into 0.
        return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    }

    void executeScript(std::string_view sql) override { check(Result(PQexec(conn_, std::string(sql).c_str()))); }

    void beginWrite() override { executeScript("BEGIN"); }
    void commit() override { executeScript("COMMIT"); }
    void rollback() override {
        // Sends ROLLBACK only when a transaction is open or failed, so releasing an idle
        // connection costs no round trip.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) executeScript("ROLLBACK");
    }

    void ensureUsable() override {
        if (PQstatus(conn_) == CONNECTION_OK) return;
        PQreset(conn_);
        // After a reset the server has forgotten every prepared statement, so the cache is emptied
        // and statements are prepared again on next use.
        statements_.clear();
        if (PQstatus(conn_) != CONNECTION_OK) throw SqlError("lost the PostgreSQL connection: " + trimmedError());
    }

private:
    Result run(std::string_view sql, const SqlParams& params) {
        const std::string& name = prepared(sql, params.size());
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*number);
            } else if (const auto* real = std::get_if<double>(&params[i])) {
                texts[i] = formatShortest(*real);
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                texts[i] = *text;
            } else {
                // A null parameter keeps its null pointer, which libpq sends as SQL NULL.
                continue;
            }
            values[i] = texts[i].c_str();
        }
        // Null lengths and formats mean every value is text, and the final 0 asks for text
        // results.
        Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                     nullptr, 0));
        check(result);
        return result;
    }

    const std::string& prepared(std::string_view sql, std::size_t paramCount) {
        const auto found = statements_.find(std::string(sql));
        if (found != statements_.end()) return found->second;
        // Names follow the cache size (s1, s2, ...) and stay unique, because entries are only ever
        // removed all at once.
        std::string name = "s" + std::to_string(statements_.size() + 1);
        check(Result(PQprepare(conn_, name.c_str(), numberPlaceholders(sql).c_str(), static_cast<int>(paramCount),
                               nullptr)));
        return statements_.emplace(std::string(sql), std::move(name)).first->second;
    }

    void check(const Result& result) {
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        // A null result takes its message from the connection instead.
        throw SqlError(result ? std::string(trim(PQresultErrorMessage(result.get()))) : trimmedError());
    }

    std::string trimmedError() const { return std::string(trim(PQerrorMessage(conn_))); }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> statements_;
};

}  // namespace

std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    int next = 1;
    for (const char c : sql) {
        if (quote) {
            // Inside quotes a "?" is kept as written, so "SELECT '?', ? FROM t" becomes "SELECT
            // '?', $1 FROM t"; a doubled quote closes and reopens the quoted part.
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += '$' + std::to_string(next++);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::unique_ptr<SqlConnection> openPostgres(const std::string& connectionUri) {
    return std::make_unique<PostgresConnection>(connectionUri);
}

}  // namespace feltmark::server
