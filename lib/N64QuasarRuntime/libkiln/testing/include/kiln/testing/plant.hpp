// Planting the constants, tables and records that a routine reads, and reading results back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/rdram.hpp"

namespace kiln::testing {

// Element i lands at addr + 4 * i, so three words planted at 0x80100000 fill 0x80100000 to
// 0x8010000B. An empty span writes nothing.
inline void plant_words(uint8_t* rdram, uint32_t addr, std::span<const uint32_t> words) {
    for (size_t i = 0; i < words.size(); ++i) write32(rdram, addr + 4 * i, words[i]);
}
// Lets a caller write the values in braces. The explicit span selects the overload above; handing
// `words` on unchanged would select this one again and recurse without end.
inline void plant_words(uint8_t* rdram, uint32_t addr, std::initializer_list<uint32_t> words) {
    plant_words(rdram, addr, std::span<const uint32_t>(words.begin(), words.size()));
}

// The stride is 2 bytes, so two neighbouring values share one 32-bit word when addr is a multiple
// of 4.
inline void plant_halfwords(uint8_t* rdram, uint32_t addr, std::span<const uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) write16(rdram, addr + 2 * i, values[i]);
}
inline void plant_halfwords(uint8_t* rdram, uint32_t addr, std::initializer_list<uint16_t> values) {
    plant_halfwords(rdram, addr, std::span<const uint16_t>(values.begin(), values.size()));
}

// One bulk copy in place of a loop of element writes; read_bytes is the counterpart.
inline void plant_bytes(uint8_t* rdram, uint32_t addr, std::span<const uint8_t> values) {
    copy_to_rdram(rdram, addr, values.data(), values.size());
}
inline void plant_bytes(uint8_t* rdram, uint32_t addr, std::initializer_list<uint8_t> values) {
    plant_bytes(rdram, addr, std::span<const uint8_t>(values.begin(), values.size()));
}

// Each value is stored as a single-precision float, 4 bytes apart, without conversion to an
// integer.
inline void plant_floats(uint8_t* rdram, uint32_t addr, std::span<const float> values) {
    for (size_t i = 0; i < values.size(); ++i) writef32(rdram, addr + 4 * i, values[i]);
}
inline void plant_floats(uint8_t* rdram, uint32_t addr, std::initializer_list<float> values) {
    plant_floats(rdram, addr, std::span<const float>(values.begin(), values.size()));
}

// The stride is 8 bytes: with addr 0x80100000 the second value starts at 0x80100008.
inline void plant_doubles(uint8_t* rdram, uint32_t addr, std::span<const double> values) {
    for (size_t i = 0; i < values.size(); ++i) writef64(rdram, addr + 8 * i, values[i]);
}
inline void plant_doubles(uint8_t* rdram, uint32_t addr, std::initializer_list<double> values) {
    plant_doubles(rdram, addr, std::span<const double>(values.begin(), values.size()));
}

// The text's bytes followed by a terminating zero.
inline void plant_string(uint8_t* rdram, uint32_t addr, std::string_view text) {
    copy_to_rdram(rdram, addr, text.data(), text.size());
    // Written separately because a string_view need not have a zero behind its last character.
    // "abc" takes four bytes, with the zero at addr + 3.
    write8(rdram, addr + static_cast<uint32_t>(text.size()), 0);
}

// The result is a host copy, so later writes to RDRAM leave it unchanged. A count of 0 gives an
// empty vector.
inline std::vector<uint32_t> read_words(const uint8_t* rdram, uint32_t addr, size_t count) {
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = read32(rdram, addr + 4 * i);
    return out;
}
inline std::vector<uint16_t> read_halfwords(const uint8_t* rdram, uint32_t addr, size_t count) {
    std::vector<uint16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = read16(rdram, addr + 2 * i);
    return out;
}
inline std::vector<uint8_t> read_bytes(const uint8_t* rdram, uint32_t addr, size_t count) {
    // Sized before the copy, which writes straight through out.data().
    std::vector<uint8_t> out(count);
    copy_from_rdram(rdram, addr, out.data(), count);
    return out;
}
inline std::vector<float> read_floats(const uint8_t* rdram, uint32_t addr, size_t count) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = readf32(rdram, addr + 4 * i);
    return out;
}
// Up to the first zero byte, at most max_size bytes.
inline std::string read_string(const uint8_t* rdram, uint32_t addr, size_t max_size = 4096) {
    std::string out;
    // max_size bounds the scan when no zero follows; the text then comes back cut at that length,
    // with nothing to mark the cut.
    for (size_t i = 0; i < max_size; ++i) {
        const uint8_t c = read8(rdram, addr + static_cast<uint32_t>(i));
        // Tested before the append, so the terminator never becomes part of the result.
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace kiln::testing
