/*
 * Carries out the commands in a channel's note stream. Each handler takes the channel in a0 and
 * the address of its first argument byte in a1, changes fields of the channel record, and returns
 * in v0 the address where reading goes on; the end command returns 0. A handler must step over its
 * arguments even when it ignores them, or the next argument byte would be read as a command. State
 * between commands is kept in the channel, apart from the random seed. Tempo and sub-sound
 * commands also change other channels.
 */
#include "sound/commands.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/channels.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "synth/fx_presets.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace sound;

// Passed to load_envelope for envelopes picked from a sequence's table; inline envelopes use a
// different scale.
constexpr uint32_t kSelectEnvelopeScale = 0x80077600;

// The two arguments common to all handlers, taken from the registers before a nested call can
// overwrite them.
struct Command {
    kiln::RecordView c;
    uint32_t p;  // first argument byte
    uint8_t* rdram;

    uint8_t byte(uint32_t i) const { return kiln::read8(rdram, p + i); }
    // High byte first, read bytewise because arguments can lie at odd addresses: 0x01 0x20 gives
    // 0x120.
    uint32_t w16(uint32_t i) const { return (uint32_t{byte(i)} << 8) | byte(i + 1); }
};

Command command(uint8_t* rdram, RegisterContext* ctx) {
    return {{rdram, kiln::arg_u32(ctx, 0)}, kiln::arg_u32(ctx, 1), rdram};
}

// Sets one byte field from the argument byte; v0 past it.
void byte_field(uint8_t* rdram, RegisterContext* ctx, uint32_t field) {
    const Command k = command(rdram, ctx);
    k.c.set_u8(field, k.byte(0));
    kiln::ret_u32(ctx, k.p + 1);
}

// Sets one byte field to a constant; no argument.
void flag_field(uint8_t* rdram, RegisterContext* ctx, uint32_t field, uint8_t value) {
    const Command k = command(rdram, ctx);
    k.c.set_u8(field, value);
    kiln::ret_u32(ctx, k.p);
}

// base + a random value within range, low 8 bits, into a byte field.
void random_field(uint8_t* rdram, RegisterContext* ctx, uint32_t field) {
    const Command k = command(rdram, ctx);
    // The first byte is the range and the second the base. The random part is centred on 0, so
    // range 20 and base 64 give about 54 to 74; a sum below 0 or above 255 wraps.
    const uint32_t r = call_at_u32(rdram, ctx, kSndRandom, {k.byte(0)});
    k.c.set_u8(field, static_cast<uint8_t>(k.byte(1) + r));
    kiln::ret_u32(ctx, k.p + 2);
}

// The arguments are delay, rate and depth. The step is a constant divided by the rate, so doubling
// the rate byte halves the step. The inverted form negates the depth and has its own two
// constants.
void vibrato(uint8_t* rdram, RegisterContext* ctx, bool inverted) {
    const Command k = command(rdram, ctx);
    const uint8_t rate = k.byte(1);
    const double depth = k.byte(2);
    k.c.set_u8(ch::kVibratoDelay, k.byte(0));
    k.c.set_u8(ch::kVibratoRate, rate);
    if (inverted) {
        k.c.set_f32(ch::kVibratoDepth, static_cast<float>(-(depth / kiln::readf64(rdram, kInvertedDepthScale))));
        k.c.set_f32(ch::kVibratoStep, static_cast<float>(kiln::readf64(rdram, kInvertedStepScale) / rate));
    } else {
        k.c.set_f32(ch::kVibratoDepth, static_cast<float>(depth / kiln::readf64(rdram, kVibratoDepthScale)));
        k.c.set_f32(ch::kVibratoStep, static_cast<float>(kiln::readf64(rdram, kVibratoStepScale) / rate));
    }
    kiln::ret_u32(ctx, k.p + 3);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void snd_random(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t range = kiln::arg_s32(ctx, 0);
    uint32_t seed = kiln::read32(rdram, kRandomSeed);
    // The low 28 bits rotate left by 8 places in all, as bit 27 returns at bit 0. If those bits
    // are all zero they stay zero and each result is 0.
    for (int i = 0; i < 8; ++i) seed = (seed << 1) | ((seed >> 27) & 1);
    kiln::write32(rdram, kRandomSeed, seed);
    // The seed taken as signed and multiplied by 2^-32 lies between -0.5 and 0.5. For range 20 and
    // seed 0x40000000 this gives 0.25 * 20 = 5; fractions are cut towards zero.
    const float r = static_cast<float>(range) * static_cast<float>(static_cast<int32_t>(seed)) * 0x1p-32f;
    kiln::ret_s32(ctx, kiln::trunc_w(r));
}

// With the handle, sequence and effect set gone, calls by handle and a sequence's tempo changes no
// longer reach this channel.
[[gnu::noinline, gnu::noipa]] void seqcmd_end(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    for (uint32_t off : {ch::kVolumeLane, ch::kBendLane, ch::kSequence, ch::kEffectSet, ch::kHandle, ch::kPendingWave})
        k.c.set_u32(off, 0);
    kiln::ret_u32(ctx, 0);
}

// Six argument bytes hold three 16-bit offsets, for the notes, the volume lane and the bend lane,
// each counted from its own start. All three move together so that the lanes stay in step with the
// notes. A channel without a lane has start 0 and needs offset 0 to keep it so.
[[gnu::noinline, gnu::noipa]] void seqcmd_jump(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u32(ch::kVolumeLane, k.c.u32(ch::kVolumeLaneStart) + k.w16(2));
    // 1 is also the wait that a channel reset gives, as at the start of a lane.
    k.c.set_u16(ch::kVolumeLaneWait, 1);
    k.c.set_u32(ch::kBendLane, k.c.u32(ch::kBendLaneStart) + k.w16(4));
    k.c.set_u16(ch::kBendLaneWait, 1);
    kiln::ret_u32(ctx, k.c.u32(ch::kStreamStart) + k.w16(0));
}

[[gnu::noinline, gnu::noipa]] void seqcmd_loop_start(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    // The number of open loops, which is also the index of the next slot.
    const uint32_t d = k.c.u8(ch::kLoopDepth);
    // The game pushed a fifth nested loop past its four slots, over the channel's next fields and
    // into the next channel; such loops are ignored here.
    if (d < ch::kLoopSlots) {
        k.c.set_u8(ch::kLoopCount + d, k.byte(0));
        k.c.set_u32(ch::kLoopPosition + 4 * d, k.p + 1);
        // The lanes, volume and bend are saved too, so that each pass begins with the same state
        // as the first.
        k.c.set_u32(ch::kLoopVolumeLane + 4 * d, k.c.u32(ch::kVolumeLane));
        k.c.set_u32(ch::kLoopBendLane + 4 * d, k.c.u32(ch::kBendLane));
        k.c.set_u16(ch::kLoopVolumeWait + 2 * d, k.c.u16(ch::kVolumeLaneWait));
        k.c.set_u16(ch::kLoopBendWait + 2 * d, k.c.u16(ch::kBendLaneWait));
        k.c.set_u8(ch::kLoopVolume + d, k.c.u8(ch::kVolume));
        k.c.set_u32(ch::kLoopBendValue + 4 * d, k.c.u32(ch::kBendValue));
        k.c.set_u8(ch::kLoopDepth, static_cast<uint8_t>(d + 1));
    }
    // The count byte is passed over even when the loop is ignored.
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_loop_end(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    const uint32_t d = k.c.u8(ch::kLoopDepth);
    // An end without an open loop does nothing and reading goes on behind it.
    if (d == 0) {
        kiln::ret_u32(ctx, k.p);
        return;
    }
    const uint32_t i = d - 1;
    const uint8_t n = k.c.u8(ch::kLoopCount + i);
    // 255 repeats without end. A count of 2 plays the body twice: the first end leaves 1 and goes
    // back, the second leaves 0 and falls through. A count of 0 wraps to 255 and so never ends
    // either.
    if (n != 255) {
        const auto left = static_cast<uint8_t>(n - 1);
        k.c.set_u8(ch::kLoopCount + i, left);
        // After the last pass the slot is freed and nothing is restored: lanes, volume and bend go
        // on from where they are.
        if (left == 0) {
            k.c.set_u8(ch::kLoopDepth, static_cast<uint8_t>(i));
            kiln::ret_u32(ctx, k.p);
            return;
        }
    }
    k.c.set_u32(ch::kVolumeLane, k.c.u32(ch::kLoopVolumeLane + 4 * i));
    k.c.set_u32(ch::kBendLane, k.c.u32(ch::kLoopBendLane + 4 * i));
    k.c.set_u16(ch::kVolumeLaneWait, k.c.u16(ch::kLoopVolumeWait + 2 * i));
    k.c.set_u16(ch::kBendLaneWait, k.c.u16(ch::kLoopBendWait + 2 * i));
    k.c.set_u8(ch::kVolume, k.c.u8(ch::kLoopVolume + i));
    k.c.set_u32(ch::kBendValue, k.c.u32(ch::kLoopBendValue + 4 * i));
    // The bend range is not saved with the loop, so the bend is worked out again with the range
    // now in force.
    k.c.set_f32(ch::kBend, k.c.f32(ch::kBendValue) * k.c.f32(ch::kBendRange));
    kiln::ret_u32(ctx, k.c.u32(ch::kLoopPosition + 4 * i));
}

// Steps over an argument byte that has no effect.
[[gnu::noinline, gnu::noipa]] void seqcmd_skip1(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, command(rdram, ctx).p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_skip2(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, command(rdram, ctx).p + 2);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_marker(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t value = 0;
    // The first byte is passed to the callback; the variable-length value behind it is read only
    // to find the next command.
    const uint32_t next = read_var(rdram, k.p + 1, value);
    const uint32_t callback = kiln::read32(rdram, kMarkerCallback);
    // Requires the master flag without the held flag, so a sequence still on hold reports nothing
    // and its ordinary tracks never do.
    if ((k.c.u32(ch::kFlags) & 3) == ch::kFlagMaster && callback != 0)
        kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(callback)), {k.c.u32(ch::kHandle), k.byte(0)});
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_sub_sound(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t n = 0;
    const uint32_t next = read_var(rdram, k.p, n);
    const uint32_t priority = k.c.u32(ch::kPriority);
    // Keeps the new sound from displacing this channel. With priority 5 the sound starts at 6,
    // which could replace a 5; raised to 6, this channel is no longer strictly lower. The old
    // value is put back after the call.
    k.c.set_u32(ch::kPriority, priority + 1);
    uint32_t handle = 0;
    {
        kiln::StackFrame frame(ctx, 0x18);
        handle =
            call_at_u32(rdram, ctx, kSndSoundStart,
                        {k.c.u32(ch::kEffectSet), n, k.c.u16(ch::kVolumeScale), k.c.u16(ch::kPanScale), priority + 1});
    }
    k.c.set_u32(ch::kPriority, priority);
    if (handle != 0) {
        for (int32_t i = 0; i < channel_count(rdram); ++i) {
            const kiln::RecordView other{rdram, channel_at(rdram, i)};
            // The new sound takes over this channel's handle, so a stop or volume change by handle
            // reaches both, and its bank replaces the one chosen at the start. Handle 0 means
            // nothing was started and skips this.
            if (other.u32(ch::kHandle) != handle) continue;
            other.set_u32(ch::kHandle, k.c.u32(ch::kHandle));
            other.set_u32(ch::kBank, k.c.u32(ch::kBank));
        }
    }
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_tempo(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    // Byte 120 at 60 ticks per second gives 120 * 1024 / 5 = 24576, then 409. Both divisions drop
    // the remainder.
    const int32_t t = static_cast<int32_t>(uint32_t{k.byte(0)} * 1024 / 5) / kiln::reads32(rdram, kTicksPerSecond);
    // Without an effect set the channel plays music, and the tempo then goes to every channel of
    // the same sequence; an effect changes only itself.
    if (k.c.u32(ch::kEffectSet) == 0) {
        const auto scale = static_cast<int16_t>(k.c.u16(ch::kTempoScale));
        const uint32_t header = k.c.u32(ch::kSequence);
        for (int32_t i = 0; i < channel_count(rdram); ++i) {
            const kiln::RecordView other{rdram, channel_at(rdram, i)};
            if (other.u32(ch::kSequence) != header) continue;
            other.set_u16(ch::kBaseTempo, static_cast<uint16_t>(t));
            // 128 leaves the tempo as it is; a scale of 64 turns 409 into 204. The unscaled value
            // is kept in kBaseTempo. The scale comes from the channel that read the command, not
            // from each receiver.
            other.set_u16(ch::kTempo, static_cast<uint16_t>((t * scale) >> 7));
        }
    } else {
        k.c.set_u16(ch::kTempo, static_cast<uint16_t>(t));
    }
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_note_length(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t value = 0;
    const uint32_t next = read_var(rdram, k.p, value);
    // Only the low 16 bits are kept; 0 is the value by which seqcmd_note_length_off switches the
    // default length off.
    k.c.set_u16(ch::kDefaultLength, static_cast<uint16_t>(value));
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_note_length_off(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u16(ch::kDefaultLength, 0);
    kiln::ret_u32(ctx, k.p);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_next_length(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kNextHasLength, 1);
}

// Gate and release gap exclude each other, so each command clears the other's field. The gate has
// 16 bits, the gap a single byte.
[[gnu::noinline, gnu::noipa]] void seqcmd_gate(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u16(ch::kReleaseGap, 0);
    k.c.set_u16(ch::kGate, static_cast<uint16_t>(k.w16(0)));
    kiln::ret_u32(ctx, k.p + 2);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_release_gap(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u16(ch::kGate, 0);
    k.c.set_u16(ch::kReleaseGap, k.byte(0));
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_velocity_bytes_on(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kVelocityBytes, 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_velocity_bytes_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kVelocityBytes, 0);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_velocity(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    // A fixed velocity replaces the bytes in the stream until seqcmd_velocity_bytes_on asks for
    // them again.
    k.c.set_u8(ch::kVelocityBytes, 0);
    k.c.set_u8(ch::kDefaultVelocity, k.byte(0));
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_legato_on(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kLegato, 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_legato_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kLegato, 0);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_tie_on(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kTie, 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_tie_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kTie, 0);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_instrument(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t value = 0;
    const uint32_t next = read_var(rdram, k.p, value);
    k.c.set_u16(ch::kInstrument, static_cast<uint16_t>(value));
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_key_map(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t value = 0;
    const uint32_t next = read_var(rdram, k.p, value);
    const uint32_t header = k.c.u32(ch::kSequence);
    // A sound-effect channel has no sequence: the game read its table through address 0.
    if (header != 0) k.c.set_u32(ch::kKeyMap, kiln::read32(rdram, header + seq::kKeyMaps) + kKeyMapEntrySize * value);
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_key_map_off(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u32(ch::kKeyMap, 0);
    kiln::ret_u32(ctx, k.p);
}

// The envelope's seven bytes stand in the stream itself and are loaded from there.
[[gnu::noinline, gnu::noipa]] void seqcmd_envelope(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    load_envelope(rdram, k.c.addr, k.p, kInlineEnvelopeScale, EnvelopeRates::kScaleFirst);
    kiln::ret_u32(ctx, k.p + 7);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_envelope_select(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    uint32_t index = 0;
    const uint32_t next = read_var(rdram, k.p, index);
    // The table belongs to the channel's sequence, so the same index can mean another envelope in
    // another sequence.
    const uint32_t table = kiln::read32(rdram, k.c.u32(ch::kSequence) + seq::kEnvelopes);
    load_envelope(rdram, k.c.addr, table + kEnvelopeSize * index, kSelectEnvelopeScale, EnvelopeRates::kDivideFirst);
    kiln::ret_u32(ctx, next);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_transpose(uint8_t* rdram, RegisterContext* ctx) {
    byte_field(rdram, ctx, ch::kTranspose);
}

// Sets a separate flag and leaves the transposition value in place.
[[gnu::noinline, gnu::noipa]] void seqcmd_transpose_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kTransposeOff, 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_random_transpose(uint8_t* rdram, RegisterContext* ctx) {
    random_field(rdram, ctx, ch::kTranspose);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_detune(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    const auto d = static_cast<int8_t>(k.byte(0));
    const auto x = static_cast<float>(d / kiln::readf64(rdram, kDetuneScale));
    // kDetune is the sum of the stream's own detune and the game's offset, so only the stream's
    // old part is exchanged. From -1.5, made of 0.5 and -2.0, a new 0.25 gives -1.5 - 0.5 + 0.25 =
    // -1.75. kLastDetune must therefore be updated after this line, not before.
    k.c.set_f32(ch::kDetune, k.c.f32(ch::kDetune) - k.c.f32(ch::kLastDetune) + x);
    k.c.set_f32(ch::kLastDetune, x);
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_glide(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u8(ch::kGlideTime, k.byte(0));
    // The glide starts from the pitch of the present note; a time of 0 leaves the start pitch
    // alone.
    if (k.byte(0) != 0) k.c.set_u32(ch::kGlidePitch, k.c.u32(ch::kNotePitch));
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_glide_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kGlideTime, 0);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_bend_range(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    const auto range = static_cast<float>(k.byte(0) * kiln::readf64(rdram, kBendRangeScale));
    k.c.set_f32(ch::kBendRange, range);
    // The bend in force is recomputed at once, so a new range also applies to a bend value set
    // earlier.
    k.c.set_f32(ch::kBend, k.c.f32(ch::kBendValue) * range);
    kiln::ret_u32(ctx, k.p + 1);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_vibrato(uint8_t* rdram, RegisterContext* ctx) { vibrato(rdram, ctx, false); }

[[gnu::noinline, gnu::noipa]] void seqcmd_vibrato_inverted(uint8_t* rdram, RegisterContext* ctx) {
    vibrato(rdram, ctx, true);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_vibrato_off(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u8(ch::kVibratoRate, 0);
    // Clears the last vibrato value along with the rate, so no old offset remains recorded.
    k.c.set_f32(ch::kLastVibrato, 0.0f);
    kiln::ret_u32(ctx, k.p);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_trill(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    k.c.set_u8(ch::kTrillInterval, k.byte(0));
    k.c.set_u8(ch::kTrillUp, k.byte(1));
    k.c.set_u8(ch::kTrillDown, k.byte(2));
    kiln::ret_u32(ctx, k.p + 3);
}

// Clearing the upward step alone ends the trill; interval and downward step keep their values.
[[gnu::noinline, gnu::noipa]] void seqcmd_trill_off(uint8_t* rdram, RegisterContext* ctx) {
    flag_field(rdram, ctx, ch::kTrillUp, 0);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_volume(uint8_t* rdram, RegisterContext* ctx) {
    byte_field(rdram, ctx, ch::kVolume);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_random_volume(uint8_t* rdram, RegisterContext* ctx) {
    random_field(rdram, ctx, ch::kVolume);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_pan(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    // Halves the byte to the range 0 to 127: 128 gives 64, the value a reset channel has.
    k.c.set_u8(ch::kPan, k.byte(0) >> 1);
    kiln::ret_u32(ctx, k.p + 1);
}

// The sum is stored without halving, so base and range are on the 0 to 127 scale, unlike the byte
// of seqcmd_pan.
[[gnu::noinline, gnu::noipa]] void seqcmd_random_pan(uint8_t* rdram, RegisterContext* ctx) {
    random_field(rdram, ctx, ch::kPan);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_pan_sweep(uint8_t* rdram, RegisterContext* ctx) {
    byte_field(rdram, ctx, ch::kPanSweepRate);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_fx_send(uint8_t* rdram, RegisterContext* ctx) {
    byte_field(rdram, ctx, ch::kFxSend);
}

[[gnu::noinline, gnu::noipa]] void seqcmd_fx_preset(uint8_t* rdram, RegisterContext* ctx) {
    const Command k = command(rdram, ctx);
    // The preset changes only while the switch is exactly 1, but its byte is stepped over either
    // way.
    if (kiln::reads32(rdram, kPresetSwitch) == 1) call_at(rdram, ctx, kSndFxSelectPreset, {k.byte(0)});
    kiln::ret_u32(ctx, k.p + 1);
}

}  // namespace game
