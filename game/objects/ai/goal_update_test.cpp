// Tests of the goal update: kept goals, the search by enemy mask (players first), the class-16
// candidate, and the fall back to searching.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

// Runs the goal update on a world of five vehicles in slots 1 to 5, slot 4 being a player's, with
// one class-16 object beside them. Each vehicle's x is 100 times its slot, so the x left in the
// goal record tells which one was chosen. The cases preset a kind, an object, an enemy mask and a
// candidate, make one call and compare the record. The reset of the record is tested apart, on a
// plain planner world.
constexpr uint32_t kClass16 = 0x80225600;
constexpr uint32_t kRecord5 = 0x80225700;

// The usable-vehicle test answers for any record but the one marked unusable.
struct GoalWorld : PlannerWorld {
    GoalWorld() {
        fake(kObjectFlagTest, "object_flag_test").does([this](uint8_t*, RegisterContext* c) {
            const uint32_t o = kiln::arg_u32(c, 0);
            kiln::ret_u32(c, o != 0 && o != unusable ? 1 : 0);
        });
        for (uint32_t s = 1; s < 6; ++s) {
            const uint32_t e = vehicle_at(s);
            // The bit equals the slot number, so mask 0x3E names all five vehicles and 0x0C names
            // slots 2 and 3.
            kiln::write32(rdram, e + veh::kSlotBit, 1u << s);
            kiln::writef32(rdram, e + veh::kLookX, 100.0f * static_cast<float>(s));
            kiln::writef32(rdram, e + veh::kLookY, 7.0f);
        }
        kiln::write32(rdram, ai::kPlayerDrivenMask, 1u << 4);  // slot 4 is a player's
        kiln::write32(rdram, kClass16, 5);
        // Class 16 and the non-zero first word are what target_is_valid asks for; its state byte
        // +0x1F and word +0x40 are not written here and are expected to read as usable.
        kiln::write32(rdram, kClass16 + 4, 16);
        kiln::writef32(rdram, kClass16 + 0xC, 900.0f);
        kiln::writef32(rdram, kClass16 + 0x10, 901.0f);
    }
    // Sets neither the point nor the valid flag, so whatever the tests find there comes from the
    // update.
    void goal(uint8_t kind, uint32_t object) {
        kiln::write8(rdram, v + ai::goal::kKind, kind);
        kiln::write32(rdram, v + ai::goal::kObject, object);
    }
    uint8_t kind() const { return kiln::read8(rdram, v + ai::goal::kKind); }
    uint32_t unusable = 0;
};

TEST(GoalUpdate, TheSearchTakesPlayersFirstThenOthersThenTheCandidateThenSearches) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint32_t object;
        uint32_t enemies, candidate;
        uint8_t kind_after;
        uint32_t object_after;
        float x_after;
    };
    // In the third case vehicle 1 has bit 0x02, which 0x3C lacks, so its goal is dropped and slot
    // 4 wins over the lower slots 2 and 3. In the last case the object stays vehicle 4, because
    // the kind-1 clear does not touch that field.
    const Case cases[] = {
        {"kind 0 stays inert with enemies about", 0, 0, 0x3E, 0, 0, 0, 0},
        {"a kind-2 goal still in the mask is kept", 2, vehicle_at(2), 0x3E, 0, 2, vehicle_at(2), 200},
        {"one out of the mask: the player's vehicle of slot 4", 2, vehicle_at(1), 0x3C, 0, 3, vehicle_at(4), 400},
        {"no player in the mask: the lowest other slot", 2, vehicle_at(1), 0x0C, 0, 2, vehicle_at(2), 200},
        {"no enemy: the class-16 candidate", 1, 0, 0, kClass16, 4, kClass16, 900},
        {"no enemy and no candidate: back to searching", 3, vehicle_at(4), 0, 0, 1, vehicle_at(4), 0},
    };
    for (const Case& c : cases) {
        // The update writes to the record, so each case gets a new world.
        GoalWorld w;
        w.goal(c.kind, c.object);
        kiln::write32(w.rdram, w.v + ai::av::kEnemies, c.enemies);
        kiln::write32(w.rdram, w.v + 0xB0, c.candidate);
        w.call(ai::func_80088CA8, {w.v});
        EXPECT_EQ(w.kind(), c.kind_after) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::goal::kObject), c.object_after) << c.name;
        // An x of 0 stands for no valid goal; no object of this world has its x there.
        const bool valid = c.x_after != 0.0f;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kValid), valid ? 1u : 0u) << c.name;
        if (valid) {
            EXPECT_EQ(w.fx(w.v + ai::goal::kX), c.x_after) << c.name;
        }
    }
}

TEST(GoalUpdate, ARecordWithoutDataAndARefusedCandidateAreDropped) {
    {
        GoalWorld w;
        // There is no enemy and no candidate either, so the failed kind-5 goal falls through to
        // kind 1.
        kiln::write32(w.rdram, kRecord5 + 0xC, 0);
        w.goal(5, kRecord5);
        w.call(ai::func_80088CA8, {w.v});
        EXPECT_EQ(w.kind(), 1u) << "the kind-5 goal lost its data";
    }
    {
        GoalWorld w;
        kiln::write32(w.rdram, kRecord5 + 0xC, 1);
        // The state is read through the pointer at +0x20, which is aimed at a spot inside the same
        // record; its byte +0x3D is the one compared with 7.
        kiln::write32(w.rdram, kRecord5 + 0x20, kRecord5 + 0x40);
        kiln::write8(w.rdram, kRecord5 + 0x40 + 0x3D, 3);
        w.goal(5, kRecord5);
        w.call(ai::func_80088CA8, {w.v});
        EXPECT_EQ(w.kind(), 5u);
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kValid), 1u) << "kept while its state is not 7";
    }
    GoalWorld w;
    kiln::write8(w.rdram, kClass16 + 0x1F, 3);  // a state target_is_valid refuses
    w.goal(4, kClass16);
    // The same object is both goal and candidate, so it is refused twice: once as the kept kind-4
    // goal, once in the search, which then zeroes the candidate word.
    kiln::write32(w.rdram, w.v + 0xB0, kClass16);
    w.call(ai::func_80088CA8, {w.v});
    EXPECT_EQ(w.u32(w.v + 0xB0), 0u);
    EXPECT_EQ(w.kind(), 1u);
}

TEST(GoalUpdate, TheRecordResetClearsEverythingButTheObject) {
    PlannerWorld w;
    kiln::writef32(w.rdram, 0x800716B0, 42.0f);
    // The fill includes the object's word, so a byte the reset skips still shows 0x11.
    for (uint32_t off = ai::goal::kX; off <= ai::goal::kObject; off += 4) kiln::write32(w.rdram, w.v + off, 0x11111111);
    w.call(ai::goal_record_reset, {w.v + ai::goal::kX});
    for (uint32_t off : {ai::goal::kX, ai::goal::kY, ai::goal::kBurstEnd, ai::goal::kNextBurst}) {
        EXPECT_EQ(w.u32(w.v + off), 0u) << off;
    }
    EXPECT_EQ(w.fx(w.v + ai::goal::kParam), 42.0f);
    EXPECT_EQ(w.u32(w.v + ai::goal::kE4), 0u) << "+0xE4 .. +0xE7";
    // Valid and kind are the upper two bytes of this word; the lower two keep the fill, which
    // shows the reset stores single bytes there.
    EXPECT_EQ(w.u32(w.v + ai::goal::kValid), 0x00001111u) << "valid and kind cleared";
    EXPECT_EQ(w.u32(w.v + ai::goal::kObject), 0x11111111u);
}

}  // namespace
}  // namespace game
