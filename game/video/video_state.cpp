/*
 * Prepares the record that carries frames between the drawing and showing threads, and moves
 * framebuffer indices through its four slots. video_init has to run first, because it binds the
 * pointer through which the slot and task routines find the record. A frame then claims a
 * framebuffer into the drawing slot, and its finished task is taken from the record, which
 * switches to the other half. Callers name framebuffers by address, while the slots store 16-bit
 * indices with -1 for empty.
 */
#include "video/video_state.hpp"

#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/libm.hpp"
#include "system/memory.hpp"

namespace game {

namespace {

// The RSP code and data that every graphics task names; the runtime receives them with the task.
constexpr uint32_t kUcodeBootSize = 0xD0;
constexpr uint32_t kUcode = 0x800F8E80;
constexpr uint32_t kUcodeSize = 0x1000;
constexpr uint32_t kUcodeData = 0x80125EC0;
constexpr uint32_t kUcodeDataSize = 0x800;
constexpr uint32_t kGraphicsTask = 1;
constexpr uint32_t kMatrixBufferSize = 49152;
constexpr uint32_t kSecondListSize = 1024;
constexpr uint32_t kTopLevelSize = 256;

uint32_t state(const uint8_t* rdram) { return kiln::read32(rdram, kVideoStatePtr); }

// Slots lie at descending addresses, so slot 3 is at 0xB6 - 6 = 0xB0. The read must be signed for
// a stored 0xFFFF to compare equal to -1.
int16_t slot(const uint8_t* rdram, uint32_t s) { return kiln::reads16(rdram, state(rdram) + vs::kSlot0 - 2 * s); }

// The size field counts pixels of two bytes each, hence the factor 2: index 1 gives 0x80000400 +
// 76800 * 2 = 0x80025C00. The index is not checked, so 3 gives the address just past the third
// framebuffer.
uint32_t index_address(const uint8_t* rdram, int32_t index) {
    const uint32_t vsp = state(rdram);
    return kiln::read32(rdram, vsp + vs::kFramebufferBaseField) +
           static_cast<uint32_t>(index) * kiln::read32(rdram, vsp + vs::kFramebufferSize) * 2u;
}

// Writes only the 64 bytes of the OSTask; the rest of the 72-byte record, with the framebuffer
// word at 0x40, stays as it was.
void fill_task_record(uint8_t* rdram, uint32_t task) {
    const uint32_t words[] = {
        kGraphicsTask, 0,     kBootCode,  kUcodeBootSize, kUcode, kUcodeSize, kUcodeData,   kUcodeDataSize,
        kRspDramStack, 0x400, kRdpOutput, kRdpOutputEnd,  0,      0,          kYieldBuffer, 0xC00};
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(rdram, task + 4 * i, words[i]);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void video_init(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibBlockClear, {kFramebufferBase, 3 * kFramebufferBytes});
    kiln::write8(rdram, kClearDepthFlag, 1);
    kiln::write32(rdram, kFrameVideoStatePtr, kVideoState);
    call_at(rdram, ctx, kVideoStateBind, {kVideoState});
    for (uint32_t h = 0; h < 2; ++h) {
        fill_task_record(rdram, kVideoState + vs::kTaskRecords + h * vs::kTaskRecordSize);
        const uint32_t set = kVideoState + vs::kBufferSets + h * vs::kBufferSetSize;
        kiln::write32(rdram, set + bufset::kTopLevel, kTopLevelLists + h * kTopLevelSize);
        // The host may move the main list buffers (to expansion memory); it answers in v1.
        ctx->r3 = kiln::sext32(kMainListBuffers + h * kMainListSpacing);
        // r3 goes in holding the default address, so a hook that leaves it alone keeps the image's
        // placement: 0x801420C0 for half 0, 0x8014CFA0 for half 1.
        hook_relocate_display_list_buffer(rdram, ctx);
        kiln::write32(rdram, set + bufset::kMainList, static_cast<uint32_t>(ctx->r3));
        kiln::write32(rdram, set + bufset::kSecondList, kSecondLists + h * kSecondListSize);
        const uint32_t matrices = kMatrixBuffers + h * kMatrixBufferSize;
        kiln::write32(rdram, set + bufset::kMatrices, matrices);
        call_at(rdram, ctx, kLibMtxIdentity, {matrices});
    }
    kiln::write32(rdram, kVideoState + vs::kFramebufferBaseField, kFramebufferBase);
    kiln::write32(rdram, kVideoState + vs::kFramebufferSize, kFramebufferPixels);
    // 0xFFFF reads back as -1, so all slots start empty and the first claim gets framebuffer 0.
    for (uint32_t s = 0; s < 4; ++s) kiln::write16(rdram, kVideoState + vs::kSlot0 - 2 * s, 0xFFFF);
    kiln::write16(rdram, kVideoState + vs::kCurrentHalf, 0);
    kiln::write32(rdram, kVideoState + vs::kPreparedTask, 0);
    kiln::write32(rdram, kStaticGfxBlockPtr, kStaticGfxBlock);
    call_at(rdram, ctx, kRomDmaRead, {kStaticGfxBlockRom, kStaticGfxBlock, kStaticGfxBlockSize});
}

[[gnu::noinline, gnu::noipa]] void video_state_bind(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kVideoStatePtr, kiln::arg_u32(ctx, 0));
}

[[gnu::noinline, gnu::noipa]] void fb_index_address(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low 16 bits count, so an argument of 0xFFFF is -1 too.
    const int16_t index = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    kiln::ret_u32(ctx, index == -1 ? 0 : index_address(rdram, index));
}

[[gnu::noinline, gnu::noipa]] void fb_claim_free(uint8_t* rdram, RegisterContext* ctx) {
    // The scheduler empties the drawing slot when it takes the previous frame's task.
    while (slot(rdram, kSlotDrawing) != -1) hook_yield_busy_loop(rdram, ctx);
    for (;;) {
        // The lowest unused index wins: with 0 shown and 2 rendering, the claim is 1. The three
        // tested slots can hold all three framebuffers, and then the search yields so that another
        // thread can release one.
        for (int16_t index = 0; index < 3; ++index) {
            if (slot(rdram, kSlotShown) != index && slot(rdram, kSlotToShow) != index &&
                slot(rdram, kSlotRendering) != index) {
                kiln::write16(rdram, state(rdram) + vs::kSlot0 - 2 * kSlotDrawing, static_cast<uint16_t>(index));
                return;
            }
        }
        hook_yield_busy_loop(rdram, ctx);
    }
}

[[gnu::noinline, gnu::noipa]] void gfx_take_prepared_task(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t vsp = state(rdram);
    const uint32_t task = kiln::read32(rdram, vsp + vs::kPreparedTask);
    kiln::write32(rdram, vsp + vs::kPreparedTask, 0);
    // The flip does not depend on a task being there, so an extra call that returns 0 still swaps
    // the halves.
    kiln::write16(rdram, vsp + vs::kCurrentHalf, kiln::read16(rdram, vsp + vs::kCurrentHalf) == 0 ? 1 : 0);
    kiln::ret_u32(ctx, task);
}

[[gnu::noinline, gnu::noipa]] void fb_slot_set(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t address = kiln::arg_u32(ctx, 1);
    if (s > 3) return;
    // An address that matches no framebuffer is stored as 3. That index holds back none of the
    // three candidates in fb_claim_free, but in the drawing slot it still counts as occupied.
    int16_t index = 3;
    if (address == 0) {
        index = -1;
    } else {
        for (int16_t i = 0; i < 3; ++i) {
            if (address == index_address(rdram, i)) index = i;
        }
    }
    kiln::write16(rdram, state(rdram) + vs::kSlot0 - 2 * s, static_cast<uint16_t>(index));
}

[[gnu::noinline, gnu::noipa]] void fb_slot_get(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    // The range test comes first so that a bad slot number never reaches the memory read.
    if (s > 3 || slot(rdram, s) == -1) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::ret_u32(ctx, index_address(rdram, slot(rdram, s)));
}

}  // namespace game
