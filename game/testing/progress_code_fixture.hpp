// The image data that progress codes read, invented for tests and the fuzz harness: a 32-letter
// alphabet, a mixing tap table of the game's shape and the no-code text, plus the typing of a code into
// RDRAM. The user's ROM holds the real ones; none of the tests depends on their values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kiln/rdram.hpp"
#include "kiln/testing/plant.hpp"
#include "match/progress_code.hpp"
#include "system/codes.hpp"

namespace game::testing {

// No letter twice, so that every code has one spelling; no 0/O or 1/I pairs to misread.
inline constexpr std::string_view kTestAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Five rows of taps that never name bit 0; the sixth byte of a row adds its step count past 128.
inline constexpr std::array<uint8_t, 30> kTestTaps = {7, 19, 33, 41, 12, 3,  5,  27, 44, 9,  38, 11, 21, 14, 47,
                                                      2, 31, 6,  17, 23, 29, 35, 43, 1,  13, 37, 8,  26, 45, 4};
inline constexpr std::string_view kTestNoCodeText = "----------";
inline constexpr uint32_t kTypedText = 0x80300000;  // a free place for the text a test types

inline void plant_progress_code_data(uint8_t* rdram) {
    for (uint32_t i = 0; i < kTestAlphabet.size(); ++i) {
        kiln::write8(rdram, kProgressCodeAlphabet + i, static_cast<uint8_t>(kTestAlphabet[i]));
    }
    kiln::testing::plant_bytes(rdram, kMixTapTable, kTestTaps);
    for (uint32_t i = 0; i <= kTestNoCodeText.size(); ++i) {
        kiln::write8(rdram, kProgressCodeNoStepText + i,
                     i < kTestNoCodeText.size() ? static_cast<uint8_t>(kTestNoCodeText[i]) : 0);
    }
}

// Writes the text and its NUL at `at`.
inline void type_text(uint8_t* rdram, std::string_view text, uint32_t at = kTypedText) {
    for (uint32_t i = 0; i < text.size(); ++i) kiln::write8(rdram, at + i, static_cast<uint8_t>(text[i]));
    kiln::write8(rdram, at + static_cast<uint32_t>(text.size()), 0);
}

// The NUL-terminated text at `at`, at most `limit` bytes.
inline std::string read_text(const uint8_t* rdram, uint32_t at, uint32_t limit = 64) {
    std::string s;
    for (uint32_t i = 0; i < limit; ++i) {
        const uint8_t c = kiln::read8(rdram, at + i);
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

}  // namespace game::testing
