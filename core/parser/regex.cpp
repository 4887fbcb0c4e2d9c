/*
 * Wraps PCRE2's 8-bit compile and match calls behind Regex. The constructor compiles the pattern
 * and tries JIT, run picks the JIT or the interpreted matcher, and search copies the offsets left
 * in a per-thread match-data block into RegexMatch views over the caller's subject. The match data
 * is reused by every search on the same thread, so its offsets must be read before that thread
 * runs another match.
 */
#include "core/parser/regex.h"

// PCRE2 needs the code unit width defined before its header is included; 8 selects byte strings,
// which fits the pcre2_real_code_8 type declared in regex.h.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace feltmark {
namespace {

// An empty string_view may carry a null data pointer; an empty literal gives PCRE2 a non-null
// subject while the passed length still says zero.
PCRE2_SPTR subjectPointer(std::string_view subject) {
    return reinterpret_cast<PCRE2_SPTR>(subject.data() != nullptr ? subject.data() : "");
}

// Match data is not shareable between threads, so each thread keeps its own.
pcre2_match_data* threadMatchData() {
    struct Holder {
        // Sized for kMaxGroups offset pairs, so groups beyond the eighth are never reported.
        pcre2_match_data* data = pcre2_match_data_create(RegexMatch::kMaxGroups, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    thread_local Holder holder;
    return holder.data;
}

}  // namespace

Regex::Regex(std::string_view pattern, bool caseInsensitive) : pattern_(pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // DOLLAR_ENDONLY lets "$" match only at the very end of the subject, not before a final
    // newline.
    const uint32_t options = PCRE2_DOLLAR_ENDONLY | (caseInsensitive ? PCRE2_CASELESS : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                          &errorOffset, nullptr);
    if (code_ == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        // A pattern that does not compile throws a logic_error that carries the pattern text and
        // PCRE2's own message.
        throw std::logic_error("Bad pattern " + pattern_ + ": " + reinterpret_cast<const char*>(message));
    }
    // Without JIT support the interpreter gives the same answers, only slower.
    jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
}

int Regex::run(std::string_view subject, std::size_t from) const {
    pcre2_match_data* data = threadMatchData();
    if (jit_) return pcre2_jit_match(code_, subjectPointer(subject), subject.size(), from, 0, data, nullptr);
    return pcre2_match(code_, subjectPointer(subject), subject.size(), from, 0, data, nullptr);
}

Regex::~Regex() { pcre2_code_free(code_); }

bool Regex::search(std::string_view subject, RegexMatch& match, std::size_t from) const {
    const int rc = run(subject, from);
    if (rc < 0) return false;
    match.reset();
    pcre2_match_data* data = threadMatchData();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    // The ovector count is capped at kMaxGroups so that set never indexes past RegexMatch's
    // arrays.
    const std::size_t count = std::min<std::size_t>(pcre2_get_ovector_count(data), RegexMatch::kMaxGroups);
    for (std::size_t i = 0; i < count; ++i) {
        const PCRE2_SIZE start = ovector[2 * i];
        // rc is one more than the highest group that matched, so groups at or past it stay absent,
        // as do unset ones. For example, rc 2 copies only groups 0 and 1.
        const bool present = start != PCRE2_UNSET && i < static_cast<std::size_t>(rc);
        if (present) match.set(i, subject.substr(start, ovector[2 * i + 1] - start));
    }
    return true;
}

// Only asks whether there is a match, so no group offsets are copied.
bool Regex::search(std::string_view subject) const { return run(subject, 0) >= 0; }

}  // namespace feltmark
