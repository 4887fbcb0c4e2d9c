/*
 * Reads hands from JSON and writes them back, and derives display text and the hero's profit.
 * Reading decodes metadata and hero seat at once but only copies the raw JSON text of players,
 * actions, board and result into one string; each part is decoded on its first accessor call
 * through lazy, which publishes the result with an atomic compare-exchange so every reader sees
 * one copy. Hands built with all parts already decoded keep them in one allocation and point the
 * slots at it, which the destructor tells apart. Hero profit is summed in integer micro-units from
 * winners and the hero's actions, then cached.
 */
#include "core/models/hand.h"

#include "core/json/json_writer.h"
#include "core/util/errors.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <charconv>
#include <limits>

namespace feltmark {
namespace {

namespace od = simdjson::ondemand;

// Marks the cached profit as not yet computed; a profit equal to this value would be recomputed on
// each call but stay correct.
constexpr std::int64_t kProfitNotComputed = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void invalid(std::string_view what) { throw FormatError("Invalid hand JSON: " + std::string(what)); }

// Any simdjson error, wrong type or missing value included, becomes FormatError with the given
// label.
template <typename T>
T unwrap(simdjson::simdjson_result<T> result, std::string_view what) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) invalid(what);
    return value;
}

std::string readString(od::value value, std::string_view key) {
    return std::string(unwrap<std::string_view>(value.get_string(), key));
}

// JSON null gives nothing; any other value that is not a string raises.
std::optional<std::string> readOptionalString(od::value value, std::string_view key) {
    if (value.is_null()) return std::nullopt;
    return readString(value, key);
}

// Keys may come in any order and unknown keys are skipped; a repeated key keeps its last value.
// Six keys are required, while maxSeats and currency keep their defaults (9 and nothing) when
// absent.
HandMetadata readMetadata(od::value value) {
    HandMetadata metadata;
    bool haveId = false, haveTable = false, haveSmall = false, haveBig = false, haveTime = false, haveButton = false;
    od::object object = unwrap<od::object>(value.get_object(), "metadata");
    for (auto entry : object) {
        od::field field = unwrap<od::field>(std::move(entry), "metadata field");
        const std::string_view key = unwrap<std::string_view>(field.unescaped_key(), "metadata key");
        od::value item = field.value();
        if (key == "handId") {
            metadata.handId = readString(item, key);
            haveId = true;
        } else if (key == "tableName") {
            metadata.tableName = readString(item, key);
            haveTable = true;
        } else if (key == "smallBlind") {
            metadata.smallBlind = unwrap<double>(item.get_double(), key);
            haveSmall = true;
        } else if (key == "bigBlind") {
            metadata.bigBlind = unwrap<double>(item.get_double(), key);
            haveBig = true;
        } else if (key == "timestamp") {
            metadata.timestamp = LocalDateTime::parseIso(unwrap<std::string_view>(item.get_string(), key));
            haveTime = true;
        } else if (key == "buttonSeat") {
            metadata.buttonSeat = static_cast<int>(unwrap<std::int64_t>(item.get_int64(), key));
            haveButton = true;
        } else if (key == "maxSeats") {
            metadata.maxSeats = static_cast<int>(unwrap<std::int64_t>(item.get_int64(), key));
        } else if (key == "currency") {
            metadata.currency = readOptionalString(item, key);
        }
    }
    if (!(haveId && haveTable && haveSmall && haveBig && haveTime && haveButton)) invalid("metadata is incomplete");
    return metadata;
}

// Reads a key written as decimal text ("3", "-1", "+2"); nothing when it is not one.
std::optional<int> integerKey(std::string_view key) {
    // from_chars rejects a leading '+', so it is stripped first: "+2" gives 2, "+" becomes empty
    // and gives nothing, and "3a" fails because parsing stops before the end.
    if (!key.empty() && key.front() == '+') key.remove_prefix(1);
    int value = 0;
    const char* last = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data(), last, value);
    if (key.empty() || ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

void logDecodeFailure(const std::string& handId, std::string_view part, const std::exception& error) {
    logLine("Error decoding " + std::string(part) + " of hand " + handId + ": " + error.what());
}

// Nothing when optionalString yields no text; text that is not valid card notation raises
// FormatError.
std::optional<Card> optionalCard(const json::Object& object, std::string_view key) {
    const auto text = json::optionalString(object, key);
    if (!text) return std::nullopt;
    return Card::fromNotation(*text);
}

}  // namespace

// ---- HandMetadata ----------------------------------------------------------------

std::string HandMetadata::stakes() const { return "$" + formatFixed2(smallBlind) + "/$" + formatFixed2(bigBlind); }

std::string HandMetadata::toString() const { return "Hand #" + handId + " at " + tableName + " (" + stakes() + ")"; }

void HandMetadata::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("handId").value(handId);
    out.key("tableName").value(tableName);
    out.key("smallBlind").value(smallBlind);
    out.key("bigBlind").value(bigBlind);
    out.key("timestamp").value(timestamp.toIso());
    out.key("buttonSeat").value(buttonSeat);
    out.key("maxSeats").value(maxSeats);
    out.optionalMember("currency", currency);
    out.endObject();
}

// ---- BoardCards ------------------------------------------------------------------

std::vector<Card> BoardCards::all() const {
    std::vector<Card> cards;
    // Flop first, then turn and river, so the vector is in dealing order.
    if (flop) cards.assign(flop->begin(), flop->end());
    if (turn) cards.push_back(*turn);
    if (river) cards.push_back(*river);
    return cards;
}

std::string BoardCards::toString() const {
    std::vector<std::string> parts;
    if (flop) parts.push_back("Flop: " + (*flop)[0].notation() + " " + (*flop)[1].notation() + " " + (*flop)[2].notation());
    if (turn) parts.push_back("Turn: " + turn->notation());
    if (river) parts.push_back("River: " + river->notation());
    if (parts.empty()) return "No board";
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) text += ", " + parts[i];
    return text;
}

void BoardCards::writeJson(JsonWriter& out) const {
    out.beginObject();
    // The flop array is written only when nullable returns true, which it is given as whether the
    // flop exists.
    if (out.nullable("flop", flop.has_value())) {
        out.beginArray();
        for (const Card& card : *flop) out.value(card.notation());
        out.endArray();
    }
    if (out.nullable("turn", turn.has_value())) out.value(turn->notation());
    if (out.nullable("river", river.has_value())) out.value(river->notation());
    out.endObject();
}

// A flop that is absent, not a list or not exactly three entries leaves the flop empty without
// error, but a three-entry list with a non-text entry or bad notation raises.
BoardCards BoardCards::fromJson(const json::Object& object) {
    BoardCards board;
    json::Array flop;
    const auto flopValue = json::field(object, "flop");
    if (flopValue && flopValue->get_array().get(flop) == simdjson::SUCCESS && flop.size() == 3) {
        std::array<Card, 3> cards;
        std::size_t i = 0;
        for (json::Element card : flop) {
            std::string_view text;
            if (card.get_string().get(text) != simdjson::SUCCESS) throw FormatError("Flop card is not a text");
            cards[i++] = Card::fromNotation(text);
        }
        board.flop = cards;
    }
    board.turn = optionalCard(object, "turn");
    board.river = optionalCard(object, "river");
    return board;
}

// ---- HandResult ------------------------------------------------------------------

void HandResult::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("winners").beginArray();
    for (const WinnerInfo& winner : winners) {
        out.beginObject();
        out.key("playerName").value(winner.playerName);
        out.key("amount").value(winner.amount);
        out.optionalMember("potType", winner.potType);
        out.endObject();
    }
    out.endArray();
    out.key("showdownPlayers").beginArray();
    for (const ShowdownInfo& entry : showdownPlayers) {
        out.beginObject();
        out.key("playerName").value(entry.playerName);
        writeCardPair(out, "cards", entry.cards);
        out.optionalMember("handDescription", entry.handDescription);
        out.flag("won", entry.won);
        out.flag("cashedOut", entry.cashedOut);
        out.endObject();
    }
    out.endArray();
    out.key("totalPot").value(totalPot);
    out.key("rake").value(rake);
    if (out.nullable("sidePots", sidePots.has_value())) {
        out.beginObject();
        // Seats become text keys because JSON keys are strings; fromJson reads them back through
        // integerKey.
        for (const auto& [seat, amount] : *sidePots) out.key(std::to_string(seat)).value(amount);
        out.endObject();
    }
    out.endObject();
}

// Winners are required; showdownPlayers may be absent or null (giving an empty list) but any other
// non-list raises. won and cashedOut default to false. sidePots that is missing or not an object
// stays nothing.
HandResult HandResult::fromJson(const json::Object& object) {
    HandResult result;
    for (json::Element item : json::requireArray(object, "winners")) {
        const json::Object winner = json::requireObject(item, "winners");
        result.winners.push_back(WinnerInfo{json::requireString(winner, "playerName"),
                                            json::requireNumber(winner, "amount"),
                                            json::optionalString(winner, "potType")});
    }
    const auto showdown = json::field(object, "showdownPlayers");
    if (showdown && !json::isNull(*showdown)) {
        json::Array list;
        if (showdown->get_array().get(list) != simdjson::SUCCESS) throw FormatError("showdownPlayers is not a list");
        for (json::Element item : list) {
            const json::Object entry = json::requireObject(item, "showdownPlayers");
            result.showdownPlayers.push_back(ShowdownInfo{
                json::requireString(entry, "playerName"), cardPairFromJson(json::field(entry, "cards")),
                json::optionalString(entry, "handDescription"), json::boolOr(entry, "won", false),
                json::boolOr(entry, "cashedOut", false)});
        }
    }
    result.totalPot = json::requireNumber(object, "totalPot");
    result.rake = json::requireNumber(object, "rake");
    json::Object sidePots;
    const auto sidePotsValue = json::field(object, "sidePots");
    if (sidePotsValue && sidePotsValue->get_object().get(sidePots) == simdjson::SUCCESS) {
        std::map<int, double> pots;
        for (auto [key, amount] : sidePots) {
            // Keys that are not decimal integers are dropped, and a repeated seat keeps its last
            // amount.
            if (const auto seat = integerKey(key)) pots[*seat] = json::asNumber(amount, "sidePots");
        }
        result.sidePots = std::move(pots);
    }
    return result;
}

// ---- SeatMap ---------------------------------------------------------------------

void SeatMap::set(int seat, Player player) {
    if (Player* existing = find(seat)) {
        *existing = std::move(player);
        return;
    }
    entries_.emplace_back(seat, std::move(player));
}

const Player* SeatMap::find(int seat) const {
    for (const auto& [key, player] : entries_) {
        if (key == seat) return &player;
    }
    return nullptr;
}

Player* SeatMap::find(int seat) {
    for (auto& [key, player] : entries_) {
        if (key == seat) return &player;
    }
    return nullptr;
}

// ---- ParsedHand ------------------------------------------------------------------

ParsedHand::ParsedHand(HandMetadata metadata, std::optional<int> heroSeat)
    : metadata_(std::move(metadata)), heroSeat_(heroSeat), heroProfitMicros_(kProfitNotComputed) {}

// All parts go into one DecodedParts and each slot points at its member, so lazy's first load
// finds them ready and never decodes; raw_ stays empty.
ParsedHand::ParsedHand(HandMetadata metadata, std::optional<int> heroSeat, SeatMap players,
                       std::vector<PokerAction> actions, BoardCards board, HandResult result)
    : ParsedHand(std::move(metadata), heroSeat) {
    decoded_ = std::make_unique<const DecodedParts>(
        DecodedParts{std::move(players), std::move(actions), std::move(board), std::move(result)});
    players_.store(&decoded_->players);
    actions_.store(&decoded_->actions);
    board_.store(&decoded_->board);
    result_.store(&decoded_->result);
}

// With decoded_ set the slots point into it and must not be deleted. Otherwise each slot holds an
// object released by lazy, or null for a part never read, which delete ignores.
ParsedHand::~ParsedHand() {
    if (decoded_) return;  // the parts live in decoded_
    delete players_.load();
    delete actions_.load();
    delete board_.load();
    delete result_.load();
}

// The on-demand object is walked once, forward, so every field is handled as it is met. heroSeat
// may be null or absent. A part with the wrong JSON type, such as actions given as an object, is
// left with empty text and later decodes to its default.
HandPtr ParsedHand::fromJson(od::object& object) {
    std::optional<HandMetadata> metadata;
    std::optional<int> heroSeat;
    std::array<std::string_view, kPartCount> raw{};
    for (auto entry : object) {
        od::field field = unwrap<od::field>(std::move(entry), "hand field");
        const std::string_view key = unwrap<std::string_view>(field.unescaped_key(), "hand key");
        od::value value = field.value();
        if (key == "metadata") {
            metadata = readMetadata(value);
            continue;
        }
        if (key == "heroSeat") {
            if (!value.is_null()) heroSeat = static_cast<int>(unwrap<std::int64_t>(value.get_int64(), key));
            continue;
        }
        const Part part = key == "players" ? kPlayers
                          : key == "actions" ? kActions
                          : key == "board"   ? kBoard
                          : key == "result"  ? kResult
                                             : kPartCount;
        if (part == kPartCount) continue;
        // Actions are a list; players, board and result are objects.
        const od::json_type wanted = part == kActions ? od::json_type::array : od::json_type::object;
        if (unwrap<od::json_type>(value.type(), key) != wanted) continue;  // taken as empty
        if (part == kActions) {
            // raw_json views point into the parser's buffer, which does not outlive this call, so
            // they are only kept until copied into raw_ below.
            raw[part] = unwrap<std::string_view>(unwrap<od::array>(value.get_array(), key).raw_json(), key);
        } else {
            raw[part] = unwrap<std::string_view>(unwrap<od::object>(value.get_object(), key).raw_json(), key);
        }
    }
    // Metadata may appear anywhere among the keys, so its absence is known only after the loop.
    if (!metadata) invalid("missing metadata");

    // The two-argument constructor is private, so the hand is created with new rather than
    // make_shared.
    auto hand = std::shared_ptr<ParsedHand>(new ParsedHand(std::move(*metadata), heroSeat));
    // One reservation for all four texts keeps the appends below from reallocating.
    std::size_t total = 0;
    for (const auto& part : raw) total += part.size();
    hand->raw_.reserve(total);
    // Offsets mark where each part starts; with part sizes 100, 0, 50 and 200 they become 0, 100,
    // 100, 150, 350, and actions is the empty range 100..100.
    for (int part = 0; part < kPartCount; ++part) {
        hand->offsets_[part] = static_cast<std::uint32_t>(hand->raw_.size());
        hand->raw_ += raw[part];
    }
    hand->offsets_[kPartCount] = static_cast<std::uint32_t>(hand->raw_.size());
    return hand;
}

HandPtr ParsedHand::fromJson(std::string_view json) {
    // One parser per thread is reused across calls; padded_string copies the input with the
    // padding simdjson requires, and everything kept is copied out before it is destroyed.
    thread_local od::parser parser;
    const simdjson::padded_string padded(json);
    od::document document;
    if (parser.iterate(padded).get(document) != simdjson::SUCCESS) invalid("not JSON");
    od::object object = unwrap<od::object>(document.get_object(), "hand");
    return fromJson(object);
}

// Part i spans offsets_[i] up to offsets_[i+1], so the last part needs the extra end offset.
std::string_view ParsedHand::rawPart(Part part) const {
    return std::string_view(raw_).substr(offsets_[part], offsets_[part + 1] - offsets_[part]);
}

// Decodes a part on first use and shares the result. Empty text gives a default T. A decode
// failure is logged and the part reset to default, discarding anything half-filled, and that
// default is published too, so the failure is not retried. Two threads may decode at once; only
// the first compare-exchange wins.
template <typename T, typename Decode>
const T& ParsedHand::lazy(std::atomic<const T*>& slot, Part part, Decode decode) const {
    if (const T* ready = slot.load(std::memory_order_acquire)) return *ready;
    auto decoded = std::make_unique<T>();
    const std::string_view text = rawPart(part);
    if (!text.empty()) {
        try {
            json::withDocument(text, [&](const json::Element& root) { decode(root, *decoded); });
        } catch (const std::exception& error) {
            static constexpr std::string_view kNames[] = {"players", "actions", "board", "result"};
            logDecodeFailure(metadata_.handId, kNames[part], error);
            *decoded = T();
        }
    }
    const T* expected = nullptr;
    // Ownership passes from the unique_ptr to the slot, and the destructor frees it later; a
    // losing thread's copy is freed when its unique_ptr goes out of scope.
    if (slot.compare_exchange_strong(expected, decoded.get(), std::memory_order_acq_rel)) return *decoded.release();
    return *expected;  // another thread decoded it first
}

// Keys that are not seat numbers and values that are not objects are skipped; a player that fails
// to decode is logged and skipped so the other seats still load.
const SeatMap& ParsedHand::players() const {
    return lazy(players_, kPlayers, [this](const json::Element& root, SeatMap& players) {
        json::Object object;
        if (root.get_object().get(object) != simdjson::SUCCESS) return;
        for (auto [key, value] : object) {
            const auto seat = integerKey(key);
            json::Object entry;
            if (!seat || value.get_object().get(entry) != simdjson::SUCCESS) continue;
            try {
                players.set(*seat, Player::fromJson(entry));
            } catch (const std::exception& error) {
                logDecodeFailure(metadata_.handId, "a player", error);
            }
        }
    });
}

// An entry that is not an object is skipped and one that fails to decode is logged, so one bad
// action does not empty the list.
const std::vector<PokerAction>& ParsedHand::actions() const {
    return lazy(actions_, kActions, [this](const json::Element& root, std::vector<PokerAction>& actions) {
        json::Array list;
        if (root.get_array().get(list) != simdjson::SUCCESS) return;
        actions.reserve(list.size());
        for (json::Element item : list) {
            json::Object entry;
            if (item.get_object().get(entry) != simdjson::SUCCESS) continue;
            try {
                actions.push_back(PokerAction::fromJson(entry));
            } catch (const std::exception& error) {
                logDecodeFailure(metadata_.handId, "an action", error);
            }
        }
    });
}

// A board or result that is not an object raises inside the decoder; lazy catches it and leaves
// the default.
const BoardCards& ParsedHand::board() const {
    return lazy(board_, kBoard, [](const json::Element& root, BoardCards& board) {
        board = BoardCards::fromJson(json::requireObject(root, "board"));
    });
}

const HandResult& ParsedHand::result() const {
    return lazy(result_, kResult, [](const json::Element& root, HandResult& result) {
        result = HandResult::fromJson(json::requireObject(root, "result"));
    });
}

// Decodes the players part on first call.
const Player* ParsedHand::hero() const {
    if (!heroSeat_) return nullptr;
    return players().find(*heroSeat_);
}

std::optional<CardPair> ParsedHand::heroCards() const {
    const Player* player = hero();
    return player ? player->holeCards : std::nullopt;
}

// Relaxed ordering suffices: the parts are immutable once published, so threads that race here
// compute and store the same value.
double ParsedHand::heroProfit() const {
    std::int64_t micros = heroProfitMicros_.load(std::memory_order_relaxed);
    if (micros == kProfitNotComputed) {
        micros = computeHeroProfitMicros();
        heroProfitMicros_.store(micros, std::memory_order_relaxed);
    }
    return fromMicros(micros);
}

std::int64_t ParsedHand::computeHeroProfitMicros() const {
    const Player* player = hero();
    if (!player) return 0;
    const std::string& name = player->name();
    // Whole micro-dollars keep sums of cent amounts exact, so a break-even hand is
    // exactly 0 rather than a rounding residue.
    std::int64_t collected = 0;
    for (const WinnerInfo& winner : result().winners) {
        if (winner.playerName == name) collected += toMicros(winner.amount);
    }
    std::int64_t invested = 0;
    std::int64_t returned = 0;
    std::int64_t streetContribution = 0;
    std::optional<Street> lastStreet;
    for (const PokerAction& action : actions()) {
        if (action.playerName != name) continue;
        // The street total resets when the hero's next action is on a new street, since raise
        // amounts are totals for one street only.
        if (lastStreet && *lastStreet != action.street) streetContribution = 0;
        lastStreet = action.street;
        // An action without an amount counts as zero.
        const std::int64_t amount = toMicros(action.amount.value_or(0));
        switch (action.type) {
            case ActionType::posts:
            case ActionType::calls:
            case ActionType::bets:
                streetContribution += amount;
                invested += amount;
                break;
            // toAmount is the street total, so only the part above what the hero already put in
            // this street is new money.
            case ActionType::raises: {
                const std::int64_t to = toMicros(action.toAmount.value_or(0));
                invested += to - streetContribution;
                streetContribution = to;
                break;
            }
            case ActionType::returned: returned += amount; break;
            // Folds, checks, shows, mucks and collected actions move no money here; winnings are
            // taken from the result's winners instead.
            default: break;
        }
    }
    return collected - invested + returned;
}

std::string ParsedHand::profitText() const {
    return formatProfit(heroProfit());
}

// A 12-character id "123456789012" gives "56789012"; ids of 8 characters or fewer are returned
// unchanged.
std::string ParsedHand::shortHandId() const {
    const std::string& id = metadata_.handId;
    return id.size() >= 9 ? id.substr(id.size() - 8) : id;
}

std::string ParsedHand::toString() const {
    return "ParsedHand(" + metadata_.handId + ", " + std::to_string(players().size()) + " players, " +
           std::to_string(actions().size()) + " actions)";
}

// Forces all four parts to decode; seats are written as text keys in seat-map order, the layout
// fromJson reads back.
void ParsedHand::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("metadata");
    metadata_.writeJson(out);
    out.key("players").beginObject();
    for (const auto& [seat, player] : players()) {
        out.key(std::to_string(seat));
        player.writeJson(out);
    }
    out.endObject();
    out.optionalMember("heroSeat", heroSeat_);
    out.key("actions").beginArray();
    for (const PokerAction& action : actions()) action.writeJson(out);
    out.endArray();
    out.key("board");
    board().writeJson(out);
    out.key("result");
    result().writeJson(out);
    out.endObject();
}

// Builds the same document writeJson produces into a fresh writer and returns its text.
std::string ParsedHand::toJson() const {
    JsonWriter out;
    writeJson(out);
    return out.take();
}

}  // namespace feltmark
