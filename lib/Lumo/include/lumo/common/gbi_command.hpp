// One 64-bit display-list command as the game stored it: two 32-bit words, each holding the
// console's big-endian value as a native integer. The opcode is the top byte of the first word.
// Plain value; handlers decode their fields with `bitsW0` and `bitsW1`.
#pragma once

#include <cstdint>

namespace Lumo {

struct GBICommand {
    uint32_t w0 = 0;
    uint32_t w1 = 0;

    constexpr uint8_t opcode() const { return static_cast<uint8_t>(w0 >> 24); }
    // (word >> shift) & ~(-1 << width), both taken modulo 32, so a width of 0 reads the whole rest.
    constexpr uint32_t bitsW0(uint32_t shift, uint32_t width) const { return bits(w0, shift, width); }
    constexpr uint32_t bitsW1(uint32_t shift, uint32_t width) const { return bits(w1, shift, width); }

private:
    static constexpr uint32_t bits(uint32_t word, uint32_t shift, uint32_t width) {
        return (word >> (shift & 31)) & ~(0xFFFFFFFFu << (width & 31));
    }
};

static_assert(sizeof(GBICommand) == 8);

}  // namespace Lumo
