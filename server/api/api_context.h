/*
 * Bundles what the request handlers share: the configuration, connection pool and blob store are
 * held by reference and must outlive the context, while the token, password, throttle and
 * upload-link helpers are owned.
 */
#pragma once

#include "server/auth/login_throttle.h"
#include "server/auth/password_hasher.h"
#include "server/auth/session_tokens.h"
#include "server/blob/blob_store.h"
#include "server/config/server_config.h"
#include "server/storage/connection_pool.h"
#include "server/sync/upload_link.h"

namespace feltmark::server {

// What the request handlers share; built once at start-up.
struct ApiContext {
    const ServerConfig& config;
    ConnectionPool& db;
    BlobStore& blobs;
    SessionTokens tokens;
    PasswordHasher passwords;
    LoginThrottle throttle;
    UploadLinks uploadLinks;
};

}  // namespace feltmark::server
