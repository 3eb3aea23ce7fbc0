// The sound driver's own start-up of the synthesizer and its switchable effect: one effect unit built
// for the largest of the game's effect presets, so that a preset can be written into it while the game
// runs (the driver API's message or a sequence's preset command) without allocating. Translated-code
// routines: the start-up runs once before the audio manager thread exists, switches run on that thread
// inside the player tick. Nothing is reported; a preset number past the list's count is refused (v0 1).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Data of the game image: the preset count and list (0-terminated), the custom table forced into the
// configuration, and the chorus depth divisor.
constexpr uint32_t kFxPresetCount = 0x80126840;
constexpr uint32_t kFxPresetList = 0x80126844;
constexpr uint32_t kFxStartTable = 0x801266B8;
constexpr uint32_t kFxPresetDepthDivisor = 0x800776E0;
// The driver's globals record as the start-up leaves it, and the shared blocks of the effect unit.
constexpr uint32_t kSndSynthGlobals = 0x803AD9E0;
constexpr uint32_t kFxSectionsBlock = 0x803AD9F0;
constexpr uint32_t kFxDelayLineBlock = 0x803AD9F4;
constexpr uint32_t kFxResamplerBlock = 0x803AD9F8;
constexpr uint32_t kFxResamplerStateBlock = 0x803AD9FC;
constexpr uint32_t kFxLowPassBlock = 0x803ADA00;
constexpr uint32_t kFxLowPassStateBlock = 0x803ADA04;

// a0 globals record, a1 SynthConfig: forces the custom effect and builds the synthesizer once.
void snd_synth_init(uint8_t* rdram, RegisterContext* ctx);
// a0 SynthConfig: effect type 6 with the image's start table.
void snd_synth_config_fx(uint8_t* rdram, RegisterContext* ctx);
// a0 SynthConfig: the library's set-up with the driver's effect unit.
void snd_synth_new(uint8_t* rdram, RegisterContext* ctx);
// a0 slot (s16), a1 SynthConfig, a2 heap; v0 = the unit of that aux-bus slot.
void snd_fx_new(uint8_t* rdram, RegisterContext* ctx);
// a0 address of the slot word, a1 SynthConfig, a2 heap.
void snd_fx_create(uint8_t* rdram, RegisterContext* ctx);
// v0 = the largest section count (word 0) and delay length (word 1) over the preset list; 0 when empty.
void snd_fx_max_sections(uint8_t* rdram, RegisterContext* ctx);
void snd_fx_max_length(uint8_t* rdram, RegisterContext* ctx);
// a0 parameter table: written into the unit of slot 0, its delay line cleared for the table's length.
void snd_fx_apply_preset(uint8_t* rdram, RegisterContext* ctx);
// a0 preset number; v0 = 0 when switched, 1 when the number is not below the count.
void snd_fx_select_preset(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
