/*
 * Turns a database setting into a dialect and a target, masks passwords in URLs for messages, and
 * opens a connection of the matching kind. openDatabase picks the driver from the dialect alone.
 */
#include "server/storage/database_url.h"

#include "core/util/text.h"
#include "server/storage/postgres_connection.h"
#include "server/storage/sqlite_connection.h"

#include <stdexcept>

namespace feltmark::server {

DatabaseUrl parseDatabaseUrl(const std::string& url) {
    if (startsWith(url, "sqlite://")) {
        const std::string path = url.substr(9);
        if (path.empty()) throw std::invalid_argument("the SQLite URL names no file: " + url);
        return {SqlDialect::sqlite, path};
    }
    if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) return {SqlDialect::postgresql, url};
    throw std::invalid_argument("unsupported database URL (use sqlite://PATH or postgresql://...): " +
                                redactDatabaseUrl(url));
}

std::string redactDatabaseUrl(const std::string& url) {
    std::string out = url;
    const std::size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t at = out.find('@', start);
        const std::size_t slash = out.find('/', start);
        const std::size_t colon = out.find(':', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash) && colon != std::string::npos &&
            colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // A password in query form is masked as well, up to the next "&" or the end: "password=pw&x"
    // becomes "password=***&x".
    const std::size_t password = out.find("password=");
    if (password != std::string::npos) {
        const std::size_t end = out.find('&', password);
        out.replace(password + 9, (end == std::string::npos ? out.size() : end) - password - 9, "***");
    }
    return out;
}

std::unique_ptr<SqlConnection> openDatabase(const DatabaseUrl& url) {
    if (url.dialect == SqlDialect::sqlite) return openSqlite(url.target);
    return openPostgres(url.target);
}

}  // namespace feltmark::server
