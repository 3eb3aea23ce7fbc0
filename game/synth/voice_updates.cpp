/*
 * Turns requests on a voice into timed update records that wait on its physical voice instead of
 * changing it at once. Each setter reads its arguments, has new_update allocate and stamp a
 * record, fills in the values, and passes it to queue, which hands it over. With no physical voice
 * or no record to be had, the request is dropped without a report to the caller.
 */
#include "synth/voice_updates.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voices.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

// A record stamped for the voice's physical voice, or a view of 0 when none can be queued.
kiln::RecordView new_update(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t& pv) {
    pv = kiln::read32(rdram, v + voice::kPvoice);
    // Tested before allocating, so a voice without a physical voice doesn't take a record that
    // nobody would queue.
    if (pv == 0) return {rdram, 0};
    const kiln::RecordView u{rdram, call_at_u32(rdram, ctx, kLibSynthUpdateAlloc)};
    if (u.addr == 0) return u;
    // A voice being handed over after a steal delays its new owner's updates until the old sound stops.
    const uint32_t param_samples = kiln::read32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kParamSamples);
    // With a driver time of 484 and an offset of 184, the update is stamped 668.
    u.set_u32(update::kTime, param_samples + kiln::read32(rdram, pv + pvoice::kOffset));
    return u;
}

// The values must be in the record before this call, which gives it to the physical voice's list.
void queue(uint8_t* rdram, RegisterContext* ctx, uint32_t pv, const kiln::RecordView& u, Param type) {
    u.set_u16(update::kType, static_cast<uint16_t>(type));
    u.set_u32(update::kNext, 0);
    call_at(rdram, ctx, kLibSynthVoiceParam, {pv, static_cast<uint32_t>(kParamAddUpdate), u.addr});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_set_fx_mix(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t amount = kiln::arg_u32(ctx, 1) & 0xFF;
    // The gains are looked up at amount and 127 - amount, so a larger amount would give a negative
    // index. The byte mask comes first: 200 becomes 127, but 300 becomes 44.
    if (amount > 127) amount = 127;
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, kiln::arg_u32(ctx, 0), pv);
    if (u.addr == 0) return;
    u.set_u32(update::kValue, amount);
    queue(rdram, ctx, pv, u, kParamSetFxAmount);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_set_pan(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pan = kiln::arg_u32(ctx, 1) & 0xFF;
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, kiln::arg_u32(ctx, 0), pv);
    if (u.addr == 0) return;
    u.set_u32(update::kValue, pan);
    queue(rdram, ctx, pv, u, kParamSetPan);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_set_pitch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t ratio_bits = kiln::arg_u32(ctx, 1);
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, kiln::arg_u32(ctx, 0), pv);
    if (u.addr == 0) return;
    // Stored bit for bit without numeric conversion: a float 0.75 goes in as 0x3F400000.
    u.set_u32(update::kValue, ratio_bits);
    queue(rdram, ctx, pv, u, kParamSetPitch);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_set_volume(uint8_t* rdram, RegisterContext* ctx) {
    const auto volume = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t microseconds = kiln::arg_u32(ctx, 2);
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, kiln::arg_u32(ctx, 0), pv);
    if (u.addr == 0) return;
    // Widened with its sign, so 0xFFFF is stored as 0xFFFFFFFF.
    u.set_u32(update::kValue, static_cast<uint32_t>(static_cast<int32_t>(volume)));
    // The record carries the duration in samples, not microseconds.
    u.set_u32(update::kValue2, call_at_u32(rdram, ctx, kLibSynthTimeToSamples, {microseconds}));
    queue(rdram, ctx, pv, u, kParamSetVolume);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_start_voice(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t wave = kiln::arg_u32(ctx, 1);
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, v, pv);
    if (u.addr == 0) return;
    u.set_u32(update::kValue, wave);
    // Unity comes from the voice, not the physical voice, and is captured now, so later changes to
    // it don't affect this start.
    u.set_u16(update::kUnity, kiln::read16(rdram, v + voice::kUnityPitch));
    queue(rdram, ctx, pv, u, kParamStartVoice);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_stop_voice(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t pv = 0;
    const auto u = new_update(rdram, ctx, kiln::arg_u32(ctx, 0), pv);
    if (u.addr == 0) return;
    // A stop needs no value beyond its type and time.
    queue(rdram, ctx, pv, u, kParamStopVoice);
}

}  // namespace game
