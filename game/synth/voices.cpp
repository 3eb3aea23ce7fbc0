/*
 * Binds sound-driver voices to physical voices and gives each physical voice a queue of
 * time-stamped updates. The shared state is the driver record behind kDriverPtr, with its
 * allocated, released and free lists and its pool of update records. Binding moves a physical
 * voice to the allocated list, release to the released list and collection to the free list, while
 * a steal leaves it in place and changes only its owner. The routines call each other by address,
 * with arguments and results in the register context.
 */
#include "synth/voices.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/synth_records.hpp"
#include "synth/voice_chain.hpp"
#include "system/calls.hpp"
#include "system/lists.hpp"

namespace game {

namespace {

using namespace synth;

uint32_t driver_record(const uint8_t* rdram) { return kiln::read32(rdram, kDriverPtr); }

// Unlinks a voice from whichever list holds it and puts it at the front of another.
void move_to_front(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t list_head) {
    call_at(rdram, ctx, kLibListUnlink, {node});
    call_at(rdram, ctx, kLibListInsertAfter, {node, list_head});
}

// Queues an update on a physical voice through its parameter entry, as every caller does.
void queue(uint8_t* rdram, RegisterContext* ctx, uint32_t pv, uint32_t record) {
    call_at(rdram, ctx, kLibSynthVoiceParam, {pv, static_cast<uint32_t>(kParamAddUpdate), record});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_alloc_voice(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView v{rdram, kiln::arg_u32(ctx, 0)};
    const kiln::RecordView config{rdram, kiln::arg_u32(ctx, 1)};
    const auto priority = static_cast<int16_t>(config.u16(voice_config::kPriority));
    // Kept in the voice because a later steal compares its own priority with the owner's, read
    // through the physical voice.
    v.set_u16(voice::kPriority, static_cast<uint16_t>(priority));
    v.set_u16(voice::kFxBus, config.u16(voice_config::kFxBus));
    v.set_u16(voice::kUnityPitch, config.u8(voice_config::kUnityPitch));
    v.set_u32(voice::kWave, 0);
    v.set_u16(voice::kState, 0);
    v.set_u32(voice::kPvoice, 0);

    // The chosen voice comes back in a word of this routine's frame.
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t chosen_word = frame.base() + 0x10;
    // lib_synth_pvoice_allocate leaves the word alone when it finds nothing, so this zero is what
    // marks failure below.
    kiln::write32(rdram, chosen_word, 0);
    const uint32_t stolen = call_at_u32(rdram, ctx, kLibSynthPvoiceAllocate,
                                        {chosen_word, static_cast<uint32_t>(static_cast<int32_t>(priority))});
    const kiln::RecordView pv{rdram, kiln::read32(rdram, chosen_word)};
    if (pv.addr == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    if (stolen == 0) {
        // A voice from a list may still hold the offset of an earlier steal, which would bar it
        // from being stolen again.
        pv.set_u32(pvoice::kOffset, 0);
        pv.set_u32(pvoice::kVoice, v.addr);
        v.set_u32(voice::kPvoice, pv.addr);
        kiln::ret_u32(ctx, 1);
        return;
    }
    pv.set_u32(pvoice::kOffset, kStealHandover);
    // The old owner is reached through kVoice, so its link has to be cut before kVoice is
    // overwritten.
    kiln::write32(rdram, pv.u32(pvoice::kVoice) + voice::kPvoice, 0);
    pv.set_u32(pvoice::kVoice, v.addr);
    v.set_u32(voice::kPvoice, pv.addr);
    const uint32_t param_samples = kiln::read32(rdram, driver_record(rdram) + driver::kParamSamples);
    // The fade is queued before the stop because the queue is not sorted. From time 0x1230 it runs
    // for 368 samples and the stop follows at 0x1230 + 552, which is 184 samples after the fade
    // ends.
    const kiln::RecordView fade{rdram, call_at_u32(rdram, ctx, kLibSynthUpdateAlloc)};
    if (fade.addr != 0) {
        fade.set_u32(update::kTime, param_samples);
        fade.set_u16(update::kType, static_cast<uint16_t>(kParamSetVolume));
        fade.set_u32(update::kValue, 0);
        fade.set_u32(update::kValue2, kStealFade);
        fade.set_u32(update::kNext, 0);
        queue(rdram, ctx, pv.addr, fade.addr);
    }
    const kiln::RecordView stop{rdram, call_at_u32(rdram, ctx, kLibSynthUpdateAlloc)};
    if (stop.addr != 0) {
        stop.set_u32(update::kTime, param_samples + kStealHandover);
        stop.set_u16(update::kType, static_cast<uint16_t>(kParamStopVoice));
        stop.set_u32(update::kNext, 0);
        queue(rdram, ctx, pv.addr, stop.addr);
    }
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_pvoice_allocate(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t result_word = kiln::arg_u32(ctx, 0);
    // Starts as the request's priority and drops to that of each candidate, so one comparison both
    // bars higher owners and finds the lowest.
    auto bound = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t drv = driver_record(rdram);
    for (uint32_t list : {driver::kLameList, driver::kFreeList}) {
        const uint32_t first = kiln::read32(rdram, drv + list);
        if (first == 0) continue;
        move_to_front(rdram, ctx, first, drv + driver::kAllocList);
        kiln::write32(rdram, result_word, first);
        kiln::ret_u32(ctx, 0);
        return;
    }
    // Steal: the lowest priority wins; among equals the one met last, and never a voice that is
    // already being handed over.
    uint32_t choice = 0;
    // For a request of 9 and owners met as 7, 3, 3 the bound goes 9, 7, 3, 3 and the last voice is
    // kept. The next link is the first word of a node.
    for (uint32_t pv = kiln::read32(rdram, drv + driver::kAllocList); pv != 0; pv = kiln::read32(rdram, pv)) {
        const auto owner_priority =
            static_cast<int16_t>(kiln::read16(rdram, kiln::read32(rdram, pv + pvoice::kVoice) + voice::kPriority));
        if (owner_priority <= bound && kiln::read32(rdram, pv + pvoice::kOffset) == 0) {
            choice = pv;
            bound = owner_priority;
        }
    }
    if (choice != 0) kiln::write32(rdram, result_word, choice);
    kiln::ret_u32(ctx, choice != 0 ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_pvoice_release(uint8_t* rdram, RegisterContext* ctx) {
    move_to_front(rdram, ctx, kiln::arg_u32(ctx, 0), driver_record(rdram) + driver::kLameList);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_collect_voices(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t drv = driver_record(rdram);
    // The head is read again each time, because the move gives the node a next link that leads
    // into the free list.
    for (uint32_t pv = kiln::read32(rdram, drv + driver::kLameList); pv != 0;
         pv = kiln::read32(rdram, drv + driver::kLameList))
        move_to_front(rdram, ctx, pv, drv + driver::kFreeList);
}

// Only the link is cleared; time, type and values keep what the last use left, so the caller fills
// in what its type needs.
[[gnu::noinline, gnu::noipa]] void lib_synth_update_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t drv = driver_record(rdram);
    const uint32_t record = kiln::read32(rdram, drv + driver::kUpdateFree);
    if (record != 0) {
        kiln::write32(rdram, drv + driver::kUpdateFree, kiln::read32(rdram, record + update::kNext));
        kiln::write32(rdram, record + update::kNext, 0);
    }
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_update_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t drv = driver_record(rdram);
    // The record must already be out of its queue, since this overwrites the link to the update
    // behind it.
    kiln::write32(rdram, record + update::kNext, kiln::read32(rdram, drv + driver::kUpdateFree));
    kiln::write32(rdram, drv + driver::kUpdateFree, record);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_voice_param(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView pv{rdram, kiln::arg_u32(ctx, 0)};
    const auto code = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t value = kiln::arg_u32(ctx, 2);
    switch (code) {
        case kParamAddUpdate: {
            // Kept in the order queued, not sorted by time.
            const uint32_t tail = pv.u32(pvoice::kCtrlTail);
            if (tail != 0) {
                // The record's own link is not cleared here. It must arrive as 0, as
                // lib_synth_update_alloc leaves it, or the tail would not be the end of the chain.
                kiln::write32(rdram, tail + update::kNext, value);
            } else {
                pv.set_u32(pvoice::kCtrlList, value);
            }
            pv.set_u32(pvoice::kCtrlTail, value);
            break;
        }
        // Pending updates stay queued: neither kCtrlList nor kCtrlTail is touched.
        case kParamReset:
            pv.set_u32(pvoice::kEnvFirst, 1);
            pv.set_u32(pvoice::kMotion, 0);
            pv.set_u16(pvoice::kVolume, 1);
            pv.set_u32(pvoice::kSegEnd, 0);
            pv.set_f32(pvoice::kRsDelta, 0.0f);
            pv.set_u32(pvoice::kRsFirst, 1);
            pv.set_u32(pvoice::kUnityFlag, 0);
            call_at(rdram, ctx, kLibSynthLoaderParam, {pv.addr, static_cast<uint32_t>(kParamReset), value});
            break;
        case kParamStart:
            pv.set_u32(pvoice::kMotion, 1);
            break;
        default:
            call_at(rdram, ctx, kLibSynthLoaderParam,
                    {pv.addr, static_cast<uint32_t>(static_cast<int32_t>(code)), value});
            break;
    }
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
