// Tests of the circle and the detour states: the circle built on a wall met ahead, its shrinking after
// a disturbance and its return, and the detour's retries until a random free point is found.
#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"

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
    kiln::write32(w.rdram, kVehicleFrameCounter, 50);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, w.v + veh::kAiStatus), 0u) << "the disturbance is consumed";
    EXPECT_EQ(w.f(0x188), 1000.0f);
    EXPECT_EQ(w.f(0x18C), 1300.0f) << "300 from the vehicle toward the old centre";
    EXPECT_EQ(w.f(0x190), 300.0f);
    EXPECT_EQ(w.u32(w.v + 0x174), 140u);
    kiln::write32(w.rdram, kVehicleFrameCounter, 139);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 3u);
    kiln::write32(w.rdram, kVehicleFrameCounter, 140);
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
    kiln::write32(w.rdram, kVehicleFrameCounter, 200);
    w.call(ai::ai_circle_update, {w.v});
    EXPECT_EQ(w.u32(w.v + 0x170), 2u);
}

TEST(Detour, ABlockedRandomPointIsTriedAgainNextTurn) {
    PlannerWorld w;
    const uint32_t bounds = kiln::read32(w.rdram, kVehicleNodeTable);
    for (const auto& [off, value] :
         {std::pair{0xCu, 0}, std::pair{0xEu, 0}, std::pair{0x10u, 10000}, std::pair{0x12u, 10000}}) {
        kiln::write16(w.rdram, bounds + off, static_cast<uint16_t>(value));
    }
    kiln::writef32(w.rdram, 0x80071364, 1.0f);
    w.place(testing::Box{1000, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x1);
    w.fake(vcall::kRandomFloat, "random_float").returns_f32_sequence({0.1f, 0.1f, 0.5f, 0.5f});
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

TEST(DriveOut, AnEnclosedVehicleStaysAndAFreeOneIsPushedOutAndLeaves) {
    for (const bool enclosed : {true, false}) {
        PlannerWorld w;
        w.fake(vfn::kCellSpotBlocked, "cell_spot_blocked").returns(enclosed ? 1 : 0);
        auto& enter = w.fake(0x80086208, "func_80086208");
        w.fake(ai::afn::kSteerGoalHeading, "steer_goal_heading");
        kiln::writef32(w.rdram, 0x80071384, 3.0f);
        kiln::write16(w.rdram, w.v + veh::kEntity, 77);
        w.call(ai::ai_enter_exit, {w.v, 9});  // heading 0: a step of 5 along +y
        EXPECT_EQ(w.u32(w.v + veh::kAiState), 25u);
        constexpr uint32_t kRecord = testing::kTestSlots + 0x40;
        for (int f = 0; f < 3; ++f) w.call(ai::ai_exit_steer, {w.v, kRecord});
        EXPECT_EQ(w.fx(kRecord + ai::steer::kSpeed), 3.0f);
        EXPECT_NEAR(w.fx(w.v + veh::kY), enclosed ? 1000.0f : 1015.0f, 1e-3f) << enclosed;
        const auto contact = w.stand_in("ground_contact_update").calls();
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
