// Initialisation of one physical voice at synthesizer set-up: its decoder, loop, resampler and
// envelope-mixer state blocks from the audio heap, its DMA routine from the sound driver's set-up
// routine, and every field of the loader, resampler and envelope mixer at rest. Also the two byte
// helpers of the same code. Translated-code routines; game threads only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 PhysicalVoice, a1 N64 address of the DMA set-up routine (called with the address of the voice's
// DMA state word; it returns the voice's DMA routine), a2 AudioHeap. Takes 32, 32, 32 and 80 bytes.
void lib_synth_pvoice_init(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 byte, a2 count.
void lib_synth_fill_bytes(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 source, a2 count; overlapping ranges copy correctly.
void lib_synth_move_bytes(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
