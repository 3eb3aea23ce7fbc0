// The audio library's heap: a bump allocator over one RDRAM region, from which the synthesizer, its
// voices, effect delay memory, update records and the sound driver's tables take their blocks at
// start-up. Nothing is ever freed. Translated-code routines; used on the game thread that sets audio up.
//
// Record `AudioHeap` (16 bytes): +0x00 base (a multiple of 16), +0x04 cursor, +0x08 usable length,
// +0x0C 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 `AudioHeap`, a1 region start, a2 length in bytes. The base is the start rounded up to 16 and the
// stored length is lowered by that rounding, so no block ever ends past start + length.
void lib_audio_heap_init(uint8_t* rdram, RegisterContext* ctx);
// a0, a1 stored to sp+0 and sp+4 and otherwise unused; a2 `AudioHeap`, a3 count, sp+0x10 element size.
// v0 = a block of count x size bytes rounded up to 16 (contents as they were), or 0, with the heap
// unchanged, when it does not fit; a request of 4 GB or more, or one that rounds up past it, never fits.
void lib_audio_heap_alloc(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
