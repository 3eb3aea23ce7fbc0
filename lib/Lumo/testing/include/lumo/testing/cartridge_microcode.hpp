// The synthetic cartridge's own graphics microcode: a short text and data segment that stand in for
// the game's RSP microcode, which no image of ours may hold. The cartridge writer places them where
// the game's graphics tasks name their microcode (text at 0x800F8E80, data at 0x80125EC0, see
// game/video/video_state.cpp); renderers of builds with tests recognise them as the game's dialect
// (gbi_database.cpp), the program that ships does not.
//
// Nothing runs these words: the renderer interprets the display lists itself and knows a microcode
// only by digests of its leading bytes. So the segments need only be unmistakable: each begins with
// its name in ASCII (readable in a hex dump of the cartridge, and found by the renderer's report on
// microcode it does not know, which looks for "RSP" in the data segment), followed by a byte pattern.
//
// Words are given as the console reads them (big-endian values): a ROM writer stores each word
// big-endian, and RDRAM holds them as native 32-bit words, which is the form the renderer hashes.
// Header only and without dependencies, so that the renderer and any cartridge writer can include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Lumo::testing {

namespace cartridge_microcode_detail {

// Word i holds console bytes 4i..4i+3: the name, then (7 * k + seed) mod 256 for byte k.
template <size_t Words>
constexpr std::array<uint32_t, Words> segment(std::string_view name, uint8_t seed) {
    std::array<uint32_t, Words> words{};
    for (size_t i = 0; i < Words; ++i) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b) {
            const size_t k = 4 * i + b;
            const uint32_t byte = k < name.size() ? static_cast<uint8_t>(name[k]) : (7 * k + seed) & 0xFF;
            word = word << 8 | byte;
        }
        words[i] = word;
    }
    return words;
}

}  // namespace cartridge_microcode_detail

// 256 bytes of text and 128 bytes of data: far shorter than any real microcode, and all of each is
// hashed, so no other bytes of the cartridge take part in recognising it.
inline constexpr std::array<uint32_t, 64> kCartridgeMicrocodeText =
    cartridge_microcode_detail::segment<64>("HMCF cartridge microcode text\n", 0x11);
inline constexpr std::array<uint32_t, 32> kCartridgeMicrocodeData =
    cartridge_microcode_detail::segment<32>("RSP Gfx ucode HMCF cartridge 1.0\n", 0x5A);

// The text and data addresses of the game's graphics tasks (N64 addresses).
inline constexpr uint32_t kCartridgeMicrocodeTextAddress = 0x800F8E80;
inline constexpr uint32_t kCartridgeMicrocodeDataAddress = 0x80125EC0;

}  // namespace Lumo::testing
