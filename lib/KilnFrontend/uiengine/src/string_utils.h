// Text helpers used inside the engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace uiengine {

// Compares with five ASCII characters instead of calling isspace, so the result doesn't depend on
// the locale and a negative char from a UTF-8 byte is simply not a blank.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Narrows the view from both ends without copying. The result points into the caller's text and
// must not outlive it; an all-blank text gives an empty view.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only A to Z. Bytes of multi-byte UTF-8 characters pass through unchanged, so the length
// stays the same.
inline std::string to_lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The size test comes first because the subtraction would wrap round for a suffix longer than the
// text. An empty suffix matches.
inline bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

inline bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Splits at a separator and trims every item; an empty or blank text gives no items.
inline std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    // Without this early return a blank text would give one empty item. Empty items between
    // separators are kept: "a,,b" gives "a", "" and "b", and "a;" gives "a" and "".
    if (trim(s).empty()) return out;
    size_t start = 0;
    while (true) {
        size_t pos = s.find(sep, start);
        out.push_back(trim(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start)));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return out;
}

// Splits at blanks, keeping parenthesised groups together ("translate(1px, 2px) 3px").
inline std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        int depth = 0;
        // A blank ends the item only outside parentheses, so "f(1px, 2px) 3px" gives "f(1px, 2px)"
        // and "3px". An unclosed group runs to the end of the text.
        while (i < s.size() && (depth > 0 || !is_space(s[i]))) {
            if (s[i] == '(') ++depth;
            if (s[i] == ')') --depth;
            ++i;
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Decodes one UTF-8 code point at i and advances i; malformed bytes decode as U+FFFD one at a time.
inline char32_t utf8_next(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Gives the six payload bits of the byte k places on, or -1 if it lies past the end or isn't a
    // continuation byte. The callers can thus test for truncated and broken sequences in one go.
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size()) return -1;
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits tell the length: 110 starts two bytes, 1110 three and 11110 four.
    // For example C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) {
        int b1 = cont(1);
        if (b1 >= 0) {
            i += 2;
            return static_cast<char32_t>(((c & 0x1F) << 6) | b1);
        }
    } else if ((c & 0xF0) == 0xE0) {
        int b1 = cont(1), b2 = cont(2);
        if (b1 >= 0 && b2 >= 0) {
            i += 3;
            return static_cast<char32_t>(((c & 0x0F) << 12) | (b1 << 6) | b2);
        }
    } else if ((c & 0xF8) == 0xF0) {
        int b1 = cont(1), b2 = cont(2), b3 = cont(3);
        if (b1 >= 0 && b2 >= 0 && b3 >= 0) {
            i += 4;
            return static_cast<char32_t>(((c & 0x07) << 18) | (b1 << 12) | (b2 << 6) | b3);
        }
    }
    // Stepping one byte, not the announced length, lets decoding pick up again at the next valid
    // lead byte. It also means i grows on each call, which the loop in utf8_to_utf32 needs to end.
    ++i;
    return 0xFFFD;
}

inline std::u32string utf8_to_utf32(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) out.push_back(utf8_next(s, i));
    return out;
}

// The thresholds are the largest values that fit 7, 11 and 16 payload bits, plus one. For example
// 0xE9 takes the two-byte branch and becomes C3 A9.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::string utf32_to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

}  // namespace uiengine
