/*
 * Renders one voice from its source stage into mixer commands, written as word pairs at a pointer
 * that each routine takes and hands back advanced. Parameter calls either act on the record and
 * source or append a timed update to a queue. A pull walks that queue, applies the updates that
 * are due and gives them back to the synthesizer's free list. Volume, pan and mix updates only
 * change the record and raise its changed flag; the next sub-frame that renders turns them into
 * volume commands. The rate and volume helpers share one model, in which a ramp multiplies the
 * volume by a fixed factor every eight samples.
 */
#include "synth/stage_envmix.hpp"

#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/event_entries.hpp"
#include "synth/heap.hpp"
#include "synth/stages.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace envmix;

namespace em {
constexpr uint32_t kSource = 0x00;
constexpr uint32_t kState = 0x14;
constexpr uint32_t kPan = 0x18;
constexpr uint32_t kVolume = 0x1A;
constexpr uint32_t kLeft = 0x1C;
constexpr uint32_t kRight = 0x1E;
constexpr uint32_t kDry = 0x20;
constexpr uint32_t kWet = 0x22;
constexpr uint32_t kLeftFrac = 0x24;
constexpr uint32_t kLeftRate = 0x26;
constexpr uint32_t kLeftTarget = 0x28;
constexpr uint32_t kRightFrac = 0x2A;
constexpr uint32_t kRightRate = 0x2C;
constexpr uint32_t kRightTarget = 0x2E;
constexpr uint32_t kRendered = 0x30;
constexpr uint32_t kRampLength = 0x34;
constexpr uint32_t kChanged = 0x38;
constexpr uint32_t kFirst = 0x3C;
constexpr uint32_t kLast = 0x40;
constexpr uint32_t kUnused = 0x44;
constexpr uint32_t kMotion = 0x48;
}  // namespace em

// Volumes are multiplied by an entry and shifted right by 15, so an entry of 0x4000 turns 1000
// into 500. The index is used as given and must lie in 0 to 127.
int32_t eq(const uint8_t* rdram, int32_t i) { return kiln::reads16(rdram, kEqPower + 2 * static_cast<uint32_t>(i)); }
int32_t s16(const kiln::RecordView& r, uint32_t off) { return static_cast<int16_t>(r.u16(off)); }
int32_t s32(const kiln::RecordView& r, uint32_t off) { return static_cast<int32_t>(r.u32(off)); }

uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

// Goes through the stage's own handler, not straight to the source, because codes 4 and 9 must
// also change the motion flag here.
void own_param(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t code, uint32_t value) {
    call_at(rdram, ctx, kLibAudioEnvmixParam, {record, code, value});
}

// With no source connected the parameter is dropped silently.
void source_param(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& r, uint32_t code, uint32_t value) {
    const uint32_t source = r.u32(em::kSource);
    if (source == 0) return;
    const uint32_t handler = kiln::read32(rdram, source + 0x08);
    kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(handler)), {source, code, value});
}

// The volumes travel as doubles in f12 and f14, so the two leading zeros only fill slots the
// callee does not read. The fraction is written at the given address.
int16_t rate(uint8_t* rdram, RegisterContext* ctx, int32_t volume, int32_t target, int32_t length, uint32_t fraction) {
    ctx->f12.d = volume;
    ctx->f14.d = target;
    return static_cast<int16_t>(
        call_at_u32(rdram, ctx, kLibAudioEnvRate, {0, 0, static_cast<uint32_t>(length), fraction}));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_audio_stage_new_e(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t heap = kiln::arg_u32(ctx, 1);
    call_at(rdram, ctx, kLibAudioStageInit, {r.addr, kLibAudioEnvmixPull, kLibAudioEnvmixParam, 4});
    {
        kiln::StackFrame frame(ctx, 0x18);
        r.set_u32(em::kState, call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, 1, 80}));
    }
    r.set_u16(em::kPan, 0);
    // Volumes start at 1 instead of 0 because a multiplying ramp cannot climb from zero.
    for (uint32_t off :
         {em::kVolume, em::kLeft, em::kRight, em::kLeftRate, em::kLeftTarget, em::kRightRate, em::kRightTarget})
        r.set_u16(off, 1);
    for (uint32_t off : {em::kDry, em::kWet, em::kLeftFrac, em::kRightFrac}) r.set_u16(off, 0);
    for (uint32_t off : {em::kRendered, em::kRampLength, em::kFirst, em::kLast, em::kUnused, em::kMotion})
        r.set_u32(off, 0);
    r.set_u32(em::kChanged, 1);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_envmix_param(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t code = kiln::arg_u32(ctx, 1);
    const uint32_t value = kiln::arg_u32(ctx, 2);
    switch (code) {
        case 1:
            r.set_u32(em::kSource, value);
            break;
        case 3:
            // The link is the first word of an update, so the old tail is joined by writing the
            // new address there. The new update's own link must already be 0, or the pull would
            // walk on past it.
            if (r.u32(em::kLast) != 0) {
                kiln::write32(rdram, r.u32(em::kLast), value);
            } else {
                r.set_u32(em::kFirst, value);
            }
            r.set_u32(em::kLast, value);
            break;
        case 4:
            // After a stop, the next sub-frame that renders sets the volumes up afresh, starting
            // from this volume of 1.
            r.set_u32(em::kChanged, 1);
            r.set_u32(em::kMotion, 0);
            r.set_u16(em::kVolume, 1);
            source_param(rdram, ctx, r, 4, value);
            break;
        case 9:
            r.set_u32(em::kMotion, 1);
            source_param(rdram, ctx, r, 9, value);
            break;
        default:
            source_param(rdram, ctx, r, code, value);
            break;
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_envmix_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    auto n = kiln::arg_s32(ctx, 2);
    const uint32_t t = kiln::arg_u32(ctx, 3);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    // Both words live in simulated memory because the sub-frame routine takes their addresses and
    // passes the cursor's on to the source.
    const uint32_t in = frame.base() + 0x20;   // s16 input cursor
    const uint32_t out = frame.base() + 0x24;  // s32 output offset
    kiln::write16(rdram, in, 0);
    kiln::write32(rdram, out, 0);
    uint32_t last = t;
    auto subframe = [&](int32_t c) {
        kiln::StackFrame args(ctx, 0x18);
        p = call_at_u32(rdram, ctx, kLibAudioEnvmixSubframe, {r.addr, in, out, t, static_cast<uint32_t>(c), p});
    };
    while (r.u32(em::kFirst) != 0) {
        const kiln::RecordView u{rdram, r.u32(em::kFirst)};
        // The distance runs from the previous update, not the block start, and the unsigned
        // subtraction keeps it right when the sample clock wraps. For a block at time 1000,
        // updates at 1040 and 1080 give 40 and 40.
        const auto s = static_cast<int32_t>(u.u32(synth::update::kTime) - last);
        last = u.u32(synth::update::kTime);
        // An update exactly at the end of the block is still handled now; a later one stays at the
        // head of the queue.
        if (s > n) break;
        const auto type = static_cast<int16_t>(u.u16(synth::update::kType));
        const uint32_t value = u.u32(synth::update::kValue);
        switch (type) {
            case 0: {
                kiln::write32(rdram, value + 0xD8, 0);
                kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(kLibListMove)),
                           {kiln::read32(rdram, kSynthRecord), value});
                break;
            }
            case 11:
            case 12:
            case 16: {
                // Samples before the update need the old settings, so they are rendered before the
                // record changes.
                subframe(s);
                // A ramp still under way has no stored current volume, so it is recomputed from
                // the rate and the samples rendered so far.
                if (s32(r, em::kRendered) < s32(r, em::kRampLength)) {
                    auto volume_at = [&](uint32_t current, uint32_t ri, uint32_t rf) {
                        ctx->f12.fl = static_cast<float>(s16(r, current));
                        const float v = call_at_f32(rdram, ctx, kLibAudioEnvVolume,
                                                    {0, r.u32(em::kRendered), r.u16(ri), r.u16(rf)});
                        r.set_u16(current, static_cast<uint16_t>(kiln::trunc_w(v)));
                    };
                    volume_at(em::kLeft, em::kLeftRate, em::kLeftFrac);
                    volume_at(em::kRight, em::kRightRate, em::kRightFrac);
                } else {
                    // The ramp is over, so each side stands at its target, worked out before the
                    // new pan or volume is stored. Left uses the entry at pan, right the mirrored
                    // one at 127 - pan.
                    const int32_t volume = s16(r, em::kVolume), pan = s16(r, em::kPan);
                    r.set_u16(em::kLeftTarget, static_cast<uint16_t>((volume * eq(rdram, pan)) >> 15));
                    r.set_u16(em::kRightTarget, static_cast<uint16_t>((volume * eq(rdram, 127 - pan)) >> 15));
                    r.set_u32(em::kRendered, r.u32(em::kRampLength));
                    r.set_u16(em::kLeft, r.u16(em::kLeftTarget));
                    r.set_u16(em::kRight, r.u16(em::kRightTarget));
                }
                // Zero would stay zero under every multiplication, so a silent side is lifted to
                // 1.
                if (r.u16(em::kLeft) == 0) r.set_u16(em::kLeft, 1);
                if (r.u16(em::kRight) == 0) r.set_u16(em::kRight, 1);
                if (type == 12) {
                    r.set_u16(em::kPan, static_cast<uint16_t>(value));
                } else if (type == 11) {
                    r.set_u32(em::kRendered, 0);
                    // Squaring bends the curve: 0x4000, half the range, becomes 0x2000, a quarter.
                    r.set_u16(em::kVolume, static_cast<uint16_t>((value * value) >> 15));
                    r.set_u32(em::kRampLength, u.u32(synth::update::kValue2));
                } else {
                    r.set_u16(em::kDry, static_cast<uint16_t>(eq(rdram, static_cast<int32_t>(value))));
                    r.set_u16(em::kWet, static_cast<uint16_t>(eq(rdram, 127 - static_cast<int32_t>(value))));
                }
                r.set_u32(em::kChanged, 1);
                break;
            }
            case 13: {
                // The source gets its settings, codes 8 and 5, before the start in code 9. No
                // sub-frame comes first, so the span before this update adds no commands.
                if (u.u16(synth::update::kUnity) != 0) own_param(rdram, ctx, r.addr, 8, 0);
                own_param(rdram, ctx, r.addr, 5, u.u32(synth::update::kStartWave));
                own_param(rdram, ctx, r.addr, 9, 0);
                r.set_u32(em::kChanged, 1);
                r.set_u32(em::kRendered, 0);
                r.set_u32(em::kRampLength, u.u32(synth::update::kAttack));
                // One word packs three settings: a signed volume in the upper half, then a byte of
                // pan and a byte of mix. 0x4000407F gives volume 0x2000 after squaring, pan 64 and
                // mix 127.
                const int32_t v = static_cast<int16_t>(u.u16(synth::update::kValue2));
                const int32_t volume = (v * v) >> 15;
                r.set_u16(em::kVolume, static_cast<uint16_t>(volume));
                const int32_t pan = u.u8(synth::update::kValue2 + 2);
                const int32_t mix = u.u8(synth::update::kValue2 + 3);
                r.set_u16(em::kPan, static_cast<uint16_t>(pan));
                r.set_u16(em::kDry, static_cast<uint16_t>(eq(rdram, mix)));
                r.set_u16(em::kWet, static_cast<uint16_t>(eq(rdram, 127 - mix)));
                // An attack climbs from 1 over its length, while a length of 0 puts both sides at
                // their targets at once.
                if (r.u32(em::kRampLength) != 0) {
                    r.set_u16(em::kLeft, 1);
                    r.set_u16(em::kRight, 1);
                } else {
                    r.set_u16(em::kLeft, static_cast<uint16_t>((volume * eq(rdram, pan)) >> 15));
                    r.set_u16(em::kRight, static_cast<uint16_t>((eq(rdram, 127 - pan) * volume) >> 15));
                }
                source_param(rdram, ctx, r, 7, value);
                break;
            }
            case 14:
                if (u.u16(synth::update::kUnity) != 0) own_param(rdram, ctx, r.addr, 8, 0);
                own_param(rdram, ctx, r.addr, 5, value);
                own_param(rdram, ctx, r.addr, 9, 0);
                break;
            case 15:
                // Rendering comes first because code 4 clears motion, after which sub-frames write
                // nothing.
                subframe(s);
                own_param(rdram, ctx, r.addr, 4, 0);
                break;
            default:
                subframe(s);
                own_param(rdram, ctx, r.addr, static_cast<uint32_t>(static_cast<int32_t>(type)), value);
                break;
        }
        // The offset moves even for types that rendered nothing: after a start 80 samples in,
        // output begins at byte 160. The input cursor moves only with rendered samples.
        kiln::write32(rdram, out, kiln::read32(rdram, out) + 2 * static_cast<uint32_t>(s));
        n -= s;
        const uint32_t next = u.u32(synth::update::kNext);
        r.set_u32(em::kFirst, next);
        // An empty queue must forget its tail too, or the next append would write its link into an
        // update already given back.
        if (next == 0) r.set_u32(em::kLast, 0);
        const uint32_t synth_record = kiln::read32(rdram, kSynthRecord);
        // The update joins the free list at its head. This rewrites its link word, which is why
        // the next update was read beforehand.
        u.set_u32(synth::update::kNext, kiln::read32(rdram, synth_record + 0x2C));
        kiln::write32(rdram, synth_record + 0x2C, u.addr);
    }
    subframe(n);
    // Holding the count at the ramp length keeps a finished ramp recognisable as finished, however
    // many blocks follow.
    if (s32(r, em::kRampLength) < s32(r, em::kRendered)) r.set_u32(em::kRendered, r.u32(em::kRampLength));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_envmix_subframe(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t in = kiln::arg_u32(ctx, 1);
    const uint32_t out_word = kiln::arg_u32(ctx, 2);
    const uint32_t t = kiln::arg_u32(ctx, 3);
    const auto c = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 5);
    // A stopped voice or an empty span leaves the counters and the changed flag alone, so a
    // pending setup waits for the first samples really rendered.
    if (r.u32(em::kMotion) != 1 || c == 0) {
        kiln::ret_u32(ctx, p);
        return;
    }
    {
        const uint32_t source = r.u32(em::kSource);
        kiln::StackFrame frame(ctx, 0x18);
        // The source's commands must precede the mix that consumes their output. The cursor is
        // read only after this call because the source is given its address.
        p = kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(kiln::read32(rdram, source + 0x04))),
                           {source, in, static_cast<uint32_t>(c), t, p});
    }
    const uint32_t out = kiln::read32(rdram, out_word);
    const auto cursor = static_cast<uint32_t>(kiln::read16(rdram, in));
    // Positions and counts are in bytes, two per sample. The four output areas start 0x140 bytes
    // apart, room for 160 samples, so a longer block would run into the next area.
    p = put(rdram, p, 0x08000000 | cursor,
            (((out + 0x440) & 0xFFFF) << 16) | ((2 * static_cast<uint32_t>(c)) & 0xFFFF));
    p = put(rdram, p, 0x08080000 | ((out + 0x580) & 0xFFFF),
            (((out + 0x6C0) & 0xFFFF) << 16) | ((out + 0x800) & 0xFFFF));
    const uint32_t state = call_at_u32(rdram, ctx, kOsVirtualToPhysical, {r.u32(em::kState)});
    if (r.u32(em::kChanged) == 1) {
        r.set_u32(em::kChanged, 0);
        const int32_t volume = s16(r, em::kVolume), pan = s16(r, em::kPan);
        const int32_t length = s32(r, em::kRampLength);
        r.set_u16(em::kLeftTarget, static_cast<uint16_t>((volume * eq(rdram, pan)) >> 15));
        // Order matters: the target is stored before the rate that depends on it, and the rate
        // call fills in the fraction that the command below packs beside it. Rate 1 with fraction
        // 0x8000 goes out as 0x00018000.
        r.set_u16(em::kLeftRate, static_cast<uint16_t>(rate(rdram, ctx, s16(r, em::kLeft), s16(r, em::kLeftTarget),
                                                            length, r.addr + em::kLeftFrac)));
        r.set_u16(em::kRightTarget, static_cast<uint16_t>((volume * eq(rdram, 127 - pan)) >> 15));
        r.set_u16(em::kRightRate, static_cast<uint16_t>(rate(rdram, ctx, s16(r, em::kRight), s16(r, em::kRightTarget),
                                                             length, r.addr + em::kRightFrac)));
        p = put(rdram, p, 0x09060000 | r.u16(em::kLeft), 0);
        p = put(rdram, p, 0x09040000 | r.u16(em::kRight), 0);
        p = put(rdram, p, 0x09020000 | r.u16(em::kLeftTarget),
                (uint32_t{r.u16(em::kLeftRate)} << 16) | r.u16(em::kLeftFrac));
        p = put(rdram, p, 0x09000000 | r.u16(em::kRightTarget),
                (uint32_t{r.u16(em::kRightRate)} << 16) | r.u16(em::kRightFrac));
        p = put(rdram, p, 0x09080000 | r.u16(em::kDry), r.u16(em::kWet));
        // The flag byte is 9 after fresh volumes and 8 otherwise, when the mixer carries on from
        // its saved state.
        p = put(rdram, p, 0x03090000, state);
    } else {
        p = put(rdram, p, 0x03080000, state);
    }
    kiln::write16(rdram, in, static_cast<uint16_t>(cursor + 2 * static_cast<uint32_t>(c)));
    r.set_u32(em::kRendered, r.u32(em::kRendered) + static_cast<uint32_t>(c));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_env_rate(uint8_t* rdram, RegisterContext* ctx) {
    double vol = ctx->f12.d;
    double tgt = ctx->f14.d;
    const auto c = kiln::arg_s32(ctx, 2);
    const uint32_t fraction = kiln::arg_u32(ctx, 3);
    // Without a length there is nothing to spread, so the factor is the largest possible when
    // rising or level and 0 when falling.
    if (c == 0) {
        const bool up = tgt >= vol;
        kiln::write16(rdram, fraction, up ? 0xFFFF : 0);
        kiln::ret_u32(ctx, up ? 0x7FFF : 0);
        return;
    }
    // Both ends are kept positive so that their ratio has a logarithm.
    if (tgt < 1.0) tgt = 1.0;
    if (vol <= 0.0) vol = 1.0;
    const auto q = static_cast<uint32_t>(kiln::trunc_w((1.0 / c) * 1073741824.0));
    uint32_t exponent_word = 0;
    double m = 0;
    {
        kiln::StackFrame frame(ctx, 0x20);
        exponent_word = frame.base() + 0x18;
        ctx->f12.d = tgt / vol;
        call_at(rdram, ctx, kLibAudioSplitExponent, {0, 0, exponent_word});
        m = ctx->f0.d;
        const auto e = kiln::reads32(rdram, exponent_word);
        // The mantissa lies in [0.5, 1), so i runs from 8 to 15 and the table index from 0 to 7. A
        // ratio of 3 splits into 0.75 and exponent 2, which picks entry 4.
        const int32_t i = kiln::trunc_w(m * 16.0);
        const double a = kiln::readf64(rdram, kRateTable + 8 * static_cast<uint32_t>(i - 8)) + e;
        m = a;
    }
    // With x for the scaled logarithm, b is 1 + x / 2^30. Raising it to q, which is 2^30 / c or
    // 6710886 for 160 samples, comes close to e^(x / c), the factor for one sample.
    double b = m * kiln::readf64(rdram, kRateScale) / 1073741824.0 + 1.0;
    double f = 1.0;
    for (uint32_t bits = q; bits != 0; bits >>= 1) {
        if ((bits & 1) != 0) f *= b;
        if ((bits >> 1) != 0) b *= b;
    }
    double r = f;
    // Three squarings give the eighth power, matching the eight-sample steps that
    // lib_audio_env_volume counts.
    for (int k = 0; k < 3; ++k) r *= r;
    const auto result = static_cast<int16_t>(kiln::trunc_w(r));
    const double whole = static_cast<double>(static_cast<float>(result));
    kiln::write16(rdram, fraction,
                  static_cast<uint16_t>(kiln::trunc_w(kiln::readf64(rdram, kFractionScale) * (r - whole))));
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_env_volume(uint8_t*, RegisterContext* ctx) {
    const float vol = ctx->f12.fl;
    const auto s = kiln::arg_s32(ctx, 1);
    const auto ri = kiln::arg_s32(ctx, 2);
    const uint32_t rf = kiln::arg_u32(ctx, 3) & 0xFFFF;
    // Only whole groups of eight samples count: 7 leave the volume unchanged and 23 make two
    // steps.
    const auto k = static_cast<uint32_t>(s >> 3);
    if (k == 0) {
        kiln::ret_f32(ctx, vol);
        return;
    }
    float g =
        (static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(ri) << 16)) + static_cast<float>(rf)) / 65536.0f;
    float p = 1.0f;
    uint32_t bits = k;
    // Raises g to the power k bit by bit. Two steps at a rate of 2 turn 10 into 40.
    for (int i = 0; i < 32 && bits != 0; ++i, bits >>= 1) {
        if ((bits & 1) != 0) p *= g;
        if ((bits >> 1) != 0) g *= g;
    }
    kiln::ret_f32(ctx, p * vol);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_split_exponent(uint8_t* rdram, RegisterContext* ctx) {
    const double x = ctx->f12.d;
    const uint32_t exponent_word = kiln::arg_u32(ctx, 2);
    int32_t exponent = 0;
    // Zero has to leave early, because doubling would never bring it up to 0.5.
    if (x == 0.0) {
        kiln::write32(rdram, exponent_word, 0);
        kiln::ret_f64(ctx, x);
        return;
    }
    double m = x < 0 ? -x : x;
    // Works on the magnitude and restores the sign at the end: 3.0 halves twice to 0.75 with
    // exponent 2, and -0.3 gives -0.6 with exponent -1.
    while (m >= 1.0) {
        m *= 0.5;
        ++exponent;
    }
    while (m < 0.5) {
        m *= 2.0;
        --exponent;
    }
    kiln::write32(rdram, exponent_word, static_cast<uint32_t>(exponent));
    kiln::ret_f64(ctx, x > 0 ? m : -m);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_scale_pow2(uint8_t*, RegisterContext* ctx) {
    const double x = ctx->f12.d;
    const uint32_t k = kiln::arg_u32(ctx, 2);
    if (k == 0) {
        kiln::ret_f64(ctx, x);
        return;
    }
    // The factor passes through a signed 32-bit integer and only the low five bits of k count, so
    // 3 gives 8, 33 gives 2 and 31 gives a negative factor.
    kiln::ret_f64(ctx, x * static_cast<double>(static_cast<int32_t>(1u << (k & 31))));
}

}  // namespace game
