/*
 * Carries the effect unit from start-up to a live switch, with snd_fx_apply_preset as the writer
 * both paths share. Start-up runs snd_synth_init, snd_synth_config_fx and snd_synth_new, which
 * hands kSndFxNew to the library set-up; from there snd_fx_create allocates the blocks and applies
 * the configured table. A later snd_fx_select_preset rewrites the same blocks. The steps meet
 * through RDRAM words: the driver pointer leads to the aux bus, whose slot 0 names the unit, and
 * the kFx block words keep the allocated addresses.
 */
#include "synth/fx_presets.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/heap.hpp"
#include "synth/lowpass.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

// The allocator stores its first two arguments at sp+0 and sp+4 and reads the size from sp+0x10,
// so the call needs a frame of its own; without it those words would fall in the caller's stack
// area.
uint32_t heap_block(uint8_t* rdram, RegisterContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, count, size});
}

// Follows the driver pointer on each call, so it holds only after snd_synth_init has stored that
// pointer.
uint32_t aux_bus(const uint8_t* rdram) {
    return kiln::read32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kAuxBus);
}

// The largest of one word over the preset tables, up to the list's terminating 0.
uint32_t preset_list_max(const uint8_t* rdram, uint32_t word) {
    // The comparison is signed and starts at 0, so a negative word never wins and an empty list
    // gives 0. Each word has its own maximum: section counts 1, 2, 1 give 2 while lengths 400,
    // 1000, 3000 give 3000, from different tables.
    int32_t largest = 0;
    for (uint32_t entry = kFxPresetList;; entry += 4) {
        const uint32_t table = kiln::read32(rdram, entry);
        if (table == 0) break;
        const auto value = kiln::reads32(rdram, table + word);
        if (value > largest) largest = value;
    }
    return static_cast<uint32_t>(largest);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void snd_synth_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t globals = kiln::arg_u32(ctx, 0);
    const uint32_t config = kiln::arg_u32(ctx, 1);
    // An address already stored here is kept; the driver pointer below is the separate guard that
    // lets the build run once.
    if (kiln::read32(rdram, kGlobalsPtr) == 0) kiln::write32(rdram, kGlobalsPtr, globals);
    if (kiln::read32(rdram, kDriverPtr) != 0) return;
    // The configuration is changed before the build because snd_fx_create reads the table address
    // from it.
    call_at(rdram, ctx, kSndSynthConfigFx, {config});
    kiln::write32(rdram, kSndSynthGlobals, globals);
    // Stored before snd_synth_new, since snd_fx_new finds the aux bus through this pointer during
    // the build.
    kiln::write32(rdram, kDriverPtr, globals);
    call_at(rdram, ctx, kSndSynthNew, {config});
}

[[gnu::noinline, gnu::noipa]] void snd_synth_config_fx(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t config = kiln::arg_u32(ctx, 0);
    kiln::write8(rdram, config + config::kFxType, 6);
    kiln::write32(rdram, config + config::kFxParams, kFxStartTable);
}

[[gnu::noinline, gnu::noipa]] void snd_synth_new(uint8_t* rdram, RegisterContext* ctx) {
    build_synthesizer(rdram, ctx, kiln::arg_u32(ctx, 0), kSndFxNew);
}

[[gnu::noinline, gnu::noipa]] void snd_fx_new(uint8_t* rdram, RegisterContext* ctx) {
    const auto slot = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    const uint32_t config = kiln::arg_u32(ctx, 1);
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    // The slot is sign-extended from 16 bits and scaled by the 4-byte word, so slot 1 lies 4 bytes
    // past kFxSlots.
    const uint32_t slot_word = aux_bus(rdram) + bus::kFxSlots + 4 * static_cast<uint32_t>(static_cast<int32_t>(slot));
    call_at(rdram, ctx, kSndFxCreate, {slot_word, config, heap});
    kiln::ret_u32(ctx, kiln::read32(rdram, slot_word));
}

[[gnu::noinline, gnu::noipa]] void snd_fx_create(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot_word = kiln::arg_u32(ctx, 0);
    const uint32_t config = kiln::arg_u32(ctx, 1);
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    const uint32_t unit = heap_block(rdram, ctx, heap, 1, fx_unit::kSize);
    // The unit goes into its slot before the preset is applied, because snd_fx_apply_preset takes
    // no unit argument and looks it up in slot 0.
    kiln::write32(rdram, slot_word, unit);
    kiln::write32(rdram, unit + fx_unit::kParamRoutine, kLibFxParamHandler);
    const uint32_t sections = call_at_u32(rdram, ctx, kSndFxMaxSections);
    kiln::write32(rdram, kFxSectionsBlock, heap_block(rdram, ctx, heap, sections, fx_section::kSize));
    const uint32_t length = call_at_u32(rdram, ctx, kSndFxMaxLength);
    // Samples are 16 bits wide, so a longest line of 3000 samples takes 6000 bytes.
    kiln::write32(rdram, kFxDelayLineBlock, heap_block(rdram, ctx, heap, length, 2));
    // One resampler and one low-pass, each with its state, are allocated whatever the section
    // count; sections that use them point to the same record.
    kiln::write32(rdram, kFxResamplerBlock, heap_block(rdram, ctx, heap, 1, fx_resampler::kSize));
    kiln::write32(rdram, kFxResamplerStateBlock, heap_block(rdram, ctx, heap, 1, 32));
    kiln::write32(rdram, kFxLowPassBlock, heap_block(rdram, ctx, heap, 1, fx_lowpass::kSize));
    kiln::write32(rdram, kFxLowPassStateBlock, heap_block(rdram, ctx, heap, 1, 8));
    call_at(rdram, ctx, kSndFxApplyPreset, {kiln::read32(rdram, config + config::kFxParams)});
}

[[gnu::noinline, gnu::noipa]] void snd_fx_max_sections(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, preset_list_max(rdram, 0));
}

[[gnu::noinline, gnu::noipa]] void snd_fx_max_length(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, preset_list_max(rdram, 4));
}

[[gnu::noinline, gnu::noipa]] void snd_fx_apply_preset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t table = kiln::arg_u32(ctx, 0);
    const kiln::RecordView u{rdram, kiln::read32(rdram, aux_bus(rdram) + bus::kFxSlots)};
    // Only the low 8 bits of the count word are used. Sections from this count up keep their
    // earlier contents.
    const auto count = static_cast<uint8_t>(kiln::read32(rdram, table));
    const uint32_t length = kiln::read32(rdram, table + 4);
    const uint32_t base = kiln::read32(rdram, kFxDelayLineBlock);
    u.set_u8(fx_unit::kSectionCount, count);
    u.set_u32(fx_unit::kLength, length);
    u.set_u32(fx_unit::kSections, kiln::read32(rdram, kFxSectionsBlock));
    u.set_u32(fx_unit::kBase, base);
    // Writing restarts at the beginning of the line, which matches the cleared samples below.
    u.set_u32(fx_unit::kWritePos, base);
    // A full-width counter: a 16-bit one never ends on lines of 65536 samples or more.
    for (uint32_t i = 0; i < length; ++i) kiln::write16(rdram, base + 2 * i, 0);
    const auto rate = static_cast<double>(kiln::reads32(rdram, kiln::read32(rdram, kDriverPtr) + driver::kOutputRate));
    for (uint32_t k = 0; k < count; ++k) {
        const kiln::RecordView s{rdram, u.u32(fx_unit::kSections) + fx_section::kSize * k};
        uint32_t w[8];
        // Section k starts 8 + 32 * k bytes into the table, after the count and length words, so
        // section 1 starts at byte 40.
        for (uint32_t i = 0; i < 8; ++i) w[i] = kiln::read32(rdram, table + 8 + 32 * k + 4 * i);
        s.set_u32(fx_section::kInputTap, w[0]);
        s.set_u32(fx_section::kOutputTap, w[1]);
        s.set_u16(fx_section::kFbCoef, static_cast<uint16_t>(w[2]));
        s.set_u16(fx_section::kFfCoef, static_cast<uint16_t>(w[3]));
        s.set_u16(fx_section::kGain, static_cast<uint16_t>(w[4]));
        if (w[5] != 0) {
            // The rate word counts thousandths per second: 1000 at an output rate of 22050 gives
            // 1.0 * 2 / 22050 per sample.
            const double per_second = static_cast<double>(static_cast<int32_t>(w[5])) / 1000.0;
            s.set_f32(fx_section::kChorusRate, static_cast<float>(per_second * 2.0 / rate));
            // Depth is a share of the tap distance: with a divisor of 1000, a depth word of 500
            // and taps 0 and 480 give 240 samples.
            const double depth = static_cast<double>(static_cast<int32_t>(w[6])) /
                                 kiln::readf64(rdram, kFxPresetDepthDivisor) * static_cast<double>(w[1] - w[0]);
            s.set_f32(fx_section::kChorusDepth, static_cast<float>(depth));
            s.set_u32(fx_section::kChorusDrift, 0);
            s.set_f32(fx_section::kChorusPhase, 1.0f);
            const kiln::RecordView r{rdram, kiln::read32(rdram, kFxResamplerBlock)};
            // Every chorus section resets this shared record, which leaves it at its starting
            // state after the loop.
            r.set_u32(fx_resampler::kState, kiln::read32(rdram, kFxResamplerStateBlock));
            r.set_f32(fx_resampler::kCarry, 0.0f);
            r.set_u32(fx_resampler::kFirst, 1);
            s.set_u32(fx_section::kResampler, r.addr);
        } else {
            // Clearing the pointer matters on a switch, as the section may still hold the
            // resampler of the previous preset.
            s.set_u32(fx_section::kResampler, 0);
        }
        if (w[7] != 0) {
            const kiln::RecordView lp{rdram, kiln::read32(rdram, kFxLowPassBlock)};
            lp.set_u32(fx_lowpass::kState, kiln::read32(rdram, kFxLowPassStateBlock));
            // The cutoff has to be in place before the init call, which derives the gain and
            // coefficients from it: 0x2000 is halved to 0x1000 and gives a gain of 0x3000. With
            // several filtered sections, the last one's set-up remains.
            lp.set_u16(fx_lowpass::kCutoff, static_cast<uint16_t>(w[7]));
            call_at(rdram, ctx, kLibAudioLowpassInit, {lp.addr});
            s.set_u32(fx_section::kLowpass, lp.addr);
        } else {
            s.set_u32(fx_section::kLowpass, 0);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void snd_fx_select_preset(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = kiln::arg_s32(ctx, 0);
    // The check comes before any write, so a refused number leaves the unit and its delay line as
    // they were. With a count of 3, number 3 is refused.
    if (n >= kiln::reads32(rdram, kFxPresetCount)) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    call_at(rdram, ctx, kSndFxApplyPreset, {kiln::read32(rdram, kFxPresetList + 4 * static_cast<uint32_t>(n))});
    const uint32_t aux = aux_bus(rdram);
    kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(kLibAudioParamStore)),
               {kiln::read32(rdram, aux + bus::kFxSlots), 1, aux});
    // Set after the calls, since they share the result register.
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
