/*
 * Runs the video routines on emulated memory and compares the record with addresses and offsets
 * written mostly as literal numbers, so that a changed constant shows up as a failure. Each test
 * builds a fresh world and calls video_init before the routine it examines. Fakes answer the
 * operating system calls, while hooks play the host that moves buffers and the scheduler that
 * releases slots. The hooks are plain functions, so they keep their state in file-level variables
 * that a test must reset before use.
 */
#include "video/video_state.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;

// The three framebuffers lie 0x25800 bytes apart, which is 320 * 240 pixels of two bytes.
constexpr uint32_t kFb0 = 0x80000400, kFb1 = 0x80025C00, kFb2 = 0x8004B400;

// The cartridge read of the static block, answered by recording fakes.
struct VideoWorld : GameWorld {
    VideoWorld() {
        // The first four arguments travel in registers; the destination, byte count and message
        // queue go on the stack and have to be recorded separately.
        dma = &fake(0x8010CE60, "osPiStartDma").records_stack_args(3);
        fake(0x8010D880, "osRecvMesg");
    }
    kiln::testing::FakeFunction* dma;
};

// Each relocation the host made: the v1 it was given.
std::vector<uint32_t> relocated;
// Gives each buffer its own 0x40000 block: 0x801420C0 goes to 0x80C40000, and 0x8014CFA0, which is
// 44768 bytes further, goes to 0x80C80000.
void relocate_to_expansion(uint8_t*, RegisterContext* ctx) {
    const uint32_t v1 = static_cast<uint32_t>(ctx->r3);
    relocated.push_back(v1);
    ctx->r3 = kiln::sext32(0x80C40000 + (v1 - 0x801420C0) / 44768 * 0x40000);
}

TEST(VideoInit, ClearsTheFramebuffersFillsBothHalvesAndLoadsTheStaticBlock) {
    VideoWorld w;
    // Marks a word in every 0x1000 bytes, and below the very last word, so that a missing clear or
    // one that stops short is noticed.
    for (uint32_t a = kFb0; a < 0x80070C00; a += 0x1000) kiln::write32(w.rdram, a, 0x12345678);
    kiln::write32(w.rdram, 0x80070BFC, 0x12345678);
    relocated.clear();
    ScopedHostHook hook(HostHook::RelocateDisplayListBuffer, relocate_to_expansion);

    w.call(video_init);

    bool black = true;
    // Folds all 115200 words into one flag, so a failure is reported once and not for each word.
    for (uint32_t a = kFb0; a < 0x80070C00; a += 4) black &= w.u32(a) == 0;
    EXPECT_TRUE(black);
    EXPECT_EQ(kiln::read8(w.rdram, kClearDepthFlag), 1);
    EXPECT_EQ(w.u32(kVideoStatePtr), kVideoState);
    EXPECT_EQ(w.u32(kFrameVideoStatePtr), kVideoState);
    const std::vector<uint32_t> task = {1,          0,     0x800F8DB0, 0xD0,  0x800F8E80, 0x1000,
                                        0x80125EC0, 0x800, 0x801294C0, 0x400, 0x80158080, 0x80168080,
                                        0,          0,     0x801287E0, 0xC00};
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kVideoState, 16), task);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kVideoState + 0x48, 16), task);
    EXPECT_EQ(relocated, (std::vector<uint32_t>{0x801420C0, 0x8014CFA0})) << "v1 carries each main list buffer";
    // Each row is one buffer set: top-level list, main list, second list, matrices. The main lists
    // must be the hook's answers, not the addresses it was given.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kVideoState + 0x90, 8),
              (std::vector<uint32_t>{0x80157E80, 0x80C40000, 0x801418C0, 0x801298C0,  //
                                     0x80157F80, 0x80C80000, 0x80141CC0, 0x801358C0}));
    // The fixed-point identity: integer halves 1 on the diagonal, fractions 0.
    for (uint32_t m : {0x801298C0u, 0x801358C0u}) {
        // Each word packs two 16-bit elements, so row 0 is 0x00010000, 0 and row 1, with its one
        // in the second column, is 1, 0. The last eight words are the fractions.
        EXPECT_EQ(kiln::testing::read_words(w.rdram, m, 16),
                  (std::vector<uint32_t>{0x00010000, 0, 1, 0, 0, 0x00010000, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    EXPECT_EQ(w.u32(kVideoState + 0xB8), 76800u);
    EXPECT_EQ(w.u32(kVideoState + 0xBC), kFb0);
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(w.s16(kVideoState + 0xB6 - 2 * s), -1) << "slot " << s;
    EXPECT_EQ(kiln::read16(w.rdram, kVideoState + 0xC0), 0);
    EXPECT_EQ(w.u32(kVideoState + 0xC4), 0u);
    EXPECT_EQ(w.u32(kStaticGfxBlockPtr), kStaticGfxBlock);
    ASSERT_EQ(w.dma->call_count(), 1u);
    EXPECT_EQ(w.dma->calls()[0].args[3], 0xB00B7E30u);
    EXPECT_EQ(w.dma->calls()[0].stack_args, (std::vector<uint32_t>{0x803B17B0, 1024, 0x8021C0A0}));
}

TEST(VideoInit, WithoutAHostTheMainListsStayWhereTheImagePutThem) {
    VideoWorld w;
    w.call(video_init);
    // The main list field is at 0x90 + 4 in the first buffer set and 0x10 further in the second.
    EXPECT_EQ(w.u32(kVideoState + 0x94), 0x801420C0u);
    EXPECT_EQ(w.u32(kVideoState + 0xA4), 0x8014CFA0u);
}

TEST(FramebufferSlots, AddressesAndIndicesConvertBothWays) {
    VideoWorld w;
    w.call(video_init);
    struct Case {
        const char* name;
        uint32_t address;
        int16_t index;
        uint32_t read_back;
    };
    const Case cases[] = {
        {"first", kFb0, 0, kFb0},
        {"second", kFb1, 1, kFb1},
        {"third", kFb2, 2, kFb2},
        {"none", 0, -1, 0},
        {"not a framebuffer is index 3, past the third", 0x80001234, 3, 0x80070C00},
    };
    for (const Case& c : cases) {
        w.call(fb_slot_set, {kSlotToShow, c.address});
        EXPECT_EQ(w.s16(kVideoState + 0xB4), c.index) << c.name;
        EXPECT_EQ(w.call(fb_slot_get, {kSlotToShow}), c.read_back) << c.name;
        // The cast passes -1 as 0xFFFF without sign extension, so the routine has to narrow the
        // argument itself.
        EXPECT_EQ(w.call(fb_index_address, {static_cast<uint16_t>(c.index)}), c.read_back) << c.name;
    }
    // Slot numbers past 3 neither store nor read anything.
    kiln::write16(w.rdram, kVideoState + 0xAE, 1);
    w.call(fb_slot_set, {4, kFb2});
    EXPECT_EQ(w.s16(kVideoState + 0xAE), 1);
    EXPECT_EQ(w.call(fb_slot_get, {4}), 0u);
}

TEST(PreparedTask, TakingItClearsItAndFlipsTheHalfEvenWhenThereIsNone) {
    VideoWorld w;
    w.call(video_init);
    kiln::write32(w.rdram, kVideoState + 0xC4, kVideoState + 0x48);
    EXPECT_EQ(w.call(gfx_take_prepared_task), kVideoState + 0x48);
    EXPECT_EQ(w.u32(kVideoState + 0xC4), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, kVideoState + 0xC0), 1);
    EXPECT_EQ(w.call(gfx_take_prepared_task), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, kVideoState + 0xC0), 0);
}

// The scheduler, played by the yield hook: on its n-th call it runs the scripted release.
struct YieldScript {
    int calls = 0;
    // Calls are counted from 1, so 0 means that nothing is ever released.
    int release_at = 0;
    // Offset of the slot within the video record, such as 0xB6 for shown or 0xB0 for drawing.
    uint32_t release_slot_offset = 0;
};
YieldScript yield_script;
void scripted_yield(uint8_t* rdram, RegisterContext*) {
    if (++yield_script.calls == yield_script.release_at) {
        kiln::write16(rdram, kVideoState + yield_script.release_slot_offset, 0xFFFF);
    }
}

TEST(ClaimFree, WaitsForTheDrawingSlotThenForAFreeFramebufferAndTakesTheLowest) {
    struct Case {
        const char* name;
        int16_t slots[4];  // shown, to show, rendering, drawing
        int release_at;
        uint32_t release_offset;
        int expected_yields;
        int16_t expected_claim;
    };
    // In the second case the third yield empties the shown slot, which frees framebuffer 2. In the
    // third case the first wait ends after two yields, and with no framebuffer held the claim is
    // 0.
    const Case cases[] = {
        {"one free at once", {0, -1, 2, -1}, 0, 0, 0, 1},
        {"all three held until the shown one goes", {2, 0, 1, -1}, 3, 0xB6, 3, 2},
        {"drawing slot taken until the scheduler clears it", {-1, -1, -1, 1}, 2, 0xB0, 2, 0},
    };
    for (const Case& c : cases) {
        VideoWorld w;
        w.call(video_init);
        for (uint32_t s = 0; s < 4; ++s) {
            kiln::write16(w.rdram, kVideoState + 0xB6 - 2 * s, static_cast<uint16_t>(c.slots[s]));
        }
        // Resets the call count too, since the script outlives each case.
        yield_script = {0, c.release_at, c.release_offset};
        ScopedHostHook hook(HostHook::YieldBusyLoop, scripted_yield);
        w.call(fb_claim_free);
        EXPECT_EQ(yield_script.calls, c.expected_yields) << c.name;
        EXPECT_EQ(w.s16(kVideoState + 0xB0), c.expected_claim) << c.name;
    }
}

}  // namespace
}  // namespace game
