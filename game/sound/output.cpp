/*
 * Turns a sound channel's record into the volume, pan and pitch of its synthesizer voice. The
 * envelope, lane and pan sweep steps advance values kept in the record, while vibrato and trill
 * return pitch offsets; snd_update_volume and snd_update_pitch then combine the values and call
 * the synthesizer when a result differs from the last one. Channel clocks count 256 units per
 * tick, and their order is judged by signed differences. snd_note_envelope_start and
 * snd_pan_sweep_restart work from kNoteStart, so the note's start must be stored before they run.
 */
#include "sound/output.hpp"

#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "synth/voice_updates.hpp"
#include "system/calls.hpp"
#include "system/libm.hpp"

namespace game {

namespace {

using namespace sound;

// The signed result survives wrap-around of the clock: 0x00000010 against a mark of 0xFFFFFFF0
// gives 32.
int32_t since(const kiln::RecordView& c, uint32_t clock_field) {
    return static_cast<int32_t>(c.u32(ch::kClock) - c.u32(clock_field));
}

// Steps of the envelope since a mark: whole delta units, scaled by the step factor.
uint32_t steps_since(const kiln::RecordView& c, uint32_t mark) {
    // A factor of 1024 leaves the tick count as it is; with 512, 2560 clock units are 10 ticks and
    // give 5 steps.
    return (((c.u32(ch::kClock) - mark) >> 8) * c.u32(ch::kStepFactor)) >> 10;
}

// One lane entry: a value held one tick, or (0x80 + value, length) held length + 2 ticks.
uint32_t lane_entry(const uint8_t* rdram, uint32_t p, uint32_t& value, uint32_t& ticks) {
    // Byte 0x40 is value 64 for one tick; 0xC0 with length 3 is the same value for five ticks. The
    // length is stored less 2 because a single tick has the short form.
    const uint8_t b = kiln::read8(rdram, p);
    if (b < 0x80) {
        value = b;
        ticks = 1;
        return p + 1;
    }
    value = b - 0x80u;
    uint32_t d = 0;
    p = read_var(rdram, p + 1, d);
    ticks = d + 2;
    return p;
}

// Catches the lane up with the channel one tick at a time: with the lane clock at 0 and the
// channel at 1000 it makes four passes and stops at 1024. An entry is read when the wait count
// falls to 0, so a wait of 1 makes the next tick read. The lane pointer must be valid, as no end
// mark is looked for here.
void lane_step(uint8_t* rdram, const kiln::RecordView& c, uint32_t pointer, uint32_t clock, uint32_t wait, bool bend) {
    while (static_cast<int32_t>(c.u32(clock) - c.u32(ch::kClock)) < 0) {
        c.set_u32(clock, c.u32(clock) + 256);
        c.set_u16(wait, static_cast<uint16_t>(c.u16(wait) - 1));
        if (c.u16(wait) != 0) continue;
        uint32_t value = 0;
        uint32_t ticks = 0;
        c.set_u32(pointer, lane_entry(rdram, c.u32(pointer), value, ticks));
        c.set_u16(wait, static_cast<uint16_t>(ticks));
        if (bend) {
            // kBendValue keeps the centred value without the range; kBend has the range of this
            // moment, so a later range change reaches it with the next entry read.
            const auto bend_value = static_cast<float>(static_cast<double>(value) - kiln::readf64(rdram, kBendCentre));
            c.set_f32(ch::kBendValue, bend_value);
            c.set_f32(ch::kBend, c.f32(ch::kBendRange) * bend_value);
        } else {
            c.set_u8(ch::kVolume, static_cast<uint8_t>(value));
        }
    }
}

}  // namespace

// A voice already sounding for the channel is stopped before the new wave starts. The pending wave
// is cleared even when there is no voice, so the note is not started late.
[[gnu::noinline, gnu::noipa]] void snd_voice_start(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t voice = voice_or_none(rdram, kiln::arg_s32(ctx, 1));
    if (voice != 0) {
        if (c.u8(ch::kPlaying) != 0) call_at(rdram, ctx, kLibSynthStopVoice, {voice});
        c.set_u8(ch::kPlaying, 1);
        call_at(rdram, ctx, kLibSynthStartVoice, {voice, c.u32(ch::kPendingWave)});
    }
    c.set_u32(ch::kPendingWave, 0);
}

[[gnu::noinline, gnu::noipa]] void snd_update_volume(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t voice = voice_or_none(rdram, kiln::arg_s32(ctx, 1));
    const uint32_t product =
        uint32_t{c.u8(ch::kVolume)} * c.u8(ch::kEnvLevel) * c.u8(ch::kVelocity) * c.u16(ch::kVolumeScale);
    // The clamp holds the scaled product within 15 bits. Factors 127, 127, 127 and 128 multiply to
    // 262193024, which the shift turns into 32005.
    uint32_t v = product >> 13;
    if (v >= 0x8000) v = 0x7FFF;
    const uint32_t master = kiln::read16(rdram, c.u32(ch::kEffectSet) == 0 ? kMusicVolume : kSfxVolume);
    v = (v * master) >> 15;
    // A lifetime of -1 means no fade. Otherwise the volume falls in proportion: 20000 with 30 left
    // of a fade length of 120 gives 5000. The fade length must not be 0 then.
    if (static_cast<int32_t>(c.u32(ch::kLifetime)) != -1) v = (v * c.u32(ch::kLifetime)) / c.u32(ch::kFadeLength);
    // The new value is recorded even without a voice, so an unchanged volume is not sent later
    // when one is present; the pan below works the same way.
    if (static_cast<int16_t>(v) != static_cast<int16_t>(c.u16(ch::kLastVolume))) {
        c.set_u16(ch::kLastVolume, static_cast<uint16_t>(v));
        if (voice != 0)
            call_at(rdram, ctx, kLibSynthSetVolume, {voice, v & 0xFFFF, kiln::read32(rdram, kMicrosPerTick)});
    }
    // A pan scale of 128 leaves the pan unchanged; 64 turns 100 into 50. The mask wraps larger
    // results instead of clamping them.
    const uint32_t pan = ((uint32_t{c.u16(ch::kPanScale)} * c.u8(ch::kPan)) >> 7) & 0x7F;
    if (pan != c.u8(ch::kLastPan)) {
        c.set_u8(ch::kLastPan, static_cast<uint8_t>(pan));
        if (voice != 0) call_at(rdram, ctx, kLibSynthSetPan, {voice, pan});
    }
}

[[gnu::noinline, gnu::noipa]] void snd_update_pitch(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t voice = voice_or_none(rdram, kiln::arg_s32(ctx, 1));
    const float modulation = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    float q = c.f32(ch::kNotePitch);
    const uint32_t glide = c.u8(ch::kGlideTime);
    if (glide != 0) {
        const uint32_t elapsed = c.u16(ch::kElapsed);
        if (glide < elapsed) {
            c.set_f32(ch::kGlidePitch, q);
        } else {
            const float start = c.f32(ch::kGlideStart);
            // Moves in a straight line from the start pitch to the note's: from 60 to 64 over 8,
            // an elapsed count of 2 gives 61. A glide time of 0 never reaches this division.
            q = (q - start) / static_cast<float>(glide) * static_cast<float>(elapsed) + start;
            c.set_f32(ch::kGlidePitch, q);
        }
    }
    const float p = modulation + c.f32(ch::kBend) + q;
    if (p == c.f32(ch::kLastPitch)) return;
    c.set_f32(ch::kLastPitch, p);
    ctx->f12.fl = static_cast<float>(kiln::readf64(rdram, kPitchScale) * static_cast<double>(p));
    float ratio = call_at_f32(rdram, ctx, kSndPitchRatio);
    // Too high a ratio is replaced by 2.0 and the note is silenced, since a velocity of 0 makes
    // the whole product in snd_update_volume 0.
    if (static_cast<double>(ratio) > kiln::readf64(rdram, kPitchRatioLimit)) {
        ratio = 2.0f;
        c.set_u8(ch::kVelocity, 0);
    }
    if (voice != 0) call_at(rdram, ctx, kLibSynthSetPitch, {voice, std::bit_cast<uint32_t>(ratio)});
}

// Evaluates a sixth-degree polynomial in the magnitude of x, with one coefficient set for each
// sign. Powers are formed in float and terms summed in double, so regrouping the arithmetic can
// change the last bits of the result.
[[gnu::noinline, gnu::noipa]] void snd_pitch_ratio(uint8_t* rdram, RegisterContext* ctx) {
    const float x = ctx->f12.fl;
    if (x == 0.0f) {
        kiln::ret_f32(ctx, 1.0f);
        return;
    }
    const float a = x > 0.0f ? x : -x;
    const float a2 = a * a;
    const float a3 = a2 * a;
    const float a4 = a3 * a;
    const float a5 = a4 * a;
    const float a6 = a5 * a;
    auto poly = [&](uint32_t first4, uint32_t c0, uint32_t c5, uint32_t c6) {
        double sum = kiln::readf64(rdram, c0);
        sum += kiln::readf64(rdram, first4) * static_cast<double>(a);
        sum += kiln::readf64(rdram, first4 + 8) * static_cast<double>(a2);
        sum += kiln::readf64(rdram, first4 + 16) * static_cast<double>(a3);
        sum += kiln::readf64(rdram, first4 + 24) * static_cast<double>(a4);
        sum += kiln::readf64(rdram, c5) * static_cast<double>(a5);
        sum += kiln::readf64(rdram, c6) * static_cast<double>(a6);
        return sum;
    };
    if (x > 0.0f) {
        kiln::ret_f32(ctx, static_cast<float>(poly(kRatioUp, kRatioUpC0, kRatioUpC5, kRatioUpC6)));
    } else {
        // Dividing the constant term by the polynomial makes the ratio approach 1 as x nears 0
        // from below, in line with the exact 1.0 returned for 0.
        const double q = poly(kRatioDown, kRatioDownD0, kRatioDownD5, kRatioDownD6);
        kiln::ret_f32(ctx, static_cast<float>(kiln::readf64(rdram, kRatioDownD0) / q));
    }
}

[[gnu::noinline, gnu::noipa]] void snd_note_envelope_start(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    uint32_t release = 0;
    if (c.u16(ch::kEventLength) == kHoldLength) {
        // The largest distance the signed test in snd_envelope_step still sees as the future, so a
        // held note is not released by its length.
        release = c.u32(ch::kNoteStart) + 0x7FFFFFFFu;
    } else if (c.u16(ch::kGate) != 0) {
        // The gate counts ticks from the note's start: a start of 4096 and a gate of 10 give 6656.
        // Without a gate the release comes kReleaseGap ticks before the next event.
        release = c.u32(ch::kNoteStart) + uint32_t{c.u16(ch::kGate)} * 256;
    } else {
        release = c.u32(ch::kNextEvent) - uint32_t{c.u16(ch::kReleaseGap)} * 256;
    }
    c.set_u32(ch::kReleaseClock, release);
    c.set_u8(ch::kEnvPhase, 1);
    c.set_u8(ch::kEnvLevel, c.u8(ch::kEnvStart));
    c.set_u8(ch::kEnvCountdown, c.u8(ch::kEnvInterval));
}

[[gnu::noinline, gnu::noipa]] void snd_envelope_step(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    // Release can interrupt phases 1 to 3, and the phase test lets it begin once per note. The
    // countdown of 1 reaches 0 just below, so the release phase is evaluated in this same call.
    if (since(c, ch::kReleaseClock) > 0 && c.u8(ch::kEnvPhase) < 4) {
        c.set_u8(ch::kEnvPhase, 4);
        c.set_u8(ch::kEnvCountdown, 1);
        c.set_u8(ch::kReleaseLevel, c.u8(ch::kEnvLevel));
    }
    // The level is recomputed once per kEnvInterval calls. An interval of 0 wraps to 255 here and
    // so acts as 256.
    c.set_u8(ch::kEnvCountdown, static_cast<uint8_t>(c.u8(ch::kEnvCountdown) - 1));
    if (c.u8(ch::kEnvCountdown) != 0) return;
    c.set_u8(ch::kEnvCountdown, c.u8(ch::kEnvInterval));
    int32_t level = c.u8(ch::kEnvLevel);
    switch (c.u8(ch::kEnvPhase)) {
        case 1: {
            const uint32_t t = steps_since(c, c.u32(ch::kNoteStart));
            if (t < c.u8(ch::kEnvTime1)) {
                // Computed from the note's start, not added to the last level, so rounding does
                // not build up: rate 4.0 at step 10 from level 20 gives 60.
                level = kiln::trunc_w(c.f32(ch::kRate1) * static_cast<float>(t)) + c.u8(ch::kEnvStart);
            } else {
                c.set_u8(ch::kEnvPhase, 2);
                level = c.u8(ch::kEnvLevel1);
            }
            break;
        }
        case 2: {
            const uint32_t units = (c.u32(ch::kClock) - c.u32(ch::kNoteStart)) >> 8;
            const uint32_t t = ((units - c.u8(ch::kEnvTime1)) * c.u32(ch::kStepFactor)) >> 10;
            if (t < c.u8(ch::kEnvTime2)) {
                level = kiln::trunc_w(c.f32(ch::kRate2) * static_cast<float>(t)) + c.u8(ch::kEnvLevel1);
            } else {
                c.set_u8(ch::kEnvPhase, 3);
                level = c.u8(ch::kEnvLevel2);
            }
            break;
        }
        case 4: {
            const uint32_t t = steps_since(c, c.u32(ch::kReleaseClock));
            if (t < c.u8(ch::kEnvReleaseTime)) {
                const int32_t from = c.u8(ch::kReleaseLevel);
                // Falls from the level captured at release: from 100 with rate 0.125, step 4 gives
                // 50.
                level =
                    from - kiln::trunc_w(static_cast<float>(from) * (c.f32(ch::kReleaseRate) * static_cast<float>(t)));
            } else {
                c.set_u8(ch::kEnvPhase, 5);
                level = 0;
            }
            break;
        }
        // Phases 3 and 5 hold the level they were entered with.
        default:
            break;
    }
    c.set_u8(ch::kEnvLevel, static_cast<uint8_t>(level));
}

[[gnu::noinline, gnu::noipa]] void snd_lane_volume_step(uint8_t* rdram, RegisterContext* ctx) {
    lane_step(rdram, {rdram, kiln::arg_u32(ctx, 0)}, ch::kVolumeLane, ch::kVolumeLaneClock, ch::kVolumeLaneWait, false);
}

[[gnu::noinline, gnu::noipa]] void snd_lane_bend_step(uint8_t* rdram, RegisterContext* ctx) {
    lane_step(rdram, {rdram, kiln::arg_u32(ctx, 0)}, ch::kBendLane, ch::kBendLaneClock, ch::kBendLaneWait, true);
}

[[gnu::noinline, gnu::noipa]] void snd_pan_sweep_restart(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    c.set_u8(ch::kPanSweepFraction, 0);
    c.set_u32(ch::kPanSweepClock, c.u32(ch::kNoteStart));
    // Bit 6 is set for pans 64 to 127, so a note in the upper half sweeps down first and one in
    // the lower half sweeps up.
    c.set_u8(ch::kPanSweepDown, c.u8(ch::kPan) & 0x40);
}

[[gnu::noinline, gnu::noipa]] void snd_pan_sweep_step(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    if (c.u8(ch::kPanSweepRate) == 0) return;
    while (static_cast<int32_t>(c.u32(ch::kPanSweepClock) - c.u32(ch::kClock)) < 0) {
        // The rate is in 64ths of a pan step per tick: fraction 50 plus rate 30 is 80, which moves
        // the pan by one and leaves 16.
        const uint32_t f = uint32_t{c.u8(ch::kPanSweepFraction)} + c.u8(ch::kPanSweepRate);
        c.set_u32(ch::kPanSweepClock, c.u32(ch::kPanSweepClock) + 256);
        if (f < 64) {
            c.set_u8(ch::kPanSweepFraction, static_cast<uint8_t>(f));
            continue;
        }
        c.set_u8(ch::kPanSweepFraction, static_cast<uint8_t>(f & 63));
        const uint32_t k = f >> 6;
        if (c.u8(ch::kPanSweepDown) != 0) {
            const auto pan = static_cast<uint8_t>(c.u8(ch::kPan) - k);
            c.set_u8(ch::kPan, pan);
            // A step past 0 wraps the byte, for example 1 - 3 = 254, which reads as -2 when
            // signed; the pan is then set to 0 and the sweep turns upward.
            if (static_cast<int8_t>(pan) <= 0) {
                c.set_u8(ch::kPan, 0);
                c.set_u8(ch::kPanSweepDown, 0);
            }
        } else {
            const uint32_t pan = c.u8(ch::kPan) + k;
            c.set_u8(ch::kPan, static_cast<uint8_t>(pan));
            if (pan >= 128) {
                c.set_u8(ch::kPan, 127);
                c.set_u8(ch::kPanSweepDown, 1);
            }
        }
    }
}

// Returns 0 until the elapsed count passes the delay, then takes the phase from the ticks since: a
// step of 0.25, a delay of 10 and an elapsed count of 14 give 1.0. kLastVibrato keeps its old
// value while 0 is returned.
[[gnu::noinline, gnu::noipa]] void snd_vibrato_value(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t elapsed = c.u16(ch::kElapsed);
    const uint32_t delay = c.u8(ch::kVibratoDelay);
    if (c.u8(ch::kVibratoRate) == 0 || !(delay < elapsed)) {
        kiln::ret_f32(ctx, 0.0f);
        return;
    }
    ctx->f12.fl = c.f32(ch::kVibratoStep) * static_cast<float>(elapsed - delay);
    const float sine = call_at_f32(rdram, ctx, kLibFloatPoly);
    const float offset = c.f32(ch::kVibratoDepth) * sine;
    c.set_f32(ch::kLastVibrato, offset);
    kiln::ret_f32(ctx, offset);
}

// Each call counts as one step. With up 3, down 2 and interval 12 the result is 12 for three
// calls, then 0 for two. kTrillUp also switches the trill on; at 0 the stored offset is returned
// unchanged. The offset byte is signed, so 0xFE lowers the pitch by 2.
[[gnu::noinline, gnu::noipa]] void snd_trill_value(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView c{rdram, kiln::arg_u32(ctx, 0)};
    if (c.u8(ch::kTrillUp) != 0) {
        c.set_u8(ch::kTrillCountdown, static_cast<uint8_t>(c.u8(ch::kTrillCountdown) - 1));
        if (c.u8(ch::kTrillCountdown) == 0) {
            if (c.u8(ch::kTrillOffset) != 0) {
                c.set_u8(ch::kTrillOffset, 0);
                c.set_u8(ch::kTrillCountdown, c.u8(ch::kTrillDown));
            } else {
                c.set_u8(ch::kTrillOffset, c.u8(ch::kTrillInterval));
                c.set_u8(ch::kTrillCountdown, c.u8(ch::kTrillUp));
            }
        }
    }
    kiln::ret_f32(ctx, static_cast<float>(static_cast<int8_t>(c.u8(ch::kTrillOffset))));
}

}  // namespace game
