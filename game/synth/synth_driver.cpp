/*
 * Builds the synthesizer record and turns each output frame into a command list. Set-up takes the
 * buses, voices and update records from one heap and links them to the record at kDriverPtr,
 * through which the later routines find their state. A frame first runs the head player's handler
 * until its next call falls beyond the frame, then builds blocks by nested pulls: save, main bus,
 * the handler installed at set-up, and on the auxiliary bus each voice. Every pull takes the
 * command pointer and returns it advanced. lib_synth_init must come before the others, and a frame
 * stays empty until a player is added.
 */
#include "synth/synth_driver.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/os_replacements.hpp"
#include "synth/effects.hpp"
#include "synth/heap.hpp"
#include "synth/pvoice_init.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_pull.hpp"
#include "synth/voices.hpp"
#include "system/calls.hpp"
#include "system/lists.hpp"

namespace game {

namespace {

using namespace synth;

// Buffer offsets of the command list (from the microcode's buffer base).
constexpr uint32_t kClearMain = 0x020004E0;  // main left and right
constexpr uint32_t kClearAux = 0x020007C0;   // aux left and right
// Two channels of 184 samples at 2 bytes each. Right follows left directly (0x4E0 + 368 = 0x650,
// 0x7C0 + 368 = 0x930), so one clear covers both.
constexpr uint32_t kStereoBytes = 736;
constexpr uint32_t kMixFull = 0x0C007FFF;
// The high half is the source offset and the low half the destination: 0x07C0 is added into
// 0x04E0.
constexpr uint32_t kAuxLeftIntoMainLeft = 0x07C004E0;
constexpr uint32_t kAuxRightIntoMainRight = 0x09300650;
constexpr uint32_t kInterleave = 0x0D000000;
constexpr uint32_t kSaveStereo = 0x062E0000;

// Offsets are added to this pointer, so it is only usable between lib_synth_init and
// lib_synth_close, which zeroes it.
uint32_t driver_record(const uint8_t* rdram) { return kiln::read32(rdram, kDriverPtr); }

// Appends one 8-byte command. The result must be carried on as the new pointer, or the next
// command overwrites this one; the caller provides the room.
uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

// The allocator's size is its fifth argument and goes on the stack, hence the frame. The order of
// these calls fixes where each block lies in the heap.
uint32_t heap_block(uint8_t* rdram, RegisterContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, count, size});
}

}  // namespace

// A second call returns at the first test and leaves the running synthesizer as it is. If only the
// driver pointer is already set, the globals are recorded but nothing is built.
[[gnu::noinline, gnu::noipa]] void lib_synth_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t globals = kiln::arg_u32(ctx, 0);
    const uint32_t config = kiln::arg_u32(ctx, 1);
    if (kiln::read32(rdram, kGlobalsPtr) != 0) return;
    kiln::write32(rdram, kGlobalsPtr, globals);
    if (kiln::read32(rdram, kDriverPtr) != 0) return;
    // The globals record doubles as the driver record. The pointer must be stored before the call,
    // because build_synthesizer finds the record through it.
    kiln::write32(rdram, kDriverPtr, globals);
    call_at(rdram, ctx, kLibSynthNew, {config});
}

[[gnu::noinline, gnu::noipa]] void lib_synth_new(uint8_t* rdram, RegisterContext* ctx) {
    synth::build_synthesizer(rdram, ctx, kiln::arg_u32(ctx, 0), kLibSynthAllocFx);
}

void synth::build_synthesizer(uint8_t* rdram, RegisterContext* ctx, uint32_t config, uint32_t alloc_fx) {
    const kiln::RecordView cfg{rdram, config};
    const kiln::RecordView drv{rdram, driver_record(rdram)};
    const uint32_t heap = cfg.u32(config::kHeap);
    const uint32_t max_pvoices = cfg.u32(config::kMaxPvoices);
    const uint32_t dma_new = cfg.u32(config::kDmaNew);

    drv.set_u32(driver::kHead, 0);
    drv.set_u32(driver::kCurSamples, 0);
    drv.set_u32(driver::kParamSamples, 0);
    drv.set_u32(driver::kNumPvoices, max_pvoices);
    drv.set_u32(driver::kMaxOutSamples, kBlockSamples);
    drv.set_u32(driver::kOutputRate, cfg.u32(config::kOutputRate));
    drv.set_u32(driver::kOutFirst, 1);
    drv.set_u32(driver::kOutBuffer, 0);
    drv.set_u32(driver::kDmaNew, dma_new);

    const kiln::RecordView aux{rdram, heap_block(rdram, ctx, heap, 1, bus::kAuxBusSize)};
    drv.set_u32(driver::kAuxBus, aux.addr);
    // The count must be zero before the voice loop below, which uses it as the next free index in
    // the source array.
    aux.set_u32(bus::kSourceCount, 0);
    aux.set_u32(bus::kMaxSources, max_pvoices);
    aux.set_u32(bus::kSources, heap_block(rdram, ctx, heap, max_pvoices, 4));

    const kiln::RecordView main_bus{rdram, heap_block(rdram, ctx, heap, 1, bus::kMainBusSize)};
    drv.set_u32(driver::kMainBus, main_bus.addr);
    // Either handler takes the sample time and command pointer, so the main bus pull need not know
    // which is installed. With an effect type, the unit is allocated here, between the main bus
    // and the voices.
    if (cfg.u8(config::kFxType) != 0) {
        aux.set_u32(bus::kFx, call_at_u32(rdram, ctx, alloc_fx, {0, cfg.addr, heap}));
        main_bus.set_u32(bus::kMainHandler, kLibSynthFxPull);
    } else {
        main_bus.set_u32(bus::kMainHandler, kLibSynthAuxBusPull);
    }

    // Each list head is two words, so both are cleared; the three heads lie 8 bytes apart in the
    // record.
    for (uint32_t list : {driver::kFreeList, driver::kAllocList, driver::kLameList}) {
        drv.set_u32(list, 0);
        drv.set_u32(list + 4, 0);
    }
    const uint32_t voices = heap_block(rdram, ctx, heap, max_pvoices, pvoice::kSize);
    for (uint32_t i = 0; i < max_pvoices; ++i) {
        const uint32_t pv = voices + pvoice::kSize * i;
        // The list node is at offset 0 of the voice, so the voice's address serves as the node.
        // Inserting after the head puts the newest voice first.
        call_at(rdram, ctx, kLibListInsertAfter, {pv, drv.addr + driver::kFreeList});
        kiln::write32(rdram, pv + pvoice::kVoice, 0);
        call_at(rdram, ctx, kLibSynthPvoiceInit, {pv, dma_new, heap});
        // The source array, in contrast, keeps the order of building. One voice is added per pass,
        // so max_pvoices entries fill the array exactly.
        const uint32_t count = aux.u32(bus::kSourceCount);
        kiln::write32(rdram, aux.u32(bus::kSources) + 4 * count, pv);
        aux.set_u32(bus::kSourceCount, count + 1);
    }

    const uint32_t max_updates = cfg.u32(config::kMaxUpdates);
    const uint32_t updates = heap_block(rdram, ctx, heap, max_updates, kUpdateSize);
    drv.set_u32(driver::kUpdateFree, 0);
    for (uint32_t i = 0; i < max_updates; ++i) {
        const uint32_t record = updates + kUpdateSize * i;
        // Each record is pushed on the front, so three records are linked 2, 1, 0 and then zero.
        // With max_updates of 0 the free list stays empty.
        kiln::write32(rdram, record + update::kNext, drv.u32(driver::kUpdateFree));
        drv.set_u32(driver::kUpdateFree, record);
    }
    drv.set_u32(driver::kHeap, heap);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_close(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read32(rdram, kGlobalsPtr) == 0) return;
    // The delete routine finds the record through kDriverPtr, so the pointers are cleared only
    // afterwards.
    call_at(rdram, ctx, kLibSynthDelete);
    kiln::write32(rdram, kGlobalsPtr, 0);
    kiln::write32(rdram, kDriverPtr, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_delete(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, driver_record(rdram) + driver::kHead, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_add_player(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView player_record{rdram, kiln::arg_u32(ctx, 0)};
    const kiln::RecordView drv{rdram, driver_record(rdram)};
    // Interrupts are masked while the clock is read and the player is linked in; the returned mask
    // is put back at the end.
    const uint32_t mask = call_at_u32(rdram, ctx, kOsSetIntMask, {1});
    // Setting the due time to the current clock makes the player due at the start of the next
    // frame.
    player_record.set_u32(player::kSamplesLeft, drv.u32(driver::kCurSamples));
    // The new player goes in front, so a player added earlier stays linked but is no longer the
    // one a frame serves.
    player_record.set_u32(player::kNext, drv.u32(driver::kHead));
    drv.set_u32(driver::kHead, player_record.addr);
    call_at(rdram, ctx, kOsSetIntMask, {mask});
}

[[gnu::noinline, gnu::noipa]] void lib_synth_audio_frame(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cmd = kiln::arg_u32(ctx, 0);
    const uint32_t count_word = kiln::arg_u32(ctx, 1);
    uint32_t out = kiln::arg_u32(ctx, 2);
    int32_t out_len = kiln::arg_s32(ctx, 3);
    const kiln::RecordView drv{rdram, driver_record(rdram)};
    const kiln::RecordView head{rdram, drv.u32(driver::kHead)};
    // Without a player the clock does not move either, so no time passes for the voices.
    if (head.addr == 0) {
        kiln::write32(rdram, count_word, 0);
        kiln::ret_u32(ctx, cmd);
        return;
    }
    // Only the head player is served; its updates are stamped with the time of the call that made them.
    while (static_cast<int32_t>(head.u32(player::kSamplesLeft) - drv.u32(driver::kCurSamples)) < out_len) {
        // The loop test takes a signed difference, so it still holds when the counter wraps: due
        // 0x10 against clock 0xFFFFFFF0 is 32 samples ahead. The stamp is rounded down to a
        // multiple of 16, so 300 becomes 288.
        drv.set_u32(driver::kParamSamples, head.u32(player::kSamplesLeft) & ~15u);
        const uint32_t micros =
            kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(head.u32(player::kHandler))), {head.addr});
        // The interval must convert to at least one sample for the due time to advance and the
        // loop to end.
        const uint32_t samples = call_at_u32(rdram, ctx, kLibSynthTimeToSamplesExact, {micros});
        // The due time is read again after the handler has run, so a change the handler made to it
        // is kept.
        head.set_u32(player::kSamplesLeft, head.u32(player::kSamplesLeft) + samples);
    }
    drv.set_u32(driver::kParamSamples, drv.u32(driver::kParamSamples) & ~15u);

    uint32_t p = cmd;
    while (out_len > 0) {
        // The last block may count for less: 200 samples split into 184 and 16. The pulls are not
        // told n and still write commands for a whole block.
        const int32_t n = std::min(static_cast<int32_t>(drv.u32(driver::kMaxOutSamples)), out_len);
        // Must be set before the pull, since lib_synth_save_pull reads the output address from the
        // record.
        drv.set_u32(driver::kOutBuffer, out);
        p = call_at_u32(rdram, ctx, kLibSynthSavePull, {drv.u32(driver::kCurSamples), p});
        out_len -= n;
        // A stereo sample takes 4 bytes, so a full block moves the address by 736.
        out += 4 * static_cast<uint32_t>(n);
        drv.set_u32(driver::kCurSamples, drv.u32(driver::kCurSamples) + static_cast<uint32_t>(n));
    }
    // A command is 8 bytes: two blocks of 48 bytes make 96 / 8 = 12.
    kiln::write32(rdram, count_word, static_cast<uint32_t>(static_cast<int32_t>(p - cmd) / 8));
    call_at(rdram, ctx, kLibSynthCollectVoices);
    // The result is set last because the collecting call before it runs on the same register
    // context.
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_save_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    uint32_t p = kiln::arg_u32(ctx, 1);
    // The main bus has to be mixed before the interleave and save commands, which work on its
    // finished buffers.
    p = call_at_u32(rdram, ctx, kLibSynthMainBusPull, {t, p});
    kiln::write32(rdram, p, kInterleave);  // its second word is left as the buffer held it
    p += 8;
    p = put(rdram, p, kSaveStereo, kiln::read32(rdram, driver_record(rdram) + driver::kOutBuffer));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_main_bus_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    uint32_t p = put(rdram, kiln::arg_u32(ctx, 1), kClearMain, kStereoBytes);
    const uint32_t main_bus = kiln::read32(rdram, driver_record(rdram) + driver::kMainBus);
    const uint32_t handler = kiln::read32(rdram, main_bus + bus::kMainHandler);
    p = kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(handler)), {t, p});
    // The mixes follow the handler because its commands fill the auxiliary buffers; placed earlier
    // they would add the previous contents.
    p = put(rdram, p, kMixFull, kAuxLeftIntoMainLeft);
    p = put(rdram, p, kMixFull, kAuxRightIntoMainRight);
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_aux_bus_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    // The clear is written even when there are no sources, so the main bus then mixes in silence.
    uint32_t p = put(rdram, kiln::arg_u32(ctx, 1), kClearAux, kStereoBytes);
    const kiln::RecordView aux{rdram, kiln::read32(rdram, driver_record(rdram) + driver::kAuxBus)};
    // Walks every voice attached at set-up, whether or not it is allocated to a sound, and threads
    // the command pointer through each in turn.
    for (uint32_t i = 0; i < aux.u32(bus::kSourceCount); ++i) {
        const uint32_t pv = kiln::read32(rdram, aux.u32(bus::kSources) + 4 * i);
        p = call_at_u32(rdram, ctx, kLibSynthEnvmixPull, {pv, t, p});
    }
    kiln::ret_u32(ctx, p);
}

}  // namespace game
