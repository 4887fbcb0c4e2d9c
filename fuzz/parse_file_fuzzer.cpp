// libFuzzer target: any bytes given to the parser end in hands or nothing, never in a
// crash or a hang, and every parsed hand survives its JSON round trip.
#include "core/models/hand.h"
#include "core/parser/pokerstars_parser.h"
#include "core/util/log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        feltmark::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)silenced;
    static const feltmark::PokerStarsParser parser("Hero");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const feltmark::HandPtr& hand : parser.parseFile(text)) {
        const std::string json = hand->toJson();
        const feltmark::HandPtr copy = feltmark::ParsedHand::fromJson(json);
        if (copy->toJson() != json || copy->heroProfit() != hand->heroProfit()) std::abort();
        (void)hand->profitText();
        (void)hand->board().toString();
    }
    return 0;
}
