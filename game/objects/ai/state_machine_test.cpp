// Tests of the AI state machine: inert and number-only states, the patrol's corners, the wait
// conditions, the repair by game type, the spin's waits and the class-28 chase falling back.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

// Builds a world with one team and one tank around the vehicle v and drives the real dispatchers
// through enter() and update(). The walk over enemy vehicles is replaced by one that finds none,
// while the spin set-up is put back to the real routine. The tests write vehicle, tank or frame
// words straight into memory, run a turn and compare state, mode and data.
struct StateWorld : testing::PlannerWorld {
    StateWorld() {
        testing::plant_team(rdram, 0);
        testing::plant_tank(rdram, 0, 0);
        kiln::write8(rdram, v + veh::kTankIndex, 0);
        stand_in("tank_vehicles_walk_filtered").returns(0);  // no enemies to hunt
        // The test worlds keep a recording stand-in over the spin set-up for the vehicle code's tests.
        stand_in("actor_state_step").does(ai::actor_state_step);
        for (uint32_t a = 0x80071670; a <= 0x800716AC; a += 4) kiln::writef32(rdram, a, 1.0e9f);
    }
    void enter(uint32_t state) { call(ai::func_80086208, {v, state}); }
    void update() { call(ai::ai_state_update, {v}); }
    uint32_t state() const { return u32(v + veh::kAiState); }
    uint32_t mode() const { return u32(v + 0x170); }
};

TEST(AiStates, LargeAndNumberOnlyStatesStoreTheirNumberAndNothingElse) {
    // 35 lies past the table; 20, 24 and 25 are in range but have no case of their own in the
    // entry switch.
    for (const uint32_t s : {35u, 20u, 24u, 25u}) {
        StateWorld w;
        auto before = kiln::testing::read_bytes(w.rdram, w.v, 0x4CC);
        // Cleared after the world is built, so that the log holds the entry's calls alone.
        w.fakes.clear_log();
        w.enter(s);
        EXPECT_EQ(w.state(), s);
        auto after = kiln::testing::read_bytes(w.rdram, w.v, 0x4CC);
        // The four bytes at 0x168 are the state number, the one word allowed to change; copying
        // the old ones over makes the rest comparable as a block.
        for (uint32_t k = 0; k < 4; ++k) after[0x168 + k] = before[0x168 + k];
        EXPECT_EQ(after, before) << s;
        EXPECT_TRUE(w.fakes.calls().empty()) << s;
        if (s == 35) {
            const auto stored = kiln::testing::read_bytes(w.rdram, w.v, 0x4CC);
            w.update();
            EXPECT_EQ(kiln::testing::read_bytes(w.rdram, w.v, 0x4CC), stored) << "an update of state 35 does nothing";
            EXPECT_TRUE(w.fakes.calls().empty());
        }
    }
}

TEST(AiStates, APatrolGoesFromCorner3BackToCorner0) {
    StateWorld w;
    // Four different values, so a swapped coordinate or corner shows up in the comparison.
    const float rect[4] = {100.0f, 200.0f, 300.0f, 400.0f};
    for (uint32_t k = 0; k < 4; ++k) kiln::writef32(w.rdram, 0x80071280 + 4 * k, rect[k]);
    w.enter(2);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + 0x176), 4u);
    const float want[4][2] = {{100, 200}, {300, 200}, {300, 400}, {100, 400}};
    // Starts at 1 because entering already aimed at corner 0; the fourth arrival gives 4 % 4 and
    // so corner 0 again.
    for (uint32_t k = 1; k <= 4; ++k) {
        // Has to be set anew in each round, since the previous update's new point took it off.
        kiln::write8(w.rdram, w.v + veh::kAiStatus, ai::status::kArrived);
        w.update();
        // For a point target, the word that otherwise holds the target object carries the x
        // coordinate.
        EXPECT_EQ(w.fx(w.v + ai::av::kTargetObject), want[k % 4][0]) << k;
        EXPECT_EQ(w.fx(w.v + ai::av::kTargetY), want[k % 4][1]) << k;
        EXPECT_EQ(w.status() & ai::status::kArrived, 0) << "the new corner clears the arrival";
    }
}

TEST(AiStates, AWaitWithMask3FiresOnDamageAlone) {
    // The wanted number is the state after one update: an unchanged number means that the wait
    // went on.
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t enemies;
        int32_t hp;
        uint32_t want;
    };
    const Case cases[] = {
        {"state 8, damaged, no enemy", 8, 0, 90, 6},      {"state 8, neither", 8, 0, 100, 8},
        {"state 7 (mask 1) ignores damage", 7, 0, 90, 7}, {"state 7 with an enemy", 7, 4, 100, 6},
        {"state 16 leads to 13", 16, 4, 100, 13},
    };
    for (const Case& c : cases) {
        StateWorld w;
        kiln::write32(w.rdram, w.v + veh::kMaxHp, 100);
        kiln::write32(w.rdram, w.v + veh::kHp, static_cast<uint32_t>(c.hp));
        w.enter(c.state);
        kiln::write32(w.rdram, w.v + ai::av::kEnemies, c.enemies);
        w.update();
        EXPECT_EQ(w.state(), c.want) << c.name;
    }
}

TEST(AiStates, TheRepairRestoresHitPointsOrHalvesTheThresholdByGameType) {
    struct Case {
        uint32_t game_type;
        int32_t threshold;
        int32_t threshold_after;
        int32_t hp_after;
    };
    // The types 7 and 14 are the two ends of the range that restores hit points, 3 and 15 lie on
    // either side of it. The pair of 5 and -5 pins the rounding toward zero.
    const Case cases[] = {{3, 5, 2, 40}, {3, -5, -2, 40}, {7, 5, 5, 100}, {14, 5, 5, 100}, {15, 5, 5, 40}};
    for (const Case& c : cases) {
        StateWorld w;
        kiln::write32(w.rdram, kGameType, c.game_type);
        kiln::write32(w.rdram, w.v + veh::kMaxHp, 100);
        kiln::write32(w.rdram, w.v + veh::kHp, 40);
        kiln::write32(w.rdram, w.v + ai::av::kRetreatHp, static_cast<uint32_t>(c.threshold));
        constexpr uint32_t kBase = testing::kTestSlots + 0x500;
        // Mode 1 reads the destination through this word, so it must hold an address.
        kiln::write32(w.rdram, tank_at(0) + 0x1E8, kBase);
        w.enter(21);
        for (int k = 0; k < 4; ++k) w.update();  // modes 1, 2 (no players about), 3, 4
        EXPECT_EQ(kiln::reads32(w.rdram, w.v + ai::av::kRetreatHp), c.threshold_after) << c.game_type;
        EXPECT_EQ(kiln::reads32(w.rdram, w.v + veh::kHp), c.hp_after) << c.game_type;
        EXPECT_EQ(w.state(), 6u) << "then the hunt";
    }
}

TEST(AiStates, ABlockedSpinWaitsAndHuntsWithoutSpinning) {
    for (const bool blocked : {true, false}) {
        StateWorld w;
        // Each round has its own world, so the answer for the spot and the frame counter do not
        // leak into the next.
        w.fake(kCellSpotBlocked, "cell_spot_blocked").returns(blocked ? 1 : 0);
        kiln::write32(w.rdram, kFrameCounter, 1000);
        w.enter(26);
        EXPECT_EQ(w.mode(), blocked ? 3u : 1u);
        EXPECT_NE(w.u32(w.v + veh::kFlags) & 0x100, 0u);
        // One frame short of 1000 + 120: neither the blocked nor the free vehicle may move on yet.
        kiln::write32(w.rdram, kFrameCounter, 1119);
        w.update();
        EXPECT_EQ(w.state(), 26u) << blocked;
        kiln::write32(w.rdram, kFrameCounter, 1120);
        w.update();
        EXPECT_EQ(blocked ? w.state() : w.mode(), blocked ? 6u : 2u) << blocked;
        if (!blocked) {
            // 0x1800 / 0x200 is 12, so the twelfth update is the one that reaches 0 and mode 3.
            for (int k = 0; k < 12; ++k) w.update();  // 0x1800 down by 0x200 a turn
            EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::spin::kAmount), 0u);
            EXPECT_EQ(w.mode(), 3u);
        }
    }
}

TEST(AiStates, TheChaseFallsBackToTheHuntWhenTheCommandEnds) {
    StateWorld w;
    w.enter(9);
    // Mode 2 is forced by hand, which spares the test a class-28 object. Command 2 with the toggle
    // off then makes both conditions of that mode apply in one update.
    kiln::write32(w.rdram, w.v + 0x170, 2);
    kiln::write32(w.rdram, tank_at(0) + ai::tank_cmd::kState, 2);
    kiln::write8(w.rdram, tank_at(0) + ai::tank_cmd::kToggle, 0);
    w.update();
    EXPECT_EQ(w.state(), 6u);
    EXPECT_EQ(w.mode(), 1u) << "the same turn sets the mode in the new state";
}

}  // namespace
}  // namespace game
