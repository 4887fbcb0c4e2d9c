#pragma once

#include "server/api/api_context.h"
#include "server/http/http_message.h"
#include "server/http/router.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace feltmark::server {

// The body as a JSON object: 400 when it is not JSON, 422 when it is not an object.
nlohmann::json parseJsonObject(const Request& request);

// Field readers for request objects. A missing or wrongly typed required field, or a
// present field of the wrong type, answers 422 naming the field.
std::string requireText(const nlohmann::json& object, const char* key);
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key);
std::int64_t requireInteger(const nlohmann::json& object, const char* key);
const nlohmann::json& requireList(const nlohmann::json& object, const char* key);
bool readFlag(const nlohmann::json& object, const char* key, bool fallback);
// Finite numbers only.
double readNumber(const nlohmann::json& object, const char* key, double fallback);

// True for an existing calendar day written YYYY-MM-DD.
bool isIsoDay(std::string_view text);

// The signed-in caller from "Authorization: Bearer <access token>", or 401.
AccessClaims requireCaller(const ApiContext& context, const Request& request);

Response tokenResponse(int status, const TokenPair& tokens, const ServerConfig& config);

using ApiHandler = Response (*)(ApiContext&, const Request&);
Handler withContext(ApiContext& context, ApiHandler handler);

}  // namespace feltmark::server
