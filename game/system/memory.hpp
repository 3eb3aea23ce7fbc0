// The N64 library's byte-block copy and clear on N64 addresses, used for every structure copy and
// every buffer or record clear of the game.
#pragma once

#include <cstdint>

#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"

namespace game {

// a0 source, a1 destination, a2 signed byte count. Copies as a move (overlap either way gives the
// source bytes as they were); v0 = destination. A count of 0 or less copies nothing.
void lib_block_copy(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 signed byte count: sets the bytes to 0. v0 is left as it was.
void lib_block_clear(uint8_t* rdram, RegisterContext* ctx);

// The host's word-by-word copy of `bytes` (a multiple of 4) from one record to another that does not
// overlap it, for the callers that copy a template or a matrix without the library's call.
inline void copy_words(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t bytes) {
    for (uint32_t o = 0; o < bytes; o += 4) kiln::write32(rdram, to + o, kiln::read32(rdram, from + o));
}

}  // namespace game
