/*
 * Builds one block of audio commands for a voice and applies the control updates that fall due in
 * it. lib_synth_envmix_pull walks the voice's update list and asks lib_synth_pull_subframe for the
 * samples before an update; that routine pulls through the resampler, which pulls through the
 * ADPCM decoder, which loads its bytes in chunks. Each routine takes the position in the command
 * list and returns it moved past what was written. The voice record carries the state from block
 * to block, and buffer offsets pass down as the addresses of halfwords that the callee may
 * advance.
 */
#include "synth/voice_pull.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/event_entries.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voices.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

using namespace synth;

constexpr uint32_t kBlockBytes = 368;
constexpr uint32_t kUnityPitchBits = 0x3FFFFEB0;  // 1.99996, the largest ratio the resampler takes

// Update times and ramp lengths go to the nearest block boundary.
int32_t round_to_block(int32_t samples) { return (samples + kBlockSamples / 2) / kBlockSamples * kBlockSamples; }

// A pair of gains comes from an index and 127 minus it, so pan and effect amounts are expected in
// the range 0 to 127.
int16_t eq(const uint8_t* rdram, int32_t index) { return kiln::reads16(rdram, kEqPowerTable + 2 * index); }

int16_t scaled(int32_t volume, int16_t gain) { return static_cast<int16_t>((volume * gain) >> 15); }

uint32_t physical(uint8_t* rdram, RegisterContext* ctx, uint32_t address) {
    return call_at_u32(rdram, ctx, kOsVirtualToPhysical, {address});
}

uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

int16_t s16(const kiln::RecordView& r, uint32_t off) { return static_cast<int16_t>(r.u16(off)); }
int32_t s32(const kiln::RecordView& r, uint32_t off) { return static_cast<int32_t>(r.u32(off)); }

void loader(uint8_t* rdram, RegisterContext* ctx, uint32_t pv, Param code, uint32_t value) {
    call_at(rdram, ctx, kLibSynthLoaderParam, {pv, static_cast<uint32_t>(code), value});
}

// After a volume, pan or effect change: the ramp so far becomes the start of the new one.
void ramp_step(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& e, const kiln::RecordView& u,
               int16_t type) {
    // While the segment is running, both sides are worked out for the samples played so far; once
    // it is over, they are put at the target. The second branch reads the old volume and pan, so
    // this has to run before the update's value is stored.
    if (s32(e, pvoice::kEnvDelta) < s32(e, pvoice::kSegEnd)) {
        for (const auto [cur, rate, frac] : {std::array{pvoice::kCurVolL, pvoice::kRateL, pvoice::kRateLFrac},
                                             std::array{pvoice::kCurVolR, pvoice::kRateR, pvoice::kRateRFrac}}) {
            const uint32_t v =
                call_at_u32(rdram, ctx, kLibSynthCurrentVolume,
                            {static_cast<uint32_t>(static_cast<int32_t>(s16(e, cur))), e.u32(pvoice::kEnvDelta),
                             static_cast<uint32_t>(static_cast<int32_t>(s16(e, rate))), e.u16(frac)});
            e.set_u16(cur, static_cast<uint16_t>(v));
        }
    } else {
        const int16_t pan = s16(e, pvoice::kPan);
        const int32_t volume = s16(e, pvoice::kVolume);
        e.set_u16(pvoice::kTargetL, static_cast<uint16_t>(scaled(volume, eq(rdram, pan))));
        e.set_u16(pvoice::kTargetR, static_cast<uint16_t>(scaled(volume, eq(rdram, 127 - pan))));
        e.set_u32(pvoice::kEnvDelta, e.u32(pvoice::kSegEnd));
        e.set_u16(pvoice::kCurVolL, e.u16(pvoice::kTargetL));
        e.set_u16(pvoice::kCurVolR, e.u16(pvoice::kTargetR));
    }
    if (e.u16(pvoice::kCurVolL) == 0) e.set_u16(pvoice::kCurVolL, 1);
    if (e.u16(pvoice::kCurVolR) == 0) e.set_u16(pvoice::kCurVolR, 1);
    if (type == kParamSetFxAmount) {
        // The host may raise the amount of sound-effect voices by rewriting the record's value, read
        // below. It finds the update in a0 and the voice in s0, where the library's code held them; the
        // caller's s0 is put back.
        const gpr saved_s0 = ctx->r16;
        ctx->r4 = kiln::sext32(u.addr);
        ctx->r16 = kiln::sext32(e.addr);
        hook_sfx_reverb(rdram, ctx);
        ctx->r16 = saved_s0;
    }
    const auto value = static_cast<int32_t>(u.u32(update::kValue));
    if (type == kParamSetPan) {
        e.set_u16(pvoice::kPan, static_cast<uint16_t>(value));
    } else if (type == kParamSetVolume) {
        // Only a volume change starts a new segment; pan and effect changes keep its length and
        // progress. The value is squared: 16384 gives 16384 x 16384 >> 15 = 8192.
        e.set_u32(pvoice::kEnvDelta, 0);
        e.set_u16(pvoice::kVolume,
                  static_cast<uint16_t>(
                      static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(value)) >> 15));
        e.set_u32(pvoice::kSegEnd, static_cast<uint32_t>(round_to_block(s32(u, update::kValue2))));
    } else {
        e.set_u16(pvoice::kDryAmt, static_cast<uint16_t>(eq(rdram, value)));
        e.set_u16(pvoice::kWetAmt, static_cast<uint16_t>(eq(rdram, 127 - value)));
    }
    e.set_u32(pvoice::kEnvFirst, 1);
}

void start_step(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& e, const kiln::RecordView& u) {
    if (u.u16(update::kUnity) != 0) e.set_u32(pvoice::kUnityFlag, 1);
    loader(rdram, ctx, e.addr, kParamSetWavetable, u.u32(update::kStartWave));
    e.set_u32(pvoice::kMotion, 1);
    e.set_u32(pvoice::kEnvFirst, 1);
    e.set_u32(pvoice::kEnvDelta, 0);
    const int32_t attack = s32(u, update::kAttack);
    e.set_u32(pvoice::kSegEnd, static_cast<uint32_t>(round_to_block(attack)));
    // kValue2 packs three values here: the volume in its first halfword, then a byte of pan and a
    // byte of effect amount.
    const int32_t v = s16(u, update::kValue2);
    const int32_t volume = (v * v) >> 15;
    e.set_u16(pvoice::kVolume, static_cast<uint16_t>(volume));
    const int32_t pan = u.u8(update::kValue2 + 2);
    const int32_t fx = u.u8(update::kValue2 + 3);
    e.set_u16(pvoice::kPan, static_cast<uint16_t>(pan));
    e.set_u16(pvoice::kDryAmt, static_cast<uint16_t>(eq(rdram, fx)));
    e.set_u16(pvoice::kWetAmt, static_cast<uint16_t>(eq(rdram, 127 - fx)));
    // With an attack the voice rises from 1; without one it starts at its final level. An attack
    // shorter than half a block also starts from 1, but its segment rounds to 0, for which
    // lib_synth_envelope_rate returns its largest step.
    if (attack != 0) {
        e.set_u16(pvoice::kCurVolL, 1);
        e.set_u16(pvoice::kCurVolR, 1);
    } else {
        e.set_u16(pvoice::kCurVolL, static_cast<uint16_t>(scaled(volume, eq(rdram, pan))));
        e.set_u16(pvoice::kCurVolR, static_cast<uint16_t>(scaled(volume, eq(rdram, 127 - pan))));
    }
    e.set_u32(pvoice::kPitchRatio, u.u32(update::kValue));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_envmix_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView e{rdram, kiln::arg_u32(ctx, 0)};
    const auto t = kiln::arg_s32(ctx, 1);
    uint32_t p = kiln::arg_u32(ctx, 2);
    // The output offset and the output counter are halfwords of this routine's frame.
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t offset_word = frame.base() + 0x18;
    const uint32_t counter_word = frame.base() + 0x1C;
    kiln::write16(rdram, offset_word, 0);
    kiln::write16(rdram, counter_word, 0);
    auto pull = [&](int32_t count) {
        p = call_at_u32(rdram, ctx, kLibSynthPullSubframe,
                        {e.addr, offset_word, counter_word, static_cast<uint32_t>(count), p});
    };
    int32_t n = kBlockSamples;
    int32_t last = t;
    for (uint32_t first = e.u32(pvoice::kCtrlList); first != 0; first = e.u32(pvoice::kCtrlList)) {
        const kiln::RecordView u{rdram, first};
        const auto when = static_cast<int32_t>(u.u32(update::kTime));
        // Distances are rounded to whole blocks, and last moves only when the result is not 0, so
        // short gaps add up. With 184-sample blocks, updates 60 and 120 samples after last give 0
        // and then 184; had last moved to the first, the second would give 0 too.
        const int32_t samples = round_to_block(when - last);
        if (samples != 0) last = when;
        // An update beyond this block stays at the head of the list for a later call.
        if (samples > n) break;
        const auto type = static_cast<int16_t>(u.u16(update::kType));
        const uint32_t value = u.u32(update::kValue);
        switch (type) {
            case kParamFreeVoice:
                kiln::write32(rdram, value + pvoice::kOffset, 0);
                call_at(rdram, ctx, kLibSynthPvoiceRelease, {value});
                break;
            case kParamSetWavetable:
                // The samples before the update are produced first, so that they still use the old
                // wave; the pitch and volume cases below pull first for the same reason.
                pull(samples);
                loader(rdram, ctx, e.addr, kParamSetWavetable, value);
                break;
            case kParamSetPitch:
                pull(samples);
                e.set_u32(pvoice::kPitchRatio, value);
                break;
            case kParamSetUnityPitch:
                pull(samples);
                e.set_u32(pvoice::kUnityFlag, 1);
                break;
            case kParamSetVolume:
            case kParamSetPan:
            case kParamSetFxAmount:
                pull(samples);
                ramp_step(rdram, ctx, e, u, type);
                break;
            case kParamStartVoiceParams:
                // A start does not pull first; the samples before it are only taken off n below.
                start_step(rdram, ctx, e, u);
                break;
            case kParamStartVoice:
                if (u.u16(update::kUnity) != 0) e.set_u32(pvoice::kUnityFlag, 1);
                loader(rdram, ctx, e.addr, kParamSetWavetable, value);
                e.set_u32(pvoice::kMotion, 1);
                break;
            case kParamStopVoice:
                pull(samples);
                call_at(rdram, ctx, kLibSynthVoiceParam, {e.addr, static_cast<uint32_t>(kParamReset), value});
                break;
            default:
                pull(samples);
                call_at(rdram, ctx, kLibSynthVoiceParam,
                        {e.addr, static_cast<uint32_t>(static_cast<int32_t>(type)), value});
                break;
        }
        n -= samples;
        kiln::write16(rdram, counter_word, static_cast<uint16_t>(kiln::read16(rdram, counter_word) + 2 * samples));
        // The link is read before the update is handed back, as the record may be reused after
        // that.
        const uint32_t next = u.u32(update::kNext);
        e.set_u32(pvoice::kCtrlList, next);
        if (next == 0) e.set_u32(pvoice::kCtrlTail, 0);
        call_at(rdram, ctx, kLibSynthUpdateFree, {u.addr});
    }
    pull(n);
    // Holds the position at the segment's end, so that it does not keep growing while the volume
    // is steady.
    if (s32(e, pvoice::kEnvDelta) > s32(e, pvoice::kSegEnd)) e.set_u32(pvoice::kEnvDelta, e.u32(pvoice::kSegEnd));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_pull_subframe(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView e{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t offset_word = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 3);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    // count only decides whether anything is produced: for any value but 0 the code below makes
    // one full block. A voice that is not in motion leaves the list and the output offset
    // unchanged.
    if (e.u32(pvoice::kMotion) != 1 || count == 0) {
        kiln::ret_u32(ctx, p);
        return;
    }
    kiln::StackFrame frame(ctx, 0x20);
    p = call_at_u32(rdram, ctx, kLibSynthResamplePull, {e.addr, offset_word, p});
    const uint32_t em_state = physical(rdram, ctx, e.u32(pvoice::kEmState));
    // Set after a start or a change of volume, pan or effect. The full command group carries
    // levels and rates; later blocks send just the state address until the flag is set again.
    if (e.u32(pvoice::kEnvFirst) != 0) {
        e.set_u32(pvoice::kEnvFirst, 0);
        const int16_t pan = s16(e, pvoice::kPan);
        const int32_t volume = s16(e, pvoice::kVolume);
        auto rate = [&](uint32_t cur, uint32_t target, uint32_t rate_field, uint32_t frac_field) {
            // The volumes go in f12 and f14, and the four zeros fill a0 to a3, so that the length
            // and the fraction's address land in the stack words the rate routine reads. That
            // routine writes the fraction straight into the voice record.
            ctx->f12.d = static_cast<double>(s16(e, cur));
            ctx->f14.d = static_cast<double>(s16(e, target));
            const uint32_t r = call_at_u32(rdram, ctx, kLibSynthEnvelopeRate,
                                           {0, 0, 0, 0, e.u32(pvoice::kSegEnd), e.addr + frac_field});
            e.set_u16(rate_field, static_cast<uint16_t>(r));
        };
        // The target has to be stored before its rate is computed, as the lambda reads it from the
        // record.
        e.set_u16(pvoice::kTargetL, static_cast<uint16_t>(scaled(volume, eq(rdram, pan))));
        rate(pvoice::kCurVolL, pvoice::kTargetL, pvoice::kRateL, pvoice::kRateLFrac);
        e.set_u16(pvoice::kTargetR, static_cast<uint16_t>(scaled(volume, eq(rdram, 127 - pan))));
        rate(pvoice::kCurVolR, pvoice::kTargetR, pvoice::kRateR, pvoice::kRateRFrac);
        p = put(rdram, p, 0x09000000 | e.u16(pvoice::kTargetL),
                (uint32_t{e.u16(pvoice::kRateL)} << 16) | e.u16(pvoice::kRateLFrac));
        p = put(rdram, p, 0x09060000 | e.u16(pvoice::kCurVolL),
                (uint32_t{e.u16(pvoice::kDryAmt)} << 16) | e.u16(pvoice::kWetAmt));
        p = put(rdram, p, 0x09040000 | e.u16(pvoice::kTargetR),
                (uint32_t{e.u16(pvoice::kRateR)} << 16) | e.u16(pvoice::kRateRFrac));
        p = put(rdram, p, 0x03010000 | e.u16(pvoice::kCurVolR), em_state);
    } else {
        p = put(rdram, p, 0x03000000, em_state);
    }
    kiln::write16(rdram, offset_word, static_cast<uint16_t>(kiln::read16(rdram, offset_word) + kBlockBytes));
    e.set_u32(pvoice::kEnvDelta, e.u32(pvoice::kEnvDelta) + kBlockSamples);
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_resample_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView e{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t offset_word = kiln::arg_u32(ctx, 1);
    uint32_t p = kiln::arg_u32(ctx, 2);
    // The decode buffer offset is a halfword of this routine's frame.
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t decode_word = frame.base() + 0x18;
    // Decoding starts one block into the buffer; the decoder then moves this offset to the first
    // sample wanted, so it is read again after the call.
    kiln::write16(rdram, decode_word, kBlockBytes);
    if (e.u32(pvoice::kUnityFlag) != 0) {
        p = call_at_u32(rdram, ctx, kLibSynthAdpcmPull, {e.addr, decode_word, kBlockSamples, p});
        const uint32_t d = kiln::read16(rdram, decode_word);
        const auto o = static_cast<int16_t>(kiln::read16(rdram, offset_word));
        p = put(rdram, p, 0x0A000000 | (d & 0xFFFFFF), (static_cast<uint32_t>(o) << 16) + kBlockBytes);
        kiln::ret_u32(ctx, p);
        return;
    }
    // The capped ratio becomes 65534 in units of 1/32768 and still fits the 16-bit pitch below,
    // where a ratio of 2 would turn into 0.
    if (static_cast<double>(e.f32(pvoice::kPitchRatio)) > kiln::readf64(rdram, kPitchLimit))
        e.set_u32(pvoice::kPitchRatio, kUnityPitchBits);
    // The ratio is kept quantised to the resampler's 1/32768.
    const int32_t q = kiln::trunc_w(e.f32(pvoice::kPitchRatio) * 32768.0f);
    e.set_f32(pvoice::kPitchRatio, static_cast<float>(q) * (1.0f / 32768.0f));
    // The part of a sample left over is carried to the next block. At a ratio of 1.0625 a block
    // needs 195.5 samples: the first takes 195 and keeps 0.5, the second takes 196 and keeps 0.
    const float x = 184.0f * e.f32(pvoice::kPitchRatio) + e.f32(pvoice::kRsDelta);
    const int32_t count = kiln::trunc_w(x);
    e.set_f32(pvoice::kRsDelta, x - static_cast<float>(count));
    p = call_at_u32(rdram, ctx, kLibSynthAdpcmPull, {e.addr, decode_word, static_cast<uint32_t>(count), p});
    const uint32_t d = kiln::read16(rdram, decode_word);
    const auto pitch = static_cast<uint16_t>(kiln::trunc_w(e.f32(pvoice::kPitchRatio) * 32768.0f));
    // kRsFirst is sent in bit 30 and then cleared, so later resample commands do not carry it
    // until it is set again.
    p = put(rdram, p, 0x05000000 | (physical(rdram, ctx, e.u32(pvoice::kRsState)) & 0xFFFFFF),
            (e.u32(pvoice::kRsFirst) << 30) | (uint32_t{pitch} << 14) | ((d << 2) & 0x3FFC));
    e.set_u32(pvoice::kRsFirst, 0);
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_adpcm_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView f{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t op_word = kiln::arg_u32(ctx, 1);
    auto n = kiln::arg_s32(ctx, 2);
    uint32_t p = kiln::arg_u32(ctx, 3);
    if (n == 0) {
        kiln::ret_u32(ctx, p);
        return;
    }
    kiln::StackFrame frame(ctx, 0x20);
    const kiln::RecordView w{rdram, f.u32(pvoice::kWave)};
    auto chunk = [&](int32_t tsam, int32_t bytes, uint32_t out, uint32_t flags) {
        p = call_at_u32(rdram, ctx, kLibSynthDecodeChunk,
                        {p, f.addr, static_cast<uint32_t>(tsam), static_cast<uint32_t>(bytes), out, 0, flags});
    };
    // Uses kLastSam as it was before this decode, so it has to run before that field is updated.
    // The output begins with the previous frame of 16 samples, or 32 bytes: with 8 of them used it
    // skips 16 bytes, with none left over it skips all 32.
    auto advance_output = [&](uint32_t op) {
        const int32_t last_sam = s32(f, pvoice::kLastSam);
        return op + (last_sam != 0 ? 2 * static_cast<uint32_t>(last_sam) : 32u);
    };
    p = put(rdram, p, 0x0B000000 | (f.u32(pvoice::kBookSize) & 0xFFFFFF), (w.u32(wave::kBook) + 8) & 0x1FFFFFFF);
    const int32_t loop_start = s32(f, pvoice::kLoopStart);
    const int32_t loop_end = s32(f, pvoice::kLoopEnd);
    // The loop is taken only when the request passes its end; a request that stops exactly on it
    // is played straight, and the next call then begins with n_sam = 0.
    const bool looped = static_cast<uint32_t>(n + s32(f, pvoice::kSample)) > static_cast<uint32_t>(loop_end) &&
                        f.u32(pvoice::kLoopCount) != 0;
    int32_t n_sam = looped ? loop_end - s32(f, pvoice::kSample) : n;
    const int32_t last = s32(f, pvoice::kLastSam);
    // A frame is 9 bytes and holds 16 samples, and kLastSam says how many of the last decoded
    // frame are used. For n = 184 and kLastSam = 8, 8 samples are left, tsam is 176, and 11 frames
    // or 99 bytes are needed.
    const int32_t n_left = last != 0 ? 16 - last : 0;
    int32_t tsam = std::max(n_sam - n_left, 0);
    int32_t frames = (tsam + 15) >> 4;
    int32_t bytes = 9 * frames;
    uint32_t op = kiln::read16(rdram, op_word);

    if (looped) {
        chunk(tsam, bytes, op, f.u32(pvoice::kDecFirst));
        op = advance_output(op) & 0xFFFF;
        kiln::write16(rdram, op_word, static_cast<uint16_t>(op));
        // After the jump, the frame holding the loop start comes from the saved loop state, so
        // reading resumes at the frame after it. A loop start of 40 gives kLastSam = 8 and an
        // address 27 bytes past the base.
        f.set_u32(pvoice::kLastSam, static_cast<uint32_t>(loop_start & 15));
        f.set_u32(pvoice::kMemIn, w.u32(wave::kBase) + 9 * ((static_cast<uint32_t>(loop_start) >> 4) + 1));
        f.set_u32(pvoice::kSample, static_cast<uint32_t>(loop_start));
        uint32_t b_end = op;
        // Each pass handles one jump back. With a loop from 32 to 160, position 100 and n = 184,
        // the first chunk covers 60 samples; one pass leaves n = 124, takes them all from the
        // loop, and the voice ends at 32 + 124 = 156. Progress relies on the loop end lying above
        // its start.
        while (n > n_sam) {
            n -= n_sam;
            // The chunk is decoded behind the samples already in the buffer and then copied to
            // b_end, so that the pieces join without a gap.
            const uint32_t o2 = (b_end + 32 * static_cast<uint32_t>(frames) + 48) & ~0x1Fu;
            b_end += 2 * static_cast<uint32_t>(n_sam);
            const auto count = s32(f, pvoice::kLoopCount);
            if (count != -1 && count != 0) f.set_u32(pvoice::kLoopCount, static_cast<uint32_t>(count - 1));
            n_sam = std::min(n, loop_end - loop_start);
            // Here kLastSam = 0 means that all 16 samples of the saved frame are still to be used,
            // unlike in n_left above.
            tsam = std::max(n_sam - 16 + s32(f, pvoice::kLastSam), 0);
            frames = (tsam + 15) >> 4;
            bytes = 9 * frames;
            chunk(tsam, bytes, o2, f.u32(pvoice::kDecFirst) | 2);
            p = put(rdram, p, 0x0A000000 | ((o2 + 2 * f.u32(pvoice::kLastSam)) & 0xFFFFFF),
                    (b_end << 16) | ((2 * static_cast<uint32_t>(n_sam)) & 0xFFFF));
        }
        f.set_u32(pvoice::kLastSam, static_cast<uint32_t>((n + s32(f, pvoice::kLastSam)) & 15));
        f.set_u32(pvoice::kSample, f.u32(pvoice::kSample) + static_cast<uint32_t>(n));
        f.set_u32(pvoice::kMemIn, f.u32(pvoice::kMemIn) + 9 * static_cast<uint32_t>(frames));
        kiln::ret_u32(ctx, p);
        return;
    }

    n_sam = 16 * frames;
    // Bytes past the end of the wave become samples of silence. With n_left = 0 and 12 frames of
    // which only 45 bytes remain, over is 63, n_over is 112 and 80 samples are decoded; the clear
    // below then starts 160 bytes after op and covers 224 bytes.
    const auto over = std::max<int32_t>(static_cast<int32_t>(f.u32(pvoice::kMemIn) + static_cast<uint32_t>(bytes) -
                                                             (w.u32(wave::kBase) + w.u32(wave::kLen))),
                                        0);
    const int32_t n_over = std::min(16 * (over / 9), n_sam + n_left);
    bytes -= over;
    bool decoded = false;
    if ((n_over & ~15) < n) {
        chunk(n_sam - n_over, bytes, op, f.u32(pvoice::kDecFirst));
        op = advance_output(op) & 0xFFFF;
        kiln::write16(rdram, op_word, static_cast<uint16_t>(op));
        f.set_u32(pvoice::kLastSam, static_cast<uint32_t>((n + s32(f, pvoice::kLastSam)) & 15));
        f.set_u32(pvoice::kSample, f.u32(pvoice::kSample) + static_cast<uint32_t>(n));
        decoded = true;
    } else {
        // The request lies wholly past the end: nothing is decoded, op stays put and the clear
        // starts at op itself.
        f.set_u32(pvoice::kLastSam, 0);
    }
    f.set_u32(pvoice::kMemIn, f.u32(pvoice::kMemIn) + 9 * static_cast<uint32_t>(frames));
    if (n_over != 0) {
        // Past the end of the sample: silence.
        f.set_u32(pvoice::kLastSam, 0);
        const uint32_t start = decoded ? 2 * static_cast<uint32_t>(n_left + n_sam - n_over) : 0;
        p = put(rdram, p, 0x02000000 | ((start + op) & 0xFFFFFF), 2 * static_cast<uint32_t>(n_over));
    }
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_decode_chunk(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = kiln::arg_u32(ctx, 0);
    const kiln::RecordView f{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t tsam = kiln::arg_u32(ctx, 2);
    auto b = kiln::arg_s32(ctx, 3);
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t in = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t flags = kiln::stack_arg_u32(rdram, ctx, 6);
    uint32_t align = 0;
    // With no new bytes to load, the decode command is still sent, as its samples come from the
    // frame already decoded or from the loop state.
    if (b > 0) {
        // The sound driver's DMA routine brings the bytes into RDRAM and says where they are.
        const uint32_t dram =
            kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(f.u32(pvoice::kDma))),
                           {f.u32(pvoice::kMemIn), static_cast<uint32_t>(b), f.u32(pvoice::kDmaState)});
        // The load starts on an 8-byte boundary, so the bytes in front are loaded too and their
        // number goes into the decode command. 99 bytes at an address ending in 5 become 104, sent
        // as 112: the size goes up to the next multiple of 8 even when it already is one.
        align = dram & 7;
        b += static_cast<int32_t>(align);
        const auto ub = static_cast<uint32_t>(b);
        p = put(rdram, p, 0x04000000 | (((ub + 8 - (ub & 7)) & 0xFFF) << 12) | (in & 0xFFF), dram & ~7u);
    }
    // Flag 2 is set after a loop jump; the command naming the loop state has to come before the
    // decode that uses it.
    if (flags & 2) p = put(rdram, p, 0x0F000000, f.u32(pvoice::kLoopState) & 0x1FFFFFFF);
    p = put(rdram, p, 0x01000000 | (f.u32(pvoice::kDecState) & 0xFFFFFF),
            (flags << 28) | ((tsam << 17) & 0x0FFE0000) | (align << 12) | (out & 0xFFF));
    // Cleared once sent. lib_synth_adpcm_pull reads the flag again for each chunk, so only the
    // first decode after a reset carries it.
    f.set_u32(pvoice::kDecFirst, 0);
    kiln::ret_u32(ctx, p);
}

}  // namespace game
