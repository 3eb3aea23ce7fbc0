/*
 * Checks the material keys, the model submission, the bank words and the ground distance test on
 * planted memory. NearWorld plants tables whose values reveal their index, a handle chain and a
 * model position, and records what reaches the draw queue. The tests concentrate on edges: a
 * distance equal to the radius, the first index past the table, an empty mask and chains that stop
 * at 0.
 */
#include "level_objects/near_views.hpp"

#include <array>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace near_views;

constexpr uint32_t kHandle = 0x80400000;
constexpr uint32_t kMatrix = 0x80410000;
constexpr uint32_t kKeys = 0x80420000;
constexpr uint32_t kList = 0x80430000;

// Holds a model at ground position 100, 200 with a submit radius of 5; a test has only to place
// the views and choose the material and mask.
struct NearWorld : testing::ObjectsWorld {
    NearWorld() {
        // The value names the table and the slot: 0x102 can only be set-up word 2, and 0x201 below
        // only bank word 1.
        for (uint32_t i = 0; i < 4; ++i) kiln::write32(rdram, kSetupWords + 4 * i, 0x100 + i);
        for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, kBankWords + 4 * i, 0x200 + i);
        // Handle -> word -> model record, whose +8 is the list.
        kiln::write32(rdram, kHandle, kHandle + 0x10);
        kiln::write32(rdram, kHandle + 0x10, kHandle + 0x20);
        kiln::write32(rdram, kHandle + 0x28, kList);
        set_f(kMatrix + 0x30, 100.0f);
        set_f(kMatrix + 0x38, 200.0f);
        set_f(kSubmitRadius, 25.0f);  // squared: a distance of 5
        kiln::write8(rdram, 0x802194A5, 3);
        // The queue takes ten arguments, four in registers and six on the stack.
        queue = &fake(0x8007B1F0, "draw_queue_add").records_stack_args(6);
    }
    // A view record begins with its two ground coordinates, which are compared with the matrix
    // record's +0x30 and +0x38.
    void view_at(uint32_t v, float x, float z) { points(game_sound::kViews + kViewRecordSize * v, {x, z}); }
    kiln::testing::FakeFunction* queue;
};

TEST(NearViews, EachMaterialHasItsOwnPairOfKeysAndOthersNone) {
    NearWorld w;
    // Four set-up words by three bank words give 12 pairs, and each pair appears once. The table
    // is written out rather than computed, so a swapped entry in the code shows up here.
    const std::array<std::array<uint32_t, 2>, 12> expected = {{{0x100, 0x202},
                                                               {0x101, 0x202},
                                                               {0x101, 0x201},
                                                               {0x102, 0x200},
                                                               {0x103, 0x201},
                                                               {0x100, 0x200},
                                                               {0x103, 0x202},
                                                               {0x102, 0x201},
                                                               {0x101, 0x200},
                                                               {0x102, 0x202},
                                                               {0x100, 0x201},
                                                               {0x103, 0x200}}};
    for (uint32_t m = 0; m < 12; ++m) {
        EXPECT_EQ(w.call(table12_lookup, {m, kKeys, kKeys + 4}), expected[m][0]) << m;
        EXPECT_EQ(w.u32(kKeys), expected[m][0]) << m;
        EXPECT_EQ(w.u32(kKeys + 4), expected[m][1]) << m;
    }
    // 12 is the first index past the table, and 0xFFFFFFFF is -1 read as unsigned.
    for (uint32_t m : {12u, 0xFFFFFFFFu}) {
        // Both outputs start at 7, so the zeros expected below must have been written by the
        // lookup.
        kiln::write32(w.rdram, kKeys, 7);
        kiln::write32(w.rdram, kKeys + 4, 7);
        EXPECT_EQ(w.call(table12_lookup, {m, kKeys, kKeys + 4}), 0u) << m;
        EXPECT_EQ(w.u32(kKeys) | w.u32(kKeys + 4), 0u) << m;
    }
}

TEST(NearViews, ModelsGoToTheMaskedViewsWithinTheRadiusIncludingItsEdge) {
    NearWorld w;
    w.view_at(0, 103.0f, 204.0f);  // 9 + 16 = 25: on the edge
    w.view_at(1, 100.0f, 200.0f);  // at the model, but outside the mask
    w.view_at(2, 106.0f, 200.0f);  // 36: too far
    w.call(model_submit_near_views, {kHandle, kMatrix, 3, 0b101});
    ASSERT_EQ(w.queue->call_count(), 1u);
    const auto c = w.queue->calls()[0];
    // Material 3 pairs set-up word 2 with bank word 0, hence 0x102 and 0x200. The only call is for
    // view 0, whose number is the fourth stack argument.
    EXPECT_EQ(c.args, (std::array<uint32_t, 4>{0x200, kList, 0x102, 0}));
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{0, kMatrix, 0, 0, kLayer, 0}));
    // Views 0 and 1 are near enough and mask 7 names them, so in the first two cases nothing but
    // the unknown material keeps the queue empty. In the third it is the empty mask.
    for (const auto& [material, mask] : {std::pair{12u, 7u}, {0xFFFFFFFFu, 7u}, {3u, 0u}}) {
        w.fakes.clear_log();
        w.call(model_submit_near_views, {kHandle, kMatrix, material, mask});
        EXPECT_TRUE(w.calls_of("draw_queue_add").empty()) << material << " " << mask;
    }
    w.fakes.clear_log();
    w.call(model_submit_near_views, {0, kMatrix, 3, 7});
    EXPECT_TRUE(w.fakes.calls().empty()) << "no handle";
}

TEST(NearViews, BankWordsFollowThreePointersAndAMissingOneGivesZero) {
    NearWorld w;
    const uint32_t chain = 0x80440000;
    // A full chain: the pointer, two links and then the word 0xCAFE, which the third read finds.
    // The second pointer's chain ends after one read and the third pointer is itself 0.
    kiln::write32(w.rdram, kLevelPointers, chain);
    kiln::write32(w.rdram, chain, chain + 0x10);
    kiln::write32(w.rdram, chain + 0x10, chain + 0x20);
    kiln::write32(w.rdram, chain + 0x20, 0xCAFE);
    kiln::write32(w.rdram, kLevelPointers + 4, chain + 0x40);
    kiln::write32(w.rdram, chain + 0x40, 0);  // the chain stops at 0
    kiln::write32(w.rdram, kLevelPointers + 8, 0);
    kiln::write32(w.rdram, 0x80000000, 0x1234);  // what a read through 0 would find
    w.call(list_follow_803A578C);
    EXPECT_EQ(w.u32(kBankWords), 0xCAFEu);
    EXPECT_EQ(w.u32(kBankWords + 4), 0u);
    EXPECT_EQ(w.u32(kBankWords + 8), 0u);
}

TEST(NearViews, ThePointTestIncludesItsRadius) {
    NearWorld w;
    w.set_f(kTestRadius, 25.0f);
    // Three points of two floats each. From (1, 2) to (4, 6) is 9 + 16 = 25, on the edge; to (4,
    // 6.5) it is 9 + 20.25 = 29.25, outside.
    w.points(0x80450000, {1.0f, 2.0f, 4.0f, 6.0f, 4.0f, 6.5f});
    EXPECT_EQ(w.call(point_in_view_radius, {0x80450000, 0x80450008}), 1u);
    EXPECT_EQ(w.call(point_in_view_radius, {0x80450000, 0x80450010}), 0u);
}

}  // namespace
}  // namespace game
