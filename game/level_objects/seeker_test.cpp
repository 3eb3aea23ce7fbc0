/*
 * Drives the seeker's spawn, update and draw against planted memory and fakes for the routines
 * they call. The fixture plants one enemy and one friendly vehicle, and round constants that let
 * the expected speeds be worked out by hand. Tests then change single words of the record, the
 * frame number or a fake's answer, call the routine and read the record or the recorded arguments
 * back. The expected positions rest on a frame step of 1.
 */
#include "level_objects/seeker.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace seeker;
using testing::kObjectRecord;

constexpr uint32_t kStart = 0x80400000;
constexpr uint32_t kTargetVehicle = 0x80410000;
// The slot number decides the serial that plant_vehicle writes: slot 12 gives 512, slot 13 gives
// 513.
constexpr uint32_t kTargetPool = kObjPool + kObjRecordSize * 12;
constexpr uint32_t kFriendPool = kObjPool + kObjRecordSize * 13;
constexpr uint32_t kFriend = 0x80420000;
constexpr uint32_t kEnemyTank = 0x80236150;  // tank 1
constexpr uint8_t kAreaByte = 2;

// Sets frame 100 last, so a seeker spawned by a test is born at 100 and its age is the frame
// number less 100. By default the search offers the enemy vehicle and the segment query finds
// nothing.
struct SeekerWorld : testing::ObjectsWorld {
    SeekerWorld() {
        points(kStart, {0.0f, 0.0f, 10.0f});
        // Aim drop 0, keep 0.5, top speed 10, drift 0.5, kill slow 2, trail range 1 and chance 0 (no trail).
        points(kConstants, {0.0f, 0.5f, 10.0f, 0.5f, 2.0f, 1.0f, 0.0f});
        kiln::write32(rdram, tank_at(0) + kTankTeam, 1);
        kiln::write32(rdram, kEnemyTank + kTankTeam, 2);
        plant_vehicle(kTargetVehicle, kTargetPool, kEnemyTank, 100.0f);
        plant_vehicle(kFriend, kFriendPool, tank_at(0), 0.0f);
        nearest = &fake(0x800E2810, "vehicle_find_nearest").records_stack_args(1).returns(kTargetVehicle);
        query = &fake(0x800B49E0, "cell_segment_query").records_stack_args(3).returns(0);
        cleanup = &fake(0x800966D4, "tank_cleanup");
        fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        set_frame(100);
    }
    // Links vehicle and pool record both ways, since the serial is read from vehicle to pool and a
    // contact is resolved from pool to vehicle. Flag word 1 makes the vehicle pass as a valid
    // target.
    void plant_vehicle(uint32_t vehicle, uint32_t pool, uint32_t tank, float x) {
        kiln::write32(rdram, vehicle, pool);
        kiln::write32(rdram, pool, 500 + (pool - kObjPool) / kObjRecordSize);
        kiln::write32(rdram, pool + 0x0C, vehicle);
        kiln::write32(rdram, vehicle + 0x1D0, tank);
        kiln::write32(rdram, vehicle + 0x1E0, 1);
        set_f(vehicle + 0x150, x);
        set_f(vehicle + 0x154, 0.0f);
        set_f(vehicle + 0x10, 10.0f);
    }
    void spawn(uint32_t owner) { call(class44_spawn, {kStart, kAreaByte, owner}); }
    // Clears the result word first because the update writes it only at the end of life; 0
    // therefore means still flying.
    uint32_t update() {
        kiln::write32(rdram, 0x80430000, 0);
        call(class44_update, {kObjectRecord, 0x80430000});
        return u32(0x80430000);
    }
    // The segment query reports a contact with the pool record.
    void touch(uint32_t pool) {
        // Argument 6, counted from 0, is the address where the update expects the contact;
        // returning 1 alone would leave that word unset.
        query->returns(1).does(
            [pool](uint8_t* r, RegisterContext* c) { kiln::write32(r, kiln::stack_arg_u32(r, c, 6), pool); });
    }
    kiln::testing::FakeFunction* nearest;
    kiln::testing::FakeFunction* query;
    kiln::testing::FakeFunction* cleanup;
};

TEST(Seeker, ItChoosesATargetSometimesAndDriftsTowardsIt) {
    SeekerWorld w;
    w.spawn(0);
    EXPECT_EQ(w.u32(kObjectRecord + kOwner), tank_at(0));
    int retargets = 0;
    int updates = 0;
    // Stops at the first target. Until then the velocity stays 0, as damping 0 gives 0, so the
    // speed and place checked below come from exactly one steered update.
    for (; updates < 64 && w.u32(kObjectRecord + kTarget) == 0; ++updates) {
        w.update();
        retargets = static_cast<int>(w.nearest->call_count());
    }
    // Each update draws the retarget chance and the trail chance.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(2 * updates));
    ASSERT_EQ(w.u32(kObjectRecord + kTarget), kTargetVehicle);
    EXPECT_EQ(retargets, 1);
    const auto c = w.nearest->calls()[0];
    EXPECT_EQ(c.args[1], kAreaByte);
    EXPECT_EQ(c.args[2], 1u) << "the owner's team";
    EXPECT_EQ(c.args[3], 1000000000u);
    EXPECT_EQ(c.stack_args[0], 0x800u);
    // Pool slot 12: 500 + 12.
    EXPECT_EQ(w.u32(kObjectRecord + kTargetSerial), 512u);
    // Aim (100, 0, 0): 0 x 0.5 + aim is capped at speed 10.
    EXPECT_NEAR(w.f(kObjectRecord + kVelocity), 10.0f, 1e-5);
    EXPECT_NEAR(w.f(kObjectRecord + kX), 10.0f, 1e-5);
}

TEST(Seeker, WithoutATargetItSlowsGeometricallyAndADestroyedTargetIsDropped) {
    SeekerWorld w;
    w.nearest->returns(0);
    w.spawn(0);
    // Written over the zero velocity of the spawn. Two updates at drift 0.5 give 8, 4, 2, and the
    // moves 4 + 2 add up to 6.
    w.points(kObjectRecord + kVelocity, {8.0f, 0.0f, 0.0f});
    w.update();
    w.update();
    EXPECT_EQ(w.f(kObjectRecord + kVelocity), 2.0f);
    EXPECT_EQ(w.f(kObjectRecord + kX), 6.0f);
    // The serial matches, so the cleared flag word alone must cause the drop. The search returns 0
    // here and cannot bring the target back.
    kiln::write32(w.rdram, kObjectRecord + kTarget, kTargetVehicle);
    kiln::write32(w.rdram, kObjectRecord + kTargetSerial, 512);
    kiln::write32(w.rdram, kTargetVehicle + 0x1E0, 0);
    w.update();
    EXPECT_EQ(w.u32(kObjectRecord + kTarget), 0u);
}

TEST(Seeker, ItDestroysVehiclesOfOtherTeamsOnlyAndFliesOn) {
    // The ownerless case reuses the friendly vehicle, which the second case shows is spared by a
    // seeker owned by tank 0.
    struct Case {
        const char* name;
        uint32_t owner, pool;
        bool kills;
    };
    for (const Case& c : {Case{"another team", 0, kTargetPool, true}, Case{"its own team", 0, kFriendPool, false},
                          Case{"no owner belongs to no team", kNoOwner, kFriendPool, true}}) {
        SeekerWorld w;
        w.nearest->returns(0);
        w.spawn(c.owner);
        w.points(kObjectRecord + kVelocity, {8.0f, 0.0f, 0.0f});
        w.touch(c.pool);
        w.update();
        EXPECT_EQ(w.cleanup->call_count(), c.kills ? 1u : 0u) << c.name;
        if (c.kills) {
            EXPECT_EQ(w.cleanup->calls()[0].args[0], kiln::read32(w.rdram, c.pool + 0x0C)) << c.name;
            EXPECT_EQ(w.cleanup->calls()[0].args[1], 150u) << c.name;
        }
        // Drift takes 8 to 4 for the move in all cases; a kill then halves the stored velocity to
        // 2.
        EXPECT_EQ(w.f(kObjectRecord + kVelocity), c.kills ? 2.0f : 4.0f) << c.name;
        EXPECT_EQ(w.f(kObjectRecord + kX), 4.0f) << c.name << ": the contact does not stop the move";
        EXPECT_EQ(w.u32(kObjectRecord + kOwner), c.owner == kNoOwner ? 0u : tank_at(0)) << c.name;
    }
}

TEST(Seeker, ItLives1800FramesAndFadesItsSpritesIn) {
    SeekerWorld w;
    w.spawn(0);
    // Born at 100: frame 1900 is age 1800, the last that flies, and 1901 is one past it.
    w.set_frame(1900);
    EXPECT_EQ(w.update(), 0u);
    w.set_frame(1901);
    EXPECT_EQ(w.update(), 1u);
    w.fake(0x800AD14C, "views_visible_mask").returns(1);
    auto& sprites = w.fake(0x800AD6A8, "object_draw_textured_views").records_stack_args(8);
    std::vector<uint32_t> alphas;
    // The colour commands lie in the draw's stack frame, so alpha is read right after each draw,
    // before the next one can overwrite it.
    for (uint32_t age : {0u, 15u, 30u}) {
        w.set_frame(100 + age);
        w.call(class44_draw, {kObjectRecord});
        alphas.push_back(w.u32(sprites.calls().back().stack_args[5] + 4) & 0xFF);
    }
    EXPECT_EQ(alphas, (std::vector<uint32_t>{0, 127, 255}));
    // Three draws of three sprites; calls 6 to 8 belong to the last one, at frame 130 and age 30.
    ASSERT_EQ(sprites.call_count(), 9u);
    EXPECT_EQ(w.u32(sprites.calls()[6].stack_args[5] + 4), 0x780000FFu);
    EXPECT_EQ(w.u32(sprites.calls()[7].stack_args[5] + 12), 0x78E67800u);
    // Frame 130, not age 30, sets the turn: 130 * 512 = 66560, which leaves 1024 in 16 bits for
    // the third sprite.
    EXPECT_EQ(sprites.calls()[6].stack_args[1], (130u * 0xFD28u) & 0xFFFF);
    EXPECT_EQ(sprites.calls()[8].stack_args[1], (130u * 512u) & 0xFFFF);
}

}  // namespace
}  // namespace game
