/*
 * Startup steps run before serving: creating a private data directory, and opening the database
 * with its schema migrated or checked against this build.
 */
#include "server/app/startup.h"

#include "core/util/log.h"
#include "server/storage/migrations.h"

#include <stdexcept>

namespace feltmark::server {

void prepareDataDir(const ServerConfig& config) {
    namespace fs = std::filesystem;
    // An existing directory keeps whatever permissions it has; only a directory created here is
    // limited to its owner.
    if (fs::exists(config.dataDir)) return;
    fs::create_directories(config.dataDir);
    fs::permissions(config.dataDir, fs::perms::owner_all, fs::perm_options::replace);
}

std::unique_ptr<SqlConnection> openMigratedDatabase(const ServerConfig& config, const DatabaseUrl& url) {
    std::unique_ptr<SqlConnection> db = openDatabase(url);
    if (config.autoMigrate) {
        // migrate() yields each version it applied, so an up-to-date schema logs nothing.
        for (const int version : migrate(*db)) logLine("database schema migrated to version " + std::to_string(version));
    } else if (schemaVersion(*db) < latestSchemaVersion()) {
        throw std::runtime_error("the database schema is out of date; run feltmark-server migrate");
    }
    return db;
}

}  // namespace feltmark::server
