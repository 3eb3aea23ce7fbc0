/*
 * Checks the flying pieces against a small hand-built model in emulated memory, with the draw and
 * effect calls replaced by recording fakes. PieceWorld lays out the constants, `parts` builds the
 * model's lists and vertices, and `spawn_one` makes a piece whose record the tests then read,
 * overwrite or pass to update and draw. Comparing the random seed shows how many numbers a spawner
 * used.
 */
#include "effects/pieces.hpp"

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"

namespace game {
namespace {

using namespace model_piece;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kModel = 0x80460000;
constexpr uint32_t kModelPart = 0x80460010;
constexpr uint32_t kSubparts = 0x80460100;
constexpr uint32_t kLists = 0x80461000;
constexpr uint32_t kVertices = 0x80462000;
constexpr uint8_t kAreaByte = 3;

// The constants are chosen for easy sums: an identity matrix, so that zero angles leave points
// unturned, a divisor of 2 and a gravity of 1.
struct PieceWorld : EffectsWorld {
    PieceWorld() {
        points(kP, {100.0f, 200.0f, 50.0f});
        for (uint32_t i = 0; i < 4; ++i) set_f(kSpawnTemplate + 20 * i, 1.0f);
        // Minimum above maximum, so the first vertex within 1000 of zero replaces both.
        points(kBoundsMin, {1000.0f, 1000.0f, 1000.0f});
        points(kBoundsMax, {-1000.0f, -1000.0f, -1000.0f});
        set_f(kCentreDivisor, 2.0f);
        set_f(kLaunchSpeed, 10.0f);
        set_f(kGravity, 1.0f);
        // The three factors lie next to each other in memory, so this one write sets kFactor2,
        // kFactor3 and kFactor1.
        points(kFactor2, {1.0f, 1.0f, 1.0f});
        kiln::write32(rdram, kModel, kModelPart);
        kiln::write32(rdram, kModelPart, kSubparts);
        parts_draw = &fake(0x800AE710, "part_draw_in_views").records_stack_args(2);
        tinted_draw = &fake(0x800AE7F0, "part_draw_in_views_prefixed").records_stack_args(4);
        fake(0x800AA598, "light_entry_word").returns(0x80600000);
        effects = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
    }
    // Subpart i draws the list at kLists + 0x100 i: `vertices` G_VTX commands of 16-byte vertices.
    void parts(uint32_t count, bool with_vertices = true) {
        // Call this before spawning from the model or a subpart: it writes the count and the lists
        // that class64_spawn walks. All the subparts share the same two vertices.
        kiln::write8(rdram, kModelPart + 4, static_cast<uint8_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t list = kLists + 0x100 * i;
            kiln::write32(rdram, kSubparts + 12 * i + 8, list);
            uint32_t at = list;
            if (with_vertices) {
                // The count sits in bits 12 to 19, so this word is 0x01002000, a load of two
                // vertices.
                kiln::write32(rdram, at, 0x01000000 | (2 << 12));
                kiln::write32(rdram, at + 4, kVertices);
                at += 8;
            }
            kiln::write32(rdram, at, 0xDF000000);
        }
        const int16_t v[2][3] = {{0, 0, 0}, {10, 20, 4}};
        for (uint32_t k = 0; k < 2; ++k) {
            for (uint32_t c = 0; c < 3; ++c)
                kiln::write16(rdram, kVertices + 16 * k + 2 * c, static_cast<uint16_t>(v[k][c]));
        }
    }
    uint32_t spawn_one(uint32_t part, uint32_t flags = 0, uint32_t red = 0, uint32_t green = 0, uint32_t blue = 0) {
        // The free head is read before the call because the allocation takes that record;
        // afterwards it would name the next one.
        const auto at = static_cast<uint32_t>(free_head());
        call(class64_spawn, {kP, kAreaByte, 0, 0, 0, 1, 2, 0x1000, 0x2000, 0x1000, kiln::f32_bits(1.0f), part, 4, flags,
                             red, green, blue});
        return pool_record(at);
    }
    kiln::testing::FakeFunction* parts_draw;
    kiln::testing::FakeFunction* tinted_draw;
    kiln::testing::FakeFunction* effects;
};

TEST(ModelPieces, APieceStartsAtTheCentreOfItsVerticesAndKeepsTheWayBackToItsOrigin) {
    PieceWorld w;
    w.parts(1);
    const uint32_t r = w.spawn_one(kSubparts);
    // Vertices (0, 0, 0) and (10, 20, 4), height second: the world points (0, 0, 0) and (10, 4, 20).
    EXPECT_EQ(w.vec(r + kOffset), (std::vector<float>{-5.0f, -2.0f, -10.0f}));
    // The centre (5, 2, 10) is added to the start (100, 200, 50).
    EXPECT_EQ(w.vec(r + kX), (std::vector<float>{105.0f, 202.0f, 60.0f}));
    EXPECT_EQ(kiln::read8(w.rdram, r + kFlags), 0);
    EXPECT_EQ(kiln::read8(w.rdram, r + kQueue), 4);
    EXPECT_EQ(w.u32(r + kPart), kSubparts);
}

TEST(ModelPieces, APartWithoutVerticesIsCentredBetweenTheStartBounds) {
    PieceWorld w;
    w.parts(1, false);
    // Against the minimum of 1000 the sums are 10, 0 and 20, so the halved centre is (5, 0, 10).
    w.points(kBoundsMax, {-990.0f, -1000.0f, -980.0f});
    const uint32_t r = w.spawn_one(kSubparts);
    EXPECT_EQ(w.vec(r + kOffset), (std::vector<float>{-5.0f, -0.0f, -10.0f}));
    const uint32_t none = w.spawn_one(0);
    // Negating a zero offset gives -0.0, which compares equal to 0.0, so the signs here do not
    // affect the result.
    EXPECT_EQ(w.vec(none + kOffset), (std::vector<float>{-0.0f, -0.0f, -0.0f}));
    EXPECT_EQ(w.vec(none + kX), (std::vector<float>{100.0f, 200.0f, 50.0f}));
}

TEST(ModelPieces, ATintOfBlackLeavesThePieceUntinted) {
    PieceWorld w;
    w.parts(1);
    const uint32_t plain = w.spawn_one(kSubparts);
    // Green stays 0 to show that a single zero component does not cancel the tint.
    const uint32_t tinted = w.spawn_one(kSubparts, 0, 0x10, 0, 0x30);
    EXPECT_EQ(kiln::read8(w.rdram, plain + kFlags) & kTinted, 0);
    EXPECT_EQ(kiln::read8(w.rdram, tinted + kFlags) & kTinted, kTinted);
    w.call(class64_draw, {plain});
    w.call(class64_draw, {tinted});
    ASSERT_EQ(w.parts_draw->call_count(), 1u);
    // The first stack argument is the fifth overall, here the queue value 4 given by spawn_one.
    EXPECT_EQ(w.parts_draw->calls()[0].stack_args[0], 4u);
    ASSERT_EQ(w.tinted_draw->call_count(), 1u);
    // This address lies in the stack frame of the finished draw, so the words must be read before
    // another call overwrites them.
    const uint32_t prefix = w.tinted_draw->calls()[0].stack_args[2];
    EXPECT_EQ(w.u32(prefix), 0xFB000000u);
    EXPECT_EQ(w.u32(prefix + 4), 0x100030FFu);
    EXPECT_EQ(w.tinted_draw->calls()[0].stack_args[3], 1u);
}

TEST(ModelPieces, APieceWithTheFixedModelStillNeedsAPartToBeDrawn) {
    PieceWorld w;
    w.parts(1);
    kiln::write32(w.rdram, kFixedModelWord, 0x80610000);
    w.call(class64_draw, {w.spawn_one(0, kFixedModel)});
    EXPECT_EQ(w.in_views->call_count(), 0u);
    // The visibility test was not reached either: the missing part ends the draw before it.
    EXPECT_EQ(w.mask->call_count(), 0u);
    w.call(class64_draw, {w.spawn_one(kSubparts, kFixedModel)});
    ASSERT_EQ(w.in_views->call_count(), 1u);
    EXPECT_EQ(w.in_views->calls()[0].args[0], 0x80610000u);
}

TEST(ModelPieces, TheRandomSpawnerDrawsOneNumberMorePerPieceWhenItChoosesTheFlags) {
    // 0x40 is kFixedModel, but for the count any nonzero value would do, since it stops the
    // spawner from choosing.
    for (uint32_t flags : {0u, 0x40u}) {
        PieceWorld w;
        w.parts(2);
        w.call(class64_spawn_random, {kModel, kP, 0x100, kAreaByte, 4, flags, 0, 0, 0});
        // Both pieces must get a record, since a full pool would skip the launch draws and upset
        // the count below: six numbers each make 12, five each make 10.
        EXPECT_EQ(w.calls_of("objpool_alloc").size(), 2u);
        // Spins, heading and (without flags) the smoke chance, then the launch's heading and elevation.
        EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(flags == 0 ? 12 : 10)) << flags;
        // With flags of 0 the stored value depends on the seed, so only the given flags are
        // compared.
        if (flags != 0) {
            EXPECT_EQ(kiln::read8(w.rdram, pool_record(0) + kFlags), flags);
        }
        EXPECT_EQ(kiln::read16(w.rdram, pool_record(0) + kAngleB), 0x100);
    }
}

TEST(ModelPieces, AModelWithoutPartsGivesNoPieces) {
    PieceWorld w;
    w.parts(0);
    w.call(class64_spawn_random, {kModel, kP, 0, kAreaByte, 4, 0, 0, 0, 0});
    w.call(class64_spawn_random_2, {kModel, kP, 0, kAreaByte, 0, 4});
    w.call(class64_spawn_random_3, {kModel, kP, 0, kAreaByte, 0, 4, 1, 2, 3});
    EXPECT_TRUE(w.calls_of("objpool_alloc").empty());
    // An unchanged seed shows that no loop body ran, not merely that no record was taken.
    EXPECT_EQ(w.u32(kRandomSeed), testing::kObjectSeed);
}

TEST(ModelPieces, AFallingPieceVanishesByItsFlagAndAnyPieceEndsOnTheGround) {
    struct Row {
        const char* name;
        uint8_t flags;
        float z, vz;
        uint32_t result;
    };
    // Gravity 1 acts before the checks: 0.5 becomes -0.5 and counts as falling, while 5 becomes 4
    // and does not. In the last row -0.5 becomes -1.5, taking the height from 1 to -0.5. No row
    // meets the random vanishing, as its flag either ends the piece first or exempts it.
    const Row rows[] = {{"rising", kVanish, 50.0f, 5.0f, 0},
                        {"falling with the vanish flag", kVanish, 50.0f, 0.5f, 1},
                        {"falling smoker", kSmoke, 50.0f, 0.5f, 0},
                        {"landing", kSmoke, 1.0f, -0.5f, 1}};
    for (const Row& row : rows) {
        PieceWorld w;
        const uint32_t r = w.spawn_one(0, row.flags);
        // Position and velocity are overwritten after the spawn, so the random launch has no part
        // in the outcome.
        w.points(r + kX, {0.0f, 0.0f, row.z});
        w.points(r + kVelocity, {0.0f, 0.0f, row.vz});
        EXPECT_EQ(w.run(class64_update, r), row.result) << row.name;
    }
    // A drifting piece keeps its vertical speed.
    PieceWorld w;
    const uint32_t r = w.spawn_one(0, kDrift);
    // The horizontal speed is 0, so a random reversal cannot show, and gravity would have left 1
    // instead of 2.
    w.points(r + kVelocity, {0.0f, 0.0f, 2.0f});
    w.run(class64_update, r);
    EXPECT_EQ(w.f(r + kVelocity + 8), 2.0f);
}

}  // namespace
}  // namespace game
