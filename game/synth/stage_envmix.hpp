// The envelope mixer stage of the older audio family: the last stage of each voice chain, owning the
// voice's volume envelope, pan, effect mix and queue of timed updates. A pull splits its block at every
// due update into sub-frames that pull the resampler and mix the voice into the dry and wet buffers.
// Translated-code routines on the thread that builds the command list; nothing is reported.
//
// Record (76 bytes, a stage header then): +0x14 mixer state, +0x18 s16 pan, +0x1A volume, +0x1C/+0x1E
// current left/right, +0x20/+0x22 dry/wet, +0x24/+0x26 left rate fraction/integer, +0x28 left target,
// +0x2A/+0x2C right rate, +0x2E right target, +0x30 samples rendered, +0x34 ramp length, +0x38
// envelope-changed flag, +0x3C/+0x40 first and last queued update, +0x48 motion.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace envmix {
constexpr uint32_t kEqPower = 0x80126CF0;        // 128 s16
constexpr uint32_t kRateTable = 0x80126DF0;      // 8 doubles
constexpr uint32_t kRateScale = 0x80077820;      // C1
constexpr uint32_t kFractionScale = 0x80077828;  // C2
constexpr uint32_t kSynthRecord = 0x80126ED0;    // the family's synthesizer record
}  // namespace envmix

// a0 record, a1 AudioHeap.
void lib_audio_stage_new_e(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 code, a2 value; v0 0.
void lib_audio_envmix_param(uint8_t* rdram, RegisterContext* ctx);
// The pull convention of the family (a1 unused).
void lib_audio_envmix_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 address of the s16 input cursor, a2 address of the s32 output offset, a3 sample time,
// stack +0x10 samples, +0x14 command pointer; v0 the command pointer.
void lib_audio_envmix_subframe(uint8_t* rdram, RegisterContext* ctx);
// f12 volume, f14 target (doubles), a2 samples, a3 address of the u16 fraction; v0 the s16 integer part.
void lib_audio_env_rate(uint8_t* rdram, RegisterContext* ctx);
// f12 volume (single), a1 samples, a2 rate integer part, a3 rate fraction; f0 the volume reached.
void lib_audio_env_volume(uint8_t* rdram, RegisterContext* ctx);
// f12 x (double), a2 address of the s32 exponent; f0 the mantissa (double).
void lib_audio_split_exponent(uint8_t* rdram, RegisterContext* ctx);
// f12 x (double), a2 k; f0 x times 2^k as the game computes it.
void lib_audio_scale_pow2(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
