/*
 * Checks convertUtf8ToUtf16() against glibc's iconv, first on hand-picked boundary sequences and
 * then on random short strings. Both converters are wrapped to return nothing for rejected input,
 * so one comparison covers acceptance and output alike.
 */
#include "lumo/common/text_conversion.hpp"

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace {

// glibc's converter as the reference: nothing when it rejects the input.
std::optional<std::u16string> iconvUtf16(std::string_view text) {
    // Naming the byte order keeps iconv from writing a byte order mark, which would show up as an
    // extra unit.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::string in(text);
    // UTF-16 never needs more units than UTF-8 has bytes, so a failure below means bad input, not
    // a full buffer.
    std::u16string out(in.size() + 1, u'\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * 2;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) return std::nullopt;
    // outLeft counts bytes: for "ab" it starts at 6 and ends at 2, so the string is cut to 2
    // units.
    out.resize((out.size() * 2 - outLeft) / 2);
    return out;
}

std::optional<std::u16string> ours(std::string_view text) {
    try {
        return win32::convertUtf8ToUtf16(text);
    } catch (const win32::Utf8ConversionException& e) {
        EXPECT_EQ(e.errorCode, 1113u);
        EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
        return std::nullopt;
    }
}

TEST(Utf8ToUtf16, AgreesWithIconvOnEdgeSequences) {
    struct Case {
        const char* name;
        // A std::string, so that the case with an embedded NUL keeps the byte after it.
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"thread name", "Lumo Present", true},
        {"two-byte", "\xC3\xA9t\xC3\xA9", true},
        {"bad continuation", "\xC3\x28", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"smallest three-byte", "\xE0\xA0\x80", true},
        {"surrogate", "\xED\xA0\x80", false},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"astral: surrogate pair", "\xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at the end", "ab\xE2\x82", false},
        {"stray continuation", "\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"embedded NUL", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        const auto expected = iconvUtf16(c.bytes);
        EXPECT_EQ(expected.has_value(), c.valid) << c.name << " (reference)";
        EXPECT_EQ(ours(c.bytes), expected) << c.name;
    }
    EXPECT_EQ(ours(""), std::u16string());
}

TEST(Utf8ToUtf16, AgreesWithIconvOnRandomBytes) {
    // Bytes drawn mostly from lead and continuation values, so many strings are nearly valid.
    std::mt19937 random(17);
    // Holds values on both sides of the second-byte limits, such as 8F and 90 for F4 and F0, or 9F
    // and A0 for ED and E0.
    const uint8_t alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x00};
    for (int n = 0; n < 20000; n++) {
        // Zero to five bytes, room for a four-byte sequence and a neighbour.
        std::string text(random() % 6, '\0');
        for (char& byte : text) byte = static_cast<char>(alphabet[random() % sizeof alphabet]);
        ASSERT_EQ(ours(text), iconvUtf16(text)) << testing::PrintToString(text);
    }
}

}  // namespace
