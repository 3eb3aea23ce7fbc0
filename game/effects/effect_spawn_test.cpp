/*
 * Each test spawns effects in a fresh fake world and checks the bytes left in the pool record, the
 * arguments sent to other routines, or the state of the random generator and the sign toggle.
 * Comparing the generator's seed with the seed after a given number of draws pins down how many
 * random numbers a kind uses. The indexed entry point is tested with the spawn routine itself
 * replaced by a fake, so only the lookup and the forwarded arguments count there.
 */
#include "effects/effect_spawn.hpp"

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kV = 0x80400010;
constexpr uint32_t kD = 0x80401000;
constexpr uint8_t kAreaByte = 3;

// The sign toggle starts at 1, so the first effect that flips it receives -1 and the second 1.
struct SpawnWorld : EffectsWorld {
    explicit SpawnWorld(uint32_t free_records = 8) : EffectsWorld(free_records) {
        points(kP, {10.0f, 20.0f, 30.0f});
        points(kV, {1.0f, 2.0f, 3.0f});
        kiln::write8(rdram, kObjSignToggleByte, 1);
    }
    // Writes only the kind word of the descriptor. Other descriptor fields a kind reads must be
    // set by the test beforehand, and they survive repeated spawns.
    void spawn(uint32_t kind, uint32_t v, float scale = 1.5f, uint32_t angle = 0x1234) {
        kiln::write32(rdram, kD, kind);
        call(effect_spawn, {kP, angle, kAreaByte, kiln::f32_bits(scale), kD, v});
    }
    // The record made by the spawn: the first record of the pool.
    uint32_t made() const { return pool_record(0); }
};

// Covers the nine kinds that allocate. Every row gets its own world, so the new record is always
// the first of the pool, and V is a valid pointer because kind 10 reads through it.
TEST(EffectSpawn, EachObjectKindMakesItsClassRecordWithTheDescriptorAndTheFrame) {
    struct Row {
        uint32_t kind, cls, size;
        bool stamps_frame;
    };
    // Kind 1 is the one row without a frame stamp, since its word at 0x10 is a timer that starts
    // at 0.
    const Row rows[] = {{1, 52, 52, false}, {2, 53, 56, true}, {3, 54, 36, true},  {4, 51, 40, true}, {5, 23, 44, true},
                        {6, 45, 24, true},  {7, 46, 20, true}, {10, 55, 48, true}, {11, 56, 40, true}};
    for (const Row& row : rows) {
        SpawnWorld w;
        w.spawn(row.kind, kV);
        const auto allocs = w.calls_of("objpool_alloc");
        ASSERT_EQ(allocs.size(), 1u) << "kind " << row.kind;
        EXPECT_EQ(allocs[0].args[0], row.cls) << "kind " << row.kind;
        EXPECT_EQ(allocs[0].args[1], row.size) << "kind " << row.kind;
        EXPECT_EQ(w.u32(w.made() + obj::kClass), row.cls);
        EXPECT_EQ(w.u32(w.made() + 0x0C), kD);
        if (row.stamps_frame) {
            // 100 is the frame counter the world starts with.
            EXPECT_EQ(w.u32(w.made() + 0x10), 100u) << "kind " << row.kind;
        }
    }
}

TEST(EffectSpawn, ASequenceKeepsItsPointAngleAreaScaleAndV) {
    SpawnWorld w;
    // 0x77 is no usable pointer, which shows that a sequence stores V as a plain word and does not
    // read through it.
    w.spawn(1, 0x77);
    const uint32_t r = w.made();
    EXPECT_EQ(w.f(r + 0x10), 0.0f);
    EXPECT_EQ(w.u32(r + 0x14), 0u);
    EXPECT_EQ(w.u32(r + 0x18), 0x77u);
    EXPECT_EQ(w.vec(r + 0x1C), (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(kiln::read16(w.rdram, r + 0x28), 0x1234);
    EXPECT_EQ(kiln::read8(w.rdram, r + 0x2A), kAreaByte);
    EXPECT_EQ(w.u32(r + 0x2C), 0u);
    EXPECT_EQ(w.f(r + 0x30), 1.5f);
}

TEST(EffectSpawn, ASpriteStageCopiesVOnlyWhenGivenAndTurnsOppositeToTheLastOne) {
    SpawnWorld w;
    // Marks the target with -7 in advance, so that the check after the spawn can tell untouched
    // bytes from copied ones.
    w.points(pool_record(0) + 0x28, {-7.0f, -7.0f, -7.0f});
    w.spawn(2, 0);
    EXPECT_EQ(kiln::read8(w.rdram, w.made() + 0x26), 0);
    EXPECT_EQ(w.vec(w.made() + 0x28), (std::vector<float>{-7.0f, -7.0f, -7.0f}));
    EXPECT_EQ(kiln::reads8(w.rdram, w.made() + 0x25), -1);
    // The random start angle is one draw, below 65535.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(1));
    // The second spawn takes the next pool record and flips the sign back to 1.
    w.spawn(2, kV);
    const uint32_t second = pool_record(1);
    EXPECT_EQ(kiln::read8(w.rdram, second + 0x26), 1);
    EXPECT_EQ(w.vec(second + 0x28), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(kiln::reads8(w.rdram, second + 0x25), 1);
    EXPECT_EQ(w.f(second + 0x34), 1.5f);
}

// Kinds 2, 5 and 10 are the ones that draw random numbers and flip the sign. With no free record
// both must stay as they were, which holds only while the allocation comes first.
TEST(EffectSpawn, AFullPoolDropsTheEffectAndLeavesTheSignAndTheGeneratorAlone) {
    for (uint32_t kind : {2u, 5u, 10u}) {
        SpawnWorld w(0);
        w.spawn(kind, kV);
        EXPECT_EQ(kiln::reads8(w.rdram, kObjSignToggleByte), 1) << "kind " << kind;
        EXPECT_EQ(w.u32(kRandomSeed), testing::kObjectSeed) << "kind " << kind;
    }
}

TEST(EffectSpawn, AModelStageMayBlastOnlyWhenVIsGivenAndTheDescriptorAllowsIt) {
    struct Row {
        uint32_t v;
        uint8_t allows, flag;
    };
    // V alone or the descriptor byte alone leaves the flag 0; only the last row, with both, sets
    // it.
    for (const Row& row : {Row{0, 1, 0}, Row{kV, 0, 0}, Row{kV, 1, 1}}) {
        SpawnWorld w;
        kiln::write8(w.rdram, kD + 0x2A, row.allows);
        w.spawn(5, row.v);
        EXPECT_EQ(kiln::read8(w.rdram, w.made() + 0x27), row.flag) << row.v << " " << int(row.allows);
        EXPECT_EQ(w.f(w.made() + 0x20), 1.5f);
    }
}

TEST(EffectSpawn, LayeredSpritesKeepOnlyTheLowByteOfV) {
    SpawnWorld w;
    // The value looks like an address but is cut to its last byte, 0x01.
    w.spawn(4, 0x80400101);
    EXPECT_EQ(kiln::read8(w.rdram, w.made() + 0x21), 0x01);
}

// The scale of 9 is passed to show that it has no influence: the result (2, 4, 6) is V (1, 2, 3)
// times the factor 2 alone.
TEST(EffectSpawn, ARisingSpriteScalesVByRandomFactorsAndDropsTheScale) {
    SpawnWorld w;
    // Ranges 0 so that each factor is the common offset 2.
    w.points(effect::kRisingConstants, {0.0f, 2.0f, 0.0f, 0.0f});
    w.spawn(10, kV, 9.0f);
    EXPECT_EQ(w.vec(w.made() + 0x24), (std::vector<float>{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(kiln::read8(w.rdram, w.made() + 0x22), kAreaByte);
    // The start angle and three factors.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(4));
}

TEST(EffectSpawn, BlastDebrisAndBurstKindsCallTheirRoutinesWithoutARecord) {
    SpawnWorld w;
    auto& blast = w.fake(kObjectCollideNotify2, "object_collide_notify_2").records_stack_args(2);
    auto& debris = w.fake(kClass62SpawnBurst, "debris_burst_spawn").records_stack_args(2);
    auto& burst = w.fake(kParticlesSpawn, "particles_spawn").records_stack_args(2);
    // 0xFFF0 is -16 as a signed halfword, which the blast call must receive widened to 0xFFFFFFF0.
    kiln::write16(w.rdram, kD + 0x6, 0xFFF0);
    kiln::write32(w.rdram, kD + 0x8, 500);
    w.spawn(8, 0);
    ASSERT_EQ(blast.call_count(), 1u);
    EXPECT_EQ(blast.calls()[0].args, (std::array<uint32_t, 4>{kAreaByte, kP, 0xFFFFFFF0u, 500}));
    EXPECT_EQ(blast.calls()[0].stack_args, (std::vector<uint32_t>{0x7F, 0x00E49D0A}));
    // Kind 9: 7 pieces at scale 1.5 are 10 (10.5 truncated), at speed 4 x 1.5.
    kiln::write32(w.rdram, kD + 0x4, 7);
    w.set_f(kD + 0x8, 4.0f);
    w.spawn(9, 0);
    ASSERT_EQ(debris.call_count(), 1u);
    EXPECT_EQ(debris.calls()[0].args, (std::array<uint32_t, 4>{kP, kAreaByte, 10, 0x1556}));
    EXPECT_EQ(debris.calls()[0].stack_args, (std::vector<uint32_t>{0x2000, kiln::f32_bits(6.0f)}));
    w.spawn(12, kV);
    ASSERT_EQ(burst.call_count(), 1u);
    EXPECT_EQ(burst.calls()[0].args, (std::array<uint32_t, 4>{kP, 0x1234, kAreaByte, kD}));
    EXPECT_EQ(burst.calls()[0].stack_args, (std::vector<uint32_t>{kV, kiln::f32_bits(1.5f)}));
    // Checked after all three spawns, so it holds for each of the kinds 8, 9 and 12.
    EXPECT_EQ(w.calls_of("objpool_alloc").size(), 0u);
}

TEST(EffectSpawn, KindsOutsideTheTableDoNothing) {
    // Takes the values just below and just above the range, and the largest word, which would pass
    // the lower bound if the kind were signed and only an upper bound were tested as such.
    for (uint32_t kind : {0u, 13u, 0xFFFFFFFFu}) {
        SpawnWorld w;
        w.spawn(kind, kV);
        EXPECT_TRUE(w.names().empty()) << kind;
    }
}

TEST(EffectSpawnIndexed, EntryThreeStartsABlastQueryFirstAndPassesItsAnswerAsV) {
    // Both answers are tried because a 0 must be forwarded as well, instead of falling back to the
    // caller's kV.
    for (uint32_t started : {0u, 1u}) {
        SpawnWorld w;
        auto& query = w.fake(kRadialEventStart, "radial_event_start").records_stack_args(2).returns(started);
        auto& spawn = w.fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        // Entry 3 lies 12 bytes into the table, at four bytes per entry.
        kiln::write32(w.rdram, effect::kIndexedTable + 12, kD);
        // The angle 0x10005 has a bit above the low 16, so the forwarded value must be 5.
        w.call(effect_spawn_indexed, {kP, 0x10005, kAreaByte, 3, kV});
        ASSERT_EQ(query.call_count(), 1u);
        EXPECT_EQ(query.calls()[0].args, (std::array<uint32_t, 4>{kP, kAreaByte, 0x7F, 40}));
        EXPECT_EQ(query.calls()[0].stack_args, (std::vector<uint32_t>{1, 0}));
        ASSERT_EQ(spawn.call_count(), 1u);
        EXPECT_EQ(spawn.calls()[0].args, (std::array<uint32_t, 4>{kP, 5, kAreaByte, kiln::f32_bits(1.0f)}));
        EXPECT_EQ(spawn.calls()[0].stack_args, (std::vector<uint32_t>{kD, started}));
    }
}

TEST(EffectSpawnIndexed, OtherEntriesPassVAndAnEmptyEntryDoesNothing) {
    SpawnWorld w;
    auto& spawn = w.fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
    kiln::write32(w.rdram, effect::kIndexedTable + 4, kD);
    w.call(effect_spawn_indexed, {kP, 0, kAreaByte, 1, kV});
    // Entry 2 was never filled in and reads as 0, so this call adds nothing and the count below
    // stays at one.
    w.call(effect_spawn_indexed, {kP, 0, kAreaByte, 2, kV});
    ASSERT_EQ(spawn.call_count(), 1u);
    EXPECT_EQ(spawn.calls()[0].stack_args, (std::vector<uint32_t>{kD, kV}));
    EXPECT_EQ(w.calls_of("radial_event_start").size(), 0u);
}

}  // namespace
}  // namespace game
