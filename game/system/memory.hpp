// The N64 library's byte-block copy and clear on N64 addresses, used for every structure copy and
// every buffer or record clear of the game.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 source, a1 destination, a2 signed byte count. Copies as a move (overlap either way gives the
// source bytes as they were); v0 = destination. A count of 0 or less copies nothing.
void lib_block_copy(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 signed byte count: sets the bytes to 0. v0 is left as it was.
void lib_block_clear(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
