// The bump heap that holds long-lived game data (level data, cell grids, sound banks, screen
// graphics): blocks are taken in multiples of 8 bytes and never given back one by one; the whole heap
// is emptied when the front end or a level starts. The host's expansion-heap hook moves it into
// expansion memory right after the base region is cleared. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Empties and clears the base region, then calls the expansion-heap hook.
void bump_heap_init(uint8_t* rdram, RegisterContext* ctx);
// a0 size; v0 an 8-aligned block of the size rounded up to 8, or 0 (heap unchanged) when it does
// not fit.
void bump_alloc8(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
