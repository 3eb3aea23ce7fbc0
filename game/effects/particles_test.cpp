#include "effects/particles.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "game/routines.hpp"

namespace game {
namespace {

using namespace particle;
using testing::EffectsWorld;
using testing::pool_record;

constexpr uint32_t kP = 0x80400000;
constexpr uint32_t kD = 0x80401000;

struct ParticleWorld : EffectsWorld {
    explicit ParticleWorld(uint32_t free_records = 64) : EffectsWorld(free_records) {
        points(kP, {10.0f, 20.0f, 30.0f});
        // Speed 2, every direction component 1 (ranges 0), no life offset, no jitter, no fall.
        points(kConstants, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        build = &fake(kRibbonDlBuild, "dl_build_5296").records_stack_args(4);
    }
    void spawn(int32_t least, int32_t bound, float scale = 1.0f) {
        descriptor(kD, {12, static_cast<uint32_t>(least), static_cast<uint32_t>(bound)});
        for (uint32_t i = 0; i < 12; ++i) kiln::write8(rdram, kD + 0xC + i, static_cast<uint8_t>(0x10 * (i + 1)));
        call(particles_spawn, {kP, 0, 5, kD, 0, kiln::f32_bits(scale)});
    }
    size_t made() const { return calls_of("objpool_alloc").size(); }
    kiln::testing::FakeFunction* build;
};

TEST(Particles, TheCountLiesBetweenTheLeastAndTheBound) {
    struct Row {
        const char* name;
        int32_t least, bound;
        size_t low, high;
    };
    const Row rows[] = {{"least equals bound", 3, 3, 3, 3},
                        {"bound below least", 5, 2, 3, 5},
                        {"zero", 0, 0, 0, 0},
                        {"negative", -4, -4, 0, 0}};
    for (const Row& row : rows) {
        ParticleWorld w;
        w.spawn(row.least, row.bound);
        EXPECT_GE(w.made(), row.low) << row.name;
        EXPECT_LE(w.made(), row.high) << row.name;
    }
}

TEST(Particles, EachParticleTakesATrailRecordAndFliesAtTheScaledSpeed) {
    ParticleWorld w;
    w.spawn(1, 1, 3.0f);
    // The trail record is taken first (record 0), the particle next (record 1).
    const uint32_t r = pool_record(1);
    EXPECT_EQ(w.u32(r + obj::kClass), kClass);
    EXPECT_EQ(w.u32(r + kTrail), pool_record(0));
    EXPECT_EQ(w.vec(r + kX), (std::vector<float>{10.0f, 20.0f, 30.0f}));
    const float v = 6.0f / std::sqrt(3.0f);
    for (float c : w.vec(r + kVelocity)) EXPECT_NEAR(c, v, 1e-5f);
    EXPECT_EQ(w.f(r + kScale), 3.0f);
    EXPECT_EQ(kiln::read8(w.rdram, r + kArea), 5);
    // Born 15 frames before now with no life offset; the colour is one of the four.
    EXPECT_EQ(w.u32(r + kBirth), 85u);
    const uint32_t red = kiln::read8(w.rdram, r + kColour);
    EXPECT_TRUE(red == 0x10 || red == 0x40 || red == 0x70 || red == 0xA0) << red;
    // Count draw, then three directions, the colour and the life offset.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(6));
}

TEST(Particles, AFullPoolShortensTheBurstAndGivesAnUnusedTrailRecordBack) {
    // Three free records: one whole particle, then a trail record with no room for its particle.
    ParticleWorld w(3);
    w.spawn(2, 2);
    EXPECT_EQ(w.calls_of("objpool_alloc").size(), 2u);
    EXPECT_EQ(w.u32(pool_record(1) + obj::kClass), kClass);
    EXPECT_EQ(w.free_head(), 2);
}

TEST(Particles, AParticleDiesAtAge21AndReturnsItsTrailRecordThen) {
    ParticleWorld w;
    w.spawn(1, 1);
    const uint32_t r = pool_record(1);
    w.set_frame(105);  // age 20
    EXPECT_EQ(w.run(class43_update, r), 0u);
    w.set_frame(106);
    const int16_t before = w.free_head();
    EXPECT_EQ(w.run(class43_update, r), 1u);
    EXPECT_EQ(w.free_head(), 0);
    EXPECT_EQ(w.s16(pool_record(0) + obj::kNext), before);
}

TEST(Particles, TheTrailHoldsTheLastSevenPointsAndTheFallIgnoresTheFrameStep) {
    ParticleWorld w;
    w.spawn(1, 1);
    const uint32_t r = pool_record(1);
    w.points(r + kX, {0.0f, 0.0f, 100.0f});
    w.points(r + kVelocity, {1.0f, 0.0f, 0.0f});
    w.set_f(kConstants + 0x10, 0.5f);  // the fall
    w.set_f(testing::kFrameStepAt, 2.0f);
    for (int i = 0; i < 8; ++i) w.run(class43_update, r);
    EXPECT_EQ(kiln::read8(w.rdram, r + kTrailCount), 7);
    EXPECT_EQ(kiln::read8(w.rdram, r + kTrailNext), 1);
    const uint32_t trail = pool_record(0);
    // Slot 0 was written first (x 0) and again by the eighth update (x 14); slot 1 is the oldest now.
    EXPECT_EQ(w.s16(trail), 14);
    EXPECT_EQ(w.s16(trail + 6), 2);
    EXPECT_EQ(w.f(r + kX), 16.0f);
    // vz fell by 0.5 per update; the height moved by twice each velocity before its fall: 0, 0.5 .. 3.5.
    EXPECT_EQ(w.f(r + kVelocity + 8), -4.0f);
    EXPECT_EQ(w.f(r + kX + 8), 100.0f - 2.0f * (0.5f + 1.0f + 1.5f + 2.0f + 2.5f + 3.0f + 3.5f));
    // The stored height is the second of a point's three words, taken before the eighth move.
    EXPECT_EQ(w.s16(trail + 2), 100 - 2 * 3 * 7 / 2);
}

TEST(Particles, TheStreakStartsAfterTheFirstUpdateAndFadesOverTheLastSixFrames) {
    ParticleWorld w;
    w.spawn(1, 1);
    const uint32_t r = pool_record(1);
    w.call(class43_draw, {r});
    EXPECT_EQ(w.build->call_count(), 0u);
    w.run(class43_update, r);
    struct Row {
        uint32_t frame, alpha;
    };
    for (const Row& row : {Row{99, 255}, Row{100, 255}, Row{101, 204}, Row{103, 102}, Row{105, 0}}) {
        w.set_frame(row.frame);
        w.call(class43_draw, {r});
        const auto c = w.build->calls().back();
        EXPECT_EQ(c.args[1], 2u);
        const uint32_t head = c.stack_args[0];
        const uint32_t tail = c.args[3];
        EXPECT_EQ(kiln::read8(w.rdram, head + 3), row.alpha) << row.frame;
        EXPECT_EQ(kiln::read8(w.rdram, tail + 3), 0);
        EXPECT_EQ(kiln::read8(w.rdram, head), kiln::read8(w.rdram, r + kColour));
        EXPECT_EQ(c.stack_args[2], 16u);
        EXPECT_EQ(c.stack_args[3], 5u);
    }
    // Matrix 0 is the trail point, matrix 1 the head at the current position.
    const uint32_t m = w.build->calls().back().args[2];
    EXPECT_EQ(w.f(m + 0x30), 10.0f);
    EXPECT_EQ(w.f(m + 0x70), w.f(r + kX));
}

}  // namespace
}  // namespace game
