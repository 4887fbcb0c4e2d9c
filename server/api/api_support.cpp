/*
 * Helpers shared by the API handlers: they parse a body into a JSON object, read typed fields with
 * 422 errors that name the field, check calendar days, authenticate the bearer caller, shape token
 * answers and bind handlers to the shared context. Every field reader goes through present, so a
 * JSON null counts the same as a missing key. Required readers therefore reject null, and optional
 * readers fall back to their default.
 */
#include "server/api/api_support.h"

#include "core/time/local_date_time.h"
#include "core/util/text.h"

#include <cmath>

namespace feltmark::server {
namespace {

[[noreturn]] void invalid(const char* key, const char* expected) {
    throw HttpError(422, std::string(key) + " must be " + expected);
}

const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

nlohmann::json parseJsonObject(const Request& request) {
    // With exceptions turned off, bad syntax yields a discarded value instead of a throw, so the
    // 400 is raised here.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) throw HttpError(400, "Malformed JSON");
    if (!body.is_object()) throw HttpError(422, "The request body must be a JSON object");
    return body;
}

std::string requireText(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (!value || !value->is_string()) invalid(key, "text");
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) invalid(key, "text");
    return value->get<std::string>();
}

std::int64_t requireInteger(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (value && value->is_number_integer()) return value->get<std::int64_t>();
    // Some clients write whole numbers with a fraction ("1.7e12"); accept those exactly.
    if (value && value->is_number_float()) {
        const double number = value->get<double>();
        // The bound stays below 2^53, where every whole double is exact and the cast is defined.
        // For example, 1.7e12 returns 1700000000000, while 1.5 and 1e16 fall through to 422.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
    }
    invalid(key, "a whole number");
}

const nlohmann::json& requireList(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (!value || !value->is_array()) invalid(key, "a list");
    return *value;
}

bool readFlag(const nlohmann::json& object, const char* key, bool fallback) {
    const nlohmann::json* value = present(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) invalid(key, "true or false");
    return value->get<bool>();
}

double readNumber(const nlohmann::json& object, const char* key, double fallback) {
    const nlohmann::json* value = present(object, key);
    if (!value) return fallback;
    // get<double> converts integer values as well, and the finite test rejects any infinity or NaN
    // the value may hold.
    if (!value->is_number() || !std::isfinite(value->get<double>())) invalid(key, "a number");
    return value->get<double>();
}

bool isIsoDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // These are the eight digit positions; positions 4 and 7 are the dashes already checked.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = parseInt(text.substr(0, 4));
    const int month = parseInt(text.substr(5, 2));
    const int day = parseInt(text.substr(8, 2));
    // Only the lower bounds are checked here. A day past the month's end, such as 2023-02-30, is
    // expected to come back from the day-count round trip as another date and fail the comparison.
    if (month < 1 || month > 12 || day < 1) return false;
    int y = 0, m = 0, d = 0;
    civilFromDays(daysFromCivil(year, month, day), y, m, d);
    return y == year && m == month && d == day;
}

AccessClaims requireCaller(const ApiContext& context, const Request& request) {
    const auto header = request.header("Authorization");
    if (!header) throw HttpError(401, "Not authenticated");
    const std::string_view value = trim(*header);
    // Without a space, find gives npos and the scheme takes the whole value. "Bearer" alone
    // therefore still fails the npos test below.
    const std::size_t space = value.find(' ');
    std::string scheme(value.substr(0, space));
    // Lower-casing makes the scheme match case-insensitively, so "BEARER" works too.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "bearer" || space == std::string_view::npos) throw HttpError(401, "Not authenticated");
    const auto verified = context.tokens.verifyAccess(trim(value.substr(space + 1)));
    if (const auto* problem = std::get_if<TokenProblem>(&verified)) {
        // Expired tokens get their own message; every other problem reads as invalid.
        throw HttpError(401, *problem == TokenProblem::expired ? "Token expired" : "Invalid token");
    }
    return std::get<AccessClaims>(verified);
}

Response tokenResponse(int status, const TokenPair& tokens, const ServerConfig& config) {
    // expires_in is the raw count of the configured access lifetime, in that duration's own unit.
    return jsonResponse(status, {{"access_token", tokens.accessToken},
                                 {"refresh_token", tokens.refreshToken},
                                 {"token_type", "bearer"},
                                 {"expires_in", config.accessTokenTtl.count()}});
}

Handler withContext(ApiContext& context, ApiHandler handler) {
    // The context is captured by reference, so it must outlive the router that holds the handler.
    return [&context, handler](const Request& request) { return handler(context, request); };
}

}  // namespace feltmark::server
