#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace feltmark {

// Capture groups of one match; group 0 is the whole match. A group that took no part
// in the match is nothing.
class RegexMatch {
public:
    static constexpr std::size_t kMaxGroups = 8;

    std::optional<std::string_view> group(std::size_t index) const {
        if (index >= kMaxGroups || !present_[index]) return std::nullopt;
        return groups_[index];
    }
    // The group's text; the empty text when the group did not take part.
    std::string_view operator[](std::size_t index) const { return group(index).value_or(std::string_view()); }

    void reset() { present_.fill(false); }
    void set(std::size_t index, std::string_view text) {
        groups_[index] = text;
        present_[index] = true;
    }

    bool operator==(const RegexMatch& other) const {
        for (std::size_t i = 0; i < kMaxGroups; ++i) {
            if (group(i) != other.group(i)) return false;
            if (group(i) && group(i)->data() != other.group(i)->data()) return false;
        }
        return true;
    }

private:
    std::array<std::string_view, kMaxGroups> groups_{};
    std::array<bool, kMaxGroups> present_{};
};

// A compiled regular expression with the common (ECMAScript) meaning for the patterns
// this program uses: case-sensitive unless asked, "$" only at the very end, "\d", "\s"
// and "\w" over ASCII, "." any byte but a line break. JIT-compiled; safe to share
// between threads.
class Regex {
public:
    explicit Regex(std::string_view pattern, bool caseInsensitive = false);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Searches for the first match starting at or after `from`.
    bool search(std::string_view subject, RegexMatch& match, std::size_t from = 0) const;
    bool search(std::string_view subject) const;

    const std::string& pattern() const { return pattern_; }

private:
    int run(std::string_view subject, std::size_t from) const;

    std::string pattern_;
    pcre2_real_code_8* code_ = nullptr;
    bool jit_ = false;
};

}  // namespace feltmark
