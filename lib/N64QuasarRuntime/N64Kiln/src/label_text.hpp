// Texts the front end makes for nearly every instruction it translates (labels, the comment opening
// each instruction), built without a format parse: they are a large share of the time a module takes to
// compile. Used by translate_function and translate_instruction only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace N64Kiln {

// `prefix` then `value` as eight upper-case hex digits, then `suffix`: "L_8000ABCD".
inline std::string hex8_text(std::string_view prefix, uint32_t value, std::string_view suffix = {}) {
    char digits[8];
    for (int i = 0; i < 8; ++i) digits[i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 15];
    std::string text;
    text.reserve(prefix.size() + 8 + suffix.size());
    text.append(prefix).append(digits, 8).append(suffix);
    return text;
}

}  // namespace N64Kiln
