// Tests of the short-lived effects: the collapsing wreck, the spinning flash, the spark particles and
// the burn mark.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/burn_mark.hpp"
#include "level_objects/flash.hpp"
#include "level_objects/objects_test_world.hpp"
#include "level_objects/sparks.hpp"
#include "level_objects/wreck.hpp"

namespace game {
namespace {

using testing::kObjectRecord;
using Names = std::vector<std::string>;

constexpr uint32_t kPosition = 0x80400000;
constexpr uint32_t kVelocity = 0x80400010;
constexpr uint32_t kResult = 0x80410000;
constexpr uint32_t kVehicleData = 0x80420000;
// The record of the vehicle that carries a flash. Its first word is the serial, which the flash
// compares to notice that the record has been reused.
constexpr uint32_t kVehiclePool = kObjPool + kObjRecordSize * 11;

// The world shared by the effect tests. The visibility fake answers 0 at first, so a test that
// wants something drawn has to set a view mask. The four pointers refer to fakes registered with
// this world and are meant to be used only while it lives.
struct EffectsWorld : testing::ObjectsWorld {
    EffectsWorld() {
        points(kPosition, {100.0f, 200.0f, 50.0f});
        mask = &fake(0x800AD14C, "views_visible_mask").returns(0);
        lists = &fake(0x800AD9A8, "model_build_view_lists").records_stack_args(4);
        draw = &fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
        fake(0x800AA058, "object_light_dl").returns(0x80600000);
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        effect = &fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
    }
    // Clears the result word before the call, so a returned 1 means that this very update asked
    // for the object to be ended.
    uint32_t update(TranslatedFunction* fn) {
        kiln::write32(rdram, kResult, 0);
        call(fn, {kObjectRecord, kResult});
        return u32(kResult);
    }
    // Follows the colour list pointer recorded for a call, but reads the memory as it is now. If a
    // later draw used the same place, an early call shows the later colours, so the alphas have to
    // be collected right after each draw.
    uint32_t colour_word(size_t call, uint32_t word) const {
        return u32(lists->calls()[call].stack_args[2] + 4 * word);
    }
    kiln::testing::FakeFunction* mask;
    kiln::testing::FakeFunction* lists;
    kiln::testing::FakeFunction* draw;
    kiln::testing::FakeFunction* effect;
};

TEST(Wreck, SpawnDrawsFourPeriodsPlaysItsSoundAndLives101Frames) {
    EffectsWorld w;
    w.set_frame(300);
    w.call(class49_spawn, {kPosition, 0x1000, 4, 0x80700000, 0, 60});
    for (uint32_t field : {wreck::kTrembleX, wreck::kTrembleZ, wreck::kTrembleY, wreck::kWobble}) {
        EXPECT_GE(w.u32(kObjectRecord + field), 15u);
        EXPECT_LE(w.u32(kObjectRecord + field), 44u);
    }
    // One draw for each of the four periods, and no other random call in the spawn.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(4));
    EXPECT_EQ(w.calls_of("sfx_play_at")[0].args[0], 43u);
    EXPECT_EQ(w.u32(kObjectRecord + wreck::kRadius), 60u);
    w.set_frame(400);
    EXPECT_EQ(w.update(class49_update), 0u);
    w.set_frame(401);
    EXPECT_EQ(w.update(class49_update), 1u);
}

TEST(Wreck, AtAgeZeroItStandsInPlaceWithinTheTrembleAndAtTheEndItHasToppled) {
    EffectsWorld w;
    w.points(wreck::kPivot, {0.0f, 10.0f, 20.0f});
    w.set_f(wreck::kWobbleSize, 0.0f);
    w.set_f(wreck::kSlideSpeed, 1.0f);
    w.set_frame(0);
    w.call(class49_spawn, {kPosition, 0, 4, 0x80700000, 0, 60});
    w.mask->returns(1);
    w.call(class49_draw, {kObjectRecord});
    ASSERT_EQ(w.draw->call_count(), 1u);
    const uint32_t m = w.draw->calls()[0].args[2];
    // Frame 0: every sine of the tremble is 0, the tilt and lean 0: an identity at the position.
    for (uint32_t i = 0; i < 16; ++i) {
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        // Elements 12 to 15 hold the position and are not compared with the identity; the first of
        // them, at 0x30, is checked after the loop.
        if (i >= 12) continue;
        EXPECT_EQ(w.f(m + 4 * i), expected) << i;
    }
    EXPECT_EQ(w.f(m + 0x30), 100.0f);
    EXPECT_EQ(w.u32(m + 0x40), 0u);
    // At age 100 the model has turned by the full tilt about the third axis and slid 40 units.
    w.set_frame(100);
    w.call(class49_draw, {kObjectRecord});
    const uint32_t late = w.draw->calls()[1].args[2];
    float off_diagonal = 0.0f;
    // Adds the absolute values of the six elements off the diagonal of the 3 x 3 part. A rotation
    // puts opposite signs there, which would cancel in a plain sum, and an upright wreck would
    // give 0.
    for (uint32_t i : {1u, 2u, 4u, 6u, 8u, 9u}) off_diagonal += std::fabs(w.f(late + 4 * i));
    EXPECT_GT(off_diagonal, 0.4f);
    EXPECT_EQ(w.draw->calls()[1].stack_args[2], 1u);
}

TEST(Flash, SpinsFasterThan363AndFadesInAndOut) {
    EffectsWorld w;
    w.set_frame(1000);
    w.call(class60_spawn, {0, kiln::f32_bits(8.0f), kPosition, 2});
    for (uint32_t i = 0; i < 3; ++i) {
        const int16_t spin = w.s16(kObjectRecord + flash::kSpins + 2 * i);
        EXPECT_GE(std::abs(spin), 364) << i;
        EXPECT_LE(std::abs(spin), 1023) << i;
    }
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(3 + 6));
    w.mask->returns(3);
    std::vector<uint32_t> alphas;
    // The ages cover the start, the rise, the peak at 6 and the last living frame, 50. From age 1
    // to 5 the alpha climbs from 42 to 213, a little under 43 a frame, which brings it to 255 at
    // age 6.
    for (uint32_t age : {0u, 1u, 5u, 6u, 50u}) {
        w.set_frame(1000 + age);
        w.call(class60_draw, {kObjectRecord});
        alphas.push_back(w.colour_word(w.lists->calls().size() - 1, 1) & 0xFF);
    }
    EXPECT_EQ(alphas, (std::vector<uint32_t>{0, 42, 213, 255, 6}));
    // Each draw builds its colour list in the same place: the last one is there, at alpha 6.
    EXPECT_EQ(w.colour_word(0, 3), 0x0606FF00u);
    // The third value is compared with itself, since the address of the colour list is not fixed
    // here; the check is really on the other three.
    EXPECT_EQ(w.lists->calls()[0].stack_args, (std::vector<uint32_t>{0, 3, w.lists->calls()[0].stack_args[2], 2}));
    w.set_frame(1050);
    EXPECT_EQ(w.update(class60_update), 0u);
    w.set_frame(1051);
    EXPECT_EQ(w.update(class60_update), 1u);
}

TEST(Flash, TheWorldFactorScalesTheSpinAndACarriedFlashEndsWithItsVehicle) {
    EffectsWorld w;
    kiln::write32(w.rdram, kVehicleData, kVehiclePool);
    kiln::write32(w.rdram, kVehiclePool, 77);  // the pool record's serial
    w.call(class60_spawn, {kVehicleData, kiln::f32_bits(8.0f), 0, 0});
    EXPECT_EQ(w.u32(kObjectRecord + flash::kSerial), 77u);
    const uint16_t angle = kiln::read16(w.rdram, kObjectRecord + flash::kAngles);
    const int16_t spin = w.s16(kObjectRecord + flash::kSpins);
    w.set_f(testing::kFrameStepAt, 0.5f);
    EXPECT_EQ(w.update(class60_update), 0u);
    // The scaled spin is cut toward zero before it is added: 365 x 0.5 = 182.5 turns the angle by
    // 182. The sum is kept to 16 bits, so the angle wraps at a full turn.
    EXPECT_EQ(kiln::read16(w.rdram, kObjectRecord + flash::kAngles),
              static_cast<uint16_t>(angle + static_cast<int32_t>(spin * 0.5f)));
    kiln::write32(w.rdram, kVehiclePool, 78);  // reused
    w.mask->returns(1);
    w.call(class60_draw, {kObjectRecord});
    // With a foreign serial the draw gives up before it even asks for visibility. The frame has
    // not moved since the spawn, so the end reported next comes from the serial and not from the
    // age.
    EXPECT_EQ(w.mask->call_count(), 0u);
    EXPECT_EQ(w.update(class60_update), 1u);
}

TEST(Sparks, ABurstFliesStraightThenTumblesAndEndsBelowTheGroundWithoutATrail) {
    EffectsWorld w;
    // Phase 1: no jitter, damping 1, divisor 2; rising +0, falling -4, lowest -100.
    w.points(spark::kConstants, {-2.0f, 0.0f, 1.0f, 0.0f, 0.0f, -4.0f, -100.0f, 0.0f, 1.0f, 0.0f, 2.0f});
    w.set_frame(10);
    w.call(class62_spawn_burst, {kPosition, 5, 0, 0x1556, 0x1556, kiln::f32_bits(0.0f)});
    EXPECT_EQ(w.alloc->call_count(), 0u) << "count 0";
    w.call(class62_spawn_burst, {kPosition, 5, 3, 0x1556, 0x1556, kiln::f32_bits(10.0f)});
    EXPECT_EQ(w.alloc->call_count(), 3u);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(3 * 3)) << "pitch, heading and start per particle";
    // 0x1556 is 5462 of 65536, or 30 degrees, measured from the vertical: the upward speed is 10 x
    // cos 30, about 8.66.
    const float vz = w.f(kObjectRecord + spark::kVelocity + 8);
    EXPECT_NEAR(vz, 10.0f * std::cos(0x1556 * 2 * M_PI / 65536), 1e-2) << "a zero range gives the low pitch";
    const uint32_t start = w.u32(kObjectRecord + spark::kStart);
    EXPECT_GE(start, 10u);
    EXPECT_LE(start, 14u);
    // Straight flight: the height moves by the old vertical speed, the pull is added unscaled.
    w.points(kObjectRecord + spark::kX, {0.0f, 0.0f, 1.0f});
    w.points(kObjectRecord + spark::kVelocity, {1.0f, 0.0f, -3.0f});
    w.set_frame(start);
    w.fakes.clear_log();
    EXPECT_EQ(w.update(class62_update), 0u);
    EXPECT_EQ(w.f(kObjectRecord + spark::kX + 8), -2.0f) << "below 0 in the straight flight it flies on";
    EXPECT_EQ(w.f(kObjectRecord + spark::kVelocity + 8), -5.0f);
    EXPECT_EQ(w.u32(kObjectRecord + spark::kPhase), 0u);
    const auto trail = w.calls_of("effect_spawn");
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_EQ(trail[0].stack_args[0], spark::kTrailEffect);
    EXPECT_EQ(w.f(trail[0].stack_args[1] + 8), 1.0f) << "the trail starts where the particle was";
    // Five frames after its start the particle changes phase while already below 0. The result of
    // this update is not looked at; the next one, at the same frame, must report the end.
    w.set_frame(start + 5);
    w.update(class62_update);
    EXPECT_EQ(w.u32(kObjectRecord + spark::kPhase), 1u);
    w.fakes.clear_log();
    EXPECT_EQ(w.update(class62_update), 1u) << "tumbling below 0";
    EXPECT_TRUE(w.calls_of("effect_spawn").empty());
}

TEST(BurnMark, GlowsHoldsFadesAndIsNeverDrawnFromAge120) {
    EffectsWorld w;
    // The four words differ in their low bits alone, so the masked comparison below accepts
    // whichever model the single random draw picks.
    for (uint32_t i = 0; i < 4; ++i) kiln::write32(w.rdram, burn_mark::kModelWords[i], 0x80800000 + i);
    w.set_frame(500);
    EXPECT_EQ(w.call(class63_spawn, {9, kPosition, 3, 0x2000}), kObjectRecord);
    EXPECT_EQ(w.u32(kObjectRecord + burn_mark::kModel) & 0xFFFFFFF0, 0x80800000u);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(1));
    w.mask->returns(2);
    std::vector<uint32_t> alphas;
    // Age 11 gives 0xEA, or 234, close to 255 x 11 / 12, and age 119 gives 4, close to 255 / 60: a
    // rise over 12 frames and a fall over the last 60.
    for (uint32_t age : {0u, 11u, 12u, 60u, 119u}) {
        w.set_frame(500 + age);
        w.call(class63_draw, {kObjectRecord});
        alphas.push_back(w.colour_word(w.lists->calls().size() - 1, 1));
    }
    EXPECT_EQ(alphas, (std::vector<uint32_t>{0xFF000000, 0xFF0000EA, 0xFF0000FF, 0xFF0000FF, 0xFF000004}));
    EXPECT_EQ(w.colour_word(0, 3), 0xFFFF0000u);
    w.set_frame(620);
    w.call(class63_draw, {kObjectRecord});
    EXPECT_EQ(w.lists->call_count(), 5u);
    // Steps back one frame to show that the update ends the mark at the same age, 120, from which
    // the draw builds no list.
    w.set_frame(619);
    EXPECT_EQ(w.update(class63_update), 0u);
    w.set_frame(620);
    EXPECT_EQ(w.update(class63_update), 1u);
}

}  // namespace
}  // namespace game
