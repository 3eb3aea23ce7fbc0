/*
 * Checks the draw queues and the vertex pool by calling the routines on emulated memory and
 * reading the raw tables and display list words they leave there. Each test builds its own
 * QueueWorld, whose constructor sets up video, opens a frame, resets the queues and plants view
 * lists, projections and a texture. The tests then queue parts through one helper and either walk
 * the bucket chains or compare the words a flush wrote. The full-table cases set the usage
 * counters directly instead of queueing hundreds of entries.
 */
#include "drawqueue/draw_queues.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;
using Words = std::vector<uint32_t>;

constexpr uint32_t kMain0 = 0x801420C0;
constexpr uint32_t kKey = 0x80300000, kTexA = 0x80301000, kTexB = 0x80302000;
constexpr uint32_t kRecords = 0x80303000, kViewLists = 0x80303200, kPersp = 0x80303300;

void no_yield(uint8_t*, RegisterContext*) {}

// Video set up and a frame opened, so the flushes write into half 0's main list.
struct QueueWorld : GameWorld {
    // The fakes must be in place before video_init runs, and the queue reset comes after the frame
    // is opened, so every test starts with empty tables and a fresh pool bank.
    QueueWorld() : yield(HostHook::YieldBusyLoop, no_yield) {
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        fake(0x800A9F10, "light_area_lists_build");
        call(video_init);
        call(gfx_frame_begin);
        call(draw_queues_reset);
        kiln::write8(rdram, 0x802194A5, 1);
        kiln::testing::plant_words(rdram, kViewLists, {0x80304000, 0x80304100});
        kiln::testing::plant_words(rdram, kRecords + 0x40, {0x80305000});  // a cached projection
        kiln::testing::plant_words(rdram, kRecords + 68 + 0x40, {0x80305040});
        kiln::testing::plant_words(rdram, kTexA, {0xFD000000, 0, 0xF5000000, 0x01000000});
    }
    // The float matrix argument is 0 and the fixed matrix is the same for all entries, so a flush
    // has one ready matrix to load and entries differ only in what the caller passes.
    uint32_t add(uint32_t list, uint32_t texture, uint32_t order, uint32_t palette = 0, uint32_t view = 0,
                 uint32_t key = kKey, uint32_t queue = 2) {
        return call(model_queue_add, {key, list, texture, 0, palette, 0, 0x80306000, view, queue, order});
    }
    // Reads one key's entries for one view in flush order. Each queue owns 32 bucket heads (128
    // bytes); kKey gives 0x200C0000 x 17, whose low five bits are 0, so queue 2 starts at
    // kDrawBucketHeads + 256. Groups with other keys in the same bucket are skipped. The cap of 64
    // makes a looped entry chain fail the comparison instead of hanging the test.
    Words view_list(uint32_t key, uint32_t view, uint32_t queue = 2) const {
        const uint32_t head = kDrawBucketHeads + queue * 128 + 4 * (((key >> 2) * 17) & 31);
        Words out;
        for (uint32_t g = u32(head); g != 0; g = u32(g + 0x18)) {
            if (u32(g) != key) continue;
            for (uint32_t e = u32(g + 4 + 4 * view); e != 0 && out.size() < 64; e = u32(e + 0x14))
                out.push_back(u32(e));
        }
        return out;
    }
    // Everything from the start of half 0's main list up to the current write pointer; a test that
    // wants only the flush's words must first rewind that pointer to kMain0.
    Words flushed() const {
        const uint32_t end = u32(kVideoState + vs::kMainPointer);
        return kiln::testing::read_words(rdram, kMain0, (end - kMain0) / 4);
    }
    ScopedHostHook yield;
};

// Entries with one texture stay together so a flush can load it once. The chain grows as 1; 1 2; 1
// 3 2; 1 3 2 4; 1 3 2 5 4; and 6 goes last.
TEST(DrawQueues, EntriesSortByTextureAndOrderFlag) {
    QueueWorld w;
    w.add(1, kTexB, 0);
    w.add(2, kTexA, 0);
    w.add(3, kTexA, 0);       // before 2
    w.add(4, kTexA, 1);       // after the unflagged 3 and 2
    w.add(5, kTexA, 1);       // before 4, after the unflagged
    w.add(6, 0x80309000, 0);  // a texture nobody has: appended
    EXPECT_EQ(w.view_list(kKey, 0), (Words{1, 3, 2, 5, 4, 6}));
}

TEST(DrawQueues, NewGroupsGoToTheFrontOfTheirBucket) {
    QueueWorld w;
    // Keys 0 and 0x80 fall into the same bucket: (0x20 x 17) and 31 = 0.
    w.add(1, 0, 0, 0, 0, 0x80);
    w.add(2, 0, 0, 0, 0, 0);
    const uint32_t head = w.u32(kDrawBucketHeads + 2 * 128);
    EXPECT_EQ(w.u32(head), 0u) << "the newest group first";
    EXPECT_EQ(w.u32(w.u32(head + 0x18)), 0x80u);
}

TEST(DrawQueues, FullTablesAndUnknownQueuesChangeNothing) {
    QueueWorld w;
    EXPECT_EQ(static_cast<int32_t>(w.add(1, 0, 0, 0, 0, kKey, 6)), -1);
    EXPECT_EQ(static_cast<int32_t>(w.add(1, 0, 0, 0, 5)), -1) << "no sixth view";
    EXPECT_EQ(w.u32(kDrawEntriesUsed), 0u);
    kiln::write32(w.rdram, kDrawEntriesUsed, kDrawEntryCapacity);
    EXPECT_EQ(static_cast<int32_t>(w.add(1, 0, 0)), -1);
    kiln::write32(w.rdram, kDrawEntriesUsed, 0);
    // The entry counter is back at 0, so this refusal can only come from the group table: kKey has
    // no group yet and needs a new one. The entry count must still be 0 afterwards, as a refused
    // add may not use up an entry.
    kiln::write32(w.rdram, kDrawGroupsUsed, 300);
    EXPECT_EQ(static_cast<int32_t>(w.add(1, 0, 0)), -1);
    EXPECT_EQ(w.u32(kDrawEntriesUsed), 0u);
    const uint32_t position = 0x80307000;
    EXPECT_EQ(static_cast<int32_t>(w.call(sprite_queue_add, {kKey, 1, 0, 0, position, 0, 0, 0, 0, 0, 1, 0})), -1)
        << "only sprite queue 0 exists";
}

TEST(DrawQueues, AFlushEmitsGroupViewMatrixTextureAndPalette) {
    QueueWorld w;
    w.add(0x80308000, kTexA, 0, 0);
    w.add(0x80308100, kTexA, 0, 3);
    kiln::write16(w.rdram, kPersp, 0x1234);
    // Drops what opening the frame wrote, so that flushed() returns the flush alone.
    kiln::write32(w.rdram, kVideoState + vs::kMainPointer, kMain0);
    // Both entries share matrix and texture, so these are emitted once and the second entry costs
    // only a palette change and its list. The palette sits in bits 20-23: 3 << 20 over 0x01000000
    // gives 0x01300000. Matrix addresses lose their 0x80 top byte.
    EXPECT_EQ(w.call(draw_queue_flush, {2, kRecords, kViewLists, kPersp}), 0u);
    // Entries run newest first: the palette-3 entry, then the palette-0 one.
    EXPECT_EQ(w.flushed(), (Words{0xDE000000, kKey,        // the group's material
                                  0xDE000000, 0x80304000,  // view 0's list
                                  0xDB0E0000, 0x00001234,  // perspective normalisation
                                  0xDA380007, 0x00305000,  // the projection
                                  0xDA380003, 0x00306000,  // the entry's matrix, loaded (model-view)
                                  0xDE000000, kTexA,       // the texture
                                  0xF5000000, 0x01300000,  // palette 3 in G_SETTILE
                                  0xDE000000, 0x80308100,  // the part
                                  0xF5000000, 0x01000000,  // back to palette 0
                                  0xDE000000, 0x80308000}));
}

TEST(VertexPool, CapacityIsOneBankPerFrame) {
    QueueWorld w;
    const uint32_t bank = kVertexPool + kiln::read8(w.rdram, kVertexPoolBank) * 0x10000;
    EXPECT_EQ(w.call(vtxpool_alloc, {0}), bank) << "nothing used";
    EXPECT_EQ(w.call(vtxpool_alloc, {8192}), bank);
    EXPECT_EQ(w.call(vtxpool_alloc, {1}), 0u);
    w.call(draw_queues_reset);
    const uint32_t next_bank = kVertexPool + kiln::read8(w.rdram, kVertexPoolBank) * 0x10000;
    EXPECT_NE(next_bank, bank);
    // A bank holds 8192 units of 8 bytes, 0x10000 in all, and the copy needs one more for its
    // closing branch. So 8192 is refused and 8191 fits exactly, with the branch in the last unit.
    // The refusal takes nothing, since the next copy still starts at the bank's beginning.
    EXPECT_EQ(w.call(vtxpool_alloc_copy, {0x80300000, 8192, 0x80399990}), 0x80399990u) << "no room for the branch";
    const uint32_t copy = w.call(vtxpool_alloc_copy, {0x80300000, 8191, 0x80399990});
    EXPECT_EQ(copy, next_bank);
    EXPECT_EQ(w.u32(copy + 8191 * 8), 0xDE010000u);
    EXPECT_EQ(w.u32(copy + 8191 * 8 + 4), 0x80399990u);
}

}  // namespace
}  // namespace game
