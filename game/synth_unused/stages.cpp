/*
 * Builds audio command lists for a resampling stage and a reverb that works on a delay line in
 * main memory. A pull first asks the stage's source for its samples, then appends its own commands
 * and returns the new end of the list, so commands run from the source outward. Parameters travel
 * the same way: a stage keeps what concerns it, and the resampler hands other ids on to its
 * source. The reverb folds its input to mono, writes it into the delay line and runs each section
 * over two taps of that line. Fractions, drift, first-use flags and the line's input position stay
 * in the records between pulls, so pulls must come in playing order.
 */
#include "synth_unused/stages.hpp"

#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/effects.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

// Stage header and record fields.
constexpr uint32_t kSource = 0x00;
// The source, the pull routine and the parameter routine have the same offsets in a stage whatever
// follows them, which lets the helpers below call a source without knowing its kind.
constexpr uint32_t kPullRoutine = 0x04;
constexpr uint32_t kParamRoutine = 0x08;
namespace rs {
constexpr uint32_t kState = 0x14;
constexpr uint32_t kRatio = 0x18;
constexpr uint32_t kUnity = 0x1C;
constexpr uint32_t kFraction = 0x20;
constexpr uint32_t kFirst = 0x24;
constexpr uint32_t kMotion = 0x30;
}  // namespace rs
namespace fx {
constexpr uint32_t kBase = 0x14;
constexpr uint32_t kInput = 0x18;
constexpr uint32_t kLength = 0x1C;
constexpr uint32_t kSections = 0x20;
constexpr uint32_t kSectionCount = 0x24;  // u8
constexpr uint32_t kSectionSize = 40;
}  // namespace fx
namespace sec {
// Taps are distances behind the line's input position, counted in samples; the addresses made from
// them use two bytes a sample.
constexpr uint32_t kInputTap = 0x00;
constexpr uint32_t kOutputTap = 0x04;
constexpr uint32_t kFeedForward = 0x08;
constexpr uint32_t kFeedback = 0x0A;
constexpr uint32_t kGain = 0x0C;
constexpr uint32_t kIncrement = 0x10;
constexpr uint32_t kDrift = 0x18;
constexpr uint32_t kDepth = 0x1C;
constexpr uint32_t kLowpass = 0x20;
constexpr uint32_t kResampler = 0x24;
}  // namespace sec
namespace lp {
constexpr uint32_t kCutoff = 0x00;
constexpr uint32_t kGain = 0x02;
constexpr uint32_t kTable = 0x08;
constexpr uint32_t kState = 0x28;
constexpr uint32_t kFirst = 0x2C;
}  // namespace lp

// Parameter ids of the stages.
constexpr uint32_t kParamSource = 1;
constexpr uint32_t kParamReset = 4;
constexpr uint32_t kParamPitch = 7;
constexpr uint32_t kParamUnity = 8;
constexpr uint32_t kParamStart = 9;

// Fixed DMEM of the reverb.
constexpr uint32_t kWorkA = 0x000;
// 0x140 bytes after kWorkA, which leaves 160 samples of two bytes for a work buffer; the two
// auxiliary buffers lie equally far apart.
constexpr uint32_t kWorkB = 0x140;
constexpr uint32_t kModulated = 0x280;
constexpr uint32_t kAuxLeft = 0x6C0;
constexpr uint32_t kAuxRight = 0x800;
constexpr uint32_t kResampleInput = 0x140;
// Q15 factors of the fold of the auxiliary signal: -0.29288 and +0.70709.
constexpr uint32_t kFoldLeft = 0xDA83;
constexpr uint32_t kFoldRight = 0x5A82;

// Writes audio commands at a command pointer.
struct Commands {
    uint8_t* rdram;
    RegisterContext* ctx;
    // The next free position in the list. It must be refreshed after a nested routine has added
    // commands, or these would be overwritten.
    uint32_t at;

    // A command is two words, so the pointer moves on by 8 bytes.
    void emit(uint32_t w0, uint32_t w1) {
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        at += 8;
    }
    uint32_t physical(uint32_t address) { return call_at_u32(rdram, ctx, kOsVirtualToPhysical, {address}); }
    void clear(uint32_t dmem, uint32_t bytes) { emit(0x02000000 | dmem, bytes); }
    void load(uint32_t address) { emit(0x04000000, physical(address)); }
    void save(uint32_t address) { emit(0x06000000, physical(address)); }
    // Sets the DMEM addresses and byte count for later commands: load, save and resample carry
    // none of their own, and mix has addresses but no count.
    void set_buffers(uint32_t in, uint32_t out, uint32_t bytes) {
        emit(0x08000000 | (in & 0xFFFF), (out << 16) | (bytes & 0xFFFF));
    }
    void move(uint32_t from, uint32_t to, uint32_t bytes) { emit(0x0A000000 | from, (to << 16) | bytes); }
    void mix(uint32_t gain, uint32_t in, uint32_t out) { emit(0x0C000000 | (gain & 0xFFFF), (in << 16) | out); }
    void resample(uint32_t first, uint32_t pitch, uint32_t state) {
        emit(0x05000000 | ((first & 0xFF) << 16) | (pitch & 0xFFFF), physical(state));
    }
};

// Pulls `samples` from a stage's source through the pull routine in its header.
uint32_t pull_source(uint8_t* rdram, RegisterContext* ctx, uint32_t stage, uint32_t buffer, uint32_t samples,
                     uint32_t offset, uint32_t commands) {
    const uint32_t source = kiln::read32(rdram, stage + kSource);
    // A stage without a source has nothing to pull; the console would have jumped through address 0.
    if (source == 0) return commands;
    const uint32_t pull = kiln::read32(rdram, source + kPullRoutine);
    // Makes room for a call with five arguments: the fifth goes on the stack, above the 16 bytes
    // kept for the four register arguments.
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, pull, {source, buffer, samples, offset, commands});
}

void pass_to_source(uint8_t* rdram, RegisterContext* ctx, uint32_t stage, uint32_t id, uint32_t value) {
    const uint32_t source = kiln::read32(rdram, stage + kSource);
    // Without a source the parameter is dropped silently.
    if (source == 0) return;
    call_at(rdram, ctx, kiln::read32(rdram, source + kParamRoutine), {source, id, value});
}

// Truncates to Q15: 1.0 gives 0x8000 and 0.5 gives 0x4000. The command has 16 bits for it, so the
// ratio must stay below 2.
uint32_t q15_pitch(float ratio) { return static_cast<uint32_t>(kiln::trunc_w(ratio * 32768.0f)); }

enum class LineDirection { Save, Load };

// One span of the delay line into or out of DMEM, split where it crosses the line's end.
uint32_t line_transfer(uint8_t* rdram, RegisterContext* ctx, LineDirection direction) {
    const uint32_t effect = kiln::arg_u32(ctx, 0);
    uint32_t at = kiln::arg_u32(ctx, 1);
    const uint32_t dmem = kiln::arg_u32(ctx, 2);
    const uint32_t samples = kiln::arg_u32(ctx, 3);
    // The stack argument is read before the frame is opened, because opening it moves the stack
    // pointer that the argument is counted from.
    Commands c{rdram, ctx, kiln::stack_arg_u32(rdram, ctx, 4)};
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t base = kiln::read32(rdram, effect + fx::kBase);
    const uint32_t line_bytes = 2 * kiln::read32(rdram, effect + fx::kLength);
    const uint32_t end = base + line_bytes;
    // A tap may reach back past the start, at most one line length. An address beyond the end is
    // not brought back here.
    if (at < base) at += line_bytes;
    const bool save = direction == LineDirection::Save;
    auto span = [&](uint32_t buffer, uint32_t bytes, uint32_t address) {
        if (save) {
            c.set_buffers(0, buffer, bytes);
            c.save(address);
        } else {
            c.set_buffers(buffer, 0, bytes);
            c.load(address);
        }
    };
    // With base 0x1000 and a line of 160 samples the end is 0x1140. For 80 samples at 0x1100, 32
    // fit before the end (64 bytes) and the other 48 (96 bytes) continue at 0x1000. A span that
    // ends exactly at the end is not split.
    if (at + 2 * samples > end) {
        const uint32_t first = (end - at) / 2;
        span(dmem, 2 * first, at);
        span(dmem + 2 * first, 2 * (samples - first), base);
        // The second part leaves its shorter count in force; the full count is put back for the
        // mix commands that follow in lib_fx_pull.
        c.set_buffers(0, 0, 2 * samples);
    } else {
        span(dmem, 2 * samples, at);
        if (!save) c.set_buffers(0, 0, 2 * samples);
    }
    return c.at;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void alResampleParam(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stage = kiln::arg_u32(ctx, 0);
    const uint32_t id = kiln::arg_u32(ctx, 1);
    const uint32_t value = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    switch (id) {
        case kParamSource:
            kiln::write32(rdram, stage + kSource, value);
            break;
        // The ratio is kept. The first-use flag makes the next resample command start anew, and
        // the source is reset too, so the whole chain begins again together.
        case kParamReset:
            kiln::writef32(rdram, stage + rs::kFraction, 0.0f);
            kiln::write32(rdram, stage + rs::kFirst, 1);
            kiln::write32(rdram, stage + rs::kMotion, 0);
            kiln::write32(rdram, stage + rs::kUnity, 0);
            pass_to_source(rdram, ctx, stage, kParamReset, 0);
            break;
        case kParamPitch:
            // Stored as raw bits and read back as an f32 by lib_resample_pull.
            kiln::write32(rdram, stage + rs::kRatio, value);
            break;
        case kParamUnity:
            // The value is ignored: the id alone switches unity on, and of the ids handled here
            // only a reset switches it off.
            kiln::write32(rdram, stage + rs::kUnity, 1);
            break;
        case kParamStart:
            kiln::write32(rdram, stage + rs::kMotion, 1);
            pass_to_source(rdram, ctx, stage, kParamStart, 0);
            break;
        default:
            pass_to_source(rdram, ctx, stage, id, value);
            break;
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_resample_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stage = kiln::arg_u32(ctx, 0);
    const uint32_t out_buffer = kiln::arg_u32(ctx, 1);
    const uint32_t samples = kiln::arg_u32(ctx, 2);
    const uint32_t offset = kiln::arg_u32(ctx, 3);
    uint32_t commands = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    // A halfword in this frame holds the DMEM address of the input. The source gets its address
    // and may write another place there, so it is read again after the pull.
    const uint32_t in_buffer = frame.base() + 0x2A;
    kiln::write16(rdram, in_buffer, kResampleInput);
    // Nothing is pulled for an empty request, so the source does not advance and the fraction is
    // kept.
    if (samples == 0) return kiln::ret_u32(ctx, commands);
    // At unity the samples are only copied, one pulled for each one wanted, with ratio and
    // fraction left alone.
    if (kiln::read32(rdram, stage + rs::kUnity) != 0) {
        commands = pull_source(rdram, ctx, stage, in_buffer, samples, offset, commands);
        Commands c{rdram, ctx, commands};
        c.move(kiln::read16(rdram, in_buffer), kiln::read16(rdram, out_buffer), 2 * samples);
        return kiln::ret_u32(ctx, c.at);
    }
    float ratio = kiln::readf32(rdram, stage + rs::kRatio);
    if (static_cast<double>(ratio) > kiln::readf64(rdram, kLibMaxRatio))
        ratio = kiln::readf32(rdram, kLibMaxRatioValue);
    // Rounded down to the Q15 value that the command will carry, so that the samples counted here
    // match those the resampler uses: 0.3 becomes 9830 / 32768, about 0.29999. Without this the
    // two would drift apart.
    ratio = static_cast<float>(kiln::trunc_w(ratio * 32768.0f)) / 32768.0f;
    kiln::writef32(rdram, stage + rs::kRatio, ratio);
    // The fraction carries over what the last pull left. With 0.75 left, a ratio of 0.75 and 10
    // samples, 8.25 are needed: 8 are pulled and 0.25 is kept.
    const float needed = kiln::readf32(rdram, stage + rs::kFraction) + ratio * static_cast<float>(samples);
    const int32_t whole = kiln::trunc_w(needed);
    commands = pull_source(rdram, ctx, stage, in_buffer, static_cast<uint32_t>(whole), offset, commands);
    kiln::writef32(rdram, stage + rs::kFraction, needed - static_cast<float>(whole));
    Commands c{rdram, ctx, commands};
    c.set_buffers(kiln::read16(rdram, in_buffer), kiln::read16(rdram, out_buffer), 2 * samples);
    c.resample(kiln::read32(rdram, stage + rs::kFirst), q15_pitch(ratio), kiln::read32(rdram, stage + rs::kState));
    // Later pulls continue from the saved state, so there is no break between blocks.
    kiln::write32(rdram, stage + rs::kFirst, 0);
    kiln::ret_u32(ctx, c.at);
}

[[gnu::noinline, gnu::noipa]] void lib_fx_filter_buffer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t lowpass = kiln::arg_u32(ctx, 0);
    const uint32_t buffer = kiln::arg_u32(ctx, 1);
    const uint32_t samples = kiln::arg_u32(ctx, 2);
    Commands c{rdram, ctx, kiln::arg_u32(ctx, 3)};
    kiln::StackFrame frame(ctx, 0x20);
    // Input and output are the same buffer: the filter works in place.
    c.set_buffers(buffer, buffer, 2 * samples);
    // The table is sent ahead of the filter command that uses it.
    c.emit(0x0B000020, c.physical(lowpass + lp::kTable));
    c.emit(0x0E000000 | ((kiln::read32(rdram, lowpass + lp::kFirst) & 0xFF) << 16) |
               kiln::read16(rdram, lowpass + lp::kGain),
           c.physical(kiln::read32(rdram, lowpass + lp::kState)));
    kiln::write32(rdram, lowpass + lp::kFirst, 0);
    kiln::ret_u32(ctx, c.at);
}

[[gnu::noinline, gnu::noipa]] void lib_fx_save_buffer(uint8_t* rdram, RegisterContext* ctx) {
    // The arguments stay in the registers and on the stack, where line_transfer reads them, so no
    // frame may be opened before this call.
    kiln::ret_u32(ctx, line_transfer(rdram, ctx, LineDirection::Save));
}

[[gnu::noinline, gnu::noipa]] void lib_fx_load_buffer(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, line_transfer(rdram, ctx, LineDirection::Load));
}

[[gnu::noinline, gnu::noipa]] void lib_fx_load_output(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t effect = kiln::arg_u32(ctx, 0);
    const uint32_t section = kiln::arg_u32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    const uint32_t samples = kiln::arg_u32(ctx, 3);
    const uint32_t commands = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t input = kiln::read32(rdram, effect + fx::kInput);
    const uint32_t out_tap = kiln::read32(rdram, section + sec::kOutputTap);
    const uint32_t resampler = kiln::read32(rdram, section + sec::kResampler);
    // Without modulation the output tap is a fixed distance behind the input and can be loaded as
    // it is.
    if (resampler == 0) {
        return kiln::ret_u32(
            ctx, call_at_u32(rdram, ctx, kLibFxLoadBuffer, {effect, input - 2 * out_tap, buffer, samples, commands}));
    }
    const auto length = static_cast<int32_t>(out_tap - kiln::read32(rdram, section + sec::kInputTap));
    const float modulation = call_at_f32(rdram, ctx, kLibReverbChorusMod, {section, samples});
    // The change of the tap's distance as a share of the section's length, cut to Q15 so that the
    // count below agrees with the pitch in the command. A modulation of 8 over 256 samples gives
    // 0.03125 and thus a ratio of 0.96875.
    const float delta =
        static_cast<float>(kiln::trunc_w(modulation / static_cast<float>(length) * 32768.0f)) / 32768.0f;
    const float ratio = 1.0f - delta;
    const float needed = kiln::readf32(rdram, resampler + rs::kFraction) + ratio * static_cast<float>(samples);
    // At a ratio of 0.96875, 160 output samples use 155 from the line, provided no fraction was
    // left over.
    const int32_t count = kiln::trunc_w(needed);
    kiln::writef32(rdram, resampler + rs::kFraction, needed - static_cast<float>(count));
    const int32_t drift = kiln::reads32(rdram, section + sec::kDrift);
    const uint32_t address = input - 2 * (out_tap - static_cast<uint32_t>(drift));
    // The load starts at a multiple of 8 bytes. For an address ending in 6 it begins 3 samples
    // early, fetches 3 more, and the resampler skips those 6 bytes.
    const uint32_t misaligned = (address & 7) / 2;
    Commands c{rdram, ctx,
               call_at_u32(rdram, ctx, kLibFxLoadBuffer,
                           {effect, address - 2 * misaligned, kModulated, static_cast<uint32_t>(count) + misaligned,
                            commands})};
    c.set_buffers(kModulated + 2 * misaligned, buffer, 2 * samples);
    c.resample(kiln::read32(rdram, resampler + rs::kFirst), q15_pitch(ratio),
               kiln::read32(rdram, resampler + rs::kState));
    kiln::write32(rdram, resampler + rs::kFirst, 0);
    // Keeps the read position continuous. After 155 samples used for 160 made, the drift falls by
    // 5; the input moves on by 160, so the next read starts 5 samples further back, right where
    // this one ended.
    kiln::write32(rdram, section + sec::kDrift, static_cast<uint32_t>(drift + count - static_cast<int32_t>(samples)));
    kiln::ret_u32(ctx, c.at);
}

[[gnu::noinline, gnu::noipa]] void lib_fx_param_handler(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t effect = kiln::arg_u32(ctx, 0);
    const int32_t id = kiln::arg_s32(ctx, 1);
    // The third argument is the address of the value, not the value itself, unlike in
    // alResampleParam.
    const uint32_t value = kiln::read32(rdram, kiln::arg_u32(ctx, 2));
    kiln::StackFrame frame(ctx, 0x20);
    // Ids start at 2 and come in groups of eight, one group for each section. Id 13 gives 11, thus
    // kind 3 of section 1: its feed-forward factor.
    const uint32_t kind = static_cast<uint32_t>(id - 2) & 7;
    const int32_t index = (id - 2) / 8;
    const uint32_t section =
        kiln::read32(rdram, effect + fx::kSections) + fx::kSectionSize * static_cast<uint32_t>(index);
    const auto low16 = static_cast<uint16_t>(value);
    switch (kind) {
        case 0:
            // Taps are cut to multiples of 8 samples, which is 16 bytes, so plain loads keep the
            // alignment of the input position. 13 becomes 8.
            kiln::write32(rdram, section + sec::kInputTap, value & ~7u);
            break;
        case 1:
            kiln::write32(rdram, section + sec::kOutputTap, value & ~7u);
            break;
        case 2:
            kiln::write16(rdram, section + sec::kFeedback, low16);
            break;
        case 3:
            kiln::write16(rdram, section + sec::kFeedForward, low16);
            break;
        case 4:
            kiln::write16(rdram, section + sec::kGain, low16);
            break;
        case 5: {
            const uint32_t synth = kiln::read32(rdram, envmix::kSynthRecord);
            const auto rate = static_cast<double>(kiln::reads32(rdram, synth + 0x44));
            // The value counts in thousandths: 500 becomes 0.5, and at a rate of 22050 the
            // increment is 0.5 x 2 / 22050, about 0.0000454.
            const auto speed =
                static_cast<float>(static_cast<double>(static_cast<float>(static_cast<int32_t>(value))) / 1000.0);
            kiln::writef32(rdram, section + sec::kIncrement,
                           static_cast<float>(static_cast<double>(speed) * 2.0 / rate));
            break;
        }
        case 6: {
            // The depth is scaled by the distance between the taps as they are now, so both taps
            // must be set first; a later change of a tap does not rescale it.
            const uint32_t span =
                kiln::read32(rdram, section + sec::kOutputTap) - kiln::read32(rdram, section + sec::kInputTap);
            const double depth = static_cast<double>(static_cast<float>(static_cast<int32_t>(value))) /
                                 kiln::readf64(rdram, kLibDepthDivisor) * static_cast<double>(span);
            kiln::writef32(rdram, section + sec::kDepth, static_cast<float>(depth));
            break;
        }
        default: {
            const uint32_t lowpass = kiln::read32(rdram, section + sec::kLowpass);
            if (lowpass != 0) {
                // The cutoff is stored before the call, which gets only the record's address and
                // has to find the new value there.
                kiln::write16(rdram, lowpass + lp::kCutoff, low16);
                call_at(rdram, ctx, kLibAudioLowpassInit, {lowpass});
            }
            break;
        }
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_param_store(uint8_t* rdram, RegisterContext* ctx) {
    // Other ids are ignored and not handed to the source, and the result is 0 either way.
    if (kiln::arg_u32(ctx, 1) == kParamSource)
        kiln::write32(rdram, kiln::arg_u32(ctx, 0) + kSource, kiln::arg_u32(ctx, 2));
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_fx_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t effect = kiln::arg_u32(ctx, 0);
    const uint32_t out_buffer = kiln::arg_u32(ctx, 1);
    const uint32_t samples = kiln::arg_u32(ctx, 2);
    const uint32_t offset = kiln::arg_u32(ctx, 3);
    uint32_t commands = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t bytes = 2 * samples;
    commands = pull_source(rdram, ctx, effect, out_buffer, samples, offset, commands);
    Commands c{rdram, ctx, commands};
    // The mix commands below take their length from here.
    c.set_buffers(0, 0, bytes);
    // Mixing adds to the target, so the left signal keeps 1 - 0.29288 = 0.70712 of itself and
    // gains 0.70709 of the right: an even mono sum in kAuxLeft.
    c.mix(kFoldLeft, kAuxLeft, kAuxLeft);
    c.mix(kFoldRight, kAuxRight, kAuxLeft);
    const uint32_t input = kiln::read32(rdram, effect + fx::kInput);
    auto save = [&](uint32_t at, uint32_t dmem) {
        c.at = call_at_u32(rdram, ctx, kLibFxSaveBuffer, {effect, at, dmem, samples, c.at});
    };
    save(input, kAuxLeft);
    // From here on kAuxRight collects the sections' outputs. It can be cleared only after the fold
    // has read the right signal.
    c.clear(kAuxRight, bytes);

    uint32_t first = kWorkA;
    uint32_t second = kWorkB;
    uint32_t remembered = 0;
    const uint32_t sections = kiln::read32(rdram, effect + fx::kSections);
    const uint32_t count = kiln::read8(rdram, effect + fx::kSectionCount);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t section = sections + fx::kSectionSize * i;
        const uint32_t in_at = input - 2 * kiln::read32(rdram, section + sec::kInputTap);
        const uint32_t out_at = input - 2 * kiln::read32(rdram, section + sec::kOutputTap);
        const uint32_t lowpass = kiln::read32(rdram, section + sec::kLowpass);
        const uint32_t resampler = kiln::read32(rdram, section + sec::kResampler);
        // A match would mean that `second` already holds this input, and the swap would save a
        // load. With this input tap and the previous output tap both 160, in_at is input - 320 but
        // remembered is input + 320, so the load is done.
        if (in_at == remembered) {
            std::swap(first, second);
        } else {
            c.at = call_at_u32(rdram, ctx, kLibFxLoadBuffer, {effect, in_at, first, samples, c.at});
        }
        c.at = call_at_u32(rdram, ctx, kLibFxLoadOutput, {effect, section, second, samples, c.at});
        const uint16_t feed_forward = kiln::read16(rdram, section + sec::kFeedForward);
        if (feed_forward != 0) {
            // Feed-forward comes before feedback, so the feedback below takes the output with the
            // input already mixed in.
            c.mix(feed_forward, first, second);
            if (resampler == 0 && lowpass == 0) save(out_at, second);
        }
        const uint16_t feedback = kiln::read16(rdram, section + sec::kFeedback);
        if (feedback != 0) {
            c.mix(feedback, second, first);
            // The input with its feedback goes back into the line, where later pulls find it at
            // longer taps.
            save(in_at, first);
        }
        // The filter comes after the feedback mix, so it shapes what is heard and what is stored
        // at the output tap, but not this section's feedback.
        if (lowpass != 0) c.at = call_at_u32(rdram, ctx, kLibFxFilterBuffer, {lowpass, second, samples, c.at});
        // A modulated output is not written back: it was resampled from a drifting position and no
        // longer matches the samples at out_at.
        if (resampler == 0) save(out_at, second);
        const uint16_t gain = kiln::read16(rdram, section + sec::kGain);
        if (gain != 0) c.mix(gain, second, kAuxRight);
        // Plus, as the library had it: a section whose input tap is the previous output tap still
        // reloads its input.
        remembered = input + 2 * kiln::read32(rdram, section + sec::kOutputTap);
    }

    const uint32_t base = kiln::read32(rdram, effect + fx::kBase);
    const uint32_t line_bytes = 2 * kiln::read32(rdram, effect + fx::kLength);
    uint32_t next = input + bytes;
    // The position may rest exactly on the end. line_transfer then splits with a first part of 0
    // samples and takes the rest from the base.
    if (next > base + line_bytes) next -= line_bytes;
    kiln::write32(rdram, effect + fx::kInput, next);
    // Replaces the folded input in kAuxLeft, so both sides carry the same mono reverb.
    c.move(kAuxRight, kAuxLeft, bytes);
    kiln::ret_u32(ctx, c.at);
}

}  // namespace game
