/*
 * Holds hand summaries waiting for upload in a SQLite table, along with their attempt counts and
 * retry times. enqueueAll inserts rows keyed by hand id and hash, ignoring keys already queued,
 * then trims the table to kMaxRows by dropping the oldest rows. fetchBatch returns up to
 * kBatchSize rows whose next attempt is due. Those rows then go to markUploaded, which deletes
 * them, or to markFailed, which counts the attempt and pushes the next one back with a doubling
 * delay. Every operation runs under one mutex on a connection that is opened, and its table
 * created, on first use.
 */
#include "core/ai/hand_summary_upload_queue.h"

#include "core/db/sqlite.h"

#include <algorithm>

namespace feltmark {
namespace {

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS ai_hand_summary_queue (key TEXT PRIMARY KEY, payload TEXT NOT NULL, "
    "attempts INTEGER NOT NULL, next_attempt_at INTEGER NOT NULL, created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL, last_error TEXT)";

// A missing or null field gives an empty string, a string gives its text without quotes, and any
// other value gives its JSON text, so the number 123 gives "123".
std::string keyPart(const nlohmann::json& summary, const char* name) {
    const auto it = summary.find(name);
    if (it == summary.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Table names and player names come from files of unknown encoding: bytes that are not
// UTF-8 are replaced rather than failing the whole batch.
std::string payloadText(const nlohmann::json& summary) {
    // The summary is written compact, with no indentation, and non-ASCII characters are kept as
    // they are.
    return summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json payloadObject(std::string_view text) {
    // Parsing without exceptions turns a corrupt or non-object row into an empty object instead of
    // failing the batch.
    nlohmann::json payload = nlohmann::json::parse(text, nullptr, false);
    return payload.is_object() ? payload : nlohmann::json::object();
}

}  // namespace

HandSummaryUploadQueue::HandSummaryUploadQueue(Options options) : options_(std::move(options)) {}

HandSummaryUploadQueue::~HandSummaryUploadQueue() = default;

std::string HandSummaryUploadQueue::queueKey(const nlohmann::json& summary) {
    // An object with neither field also gives "|", so enqueueAll skips it like a non-object. A
    // hand_id of "7" with hash "ab" gives "7|ab".
    if (!summary.is_object()) return "|";
    return keyPart(summary, "hand_id") + "|" + keyPart(summary, "hand_hash");
}

std::int64_t HandSummaryUploadQueue::retryDelayMs(std::int64_t attemptsBefore) {
    // Beyond 2^7 the cap applies anyway; stopping there keeps the shift defined.
    const std::int64_t doublings = std::clamp<std::int64_t>(attemptsBefore, 0, 7);
    return std::min(kBaseRetryDelayMs << doublings, kMaxRetryDelayMs);
}

template <typename Work>
auto HandSummaryUploadQueue::withDb(Work work) {
    // The lock covers opening the connection and the whole piece of work, so calls from different
    // threads run one at a time.
    std::lock_guard lock(mutex_);
    if (!db_) {
        // The connection is stored only after the table exists, so if creation throws, db_ stays
        // null and the next call tries again.
        auto connection = std::make_unique<db::Connection>(options_.databasePath,
                                                           db::Connection::Options{options_.busyTimeoutMs});
        connection->exec(kCreateTable);
        db_ = std::move(connection);
    }
    return work(*db_);
}

void HandSummaryUploadQueue::enqueueAll(const std::vector<nlohmann::json>& summaries) {
    if (summaries.empty()) return;
    withDb([&](db::Connection& db) {
        const std::int64_t now = options_.now();
        {
            // The inner block commits the inserts and releases the statement before trim opens its
            // own transaction.
            db::Transaction transaction(db);
            // New rows start with 0 attempts and are due at once. INSERT OR IGNORE keeps an
            // already queued key's payload and attempt count.
            db::Statement insert = db.prepare(
                "INSERT OR IGNORE INTO ai_hand_summary_queue "
                "(key, payload, attempts, next_attempt_at, created_at, updated_at, last_error) "
                "VALUES (?, ?, 0, 0, ?, ?, NULL)");
            for (const nlohmann::json& summary : summaries) {
                const std::string key = queueKey(summary);
                if (key == "|") continue;
                insert.bind(1, key).bind(2, payloadText(summary)).bind(3, now).bind(4, now).run();
            }
            transaction.commit();
        }
        trim(db);
    });
}

void HandSummaryUploadQueue::trim(db::Connection& db) {
    db::Transaction transaction(db);
    db::Statement count = db.prepare("SELECT COUNT(*) as c FROM ai_hand_summary_queue");
    // An empty result counts as 0 rows. The reset frees the counting statement before the delete
    // runs.
    const std::int64_t rows = count.step() ? count.integer(0) : 0;
    count.reset();
    // Rows over the limit are deleted oldest first: 5 rows over kMaxRows removes the 5 with the
    // earliest created_at.
    if (rows > kMaxRows) {
        // Rows queued together share created_at; among them the first inserted goes first.
        db.prepare(
              "DELETE FROM ai_hand_summary_queue WHERE rowid IN "
              "(SELECT rowid FROM ai_hand_summary_queue ORDER BY created_at ASC, rowid ASC LIMIT ?)")
            .bind(1, rows - kMaxRows)
            .run();
    }
    transaction.commit();
}

std::vector<HandSummaryQueueItem> HandSummaryUploadQueue::fetchBatch() {
    return withDb([&](db::Connection& db) {
        // Rows that have been due longest come first; within the same due time, the order is by
        // queueing time and then by insertion order.
        db::Statement query = db.prepare(
            "SELECT key, payload, attempts FROM ai_hand_summary_queue WHERE next_attempt_at <= ? "
            "ORDER BY next_attempt_at ASC, created_at ASC, rowid ASC LIMIT ?");
        query.bind(1, options_.now()).bind(2, static_cast<std::int64_t>(kBatchSize));
        std::vector<HandSummaryQueueItem> items;
        while (query.step()) {
            // A NULL attempts value is read as 0.
            items.push_back(HandSummaryQueueItem{
                .key = std::string(query.text(0)),
                .payload = payloadObject(query.text(1)),
                .attempts = query.isNull(2) ? 0 : query.integer(2),
            });
        }
        return items;
    });
}

void HandSummaryUploadQueue::markUploaded(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    withDb([&](db::Connection& db) {
        db::Transaction transaction(db);
        db::Statement remove = db.prepare("DELETE FROM ai_hand_summary_queue WHERE key = ?");
        // A key that is no longer queued deletes nothing, so reporting the same key twice does no
        // harm.
        for (const std::string& key : keys) remove.bind(1, key).run();
        transaction.commit();
    });
}

void HandSummaryUploadQueue::markFailed(const std::vector<HandSummaryQueueItem>& items, std::string_view error) {
    if (items.empty()) return;
    withDb([&](db::Connection& db) {
        const std::int64_t now = options_.now();
        db::Transaction transaction(db);
        db::Statement update = db.prepare(
            "UPDATE ai_hand_summary_queue SET attempts = ?, next_attempt_at = ?, updated_at = ?, last_error = ? "
            "WHERE key = ?");
        for (const HandSummaryQueueItem& item : items) {
            // The delay uses the count from before this failure: an item fetched with 2 attempts
            // is stored with 3 and becomes due at now plus 4 times the base delay.
            update.bind(1, item.attempts + 1)
                .bind(2, now + retryDelayMs(item.attempts))
                .bind(3, now)
                .bind(4, error)
                .bind(5, item.key)
                .run();
        }
        transaction.commit();
    });
}

}  // namespace feltmark
