/*
 * Copies cartridge data into RDRAM with one blocking DMA, and builds the controller read commands
 * in a fixed block. Both routines take working space from an emulated stack frame, which is given
 * back when they return.
 */
#include "boot/cartridge.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/memory.hpp"

namespace game {

namespace {

// rom_dma_read's frame: the outgoing stack arguments, then its I/O message and one more word.
constexpr uint32_t kDmaFrameSize = 0x50;
// Of the seven DMA arguments three go on the stack, at 0x10 to 0x1B, below the message; its 24
// bytes end at 0x38, where the spare word starts.
constexpr uint32_t kIoMessage = 0x20;
constexpr uint32_t kIoMessageSize = 24;
constexpr uint32_t kSpareWord = 0x38;

constexpr uint8_t kReadRequest[8] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kEndMark = 0xFE;

}  // namespace

[[gnu::noinline, gnu::noipa]] void rom_dma_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cart = kiln::arg_u32(ctx, 0);
    const uint32_t dst = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    // Returning here also skips the wait, which would have no message to receive.
    if (count == 0) return;
    kiln::StackFrame frame(ctx, kDmaFrameSize);
    const uint32_t sp = frame.base();
    call_at(rdram, ctx, kLibBlockClear, {sp + kIoMessage, kIoMessageSize});
    call_at(rdram, ctx, kLibBlockClear, {sp + kSpareWord, 4});
    // Invalidation comes before the transfer so that no stale cache line hides or overwrites the
    // new bytes.
    call_at(rdram, ctx, kInvalidateDcache, {dst, count});
    // One request for the whole count: the runtime's transfer has no size limit to split around.
    call_at(rdram, ctx, kOsPiStartDma, {sp + kIoMessage, 0, 0, cart, dst, count, kMainQueue});
    call_at(rdram, ctx, kOsRecvMesg, {kMainQueue, 0, 1});
}

[[gnu::noinline, gnu::noipa]] void lib_pack_pad_read_request(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(rdram, kPadCommandBlock + 4 * i, 0);
    kiln::write32(rdram, kPadCommandBlock + 0x3C, 1);
    kiln::StackFrame frame(ctx, 0x10);
    const uint32_t request = frame.base();
    kiln::copy_to_rdram(rdram, request, kReadRequest, sizeof(kReadRequest));
    const uint32_t count = kiln::read8(rdram, kPadControllerCount);
    uint32_t at = kPadCommandBlock;
    for (uint32_t i = 0; i < count; ++i, at += 8) {
        for (uint32_t b = 0; b < 8; ++b) kiln::write8(rdram, at + b, kiln::read8(rdram, request + b));
    }
    // The position now stands behind the last record: 4 controllers put the mark at offset 0x20.
    // Up to seven records leave the status word at 0x3C untouched.
    kiln::write8(rdram, at, kEndMark);
}

}  // namespace game
