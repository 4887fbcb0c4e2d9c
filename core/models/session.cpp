/*
 * Builds hero-side totals for a session from its hands, writes sessions and their summaries as
 * JSON, and reads them back with the simdjson on-demand API. Readers walk an object's fields in
 * whatever order they appear and map each key through RequiredKeys to its slot in a fixed key
 * list, skipping unknown keys. After the loop, they raise FormatError naming the first listed key
 * that never appeared. Reading a session passes each hand object to ParsedHand::fromJson and the
 * summary object to SessionSummary::fromJson.
 */
#include "core/models/session.h"

#include "core/json/json_writer.h"
#include "core/json/ondemand_read.h"
#include "core/util/errors.h"
#include "core/util/text.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace feltmark {
namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view kRecord = "session";

// Keys that RequiredKeys finds missing are reported through this, as a FormatError with this
// prefix.
[[noreturn]] void invalid(const std::string& what) { throw FormatError("Invalid session JSON: " + what); }

// Attaches the record name and a label for the value being read to each simdjson result taken in
// this file.
template <typename T>
T unwrap(simdjson::simdjson_result<T> result, std::string_view what) {
    return json::take(std::move(result), kRecord, what);
}

std::string readString(od::value value, std::string_view key) { return json::takeString(value, kRecord, key); }

// Keys of an object read in any order; each must be present exactly as listed.
template <std::size_t N>
class RequiredKeys {
public:
    // Keeps a reference to the key list, so the array must outlive this object; both uses here
    // pass the constexpr tables below. N is deduced from the array's size.
    explicit RequiredKeys(const std::array<std::string_view, N>& names) : names_(names) {}

    // The index of a listed key, or N for any other key.
    std::size_t indexOf(std::string_view key) {
        const auto found = std::find(names_.begin(), names_.end(), key);
        const auto index = static_cast<std::size_t>(found - names_.begin());
        // requireAll checks the bits set here; a key seen twice just sets the same bit again.
        if (index < N) seen_.set(index);
        return index;
    }

    void requireAll(std::string_view what) const {
        for (std::size_t i = 0; i < N; ++i) {
            // Keys are checked in list order, so the message names only the first missing key.
            if (!seen_.test(i)) invalid(std::string(what) + " lacks '" + std::string(names_[i]) + "'");
        }
    }

private:
    const std::array<std::string_view, N>& names_;
    std::bitset<N> seen_;
};

// A key's index is its field's slot in the reader's pointer tables or switch, so reordering a list
// changes which field a key fills.
constexpr std::array<std::string_view, 8> kSummaryKeys = {"totalHands", "handsWon",  "handsLost", "netProfit",
                                                          "biggestWin", "biggestLoss", "showdowns", "showdownsWon"};
constexpr std::array<std::string_view, 8> kSessionKeys = {"id",        "filename", "filePath", "date",
                                                          "tableName", "stakes",   "hands",    "summary"};

}  // namespace

SessionSummary SessionSummary::fromHands(const std::vector<HandPtr>& hands) {
    SessionSummary summary;
    // Profits are summed as int64 values from toMicros and converted back with fromMicros once, so
    // the totals are not built by adding doubles hand by hand.
    std::int64_t net = 0;
    // Both extremes start at 0: with only losing hands biggestWin stays 0, and biggestLoss never
    // rises above 0. Profits of +2.5, -1 and 0 give 3 hands, 1 won, 1 lost, net 1.5, biggestWin
    // 2.5 and biggestLoss -1.
    std::int64_t biggestWin = 0;
    std::int64_t biggestLoss = 0;
    for (const HandPtr& hand : hands) {
        const std::int64_t profit = toMicros(hand->heroProfit());
        ++summary.totalHands;
        if (profit > 0) ++summary.handsWon;
        if (profit < 0) ++summary.handsLost;
        net += profit;
        biggestWin = std::max(biggestWin, profit);
        biggestLoss = std::min(biggestLoss, profit);
        const auto& showdown = hand->result().showdownPlayers;
        if (showdown.empty()) continue;
        ++summary.showdowns;
        // A showdown is counted even when there is no hero or the hero has no entry. It is counted
        // as won only when some entry has the hero's name and won set.
        const Player* hero = hand->hero();
        if (hero && std::any_of(showdown.begin(), showdown.end(), [&](const ShowdownInfo& entry) {
                return entry.won && entry.playerName == hero->name();
            })) {
            ++summary.showdownsWon;
        }
    }
    summary.netProfit = fromMicros(net);
    summary.biggestWin = fromMicros(biggestWin);
    summary.biggestLoss = fromMicros(biggestLoss);
    return summary;
}

std::string SessionSummary::toString() const {
    return "SessionSummary(" + std::to_string(totalHands) + " hands, $" + formatFixed2(netProfit) + ")";
}

void SessionSummary::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("totalHands").value(totalHands);
    out.key("handsWon").value(handsWon);
    out.key("handsLost").value(handsLost);
    out.key("netProfit").value(netProfit);
    out.key("biggestWin").value(biggestWin);
    out.key("biggestLoss").value(biggestLoss);
    out.key("showdowns").value(showdowns);
    out.key("showdownsWon").value(showdownsWon);
    out.endObject();
}

SessionSummary SessionSummary::fromJson(od::object& object) {
    SessionSummary summary;
    RequiredKeys keys(kSummaryKeys);
    // These run parallel to kSummaryKeys. Each index has exactly one non-null pointer: a count
    // read with get_int64 or an amount read with get_double.
    std::int64_t* const counts[] = {&summary.totalHands, &summary.handsWon, &summary.handsLost, nullptr, nullptr,
                                    nullptr, &summary.showdowns, &summary.showdownsWon};
    double* const amounts[] = {nullptr, nullptr, nullptr, &summary.netProfit, &summary.biggestWin,
                               &summary.biggestLoss, nullptr, nullptr};
    for (auto entry : object) {
        od::field field = unwrap<od::field>(std::move(entry), "summary field");
        const std::string_view key = unwrap<std::string_view>(field.unescaped_key(), "summary key");
        const std::size_t index = keys.indexOf(key);
        // Unlisted keys are skipped without their value being read.
        if (index == kSummaryKeys.size()) continue;
        if (counts[index]) *counts[index] = unwrap<std::int64_t>(field.value().get_int64(), key);
        else *amounts[index] = unwrap<double>(field.value().get_double(), key);
    }
    keys.requireAll("summary");
    return summary;
}

std::string Session::toString() const {
    return "Session(" + tableName + ", " + date.toIso() + ", " + std::to_string(hands.size()) + " hands)";
}

void Session::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("id").value(id);
    out.key("filename").value(filename);
    out.key("filePath").value(filePath);
    out.key("date").value(date.toIso());
    out.key("tableName").value(tableName);
    out.key("stakes").value(stakes);
    out.key("hands").beginArray();
    for (const HandPtr& hand : hands) hand->writeJson(out);
    out.endArray();
    out.key("summary");
    summary.writeJson(out);
    out.endObject();
}

Session Session::fromJson(od::object& object) {
    Session session;
    RequiredKeys keys(kSessionKeys);
    for (auto entry : object) {
        od::field field = unwrap<od::field>(std::move(entry), "session field");
        const std::string_view key = unwrap<std::string_view>(field.unescaped_key(), "session key");
        od::value value = field.value();
        // Cases follow the order of kSessionKeys. A repeated key overwrites its field, except
        // "hands", whose items are appended again.
        switch (keys.indexOf(key)) {
            case 0: session.id = readString(value, key); break;
            case 1: session.filename = readString(value, key); break;
            case 2: session.filePath = readString(value, key); break;
            // The date is read back from the ISO text that writeJson produces with toIso.
            case 3: session.date = LocalDateTime::parseIso(unwrap<std::string_view>(value.get_string(), key)); break;
            case 4: session.tableName = readString(value, key); break;
            case 5: session.stakes = readString(value, key); break;
            case 6:
                for (auto item : unwrap<od::array>(value.get_array(), key)) {
                    // Each array item must be an object; anything else fails here.
                    od::object hand = unwrap<od::object>(item.get_object(), "hand");
                    session.hands.push_back(ParsedHand::fromJson(hand));
                }
                break;
            case 7: {
                od::object summary = unwrap<od::object>(value.get_object(), key);
                session.summary = SessionSummary::fromJson(summary);
                break;
            }
            default: break;
        }
    }
    keys.requireAll("session");
    return session;
}

}  // namespace feltmark
