/*
 * Sets up the records of the synthesizer's stages and runs the two buses that gather them. The
 * constructors go through lib_audio_stage_init, which fills a common header with the addresses of
 * a pull and a parameter routine, and a bus reaches its sources through the pull address. Sources
 * are added with parameter code 2; a bus pull then walks the list and hands each source the
 * command pointer the one before returned, so all write into one command list. The effect unit is
 * built from a table of words, with its sections, delay line, resamplers and low-pass filters
 * taken from the heap.
 */
#include "synth/stages.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/heap.hpp"
#include "synth/lowpass.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

namespace header {
// Stage records share these first 20 bytes, so a bus can pull a source without knowing its kind.
constexpr uint32_t kSource = 0x00;
constexpr uint32_t kPull = 0x04;
constexpr uint32_t kParam = 0x08;
constexpr uint32_t kZeroA = 0x0C;
constexpr uint32_t kZeroB = 0x0E;
constexpr uint32_t kKind = 0x10;
}  // namespace header

namespace bus {
constexpr uint32_t kCount = 0x14;
constexpr uint32_t kCapacity = 0x18;
// The array comes from the constructor's caller; the bus keeps just its address. Entries are
// 32-bit record addresses.
constexpr uint32_t kSources = 0x1C;
}  // namespace bus

constexpr uint32_t kParamAddSource = 2;
// The bit pattern of 1.0f, for a field written with set_u32.
constexpr uint32_t kOne = 0x3F800000;

void init(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t pull, uint32_t param, uint32_t kind) {
    call_at(rdram, ctx, kLibAudioStageInit, {record, pull, param, kind});
}

void new_bus(uint8_t* rdram, RegisterContext* ctx, uint32_t pull, uint32_t param, uint32_t kind) {
    // The arguments are read out before init, which passes its own through the same ctx.
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sources = kiln::arg_u32(ctx, 1);
    const uint32_t capacity = kiln::arg_u32(ctx, 2);
    init(rdram, ctx, record, pull, param, kind);
    kiln::write32(rdram, record + bus::kCount, 0);
    kiln::write32(rdram, record + bus::kCapacity, capacity);
    kiln::write32(rdram, record + bus::kSources, sources);
}

// Sources are appended in the order of the calls, which is also the order in which they are
// pulled. Codes other than 2 change nothing, and the result is 0 either way.
void add_source(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView b{rdram, kiln::arg_u32(ctx, 0)};
    if (kiln::arg_u32(ctx, 1) == kParamAddSource) {
        const uint32_t count = b.u32(bus::kCount);
        kiln::write32(rdram, b.u32(bus::kSources) + 4 * count, kiln::arg_u32(ctx, 2));
        b.set_u32(bus::kCount, count + 1);
    }
    kiln::ret_u32(ctx, 0);
}

uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

// Pulls source i of the bus with the bus's own arguments, continuing at the command pointer given.
uint32_t pull_source(uint8_t* rdram, RegisterContext* ctx, uint32_t source, uint32_t cursor, uint32_t n, uint32_t t,
                     uint32_t p) {
    // The fifth argument, the command pointer, goes on the stack, where the pull handlers read it
    // with stack_arg_u32.
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t handler = kiln::read32(rdram, source + header::kPull);
    return kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(handler)), {source, cursor, n, t, p});
}

}  // namespace

// Writes the header only; the fields behind it are left to the constructor that called.
[[gnu::noinline, gnu::noipa]] void lib_audio_stage_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView s{rdram, kiln::arg_u32(ctx, 0)};
    s.set_u32(header::kSource, 0);
    s.set_u32(header::kPull, kiln::arg_u32(ctx, 1));
    s.set_u32(header::kParam, kiln::arg_u32(ctx, 2));
    s.set_u16(header::kZeroA, 0);
    s.set_u16(header::kZeroB, 0);
    s.set_u32(header::kKind, kiln::arg_u32(ctx, 3));
}

[[gnu::noinline, gnu::noipa]] void lib_audio_stage_new_a(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    init(rdram, ctx, record, kLibOutputPull, kLibOutputParam, 3);
    kiln::write32(rdram, record + 0x14, 0);
    kiln::write32(rdram, record + 0x18, 1);
}

// Main and aux bus share one record layout and differ only in their two routines and the kind
// number.
[[gnu::noinline, gnu::noipa]] void lib_audio_stage_new_b(uint8_t* rdram, RegisterContext* ctx) {
    new_bus(rdram, ctx, kLibAudioMainbusPull, kLibAudioParamB, 7);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_stage_new_c(uint8_t* rdram, RegisterContext* ctx) {
    new_bus(rdram, ctx, kLibAudioAuxbusPull, kLibAudioParamA, 6);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_resampler_new(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t heap = kiln::arg_u32(ctx, 1);
    init(rdram, ctx, r.addr, kLibResamplePull, kAlResampleParam, 1);
    uint32_t state = 0;
    {
        kiln::StackFrame frame(ctx, 0x18);
        state = call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, 1, 32});
    }
    r.set_u32(0x14, state);
    r.set_u32(0x18, kOne);
    r.set_u32(0x1C, 0);
    r.set_u32(0x20, 0);
    r.set_u32(0x24, 1);
    for (uint32_t off : {0x28u, 0x2Cu, 0x30u}) r.set_u32(off, 0);
}

// The parameter table holds the section count, the delay line's length in samples, then eight
// words a section: input tap, output tap, feedback, feedforward, gain, chorus rate, chorus depth
// and low-pass cutoff. Section i starts at word 2 + 8 * i, so section 1 at word 10. All eight
// words must be there even where the rate or the cutoff is 0.
[[gnu::noinline, gnu::noipa]] void lib_audio_fx_new(uint8_t* rdram, RegisterContext* ctx) {
    using namespace synth;
    const kiln::RecordView u{rdram, kiln::arg_u32(ctx, 0)};
    const kiln::RecordView cfg{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    auto block = [&](uint32_t count, uint32_t size) {
        kiln::StackFrame frame(ctx, 0x18);
        return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, count, size});
    };
    init(rdram, ctx, u.addr, 0, kLibAudioParamStore, 5);
    u.set_u32(header::kPull, kLibFxPull);
    u.set_u32(fx_unit::kParamRoutine, kLibFxParamHandler);
    const uint8_t type = cfg.u8(config::kFxType);
    // Types 1 to 5 pick a preset and 6 the table named in the configuration; any other value, such
    // as 0 or 7, keeps the default.
    uint32_t table = kStageFxDefault;
    if (type >= 1 && type <= 5) table = kStageFxPresets[type - 1];
    if (type == 6) table = cfg.u32(config::kFxParams);
    auto word = [&](uint32_t j) { return kiln::read32(rdram, table + 4 * j); };
    // Just the low byte counts: a word of 256 would give no sections.
    const auto count = static_cast<uint8_t>(word(0));
    const uint32_t length = word(1);
    u.set_u8(fx_unit::kSectionCount, count);
    u.set_u32(fx_unit::kLength, length);
    u.set_u32(fx_unit::kSections, block(count, fx_section::kSize));
    // Two bytes a sample. The line is zeroed below, so it starts out silent.
    const uint32_t base = block(length, 2);
    u.set_u32(fx_unit::kBase, base);
    u.set_u32(fx_unit::kWritePos, base);
    // The game counted with a 16-bit index, which never ends for lines of 65536 samples or more.
    for (uint32_t k = 0; k < length; ++k) kiln::write16(rdram, base + 2 * k, 0);
    uint32_t j = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const kiln::RecordView s{rdram, u.u32(fx_unit::kSections) + fx_section::kSize * i};
        s.set_u32(fx_section::kInputTap, word(j));
        s.set_u32(fx_section::kOutputTap, word(j + 1));
        s.set_u16(fx_section::kFbCoef, static_cast<uint16_t>(word(j + 2)));
        s.set_u16(fx_section::kFfCoef, static_cast<uint16_t>(word(j + 3)));
        s.set_u16(fx_section::kGain, static_cast<uint16_t>(word(j + 4)));
        j += 5;
        const auto rate = static_cast<int32_t>(word(j));
        if (rate != 0) {
            // The rate is taken in thousandths and becomes a step per output sample: 500 at an
            // output rate of 32000 gives 0.5 * 2 / 32000 = 0.00003125.
            const double per_second = static_cast<double>(static_cast<float>(rate) / 1000.0f);
            const auto output_rate = static_cast<double>(static_cast<int32_t>(cfg.u32(config::kOutputRate)));
            s.set_f32(fx_section::kChorusRate, static_cast<float>(per_second * 2.0 / output_rate));
            const auto depth = static_cast<double>(static_cast<float>(static_cast<int32_t>(word(j + 1))));
            // Uses both taps, so they have to be set first. The subtraction is unsigned: an output
            // tap below the input tap would give a huge distance, not a negative one.
            const auto distance = static_cast<double>(s.u32(fx_section::kOutputTap) - s.u32(fx_section::kInputTap));
            s.set_f32(fx_section::kChorusDepth,
                      static_cast<float>(depth / kiln::readf64(rdram, kStageFxDepthDivisor) * distance));
            s.set_f32(fx_section::kChorusPhase, 1.0f);
            s.set_u32(fx_section::kChorusDrift, 0);
            // Only sections with a chorus rate get a resampler; the others hold 0 in kResampler.
            const kiln::RecordView r{rdram, block(1, fx_resampler::kSize)};
            r.set_u32(fx_resampler::kState, block(1, 32));
            r.set_f32(fx_resampler::kCarry, 0.0f);
            r.set_u32(fx_resampler::kFirst, 1);
            s.set_u32(fx_section::kResampler, r.addr);
        } else {
            s.set_u32(fx_section::kResampler, 0);
        }
        // Steps over rate and depth even when the rate was 0, which keeps j in step with the
        // table.
        j += 2;
        const uint32_t cutoff = word(j);
        if (cutoff != 0) {
            // The set-up routine gets nothing but the record's address, so state block and cutoff
            // are put in place before the call.
            const kiln::RecordView lp{rdram, block(1, fx_lowpass::kSize)};
            lp.set_u32(fx_lowpass::kState, block(1, 8));
            lp.set_u16(fx_lowpass::kCutoff, static_cast<uint16_t>(cutoff));
            call_at(rdram, ctx, kLibAudioLowpassInit, {lp.addr});
            s.set_u32(fx_section::kLowpass, lp.addr);
        } else {
            s.set_u32(fx_section::kLowpass, 0);
        }
        j += 1;
    }
}

// Two entry points with one body: the aux bus installs this one, the main bus lib_audio_param_b.
[[gnu::noinline, gnu::noipa]] void lib_audio_param_a(uint8_t* rdram, RegisterContext* ctx) { add_source(rdram, ctx); }

[[gnu::noinline, gnu::noipa]] void lib_audio_param_b(uint8_t* rdram, RegisterContext* ctx) { add_source(rdram, ctx); }

// Both buffers are cleared once, ahead of the first source, so that what the sources mix in can
// add up. With no sources the pair stays silent.
[[gnu::noinline, gnu::noipa]] void lib_audio_auxbus_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView b{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t cursor = kiln::arg_u32(ctx, 1);
    const uint32_t n = kiln::arg_u32(ctx, 2);
    const uint32_t t = kiln::arg_u32(ctx, 3);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    p = put(rdram, p, 0x020006C0, 2 * n);
    p = put(rdram, p, 0x02000800, 2 * n);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(b.u32(bus::kCount)); ++i)
        p = pull_source(rdram, ctx, kiln::read32(rdram, b.u32(bus::kSources) + 4 * i), cursor, n, t, p);
    kiln::ret_u32(ctx, p);
}

// The buffers at 0x440, 0x580, 0x6C0 and 0x800 lie 0x140 bytes apart, so 2 * n may be at most 320,
// which is 160 samples, before clearing one runs into the next.
[[gnu::noinline, gnu::noipa]] void lib_audio_mainbus_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView b{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t cursor = kiln::arg_u32(ctx, 1);
    const uint32_t n = kiln::arg_u32(ctx, 2);
    const uint32_t t = kiln::arg_u32(ctx, 3);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    p = put(rdram, p, 0x02000440, 2 * n);
    p = put(rdram, p, 0x02000580, 2 * n);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(b.u32(bus::kCount)); ++i) {
        // Each source has to be mixed before the next is pulled: an aux bus clears 0x6C0 and 0x800
        // at the start of its pull and would wipe the result of the one before.
        p = pull_source(rdram, ctx, kiln::read32(rdram, b.u32(bus::kSources) + 4 * i), cursor, n, t, p);
        // Sets the byte count for the two mixes, which carry their own offsets.
        p = put(rdram, p, 0x08000000, 2 * n);
        // Adds 0x6C0 to 0x440, and the next command 0x800 to 0x580, both at gain 0x7FFF, just
        // short of 1.0 in signed 16-bit fixed point.
        p = put(rdram, p, 0x0C007FFF, 0x06C00440);
        p = put(rdram, p, 0x0C007FFF, 0x08000580);
    }
    kiln::ret_u32(ctx, p);
}

}  // namespace game
