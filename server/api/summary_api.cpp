/*
 * Accepts batches of hand summaries from the signed-in user and reports how many distinct hands
 * fall on each local day. A batch is validated item by item. An item that fails is listed by its
 * index with its error text, and the rest go on. Problems with the batch as a whole, such as a
 * missing list or too many items, fail the whole request. Valid items are inserted in one
 * transaction, and the insert results separate new rows from duplicates.
 */
#include "server/api/summary_api.h"

#include "core/time/local_date_time.h"
#include "core/util/errors.h"
#include "server/api/api_support.h"
#include "server/storage/hand_summary_repository.h"

namespace feltmark::server {
namespace {

// The batch limit counts items; the other two limits count bytes, since size() counts bytes rather
// than characters.
constexpr std::size_t maximumBatchItems = 1000;
constexpr std::size_t maximumIdBytes = 128;
constexpr std::size_t maximumTextBytes = 1024;

std::string boundedText(const nlohmann::json& item, const char* key, std::size_t limit, bool required) {
    // An optional field that is absent or null becomes empty text, and the length limit still
    // applies to it.
    const std::string text = required ? requireText(item, key) : optionalText(item, key).value_or("");
    if (text.size() > limit) throw HttpError(422, std::string(key) + " is too long");
    return text;
}

HandSummary readSummary(const nlohmann::json& item) {
    if (!item.is_object()) throw HttpError(422, "must be an object");
    HandSummary summary;
    summary.handId = boundedText(item, "hand_id", maximumIdBytes, true);
    // Only hand_id must be non-empty; hand_hash must be text, but it may be empty.
    if (summary.handId.empty()) throw HttpError(422, "hand_id must not be empty");
    summary.handHash = boundedText(item, "hand_hash", maximumIdBytes, true);
    summary.site = boundedText(item, "site", maximumIdBytes, false);
    summary.localDay = requireText(item, "local_day");
    if (!isIsoDay(summary.localDay)) throw HttpError(422, "local_day must be a day written YYYY-MM-DD");
    summary.playedAt = optionalText(item, "played_at");
    if (summary.playedAt) {
        try {
            // The parsed value is discarded; the call only validates, and the text is stored as
            // given.
            LocalDateTime::parseIso(*summary.playedAt);
        } catch (const FormatError&) {
            throw HttpError(422, "played_at must be an ISO 8601 date and time");
        }
    }
    summary.tableName = boundedText(item, "table_name", maximumTextBytes, false);
    // Missing or null numbers default to 0, and has_all_in defaults to false.
    summary.bigBlind = readNumber(item, "big_blind", 0);
    summary.heroProfitUsd = readNumber(item, "hero_profit_usd", 0);
    summary.totalPotUsd = readNumber(item, "total_pot_usd", 0);
    summary.hasAllIn = readFlag(item, "has_all_in", false);
    return summary;
}

// Stores every valid item once per user, hand id and hand hash. Items that can never be
// stored are listed in `rejected` rather than failing the batch: the desktop drops a
// batch once it is answered, and resending those items could not change the outcome.
Response storeBatch(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const nlohmann::json body = parseJsonObject(request);
    const nlohmann::json& items = requireList(body, "items");
    // The size is checked before any item is read, so an oversized batch rejects everything with
    // 422.
    if (items.size() > maximumBatchItems) throw HttpError(422, "A batch holds at most 1000 items");

    std::vector<HandSummary> summaries;
    nlohmann::json rejected = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            summaries.push_back(readSummary(items[i]));
        } catch (const HttpError& error) {
            // The index is the item's position in the submitted list, counting from 0.
            rejected.push_back({{"index", i}, {"detail", error.what()}});
        }
    }
    // Every row of one batch gets the same timestamp.
    const std::int64_t now = epochMillisNow();
    auto db = context.db.acquire();
    HandSummaryRepository repository(*db);
    const std::size_t stored = inTransaction(*db, [&] {
        std::size_t inserted = 0;
        for (const HandSummary& summary : summaries) inserted += repository.insert(caller.userId, summary, now) ? 1 : 0;
        return inserted;
    });
    return jsonResponse(200, {{"received", items.size()},
                              {"stored", stored},
                              {"duplicates", summaries.size() - stored},
                              {"rejected", rejected}});
}

std::string dayParam(const Request& request, const char* name) {
    const std::string day = request.queryParam(name).value_or("");
    // An absent or empty parameter is passed to countByDay as empty text, and the repository
    // decides what it means.
    if (!day.empty() && !isIsoDay(day)) throw HttpError(422, std::string(name) + " must be a day written YYYY-MM-DD");
    return day;
}

// Distinct hands per local day from `start` to `end`, both included.
Response stats(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const std::string start = dayParam(request, "start");
    const std::string end = dayParam(request, "end");
    auto db = context.db.acquire();
    nlohmann::json items = nlohmann::json::array();
    std::int64_t total = 0;
    for (const auto& [day, count] : HandSummaryRepository(*db).countByDay(caller.userId, start, end)) {
        items.push_back({{"day", day}, {"count", count}});
        // The total is the sum of the per-day counts that were returned.
        total += count;
    }
    return jsonResponse(200, {{"items", items}, {"total", total}});
}

}  // namespace

void addSummaryRoutes(Router& router, ApiContext& context) {
    router.add("POST", "/api/ai/hand-summaries/batch", withContext(context, storeBatch));
    router.add("GET", "/api/ai/hand-summaries/stats", withContext(context, stats));
}

}  // namespace feltmark::server
