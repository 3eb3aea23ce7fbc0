// The older family of the audio library that the game image carries beside the synthesizer: every
// processing step is a stage record with a common header (source, pull and parameter handlers, kind),
// and the buses pull their sources in turn. These are the header set-up, the constructors of the output
// stage, the two buses and the resampler, and the buses' handlers; the other stages' handlers are
// reached by the addresses their constructors store. Translated-code routines on the thread that builds
// the command list; nothing is reported, and a bus takes as many sources as its caller gives it.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Preset tables of the older family by effect type (1-5), its default, and the chorus depth divisor.
constexpr uint32_t kStageFxPresets[5] = {0x80126B60, 0x80126BC8, 0x80126C78, 0x80126CA0, 0x80126C50};
constexpr uint32_t kStageFxDefault = 0x80126CC8;
constexpr uint32_t kStageFxDepthDivisor = 0x80077818;

// a0 record, a1 pull handler, a2 parameter handler, a3 kind.
void lib_audio_stage_init(uint8_t* rdram, RegisterContext* ctx);
// a0 record: the output stage.
void lib_audio_stage_new_a(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 source array, a2 capacity: the main bus (b) and the auxiliary bus (c).
void lib_audio_stage_new_b(uint8_t* rdram, RegisterContext* ctx);
void lib_audio_stage_new_c(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 AudioHeap: the resampler.
void lib_audio_resampler_new(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 SynthConfig, a2 AudioHeap: the effects stage from the configuration's table.
void lib_audio_fx_new(uint8_t* rdram, RegisterContext* ctx);
// Bus parameter handlers: code 2 adds a source. a0 bus, a1 code, a2 value; v0 0.
void lib_audio_param_a(uint8_t* rdram, RegisterContext* ctx);
void lib_audio_param_b(uint8_t* rdram, RegisterContext* ctx);
// Bus pulls: a0 bus, a1 cursor word, a2 samples, a3 sample time, stack +0x10 command pointer; v0 the end.
void lib_audio_auxbus_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_audio_mainbus_pull(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
