/*
 * Brings one physical voice to its resting state and provides the byte fill and move helpers. The
 * voice set-up takes four state blocks from the audio heap and asks the supplied set-up routine
 * for the voice's DMA routine, storing each address in the record as it arrives. Fields it does
 * not write keep their contents, so the caller stays in charge of them.
 */
#include "synth/pvoice_init.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/heap.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

// Asks for one element of the given size. The frame's 0x18 bytes cover the four argument home
// words and the fifth word at +0x10, rounded up to a multiple of 8.
uint32_t heap_block(uint8_t* rdram, RegisterContext* ctx, uint32_t heap, uint32_t size) {
    // The element size goes in the callee's fifth argument word, in this routine's frame.
    kiln::StackFrame frame(ctx, 0x18);
    return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, 1, size});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_synth_pvoice_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView pv{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t dma_new = kiln::arg_u32(ctx, 1);
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    // The order of the allocations fixes the heap layout: decoder at +0, loop at +0x20, resampler
    // at +0x40 and envelope mixer at +0x60 from the first block.
    pv.set_u32(pvoice::kDecState, heap_block(rdram, ctx, heap, 32));
    pv.set_u32(pvoice::kLoopState, heap_block(rdram, ctx, heap, 32));
    const uint32_t dma =
        kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(dma_new)), {pv.addr + pvoice::kDmaState});
    pv.set_u32(pvoice::kDma, dma);
    pv.set_u32(pvoice::kLastSam, 0);
    pv.set_u32(pvoice::kDecFirst, 1);
    pv.set_u32(pvoice::kMemIn, 0);
    pv.set_u32(pvoice::kRsState, heap_block(rdram, ctx, heap, 32));
    pv.set_f32(pvoice::kRsDelta, 0.0f);
    pv.set_u32(pvoice::kRsFirst, 1);
    pv.set_f32(pvoice::kPitchRatio, 1.0f);
    pv.set_u32(pvoice::kUnityFlag, 0);
    pv.set_u32(pvoice::kEmState, heap_block(rdram, ctx, heap, 80));
    pv.set_u32(pvoice::kEnvFirst, 1);
    pv.set_u32(pvoice::kMotion, 0);
    for (uint32_t field : {pvoice::kVolume, pvoice::kTargetL, pvoice::kTargetR, pvoice::kCurVolL, pvoice::kCurVolR,
                           pvoice::kRateL, pvoice::kRateR})
        pv.set_u16(field, 1);
    for (uint32_t field : {pvoice::kDryAmt, pvoice::kWetAmt, pvoice::kRateLFrac, pvoice::kRateRFrac, pvoice::kPan})
        pv.set_u16(field, 0);
    pv.set_u32(pvoice::kEnvDelta, 0);
    pv.set_u32(pvoice::kSegEnd, 0);
    pv.set_u32(pvoice::kCtrlList, 0);
    pv.set_u32(pvoice::kCtrlTail, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_fill_bytes(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    // Only the low byte counts: 0x1FE fills with 0xFE.
    const auto value = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    const uint32_t count = kiln::arg_u32(ctx, 2);
    for (uint32_t i = 0; i < count; ++i) kiln::write8(rdram, dst + i, value);
}

[[gnu::noinline, gnu::noipa]] void lib_synth_move_bytes(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = kiln::arg_u32(ctx, 0);
    const uint32_t src = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    // With the destination above the source, copying from the top reads each byte before it is
    // overwritten. Counting i from count down to 1 keeps the unsigned index from wrapping, and a
    // count of 0 copies nothing.
    if (src < dst) {
        for (uint32_t i = count; i > 0; --i) kiln::write8(rdram, dst + i - 1, kiln::read8(rdram, src + i - 1));
    } else {
        for (uint32_t i = 0; i < count; ++i) kiln::write8(rdram, dst + i, kiln::read8(rdram, src + i));
    }
}

}  // namespace game
