/*
 * Starts the web service and runs it until the server stops. It raises the descriptor limit,
 * prepares the data directory, and migrates or checks the schema. Then it builds the ApiContext
 * that every route group shares and registers those groups on one Router. The server listens
 * before the context is built, because the upload links need a public URL, and by default that URL
 * holds the port actually bound. Pool connections are opened from the same parsed URL that the
 * schema step used.
 */
#include "server/app/serve_command.h"

#include "core/util/log.h"
#include "server/api/ai_api.h"
#include "server/api/auth_api.h"
#include "server/api/pages.h"
#include "server/api/summary_api.h"
#include "server/api/sync_api.h"
#include "server/app/startup.h"
#include "server/blob/local_blob_store.h"
#include "server/config/signing_key.h"

#include <sys/resource.h>

namespace feltmark::server {
namespace {

// Each connection takes a descriptor; the usual soft limit of 1024 is far below what an
// event-driven server can hold.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // Only the soft limit is raised, up to the hard limit. A failed setrlimit is ignored and
        // the server keeps the old limit.
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string defaultPublicUrl(const HttpServerOptions& http, unsigned short port) {
    std::string host = http.host;
    if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    // IPv6 literals need brackets in a URL, so "fe80::1" becomes "[fe80::1]".
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(http.tls ? "https://" : "http://") + host + ":" + std::to_string(port);
}

}  // namespace

int serve(const ServerConfig& config) {
    raiseDescriptorLimit();
    prepareDataDir(config);
    const DatabaseUrl url = parseDatabaseUrl(config.databaseUrl);
    // The returned connection is dropped at once. This call only migrates the schema, or refuses
    // an outdated one, before any pool connection exists.
    openMigratedDatabase(config, url);
    const SigningKeys keys = loadSigningKeys(config.signingKeyFile, config.dataDir);
    ConnectionPool pool([url] { return openDatabase(url); }, config.http.workerThreads);
    LocalBlobStore blobs(config.blobDir);

    Router router;
    HttpServer server(config.http, router);
    // The bound port is known only after listen(), and the default public URL and the log line
    // both use it.
    const unsigned short port = server.listen();
    // A configured public URL wins over the one derived from the bind address.
    const std::string publicUrl = config.publicUrl.empty() ? defaultPublicUrl(config.http, port) : config.publicUrl;
    ApiContext context{config,
                       pool,
                       blobs,
                       SessionTokens(keys.accessTokens, config.accessTokenTtl, config.refreshTokenTtl),
                       PasswordHasher(config.passwordCost),
                       LoginThrottle(config.loginThrottle),
                       UploadLinks(keys.uploadLinks, publicUrl, config.uploadLinkTtl)};
    addAuthRoutes(router, context);
    addAiRoutes(router, context);
    addSyncRoutes(router, context);
    addSummaryRoutes(router, context);
    addPageRoutes(router, context);

    logLine("feltmark-server listening on " + std::string(config.http.tls ? "https" : "http") + "://" +
            config.http.host + ":" + std::to_string(port) + " (database " + redactDatabaseUrl(config.databaseUrl) +
            ", public URL " + publicUrl + ")");
    server.run();
    logLine("feltmark-server stopped");
    return 0;
}

}  // namespace feltmark::server
