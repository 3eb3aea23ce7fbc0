/*
 * Converts UTF-8 to UTF-16 strictly: a malformed sequence throws instead of being replaced. Each
 * pass of the loop reads a lead byte, derives the sequence length and the permitted second byte
 * from it, gathers the payload bits and appends one or two units.
 */
#include "lumo/common/text_conversion.hpp"

namespace win32 {
namespace {

[[noreturn]] void invalid() {
    throw Utf8ConversionException("Invalid UTF-8 sequence found in input string.", kErrorNoUnicodeTranslation);
}

}  // namespace

std::u16string convertUtf8ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > 0x7FFFFFFF)
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
    std::u16string out;
    // Enough for any input: one to three bytes give one unit and four bytes give two.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            i++;
            continue;
        }
        // The allowed range of the second byte excludes overlong forms (E0, F0), surrogates (ED) and
        // values past U+10FFFF (F4); the other continuation bytes are 80..BF.
        uint32_t length = 0;
        uint32_t value = 0;
        uint8_t secondLow = 0x80, secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0) secondLow = 0xA0;
            if (lead == 0xED) secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) secondLow = 0x90;
            if (lead == 0xF4) secondHigh = 0x8F;
        } else {
            invalid();
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text never reads past it.
        if (size - i < length) invalid();
        for (uint32_t k = 1; k < length; k++) {
            const uint8_t byte = bytes[i + k];
            const uint8_t low = k == 1 ? secondLow : 0x80;
            const uint8_t high = k == 1 ? secondHigh : 0xBF;
            if (byte < low || byte > high) invalid();
            // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            value = value << 6 | (byte & 0x3F);
        }
        if (value >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | value >> 10));
            out.push_back(static_cast<char16_t>(0xDC00 | (value & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(value));
        }
        i += length;
    }
    return out;
}

}  // namespace win32
