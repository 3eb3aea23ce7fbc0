/*
 * Checks the blending routines on a small pair of lists planted in emulated memory, with the pool
 * allocator replaced by a fake. BlendWorld plants the pair, and each test alters what it needs
 * before calling a routine through the world. The tests then read the copy back from the pool
 * address, or look at the calls the fakes recorded, to see how much was reserved and what was
 * queued.
 */
#include "models/blend.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Words = std::vector<uint32_t>;

// The lists sit exactly one bank, 0x10000 bytes, apart, so filling A's bank to its end stops just
// short of B.
constexpr uint32_t kListA = 0x80300000, kListB = 0x80310000;
constexpr uint32_t kPool = 0x80400000;

// A key-frame pair: a G_VTX of two vertices, a triangle, the end, then the vertices after the list.
struct BlendWorld : GameWorld {
    // Plants both lists with the same commands and different vertices. The fake allocator refuses
    // more than 8192 units, which is one bank of 65536 bytes.
    BlendWorld() {
        pool = &fake(kVtxpoolAlloc, "vtxpool_alloc").does([this](uint8_t*, RegisterContext* c) {
            const uint32_t units = kiln::arg_u32(c, 0);
            if (full || units > 8192) return kiln::ret_u32(c, 0);
            kiln::ret_u32(c, kPool);
        });
        for (uint32_t list : {kListA, kListB}) {
            // The list ends at 0x18 and its two vertices fill 0x20 to 0x3F, so the farthest vertex
            // end is 0x40.
            kiln::testing::plant_words(rdram, list, {0x01002004, list + 0x20, 0x05000204, 0, 0xDF000000, 0});
        }
        vertex(kListA + 0x20, {-100, 10, 1000}, {0x10, 0x20, 0xF0});
        vertex(kListA + 0x30, {0, 0, 0}, {0, 0, 0});
        vertex(kListB + 0x20, {100, -10, 3000}, {0x30, 0x00, 0x10});
        vertex(kListB + 0x30, {64, 64, 64}, {255, 255, 255});
        // Texture coordinates, flags and alpha that only A's may give.
        kiln::write16(rdram, kListA + 0x26, 7);
        kiln::write32(rdram, kListA + 0x28, 0x11112222);
        kiln::write8(rdram, kListA + 0x2F, 0xAA);
        // B's word differs from A's, so a copy that mixed it or took it from B would show.
        kiln::write32(rdram, kListB + 0x28, 0x99999999);
    }
    void vertex(uint32_t at, std::array<int16_t, 3> xyz, std::array<uint8_t, 3> colour) {
        for (uint32_t i = 0; i < 3; ++i) kiln::write16(rdram, at + 2 * i, static_cast<uint16_t>(xyz[i]));
        for (uint32_t i = 0; i < 3; ++i) kiln::write8(rdram, at + 0x0C + i, colour[i]);
    }
    int16_t x(uint32_t v, uint32_t axis) const { return s16(v + 2 * axis); }
    kiln::testing::FakeFunction* pool;
    // Read by the fake at each call, so a test can fill the pool after the world is built.
    bool full = false;
};

TEST(Blend, WeightZeroIsKeyFrameAWithItsVerticesInThePool) {
    BlendWorld w;
    EXPECT_EQ(w.call(dl_blend_copy, {kListA, kListB, 0}), kPool);
    // The vertices reach 0x40 bytes and the commands only 0x18, so the larger sets the request:
    // 0x40 / 8 = 8 units.
    EXPECT_EQ(w.pool->calls()[0].args[0], 8u) << "the extent: 0x40 bytes";
    // Of the six command words only the vertex address changes, from the list's own +0x20 to the
    // copy's +0x20.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kPool, 6),
              (Words{0x01002004, kPool + 0x20, 0x05000204, 0, 0xDF000000, 0}));
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kPool + 0x20, 8),
              kiln::testing::read_words(w.rdram, kListA + 0x20, 8));
}

TEST(Blend, WeightsMixPositionsAndColoursButKeepAsTextureAndAlpha) {
    struct Row {
        const char* name;
        uint32_t weight;
        std::array<int16_t, 3> xyz;
        std::array<uint8_t, 3> colour;
    };
    const Row rows[] = {
        {"256 is key frame B", 256, {100, -10, 3000}, {0x30, 0x00, 0x10}},
        // -100 + (200 x 128 >> 8) = 0; 10 + (-20 x 128 >> 8) = 0; 0x20 + (-32 x 128 >> 8) = 0x10.
        {"128 is halfway", 128, {0, 0, 2000}, {0x20, 0x10, 0x80}},
        // 0xF0 + (-0xE0 x 1 >> 8) = 0xF0 - 1: arithmetic shift rounds down.
        {"1 moves down by the rounding", 1, {-100, 9, 1007}, {0x10, 0x1F, 0xEF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BlendWorld w;
        const uint32_t copy = w.call(dl_blend_copy, {kListA, kListB, row.weight});
        const uint32_t v = copy + 0x20;
        // The first vertex is enough here: each row gives the expected mix of the vertices planted
        // at +0x20 in both lists.
        for (uint32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(w.x(v, axis), row.xyz[axis]) << axis;
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(kiln::read8(w.rdram, v + 0x0C + c), row.colour[c]) << c;
        EXPECT_EQ(w.s16(v + 6), 7) << "A's flag";
        EXPECT_EQ(w.u32(v + 8), 0x11112222u) << "A's texture coordinates";
        EXPECT_EQ(kiln::read8(w.rdram, v + 0x0F), 0xAAu) << "A's alpha";
    }
}

TEST(Blend, UnsafeListsAreNotCopied) {
    struct Row {
        const char* name;
        void (*spoil)(uint8_t* rdram);
    };
    const Row rows[] = {
        {"no end within a bank",
         [](uint8_t* r) {
             // Starts at the end command and overwrites everything up to the bank's last command,
             // so the scan for an end runs out.
             for (uint32_t at = 0x10; at < kVertexPoolBankBytes; at += 8) kiln::write32(r, kListA + at, 0xE7000000);
         }},
        {"a vertex before the list", [](uint8_t* r) { kiln::write32(r, kListA + 4, kListA - 0x10); }},
        {"B's vertices out of reach", [](uint8_t* r) { kiln::write32(r, kListB + 4, 0xA0000000); }},
        {"B's command where A loads vertices is no G_VTX, its word out of reach",
         [](uint8_t* r) {
             // B's own commands now hold no vertex load, so checking B by itself passes. Only
             // reading B at the places where A has its loads finds the bad address.
             kiln::write32(r, kListB, 0xE7000000);
             kiln::write32(r, kListB + 4, 0xA0000000);
         }},
    };
    // Each row spoils a new world, so the damage of one row cannot make the next one pass.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BlendWorld w;
        row.spoil(w.rdram);
        EXPECT_EQ(w.call(dl_blend_copy, {kListA, kListB, 100}), 0u);
        // A refusal must come before the allocator is called, not only before the first write.
        EXPECT_EQ(w.pool->call_count(), 0u);
    }
}

TEST(Blend, AListWithoutVerticesReservesItsOwnLength) {
    BlendWorld w;
    // With no vertex loads the extent is 0, so the three commands, 24 bytes, decide the size.
    kiln::testing::plant_words(w.rdram, kListA, {0xE7000000, 0, 0xE7000000, 0, 0xDF000000, 0});
    EXPECT_EQ(w.call(dl_max_vertex_extent, {kListA}), 0u);
    EXPECT_EQ(w.call(dl_blend_copy, {kListA, kListB, 100}), kPool);
    EXPECT_EQ(w.pool->calls()[0].args[0], 3u) << "three commands";
    w.full = true;
    EXPECT_EQ(w.call(dl_blend_copy, {kListA, kListB, 100}), 0u) << "a full pool";
}

TEST(Blend, PartsTakeTheHeavierKeyFramesLooksAndGoToEveryVisibleView) {
    struct Row {
        const char* name;
        uint32_t weight;
        uint32_t material;
    };
    // The holders are two neighbouring words, one pointing at each model; the routine is given
    // their addresses, not the models'.
    constexpr uint32_t kModelA = 0x80320000, kModelB = 0x80320100, kHolders = 0x80320200;
    // The rows stand on either side of the switch, where the material and texture change from A's
    // to B's.
    for (const Row& row : {Row{"128 takes A", 128, 0xAAAA0000}, Row{"129 takes B", 129, 0xBBBB0000}}) {
        SCOPED_TRACE(row.name);
        BlendWorld w;
        auto& add = w.fake(kModelQueueAdd, "model_queue_add").records_stack_args(6);
        kiln::testing::plant_words(w.rdram, kHolders, {kModelA, kModelB});
        kiln::testing::plant_words(w.rdram, kModelA, {kModelA + 0x10});
        kiln::write8(w.rdram, kModelA + 4, 1);
        kiln::testing::plant_words(w.rdram, kModelB, {kModelB + 0x10});
        kiln::testing::plant_words(w.rdram, kModelA + 0x10, {0xAAAA0000, 0xAAAA0004, kListA});
        kiln::testing::plant_words(w.rdram, kModelB + 0x10, {0xBBBB0000, 0xBBBB0004, kListB});
        kiln::write8(w.rdram, 0x802194A5, 3);
        // This row therefore pairs B's material with A's unblended list.
        w.full = row.weight == 129;  // with the pool full, A's list is drawn
        // These become the matrix, queue, palette, view mask, prefix and prefix count. The mask
        // 0x0D also has bit 3 set, which must queue nothing with only three views.
        for (uint32_t i = 0; i < 6; ++i) {
            kiln::write32(w.rdram, kiln::testing::kTestStackPointer + 0x10 + 4 * i,
                          std::array<uint32_t, 6>{0x80330000, 2, 5, 0x0D, 0, 0}[i]);
        }
        w.call(model_build_lists, {kHolders, kHolders + 4, row.weight, 0x80340000});
        const auto calls = add.calls();
        ASSERT_EQ(calls.size(), 2u) << "views 0 and 2 of 3";
        EXPECT_EQ(calls[0].args[0], row.material);
        EXPECT_EQ(calls[0].args[2], row.material + 4);
        EXPECT_EQ(calls[0].args[1], row.weight == 129 ? kListA : kPool);
        EXPECT_EQ(calls[0].args[3], 0x80340000u);
        // In order: palette, matrix, 0, view, queue and prefix count.
        EXPECT_EQ(calls[0].stack_args, (std::vector<uint32_t>{5, 0x80330000, 0, 0, 2, 0}));
        // The view is the only argument meant to differ between the two calls; view 1 is skipped
        // because its mask bit is clear.
        EXPECT_EQ(calls[1].stack_args[3], 2u);
    }
}

}  // namespace
}  // namespace game
