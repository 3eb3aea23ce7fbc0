/*
 * Builds a delay-line effect in game memory and, block by block, writes the two-word audio
 * commands that run it; the mixing itself is left to those commands. The allocator calls the
 * constructor, which fills the unit from a parameter table, and the pull routine then appends one
 * block: it stores the mixed sends in the line, runs the sections in table order and advances the
 * write position. Command-writing routines take the next free command address and return the one
 * after their last command. Write position, chorus phase, drift, carry and first flags persist in
 * the records, so blocks must be generated once each, in playing order.
 */
#include "synth/effects.hpp"

#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/event_entries.hpp"
#include "synth/heap.hpp"
#include "synth/lowpass.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

namespace unit = fx_unit;
namespace section = fx_section;
namespace resampler = fx_resampler;
namespace lowpass = fx_lowpass;

// Byte offsets of the audio buffers. A block is 184 samples of 16 bits, 368 bytes, so A and B
// adjoin. The literal command words further down repeat these offsets in hexadecimal (0x170 is B,
// 0x7C0 aux left, 0x930 the block after it), so a change here must be made there too.
constexpr uint32_t kBufferA = 0;
constexpr uint32_t kBufferB = 368;
// Holds the input of the resampler, whose length varies with the pitch. There are 1248 bytes
// before aux left; a pitch ratio of 2 needs at most 368 + 3 samples, 742 bytes.
constexpr uint32_t kModulatedTap = 736;
constexpr uint32_t kAuxLeft = 1984;
constexpr uint32_t kBlockBytes = 368;

// The result must replace the caller's pointer, or the next command overwrites this one.
uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

uint32_t physical(uint8_t* rdram, RegisterContext* ctx, uint32_t address) {
    return call_at_u32(rdram, ctx, kOsVirtualToPhysical, {address});
}

// The size is a fifth argument and travels on the stack at +0x10, so a 0x18-byte frame is opened
// to keep it out of the caller's own frame.
uint32_t heap_block(uint8_t* rdram, RegisterContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, count, size});
}

// A tap distance as the game converts it: unsigned 32 bits, through a signed conversion and a bias.
double tap_distance(const uint8_t* rdram, uint32_t distance, uint32_t bias) {
    double d = static_cast<double>(static_cast<int32_t>(distance));
    // An output tap smaller than the input tap gives a wrapped difference: 0xFFFFFFF8 converts to
    // -8, and a bias of 2^32 brings it back to 4294967288.
    if (static_cast<int32_t>(distance) < 0) d += kiln::readf64(rdram, bias);
    return d;
}

// The delay line's transfers: opcode 0x04 loads, 0x06 saves; a transfer that passes the line's end is
// split into its tail and a second part from the line's start.
uint32_t delay_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t fx, uint32_t opcode, uint32_t q, uint32_t b,
                        uint32_t bytes, uint32_t p) {
    const kiln::RecordView u{rdram, fx};
    const uint32_t base = u.u32(unit::kBase);
    const uint32_t span = 2 * u.u32(unit::kLength);
    // Taps are computed as write position minus distance and may fall before the line. One span is
    // added at most, so q must lie no more than one span below the base and not past the end.
    if (q < base) q += span;
    const uint32_t end = base + span;
    // A transfer that stops exactly at the end stays whole. With q at the end itself, the first
    // command has length 0 and the second carries the whole block from the base.
    if (q + bytes > end) {
        // For a 2000-byte line, q at byte 1900 and 368 bytes, first is 100 and rest is 134
        // samples, which the shift by 13 encodes as 268 bytes. The second part continues in the
        // buffer at b + 100. The masks keep the count even and below 4096 bytes.
        const uint32_t first = (end - q) & ~1u;
        p = put(rdram, p, (opcode << 24) | ((first << 12) & 0xFFE000) | (b & 0xFFF), physical(rdram, ctx, q));
        const uint32_t rest = (q + bytes - end) >> 1;
        return put(rdram, p, (opcode << 24) | ((rest << 13) & 0xFFE000) | ((b + first) & 0xFFF),
                   physical(rdram, ctx, base));
    }
    return put(rdram, p, (opcode << 24) | ((bytes << 12) & 0xFFE000) | (b & 0xFFF), physical(rdram, ctx, q));
}

// The table starts with the section count and the line length in samples, followed by eight words
// per section. Type 6 takes the table the configuration points to.
uint32_t fx_table(const kiln::RecordView& cfg) {
    const uint8_t type = cfg.u8(config::kFxType);
    if (type >= 1 && type <= 5) return kFxPresetTables[type - 1];
    if (type == 6) return cfg.u32(config::kFxParams);
    return kFxDefaultTable;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_fx_new(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t unit_word = kiln::arg_u32(ctx, 0);
    const kiln::RecordView cfg{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    const kiln::RecordView u{rdram, heap_block(rdram, ctx, heap, 1, unit::kSize)};
    // The unit is published before its fields are filled in, so it must not be pulled until the
    // constructor has returned.
    kiln::write32(rdram, unit_word, u.addr);
    const uint32_t table = fx_table(cfg);
    // Just the low byte of the count word is used, so a table describes at most 255 sections.
    const auto count = static_cast<uint8_t>(kiln::read32(rdram, table));
    const uint32_t length = kiln::read32(rdram, table + 4);
    u.set_u8(unit::kSectionCount, count);
    u.set_u32(unit::kLength, length);
    u.set_u32(unit::kSections, heap_block(rdram, ctx, heap, count, section::kSize));
    const uint32_t base = heap_block(rdram, ctx, heap, length, 2);
    u.set_u32(unit::kBase, base);
    u.set_u32(unit::kWritePos, base);
    // The game counted with a 16-bit index, which never ends for lines of 65536 samples or more.
    for (uint32_t i = 0; i < length; ++i) kiln::write16(rdram, base + 2 * i, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const kiln::RecordView s{rdram, u.u32(unit::kSections) + section::kSize * i};
        uint32_t w[8];
        // Word order: input tap, output tap, feedback, feed-forward, gain, chorus rate, chorus
        // depth, low-pass cutoff. Parameter numbers in lib_synth_fx_param follow the same order.
        for (uint32_t k = 0; k < 8; ++k) w[k] = kiln::read32(rdram, table + 8 + 32 * i + 4 * k);
        s.set_u32(section::kInputTap, w[0]);
        s.set_u32(section::kOutputTap, w[1]);
        s.set_u16(section::kFbCoef, static_cast<uint16_t>(w[2]));
        s.set_u16(section::kFfCoef, static_cast<uint16_t>(w[3]));
        s.set_u16(section::kGain, static_cast<uint16_t>(w[4]));
        // A zero rate means no chorus. The resampler pointer, not the rate, is what later selects
        // the chorus path, so a section built without one can't gain chorus through a parameter
        // change.
        if (w[5] != 0) {
            // The rate is in thousandths and is stored as phase per output sample. A value of 1000
            // moves the phase by 2 units a second, and as a full cycle spans 4 units it takes two
            // seconds.
            const float per_second = static_cast<float>(static_cast<int32_t>(w[5])) / 1000.0f;
            const auto rate = static_cast<double>(static_cast<int32_t>(cfg.u32(config::kOutputRate)));
            s.set_f32(section::kChorusRate, static_cast<float>(static_cast<double>(per_second) * 2.0 / rate));
            // Depth is stored in samples, as a fraction of the distance between the taps: with a
            // divisor of 1000, a value of 100 over 480 samples gives 48.
            const double depth = static_cast<double>(static_cast<float>(static_cast<int32_t>(w[6]))) /
                                 kiln::readf64(rdram, kDepthDivisor) * tap_distance(rdram, w[1] - w[0], kDepthBias);
            s.set_f32(section::kChorusDepth, static_cast<float>(depth));
            s.set_u32(section::kChorusDrift, 0);
            // Phase 1 is the zero crossing of the modulation, so the chorus starts close to the
            // unmodulated pitch.
            s.set_f32(section::kChorusPhase, 1.0f);
            const kiln::RecordView r{rdram, heap_block(rdram, ctx, heap, 1, resampler::kSize)};
            r.set_u32(resampler::kState, heap_block(rdram, ctx, heap, 1, 32));
            r.set_f32(resampler::kCarry, 0.0f);
            // Sent with the first resample command and cleared there.
            r.set_u32(resampler::kFirst, 1);
            s.set_u32(section::kResampler, r.addr);
        } else {
            s.set_u32(section::kResampler, 0);
        }
        if (w[7] != 0) {
            const kiln::RecordView lp{rdram, heap_block(rdram, ctx, heap, 1, lowpass::kSize)};
            lp.set_u32(lowpass::kState, heap_block(rdram, ctx, heap, 1, 8));
            lp.set_u16(lowpass::kCutoff, static_cast<uint16_t>(w[7]));
            // The cutoff must be stored before this call, which computes the filter's gain from
            // it.
            call_at(rdram, ctx, kLibAudioLowpassInit, {lp.addr});
            s.set_u32(section::kLowpass, lp.addr);
        } else {
            s.set_u32(section::kLowpass, 0);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void lib_synth_alloc_fx(uint8_t* rdram, RegisterContext* ctx) {
    const auto slot = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    const uint32_t config = kiln::arg_u32(ctx, 1);
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    const uint32_t aux = kiln::read32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kAuxBus);
    // The slot is sign-extended from 16 bits before it indexes the table of unit pointers.
    const uint32_t slot_word = aux + bus::kFxSlots + 4 * static_cast<uint32_t>(static_cast<int32_t>(slot));
    call_at(rdram, ctx, kLibSynthFxNew, {slot_word, config, heap});
    // The constructor leaves its result in the slot word rather than in v0, so it is read back
    // from there.
    kiln::ret_u32(ctx, kiln::read32(rdram, slot_word));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_fx_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    uint32_t p = kiln::arg_u32(ctx, 1);
    const kiln::RecordView u{
        rdram, kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kAuxBus) + bus::kFx)};
    // The sends must be in the aux buffers before anything below can use them, so the aux bus
    // writes its commands first.
    p = call_at_u32(rdram, ctx, kLibSynthAuxBusPull, {t, p});
    // Both sends mixed down to one channel in aux left.
    p = put(rdram, p, 0x0C00DA83, 0x07C007C0);
    // A mix adds the source, times its signed coefficient over 32768, to the destination. The
    // command before has 0xDA83, -9597, and mixes left into itself, leaving 1 - 0.293 = 0.707 of
    // it; this one adds 0x5A82, 0.707, of the right.
    p = put(rdram, p, 0x0C005A82, 0x093007C0);
    auto save = [&](uint32_t q, uint32_t b) {
        kiln::StackFrame frame(ctx, 0x18);
        p = call_at_u32(rdram, ctx, kLibSynthDelaySave, {u.addr, q, b, p});
    };
    // Saved before the sections run, so an input tap of 0 reads the block that has just arrived.
    save(u.u32(unit::kWritePos), kAuxLeft);
    // The right send is already mixed in, so its buffer is cleared and reused to sum the sections'
    // output. Clearing it any earlier would lose that send.
    p = put(rdram, p, 0x02000930, kBlockBytes);
    // Sections run in order on one shared line, so a later section can read what an earlier one
    // saved in this block.
    for (uint32_t i = 0; i < u.u8(unit::kSectionCount); ++i) {
        const kiln::RecordView s{rdram, u.u32(unit::kSections) + section::kSize * i};
        const uint32_t in = u.u32(unit::kWritePos) - 2 * s.u32(section::kInputTap);
        const uint32_t out = u.u32(unit::kWritePos) - 2 * s.u32(section::kOutputTap);
        {
            kiln::StackFrame frame(ctx, 0x18);
            p = call_at_u32(rdram, ctx, kLibSynthDelayLoad, {u.addr, in, kBufferA, 184, p});
        }
        p = call_at_u32(rdram, ctx, kLibSynthDelayLoadTap, {u.addr, s.addr, kBufferB, p});
        const bool chorus = s.u32(section::kResampler) != 0;
        const bool filtered = s.u32(section::kLowpass) != 0;
        // Feed-forward adds the input tap in A to the output tap in B. This must come before the
        // feedback mix, which changes A.
        if (s.u16(section::kFfCoef) != 0) {
            p = put(rdram, p, 0x0C000000 | s.u16(section::kFfCoef), 0x00000170);
            if (!chorus && !filtered) save(out, kBufferB);
        }
        // Feedback adds B, still unfiltered, to A and writes the result back over the input tap.
        if (s.u16(section::kFbCoef) != 0) {
            p = put(rdram, p, 0x0C000000 | s.u16(section::kFbCoef), 0x01700000);
            save(in, kBufferA);
        }
        if (filtered) p = call_at_u32(rdram, ctx, kLibSynthLowpassFilter, {s.u32(section::kLowpass), kBufferB, p});
        // A chorus tap is never written back: B then holds resampled audio that no longer matches
        // the line sample for sample. Otherwise B returns to the place it was read from, after
        // filtering if there is any.
        if (!chorus) save(out, kBufferB);
        // Gain affects just what is heard; a section with gain 0 still updates the line.
        if (s.u16(section::kGain) != 0) p = put(rdram, p, 0x0C000000 | s.u16(section::kGain), 0x01700930);
    }
    uint32_t write_pos = u.u32(unit::kWritePos) + kBlockBytes;
    // A position equal to the end is kept, and delay_transfer handles it. In a 2000-byte line the
    // sixth block moves from 1840 to 2208, which wraps to 208.
    if (u.u32(unit::kBase) + 2 * u.u32(unit::kLength) < write_pos) write_pos -= 2 * u.u32(unit::kLength);
    u.set_u32(unit::kWritePos, write_pos);
    // The effect output goes to both aux buffers.
    p = put(rdram, p, 0x0A000930, 0x07C00170);
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_delay_save(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, delay_transfer(rdram, ctx, kiln::arg_u32(ctx, 0), 0x06, kiln::arg_u32(ctx, 1),
                                      kiln::arg_u32(ctx, 2), kBlockBytes, kiln::arg_u32(ctx, 3)));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_delay_load(uint8_t* rdram, RegisterContext* ctx) {
    // The command pointer is the fifth argument, so callers need a frame with room for it at
    // +0x10.
    const uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::ret_u32(ctx, delay_transfer(rdram, ctx, kiln::arg_u32(ctx, 0), 0x04, kiln::arg_u32(ctx, 1),
                                      kiln::arg_u32(ctx, 2), 2 * kiln::arg_u32(ctx, 3), p));
}

[[gnu::noinline, gnu::noipa]] void lib_synth_delay_load_tap(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView u{rdram, kiln::arg_u32(ctx, 0)};
    const kiln::RecordView s{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t b = kiln::arg_u32(ctx, 2);
    uint32_t p = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x18);
    const kiln::RecordView r{rdram, s.u32(section::kResampler)};
    // Without a resampler the tap is a plain block of 184 samples at a fixed distance.
    if (r.addr == 0) {
        p = call_at_u32(rdram, ctx, kLibSynthDelayLoad,
                        {u.addr, u.u32(unit::kWritePos) - 2 * s.u32(section::kOutputTap), b, 184, p});
        kiln::ret_u32(ctx, p);
        return;
    }
    const auto len = static_cast<int32_t>(s.u32(section::kOutputTap) - s.u32(section::kInputTap));
    // Advances the stored phase by a block, so this routine must run once per section and block.
    call_at(rdram, ctx, kLibReverbChorusMod, {s.addr, 184});
    const float m = ctx->f0.fl;
    // The modulation becomes a pitch offset relative to the tap distance, cut to 1/32768 steps: 48
    // of 480 samples gives 3276, hence a ratio of about 0.9 for a unity pitch of 1.
    const int32_t q = kiln::trunc_w(static_cast<double>(m / static_cast<float>(len)) * 32768.0);
    const auto ratio =
        static_cast<float>(kiln::readf64(rdram, kChorusUnityPitch) - static_cast<double>(q) * (1.0 / 32768.0));
    const float x = 184.0f * ratio + r.f32(resampler::kCarry);
    const int32_t count = kiln::trunc_w(x);
    // The fraction of a sample left over is kept for the next block; dropping it would let the
    // read position slip from the pitch over time.
    r.set_f32(resampler::kCarry, x - static_cast<float>(count));
    // Drift is how far the read position has moved from the nominal tap. Adding count - 184 below
    // makes the next read start exactly count samples after this one, although the write position
    // moves by 184.
    const uint32_t pos = u.u32(unit::kWritePos) - 2 * (s.u32(section::kOutputTap) - s.u32(section::kChorusDrift));
    // Memory transfers need 8-byte alignment, four samples. The load starts up to three samples
    // early, and the resample command skips them by starting 2 * align bytes into the buffer.
    const uint32_t align = (pos >> 1) & 3;
    p = call_at_u32(rdram, ctx, kLibSynthDelayLoad,
                    {u.addr, pos - 2 * align, kModulatedTap, static_cast<uint32_t>(count) + align, p});
    const auto pitch = static_cast<uint16_t>(kiln::trunc_w(ratio * 32768.0f));
    p = put(rdram, p, 0x05000000 | (physical(rdram, ctx, r.u32(resampler::kState)) & 0xFFFFFF),
            (r.u32(resampler::kFirst) << 30) | (uint32_t{pitch} << 14) | ((kModulatedTap + 2 * align) << 2) |
                ((b >> 8) & 3));
    // Cleared after the command above has used it, so later blocks continue from the saved state.
    r.set_u32(resampler::kFirst, 0);
    s.set_u32(section::kChorusDrift, s.u32(section::kChorusDrift) + static_cast<uint32_t>(count - 184));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_lowpass_filter(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView lp{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t b = kiln::arg_u32(ctx, 1);
    uint32_t p = kiln::arg_u32(ctx, 2);
    p = put(rdram, p, 0x0B000020, physical(rdram, ctx, lp.addr + lowpass::kCoefficients));
    // The gain is read unsigned, so a value with its top bit set can't borrow from the first flag
    // in the byte above it. The filter works in place on the buffer, given as its offset divided
    // by 256: 368 becomes 1.
    p = put(rdram, p, 0x0E000000 + ((lp.u32(lowpass::kFirst) & 0xFF) << 16) + lp.u16(lowpass::kGain),
            ((b >> 8) << 24) | (physical(rdram, ctx, lp.u32(lowpass::kState)) & 0xFFFFFF));
    lp.set_u32(lowpass::kFirst, 0);
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_fx_param(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView u{rdram, kiln::arg_u32(ctx, 0)};
    // Numbers 2 to 9 address the first section, 10 to 17 the second. Number 13 gives k = 11:
    // section 1, field 3, feed-forward. Numbers 0 and 1 leave a negative remainder and change
    // nothing.
    const int32_t k = kiln::arg_s32(ctx, 1) - 2;
    const auto v = kiln::reads32(rdram, kiln::arg_u32(ctx, 2));
    const kiln::RecordView s{rdram, u.u32(unit::kSections) + section::kSize * static_cast<uint32_t>(k / 8)};
    kiln::ret_u32(ctx, 0);
    switch (k % 8) {
        case 0:
            // Taps are rounded down to a multiple of eight samples. A chorus depth already stored
            // in samples isn't rescaled, so set the taps before the depth.
            s.set_u32(section::kInputTap, static_cast<uint32_t>(v) & ~7u);
            break;
        case 1:
            s.set_u32(section::kOutputTap, static_cast<uint32_t>(v) & ~7u);
            break;
        case 2:
            s.set_u16(section::kFbCoef, static_cast<uint16_t>(v));
            break;
        case 3:
            s.set_u16(section::kFfCoef, static_cast<uint16_t>(v));
            break;
        case 4:
            s.set_u16(section::kGain, static_cast<uint16_t>(v));
            break;
        case 5: {
            const auto rate = kiln::reads32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kOutputRate);
            s.set_f32(section::kChorusRate, static_cast<float>(v / 1000.0 * 2.0 / rate));
            break;
        }
        case 6: {
            const double distance =
                tap_distance(rdram, s.u32(section::kOutputTap) - s.u32(section::kInputTap), kParamDepthBias);
            s.set_f32(section::kChorusDepth,
                      static_cast<float>(v / kiln::readf64(rdram, kParamDepthDivisor) * distance));
            break;
        }
        case 7:
            // A section built without a filter ignores a cutoff; none is allocated here.
            if (s.u32(section::kLowpass) != 0) {
                kiln::write16(rdram, s.u32(section::kLowpass) + lowpass::kCutoff, static_cast<uint16_t>(v));
                call_at(rdram, ctx, kLibAudioLowpassInit, {s.u32(section::kLowpass)});
                // The call may have changed v0, so the result is set again.
                kiln::ret_u32(ctx, 0);
            }
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void lib_reverb_chorus_mod(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView s{rdram, kiln::arg_u32(ctx, 0)};
    const auto samples = static_cast<float>(kiln::arg_s32(ctx, 1));
    float phase = s.f32(section::kChorusPhase) + s.f32(section::kChorusRate) * samples;
    // The phase stays between -2 and 2: 1.9 + 0.46 = 2.36 folds to -1.64. One subtraction is
    // enough as long as a block advances the phase by no more than 4.
    if (phase > 2.0f) phase -= 4.0f;
    s.set_f32(section::kChorusPhase, phase);
    // The absolute value turns the sawtooth phase into a triangle from -depth to +depth, without a
    // jump where the phase folds.
    kiln::ret_f32(ctx, s.f32(section::kChorusDepth) * (std::fabs(phase) - 1.0f));
}

}  // namespace game
