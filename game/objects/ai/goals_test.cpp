// Tests of the goal record and the weapon choice, with the random draws scripted.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "system/vector.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

// Checks the goal setters, the heading, the target test and the weapon choice by planting words in
// memory and calling the routines on them. Constants the code reads get values that differ from
// one another, so a wrong address shows up as a wrong result. The random routines are replaced by
// fakes that return set values and count their calls, which lets the weapon cases check how many
// numbers were drawn as well as the weapon.
constexpr uint32_t kObject = 0x80225200;

TEST(Goals, SettersClearTheFiringStateAndTakeTheObjectsPoint) {
    struct Case {
        const char* name;
        TranslatedFunction* setter;
        uint8_t kind;
        uint32_t param;     // the .rodata word the setter takes
        uint32_t position;  // where the object's point lies
    };
    const Case cases[] = {
        {"a record: kind 5, point at +0x10", ai::goal_set_record, 5, 0x800716F8, 0x10},
        {"a vehicle: kind 6, point at +0x0C", ai::goal_set_vehicle, 6, 0x800716FC, 0x0C},
    };
    for (const Case& c : cases) {
        PlannerWorld w;
        // Each parameter word holds the low byte of its own address: 0x800716F8 holds 248 and
        // 0x800716FC holds 252, so the value copied tells which word was read.
        for (uint32_t a = 0x800716F0; a <= 0x800716FC; a += 4) kiln::writef32(w.rdram, a, static_cast<float>(a & 0xFF));
        // Stops short of the object's word; the non-zero pattern makes a field the setter forgets
        // to clear visible.
        for (uint32_t off = ai::goal::kX; off < ai::goal::kObject; off += 4)
            kiln::write32(w.rdram, w.v + off, 0x77777777);
        kiln::writef32(w.rdram, kObject + c.position, 300.0f);
        kiln::writef32(w.rdram, kObject + c.position + 4, 400.0f);
        w.call(c.setter, {w.v, kObject});
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kKind), c.kind) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kValid), 1u) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::goal::kObject), kObject) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::goal::kX), 300.0f) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::goal::kY), 400.0f) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::goal::kBurstEnd), 0u) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::goal::kNextBurst), 0u) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::goal::kParam), static_cast<float>(c.param & 0xFF)) << c.name;
        // The field is a halfword in the upper half of this word; the shift drops the two bytes
        // that are checked on their own below.
        EXPECT_EQ(w.u32(w.v + ai::goal::kE4) >> 16, 0u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kLastWeapon), 0u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kShots), 0u) << c.name;
        EXPECT_EQ(w.call(ai::goal_point, {w.v}), w.v + ai::goal::kX) << c.name;
        // Both clears run on the record the setter has just filled, so the valid flag has to go
        // from 1 to 0 for goal_point to return 0.
        w.call(ai::goal_clear_kind1, {w.v});
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kKind), 1u) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::goal::kParam), static_cast<float>(0xF4)) << c.name;
        EXPECT_EQ(w.call(ai::goal_point, {w.v}), 0u) << c.name;
        w.call(ai::goal_clear, {w.v});
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kKind), 0u) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::goal::kParam), static_cast<float>(0xF0)) << c.name;
    }
}

TEST(Goals, TheHeadingLeadsToTheGoalOrIsTheOwnOne) {
    PlannerWorld w;
    constexpr uint32_t kOut = testing::kTestSlots;
    constexpr uint32_t kVector = kOut + 8;
    kiln::write16(w.rdram, w.v + veh::kHeading, 0x1234);
    // Starts as neither 0 nor 1, so both results must really be written by the call.
    kiln::write32(w.rdram, kOut, 0xFFFFFFFF);
    EXPECT_EQ(w.call(ai::goal_heading, {w.v, kOut}), 0x1234u);
    EXPECT_EQ(w.u32(kOut), 0u);
    kiln::writef32(w.rdram, kObject + 0x0C, 1300.0f);  // 300 along x and 400 along y from the vehicle
    kiln::writef32(w.rdram, kObject + 0x10, 1400.0f);
    w.call(ai::goal_set_vehicle, {w.v, kObject});
    kiln::writef32(w.rdram, kVector, 300.0f);
    kiln::writef32(w.rdram, kVector + 4, 400.0f);
    // The expected heading comes from vec2_heading itself on (300, 400), so the test checks the
    // subtraction and its direction without fixing an angle convention.
    const uint32_t want = w.call(vec2_heading, {kVector}) & 0xFFFF;
    EXPECT_EQ(w.call(ai::goal_heading, {w.v, kOut}), want);
    EXPECT_EQ(w.u32(kOut), 1u);
}

TEST(Goals, TargetsMustBeLiveClass16ObjectsInAUsableState) {
    struct Case {
        const char* name;
        uint32_t cls, serial, word40;
        uint8_t state;
        uint32_t want;
    };
    const Case cases[] = {
        {"a live class-16 object", 16, 5, 0, 0, 1}, {"state 2 is usable", 16, 5, 0, 2, 1},
        {"state 1 is not", 16, 5, 0, 1, 0},         {"nor state 3", 16, 5, 0, 3, 0},
        {"another class", 15, 5, 0, 0, 0},          {"a freed object", 16, 0, 0, 0, 0},
        {"a non-zero word +0x40", 16, 5, 1, 0, 0},
    };
    // One world serves all cases because each rewrites the four fields that the test reads.
    PlannerWorld w;
    for (const Case& c : cases) {
        kiln::write32(w.rdram, kObject, c.serial);
        kiln::write32(w.rdram, kObject + 4, c.cls);
        kiln::write32(w.rdram, kObject + 0x40, c.word40);
        kiln::write8(w.rdram, kObject + 0x1F, c.state);
        // The first argument is no valid address, which shows that the vehicle is never read.
        EXPECT_EQ(w.call(ai::target_is_valid, {0xDEAD, kObject}), c.want) << c.name;
    }
    EXPECT_EQ(w.call(ai::target_is_valid, {0, 0}), 0u) << "no object";
}

TEST(WeaponChoice, ReachChanceAndTheTanksSpecialWeapons) {
    struct Case {
        const char* name;
        float distance;
        float chance;
        // Odd values try the slot at +0x1F8 second, even ones try it first.
        uint32_t draw;  // random_u32: bit 0 puts the tank's first special weapon first
        int32_t id_a, id_b;
        uint32_t want;
        // Out of reach draws none, a failed chance draws one, and going on to the special weapons
        // draws two, whichever slot supplies the weapon.
        size_t draws;  // random numbers drawn
    };
    // With draw 0 the second slot goes first: id 15 at 800 is beyond that slot's 500, so id 1
    // follows and gives weapon 2. In the last case id 10 already gives 9, so id 2 is not looked
    // at.
    const Case cases[] = {
        {"beyond the reach: nothing, and nothing drawn", 2100, 1.0f, 1, 1, 1, 0, 0},
        {"a chance of 0: the main gun", 800, 0.0f, 1, 1, 1, 1, 1},
        {"ids 5 and 6 have no weapon: the main gun", 800, 1.0f, 1, 5, 6, 1, 2},
        {"id 15 in its first range", 800, 1.0f, 1, 15, 1, 12, 2},
        {"id 15 out of its first range, id 1 second: weapon 2", 1500, 1.0f, 1, 15, 1, 2, 2},
        {"the second slot first: id 15 has that slot's shorter range", 800, 1.0f, 0, 1, 15, 2, 2},
        {"id 17 second has the second choice's range", 1500, 1.0f, 1, 5, 17, 14, 2},
        {"ids 2, 3 and 10", 800, 1.0f, 1, 10, 2, 9, 2},
    };
    for (const Case& c : cases) {
        PlannerWorld w;
        kiln::writef32(w.rdram, w.v + ai::av::kReach, 2000.0f);
        kiln::writef32(w.rdram, w.v + ai::av::kSpecialChance, c.chance);
        // The goal differs from the vehicle along x only, which makes the estimate equal to the
        // distance of the case.
        kiln::writef32(w.rdram, w.v + ai::goal::kX, 1000.0f + c.distance);
        kiln::writef32(w.rdram, w.v + ai::goal::kY, 1000.0f);
        const uint32_t tank = w.u32(w.v + veh::kTank);
        kiln::write32(w.rdram, tank + 0x1F4, static_cast<uint32_t>(c.id_a));
        kiln::write32(w.rdram, tank + 0x1F8, static_cast<uint32_t>(c.id_b));
        // The three pairs differ so that the weapon reveals the range used: 800 passes 1000 but
        // not 500, and 1500 passes 2000 but not 1000.
        kiln::writef32(w.rdram, 0x800717A4, 1000.0f);  // first choice from the first slot
        kiln::writef32(w.rdram, 0x800717A8, 1000.0f);
        kiln::writef32(w.rdram, 0x80071844, 500.0f);  // first choice from the second slot
        kiln::writef32(w.rdram, 0x80071848, 500.0f);
        kiln::writef32(w.rdram, 0x800717F4, 2000.0f);  // second choice
        kiln::writef32(w.rdram, 0x800717F8, 2000.0f);
        // A draw of 0 is below a chance of 1, which opens the special weapons, but not below a
        // chance of 0, which keeps the main gun.
        auto& rf = w.fake(kRandomFloat, "random_float").returns_f32(0.0f);
        auto& ru = w.fake(kRandomU32, "random_u32").returns(c.draw);
        EXPECT_EQ(w.call(ai::weapon_choose, {w.v}), c.want) << c.name;
        EXPECT_EQ(rf.call_count() + ru.call_count(), c.draws) << c.name;
    }
}

}  // namespace
}  // namespace game
