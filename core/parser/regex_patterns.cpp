#include "core/parser/regex_patterns.h"

namespace feltmark {

const ParserPatterns& ParserPatterns::instance() {
    static const ParserPatterns patterns;
    return patterns;
}

}  // namespace feltmark
