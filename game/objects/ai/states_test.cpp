// Tests of the circle and the detour states: the circle built on a wall met ahead, its shrinking after
// a disturbance and its return, its steering round the current circle, and the detour's retries until
// a random free point is found.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "system/vector.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

struct CircleWorld : PlannerWorld {
    CircleWorld() {
        kiln::writef32(rdram, 0x800712A8, 2.0f);
        for (uint32_t a : {0x800712ACu, 0x800712B4u}) kiln::writef32(rdram, a, 1.0f);
        for (uint32_t a : {0x800712B0u, 0x800712B8u}) kiln::writef32(rdram, a, 2.0f);
        kiln::writef32(rdram, 0x800712CC, 300.0f);
        kiln::writef32(rdram, 0x8007169C, 0.0f);
    }
    float f(uint32_t off) const { return fx(v + off); }
};

TEST(Circle, AWallAheadBuildsTheCircleOnItsHitPoint) {
    for (const bool wall : {false, true}) {
        CircleWorld w;
        // Heading 0 is +y; the query grows boxes by 300, so a wall face at 1980 is met at 1680.
        if (wall) w.place(testing::Box{1000, 2000, 0, -500, 500, -20, 20, 0, 50}, 0x1);
        w.call(ai::ai_enter_circle, {w.v});
        EXPECT_EQ(w.f(0x17C), 1000.0f) << wall;
        EXPECT_NEAR(w.f(0x180), wall ? 1340.0f : 2000.0f, 0.5f) << wall;
        EXPECT_NEAR(w.f(0x184), wall ? 340.0f : 1000.0f, 0.5f) << wall;
        EXPECT_EQ(w.f(0x190), w.f(0x184)) << "the current circle starts as the initial one";
        EXPECT_NE(w.u32(w.v + veh::kFlags) & 0x100, 0u) << "the circle steers itself";
        EXPECT_EQ(w.u32(w.v + 0x170), 2u);
    }
}

TEST(Circle, ADisturbanceShrinksTheCircleThenTheVehicleTurnsBackToIt) {
    CircleWorld w;
    w.call(ai::ai_enter_circle, {w.v});  // centre (1000, 2000), radius 1000
    kiln::write16(w.rdram, w.v + veh::kHeading, 0x1000);
    kiln::write8(w.rdram, w.v + veh::kAiStatus, 0x10);
    kiln::write32(w.rdram, kFrameCounter, 50);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, w.v + veh::kAiStatus), 0u) << "the disturbance is consumed";
    EXPECT_EQ(w.f(0x188), 1000.0f);
    EXPECT_EQ(w.f(0x18C), 1300.0f) << "300 from the vehicle toward the old centre";
    EXPECT_EQ(w.f(0x190), 300.0f);
    EXPECT_EQ(w.u32(w.v + 0x174), 140u);
    kiln::write32(w.rdram, kFrameCounter, 139);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 3u);
    kiln::write32(w.rdram, kFrameCounter, 140);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 4u);
    kiln::write16(w.rdram, w.v + veh::kHeading, 0x3000);  // 0x2000 from the heading to turn back to
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 4u);
    kiln::write16(w.rdram, w.v + veh::kHeading, 0x2FFF);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 2u);
    EXPECT_EQ(w.f(0x18C), 2000.0f) << "the initial circle again";
    EXPECT_EQ(w.f(0x190), 1000.0f);
    // A pause request stops the circling for 60 frames.
    kiln::write8(w.rdram, w.v + veh::kAiStatus, 0x20);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 5u);
    EXPECT_EQ(w.u32(w.v + 0x174), 200u);
    kiln::write32(w.rdram, kFrameCounter, 200);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 2u);
}

// The circle's steering: a point 30 degrees further round the current circle, with an exact length
// estimate for the heading, so the record can be checked against plain trigonometry.
struct CircleSteerWorld : CircleWorld {
    CircleSteerWorld() {
        for (uint32_t a : {0x800712BCu, 0x800712C4u}) kiln::writef32(rdram, a, 1.0f);
        for (uint32_t a : {0x800712C0u, 0x800712C8u}) kiln::writef32(rdram, a, 2.0f);
        // The heading's length estimate: the larger component plus 0.4 of the smaller.
        for (uint32_t a : {0x800725FCu, 0x80072604u}) {
            kiln::writef32(rdram, a, 2.0f);
            kiln::writef32(rdram, a + 4, 5.0f);
        }
        kiln::writef32(rdram, v + ai::av::kCruiseSpeed, 12.0f);
        goal_heading = &fake(kSteerGoalHeading, "steer_goal_heading");
        drive = &fake(kSteerDrive, "steer_drive");
    }
    void circle(float cx, float cy, float radius, uint32_t mode) {
        for (const auto& [off, value] : {std::pair{0x188u, cx}, std::pair{0x18Cu, cy}, std::pair{0x190u, radius}}) {
            kiln::writef32(rdram, v + off, value);
        }
        kiln::write32(rdram, v + 0x170, mode);
    }
    void place(float x, float y) {
        kiln::writef32(rdram, v + veh::kX, x);
        kiln::writef32(rdram, v + veh::kY, y);
    }
    uint32_t steer() {
        for (uint32_t k = 0; k < ai::steer::kSize; k += 4) kiln::write32(rdram, kRecord + k, 0);
        call(ai::ai_circle_steer, {v, kRecord});
        return kRecord;
    }
    uint16_t heading_approx(float x, float y) {
        kiln::writef32(rdram, kVector, x);
        kiln::writef32(rdram, kVector + 4, y);
        return static_cast<uint16_t>(call(vec2_heading_approx, {kVector}));
    }
    static constexpr uint32_t kRecord = testing::kTestSlots + 0x40;
    static constexpr uint32_t kVector = testing::kTestSlots + 0x80;
    kiln::testing::FakeFunction* goal_heading = nullptr;
    kiln::testing::FakeFunction* drive = nullptr;
};

int angle_diff(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

TEST(CircleSteer, TheRecordAimsThirtyDegreesAheadOnTheCurrentCircle) {
    // Vehicles around a centre at (1000, 2000), on the circle and off it. The headings come from the
    // game's approximate-length routine, so the expected ones are taken from it on the expected vectors.
    struct Case {
        float x, y, radius;
    };
    for (const Case c :
         {Case{1000, 1000, 1000}, Case{2000, 2000, 1000}, Case{1000, 1500, 1000}, Case{400, 2600, 300}}) {
        CircleSteerWorld w;
        w.circle(1000, 2000, c.radius, 2);
        w.place(c.x, c.y);
        const uint32_t rec = w.steer();
        const uint16_t a = static_cast<uint16_t>(w.heading_approx(c.x - 1000.0f, c.y - 2000.0f) + 0x1556);
        const double ar = a / 65536.0 * 2.0 * M_PI;
        const double tx = 1000.0 + c.radius * std::sin(ar);
        const double ty = 2000.0 + c.radius * std::cos(ar);
        const double dx = std::fabs(tx - c.x);
        const double dy = std::fabs(ty - c.y);
        const std::string at = std::to_string(c.x) + ", " + std::to_string(c.y);
        EXPECT_NEAR(w.fx(rec + ai::steer::kDistance), std::max(dx, dy) + std::min(dx, dy) / 2.0, 2.0) << at;
        const uint16_t toward = w.heading_approx(static_cast<float>(tx - c.x), static_cast<float>(ty - c.y));
        EXPECT_NEAR(angle_diff(kiln::read16(w.rdram, rec + ai::steer::kHeading), toward), 0, 0x40) << at;
        EXPECT_EQ(w.fx(rec + ai::steer::kSpeed), 12.0f) << "the cruising speed";
        EXPECT_EQ(w.u32(rec + ai::steer::kFaceGoal), 0u);
        ASSERT_EQ(w.goal_heading->call_count(), 1u);
        ASSERT_EQ(w.drive->call_count(), 1u);
        EXPECT_EQ(w.drive->calls()[0].args[0], w.v);
        EXPECT_EQ(w.drive->calls()[0].args[1], rec);
    }
}

TEST(CircleSteer, OnlyCirclingWaitingAndTurningBackSteer) {
    for (uint32_t mode = 0; mode <= 6; ++mode) {
        CircleSteerWorld w;
        w.circle(1000, 2000, 1000, mode);
        const uint32_t rec = w.steer();
        const bool steers = mode >= 2 && mode <= 4;
        EXPECT_EQ(w.drive->call_count(), steers ? 1u : 0u) << mode;
        EXPECT_EQ(w.goal_heading->call_count(), steers ? 1u : 0u) << mode;
        EXPECT_EQ(w.u32(rec + ai::steer::kSpeed) != 0, steers) << mode << ": the record stays cleared";
    }
}

TEST(CircleSteer, AVehicleFollowingItsRecordGoesRoundTheCircle) {
    // The drive moves the vehicle by the record's speed along its heading. Chasing a point 30 degrees
    // ahead, a vehicle goes round inside the circle, near 1000 x cos 30 = 866 where that point lies
    // along its way; 500 turns of speed 12 take it once round, always the same way.
    CircleSteerWorld w;
    w.circle(1000, 2000, 1000, 2);
    w.place(1000, 1000);
    w.drive->does([](uint8_t* r, RegisterContext* c) {
        const uint32_t v = kiln::arg_u32(c, 0);
        const uint32_t rec = kiln::arg_u32(c, 1);
        const double h = kiln::read16(r, rec + ai::steer::kHeading) / 65536.0 * 2.0 * M_PI;
        const float speed = kiln::readf32(r, rec + ai::steer::kSpeed);
        kiln::writef32(r, v + veh::kX, kiln::readf32(r, v + veh::kX) + speed * static_cast<float>(std::sin(h)));
        kiln::writef32(r, v + veh::kY, kiln::readf32(r, v + veh::kY) + speed * static_cast<float>(std::cos(h)));
    });
    double turned = 0.0;
    double previous = std::atan2(0.0, -1000.0);
    for (int turn = 0; turn < 500; ++turn) {
        w.steer();
        const double x = w.fx(w.v + veh::kX) - 1000.0;
        const double y = w.fx(w.v + veh::kY) - 2000.0;
        const double r = std::hypot(x, y);
        ASSERT_GT(r, 800.0) << "turn " << turn;
        ASSERT_LT(r, 1001.0) << "turn " << turn;
        const double a = std::atan2(x, y);
        const double step = std::remainder(a - previous, 2.0 * M_PI);
        ASSERT_GT(step, 0.0) << "turn " << turn << ": always the same way round";
        turned += step;
        previous = a;
    }
    EXPECT_GT(turned, 2.0 * M_PI);
}

TEST(Detour, ABlockedRandomPointIsTriedAgainNextTurn) {
    PlannerWorld w;
    const uint32_t bounds = kiln::read32(w.rdram, kNodeTable);
    for (const auto& [off, value] :
         {std::pair{0xCu, 0}, std::pair{0xEu, 0}, std::pair{0x10u, 10000}, std::pair{0x12u, 10000}}) {
        kiln::write16(w.rdram, bounds + off, static_cast<uint16_t>(value));
    }
    kiln::writef32(w.rdram, 0x80071364, 1.0f);
    w.place(testing::Box{1000, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x1);
    w.fake(kRandomFloat, "random_float").returns_f32_sequence({0.1f, 0.1f, 0.5f, 0.5f});
    const uint16_t free_head = kiln::read16(w.rdram, kCellFreeHead);
    kiln::write32(w.rdram, w.v + ai::detour::kActive, 1);
    w.call(ai::ai_detour_update, {w.v});
    EXPECT_EQ(w.u32(w.v + ai::detour::kActive), 1u) << "(1000, 1000) is inside the box";
    w.call(ai::ai_detour_update, {w.v});
    EXPECT_EQ(w.u32(w.v + ai::detour::kActive), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::av::kTargetKind), ai::kTargetPoint);
    EXPECT_EQ(w.fx(w.v + ai::av::kTargetObject), 5000.0f);
    EXPECT_EQ(w.fx(w.v + ai::av::kArrivalRadius), 400.0f);
    EXPECT_EQ(kiln::read16(w.rdram, kCellFreeHead), free_head) << "the probes took no record";
    // Within the return distance of the blocked point, the detour ends in its return state.
    auto& enter = w.fake(0x80086208, "func_80086208");
    kiln::write32(w.rdram, w.v + ai::detour::kReturnState, 9);
    kiln::writef32(w.rdram, w.v + ai::detour::kRadius, 100.0f);
    kiln::writef32(w.rdram, w.v + ai::detour::kX, 1000.0f);
    kiln::writef32(w.rdram, w.v + ai::detour::kY, 1000.0f);
    for (uint32_t a = 0x80071368; a <= 0x8007137C; a += 4) kiln::writef32(w.rdram, a, (a & 4) != 0 ? 2.0f : 1.0f);
    w.call(ai::ai_detour_update, {w.v});
    ASSERT_EQ(enter.call_count(), 1u);
    EXPECT_EQ(enter.calls()[0].args[1], 9u);
}

TEST(Detour, TheProbesFootprintIsTheVehicleTypesHalfSize) {
    PlannerWorld w;
    const uint32_t type = kiln::read32(w.rdram, w.v + veh::kType);
    // The half size lies 0xB8 into the type's record; the word 16 bytes before it must not be taken.
    kiln::write16(w.rdram, vehicle_type_at(type) + 0xB8, 120);
    kiln::write16(w.rdram, vehicle_type_at(type) + 0xA8, 77);
    kiln::writef32(w.rdram, 0x80071364, 1.0f);
    w.fake(kRandomFloat, "random_float").returns_f32(0.5f);
    auto& probe = w.fake(kCellEntityProbe, "cell_entity_probe").records_stack_args(4).returns(0xFFFF);
    kiln::write32(w.rdram, w.v + ai::detour::kActive, 1);
    w.call(ai::ai_detour_update, {w.v});
    ASSERT_EQ(probe.call_count(), 1u);
    const std::vector<uint32_t> words = probe.calls()[0].stack_args;
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFF88, 120, 0xFF88, 120})) << "-120 and 120, zero-extended";
}

TEST(Detour, APointTheCellProbeCannotPlaceIsRefused) {
    // The probe answers 0xFFFF for a point off the grid and when the entity table is full; the query of
    // entity 0xFFFF then finds nothing, which must not read as a free point.
    struct Row {
        const char* name;
        float draw;  // the random fraction of the bounds for x and y
        bool table_full;
    };
    const Row rows[] = {{"off the grid", 0.9f, false}, {"a full entity table", 0.5f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlannerWorld w;
        const uint32_t bounds = kiln::read32(w.rdram, kNodeTable);
        kiln::write16(w.rdram, bounds + 0x10, 30000);  // the grid ends at 16000
        kiln::write16(w.rdram, bounds + 0x12, 30000);
        kiln::writef32(w.rdram, 0x80071364, 1.0f);
        w.fake(kRandomFloat, "random_float").returns_f32(row.draw);
        if (row.table_full) kiln::write16(w.rdram, kCellFreeHead, 0xFFFF);
        kiln::write32(w.rdram, w.v + ai::detour::kActive, 1);
        w.call(ai::ai_detour_update, {w.v});
        EXPECT_EQ(w.u32(w.v + ai::detour::kActive), 1u) << "tried again next turn";
    }
}

TEST(DriveOut, AnEnclosedVehicleStaysAndAFreeOneIsPushedOutAndLeaves) {
    for (const bool enclosed : {true, false}) {
        PlannerWorld w;
        w.fake(kCellSpotBlocked, "cell_spot_blocked").returns(enclosed ? 1 : 0);
        auto& enter = w.fake(0x80086208, "func_80086208");
        w.fake(kSteerGoalHeading, "steer_goal_heading");
        auto& contact_update = w.stand_in("ground_contact_update");
        kiln::writef32(w.rdram, 0x80071384, 3.0f);
        kiln::write16(w.rdram, w.v + veh::kEntity, 77);
        w.call(ai::ai_enter_exit, {w.v, 9});  // heading 0: a step of 5 along +y
        EXPECT_EQ(w.u32(w.v + veh::kAiState), 25u);
        constexpr uint32_t kRecord = testing::kTestSlots + 0x40;
        for (int f = 0; f < 3; ++f) w.call(ai::ai_exit_steer, {w.v, kRecord});
        EXPECT_EQ(w.fx(kRecord + ai::steer::kSpeed), 3.0f);
        EXPECT_NEAR(w.fx(w.v + veh::kY), enclosed ? 1000.0f : 1015.0f, 1e-3f) << enclosed;
        const auto contact = contact_update.calls();
        ASSERT_FALSE(contact.empty());
        EXPECT_EQ(contact.back().args[0], w.v + veh::kMover);
        EXPECT_EQ(contact.back().args[1], 77u);
        w.call(ai::ai_exit_update, {w.v});
        ASSERT_EQ(enter.call_count(), enclosed ? 0u : 1u) << enclosed;
        if (!enclosed) {
            EXPECT_EQ(enter.calls()[0].args[1], 9u);
        }
    }
}

// Class-20 objects in their class list, in order: {owner tank index, data word +0xC}.
void plant_class20(testing::PlannerWorld& w, std::initializer_list<std::pair<uint8_t, uint32_t>> objects) {
    int16_t index = 0;
    kiln::write16(w.rdram, kObjClassListHeads + 2 * 20, 0);
    for (const auto& [owner, data] : objects) {
        const uint32_t o = kObjPool + kObjRecordSize * static_cast<uint32_t>(index);
        kiln::write32(w.rdram, o + obj::kClass, 20);
        kiln::write16(w.rdram, o + obj::kNext,
                      static_cast<uint16_t>(index + 1 < static_cast<int16_t>(objects.size()) ? index + 1 : -1));
        kiln::write8(w.rdram, o + 0x1D, owner);
        kiln::write32(w.rdram, o + 0xC, data);
        kiln::writef32(w.rdram, o + 0x10, 3000.0f + 100.0f * index);
        kiln::writef32(w.rdram, o + 0x14, 1000.0f);
        ++index;
    }
}

TEST(Raid, TheTargetIsTheFirstLiveEnemyObjectAndOwnerlessOnesAreSkipped) {
    testing::PlannerWorld w;
    testing::plant_team(w.rdram, 0);
    testing::plant_team(w.rdram, 1);
    testing::plant_tank(w.rdram, 0, 0);
    testing::plant_tank(w.rdram, 1, 1);
    // An owner-less object, the own side's, an enemy's without data, then the enemy's live one.
    plant_class20(w, {{0x7F, 1}, {0, 1}, {1, 0}, {1, 1}});
    w.call(ai::ai_enter_raid, {w.v});
    w.call(ai::ai_raid_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x174), kObjPool + 3 * kObjRecordSize);
    EXPECT_EQ(w.u32(w.v + 0x170), 2u);
    EXPECT_EQ(w.fx(w.v + ai::av::kTargetObject), 3300.0f);
    // Recalled in mode 1: straight home, without approaching a target.
    testing::PlannerWorld r;
    testing::plant_team(r.rdram, 0);
    testing::plant_tank(r.rdram, 0, 0);
    testing::plant_tank(r.rdram, 1, 1);
    plant_class20(r, {{1, 1}});
    r.call(ai::ai_enter_raid, {r.v});
    kiln::write32(r.rdram, r.v + 0xA0, 1);
    r.call(ai::ai_raid_update, {r.v});
    EXPECT_EQ(r.u32(r.v + 0x170), 4u);
    EXPECT_EQ(kiln::read8(r.rdram, r.v + ai::av::kTargetKind), ai::kTargetNone) << "no move target set";
}

}  // namespace
}  // namespace game
