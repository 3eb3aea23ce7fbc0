/*
 * Turns a volume ramp into a signed step and a 16-bit fraction per eight samples, evaluates such a
 * ramp at a given sample, and prepares a voice record for a new or restarted wave. The rate
 * routine leaves its step in v0 and its fraction in RDRAM, and the volume routine takes both back
 * as arguments. The loader fills the voice record from the wave, loop and book records and calls
 * the block copy for the loop state.
 */
#include "synth/voice_chain.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/synth_records.hpp"
#include "synth/voices.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

// Double to unsigned 32-bit as the game's compiled code does it: values from the bias up are converted
// less the bias and get the top bit back.
uint32_t to_u32(const uint8_t* rdram, double x) {
    // With a bias of 2^31, 3000000000 is converted as 852516352 and the top bit restores the rest;
    // truncated directly, it would leave the signed range.
    const double bias = kiln::readf64(rdram, kUnsignedBias);
    if (x < bias) return static_cast<uint32_t>(kiln::trunc_w(x));
    return static_cast<uint32_t>(kiln::trunc_w(x - bias)) | 0x80000000u;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_envelope_rate(uint8_t* rdram, RegisterContext* ctx) {
    double current = ctx->f12.d;
    double target = ctx->f14.d;
    const auto length = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    const uint32_t fraction_word = kiln::stack_arg_u32(rdram, ctx, 5);
    // This case has to come before the division by length below. Equal volumes count as upward and
    // get the largest step too.
    if (length == 0) {
        // No time to ramp: the largest step towards the target.
        const bool up = target >= current;
        kiln::write16(rdram, fraction_word, up ? 0xFFFF : 0);
        kiln::ret_s32(ctx, up ? 0x7FFF : -0x8000);
        return;
    }
    const double unit = kiln::readf64(rdram, kRateUnit);
    // The target is held at the unit volume or above, and a current volume of zero or less starts
    // from the unit.
    target = std::max(target, unit);
    if (current <= 0.0) current = unit;
    const double rate = kiln::readf64(rdram, kRateSteps) * (target - current) * (unit / static_cast<double>(length));
    const int32_t whole = kiln::trunc_w(rate);
    // Adding the unit before truncating makes negative rates round down, so the fraction is not
    // negative. With a unit of 1, -2.25 gives whole -2, f 0.75, carried 0 and a step of -3 with
    // fraction 0.75; +2.25 gives f 1.25, carried 1 and a step of 2 with fraction 0.25.
    const double f = unit + (rate - static_cast<double>(static_cast<int16_t>(whole)));
    const int32_t carried = kiln::trunc_w(f);
    const uint32_t fraction = to_u32(rdram, kiln::readf64(rdram, kRateFractionScale) * (f - carried));
    kiln::write16(rdram, fraction_word, static_cast<uint16_t>(fraction));
    kiln::ret_s32(ctx, static_cast<int16_t>(static_cast<uint32_t>(whole + carried - 1)));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_current_volume(uint8_t* rdram, RegisterContext* ctx) {
    (void)rdram;
    const auto volume = static_cast<uint32_t>(kiln::arg_s32(ctx, 0));
    // Samples short of a full group of eight add nothing: 15 samples count as one step.
    const int32_t steps = kiln::arg_s32(ctx, 1) >> 3;
    const auto rate = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(kiln::arg_u32(ctx, 2))));
    const uint32_t fraction = kiln::arg_u32(ctx, 3) & 0xFFFF;
    if (steps == 0) {
        kiln::ret_s32(ctx, static_cast<int16_t>(volume));
        return;
    }
    const auto k = static_cast<uint32_t>(steps);
    const uint32_t fraction_part = static_cast<uint32_t>(static_cast<int32_t>(k * fraction) >> 16);
    kiln::ret_s32(ctx, static_cast<int16_t>(volume + k * rate + fraction_part));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_loader_param(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView pv{rdram, kiln::arg_u32(ctx, 0)};
    const auto code = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t value = kiln::arg_u32(ctx, 2);
    // v0 is set ahead of the early returns; the write at the end repeats it because the block copy
    // has run on the same ctx.
    kiln::ret_u32(ctx, 0);
    if (code == kParamReset) {
        pv.set_u32(pvoice::kLastSam, 0);
        pv.set_u32(pvoice::kDecFirst, 1);
        pv.set_u32(pvoice::kSample, 0);
        const kiln::RecordView w{rdram, pv.u32(pvoice::kWave)};
        if (w.addr == 0) return;
        pv.set_u32(pvoice::kMemIn, w.u32(wave::kBase));
        const uint32_t loop = w.u32(wave::kLoop);
        if (w.u8(wave::kType) <= 1 && loop != 0)
            pv.set_u32(pvoice::kLoopCount, kiln::read32(rdram, loop + adpcm_loop::kCount));
        kiln::ret_u32(ctx, 0);
        return;
    }
    if (code != kParamSetWavetable) return;
    const kiln::RecordView w{rdram, value};
    pv.set_u32(pvoice::kWave, w.addr);
    pv.set_u32(pvoice::kMemIn, w.u32(wave::kBase));
    pv.set_u32(pvoice::kSample, 0);
    const uint8_t type = w.u8(wave::kType);
    if (type > 1) return;
    const uint32_t loop = w.u32(wave::kLoop);
    if (type == 0) {
        // Only whole frames are played: the record itself is shortened.
        const auto len = static_cast<int32_t>(w.u32(wave::kLen));
        w.set_u32(wave::kLen, static_cast<uint32_t>(len / 9 * 9));
        const uint32_t book = w.u32(wave::kBook);
        pv.set_u32(pvoice::kBookSize, 16 * kiln::read32(rdram, book + adpcm_book::kOrder) *
                                          kiln::read32(rdram, book + adpcm_book::kPredictors));
    }
    if (loop == 0) {
        pv.set_u32(pvoice::kLoopStart, 0);
        pv.set_u32(pvoice::kLoopEnd, 0);
        pv.set_u32(pvoice::kLoopCount, 0);
        return;
    }
    pv.set_u32(pvoice::kLoopStart, kiln::read32(rdram, loop + adpcm_loop::kStart));
    pv.set_u32(pvoice::kLoopEnd, kiln::read32(rdram, loop + adpcm_loop::kEnd));
    pv.set_u32(pvoice::kLoopCount, kiln::read32(rdram, loop + adpcm_loop::kCount));
    // The state goes to the block that the voice's kLoopState field points at, so that pointer
    // must be set beforehand; lib_synth_decode_chunk later names the same block to the decoder.
    if (type == 0) call_at(rdram, ctx, kLibBlockMove, {loop + adpcm_loop::kState, pv.u32(pvoice::kLoopState), 32});
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_loader_param_entry(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibSynthLoaderParam, {kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), kiln::arg_u32(ctx, 2)});
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_block_move(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t src = kiln::arg_u32(ctx, 0);
    uint32_t dst = kiln::arg_u32(ctx, 1);
    const int32_t count = kiln::arg_s32(ctx, 2);
    if (count <= 0) return;
    for (int32_t i = 0; i < (count & 3); ++i) kiln::write8(rdram, dst++, kiln::read8(rdram, src++));
    for (int32_t i = 0; i < count / 4; ++i, src += 4, dst += 4) {
        uint8_t group[4];
        // The group is read in full before any of it is written, so a destination one to three
        // bytes above the source still gets the group's old bytes.
        for (uint32_t b = 0; b < 4; ++b) group[b] = kiln::read8(rdram, src + b);
        for (uint32_t b = 0; b < 4; ++b) kiln::write8(rdram, dst + b, group[b]);
    }
}

}  // namespace game
