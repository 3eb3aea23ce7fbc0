/*
 * Runs the level lookups and the mission-step set-up on a simulated memory into which each test
 * plants the words its case needs. Routines are started through the world's call, and results are
 * read from the return value or from the state words in memory. StepWorld begins with a step table
 * in which no search can succeed, and a test then turns chosen slots into matches or runs before
 * it calls objective_step.
 */
#include "match/level_tables.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "match/progress_code.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

constexpr uint32_t kSteps = 0x80340000;  // step records, 0x80 apart

struct StepWorld : testing::GameWorld {
    StepWorld() {
        // Any counter other than -1 would send objective_step down the restore path, and the
        // search would not run.
        kiln::write32(rdram, kPendingMissionState + 4, static_cast<uint32_t>(kNothingPending));
        for (uint32_t c = 0; c < kMissionSteps; ++c) {
            kiln::write32(rdram, kMissionStepTable + 4 * c, kSteps + 0x80 * c);
            kiln::write32(rdram, kSteps + 0x80 * c, 2);  // kind 2: never searched for
        }
        // The word before the table looks like a record of kind 1; it is not one.
        kiln::write32(rdram, kMissionStepTable - 4, kSteps + 0x80 * 40);
        // Record 40 lies beyond the 34 used by the table, so it overlaps none of them. If the
        // search looked before slot 0, this kind 1 would make a match in slot 0 look like the end
        // of a run.
        kiln::write32(rdram, kSteps + 0x80 * 40, 1);
    }
    void step(uint32_t c, uint32_t kind, uint32_t key = 0) {
        kiln::write32(rdram, kSteps + 0x80 * c, kind);
        kiln::write32(rdram, kSteps + 0x80 * c + 4, key);
    }
    // A nonzero taken_as_found makes the search keep the matching slot itself instead of stepping
    // back to the start of the run before it.
    void search(uint32_t key, uint8_t taken_as_found = 0) {
        kiln::write16(rdram, kStepSearchOn, 1);
        kiln::write32(rdram, kLevelSetting, key);
        kiln::write8(rdram, kStepTakenAsFound, taken_as_found);
    }
    uint32_t state(uint32_t k) const { return u32(kMissionStepState + 4 * k); }
};

TEST(LevelTables, LevelsIndexTheImagesTables) {
    struct Row {
        uint32_t level;
        uint32_t a, b, d;
    };
    // Levels 12 and 13 pin the swapped rows, 17 has a title alone and 22 is empty. 27 is the first
    // level outside, and 0xFFFFFFFF would slip through a signed compare.
    const Row rows[] = {{0, 0x80123E50, 0x80123FD8, 0x8012434C},
                        {12, 0x80123F2C, 0x80124154, 0x801248FC},
                        {13, 0x80123F18, 0x80124134, 0x80124880},
                        {17, 0x80123F84, 0, 0},
                        {22, 0, 0, 0},
                        {26, 0x80123E40, 0x80123FBC, 0x801242DC},
                        {27, 0, 0, 0},
                        {0xFFFFFFFF, 0, 0, 0}};
    testing::GameWorld w;
    for (const Row& r : rows) {
        EXPECT_EQ(w.call(text_table_a, {r.level}), r.a) << r.level;
        EXPECT_EQ(w.call(text_table_b, {r.level}), r.b) << r.level;
        EXPECT_EQ(w.call(text_table_d, {r.level}), r.d) << r.level;
    }
    // Modes 2 and 8 are the ends of the valid range. 1 wraps below zero after the subtraction, and
    // 9 gives index 7, one past the last.
    EXPECT_EQ(w.call(text_table_c, {2}), 0x801241E4u);
    EXPECT_EQ(w.call(text_table_c, {8}), 0x801242B4u);
    EXPECT_EQ(w.call(text_table_c, {1}), 0u);
    EXPECT_EQ(w.call(text_table_c, {9}), 0u);
}

TEST(LevelTables, TimeLeftRoundsUpToWholeSeconds) {
    struct Row {
        uint32_t level;
        int32_t limit, frames, left;
    };
    // (1800 - 0 + 29) / 30 = 60 seconds; (1800 - 1799 + 29) / 30 = 1.
    const Row rows[] = {{3, 1800, 0, 6000}, {3, 1800, 1799, 100}, {3, 1800, 1800, 0},
                        {3, 1800, 5000, 0}, {22, 1800, 0, 0},     {24, 31, 0, 200}};
    for (const Row& r : rows) {
        testing::GameWorld w;
        kiln::write32(w.rdram, 0x80124B40, static_cast<uint32_t>(r.limit));  // level 3's word
        kiln::write32(w.rdram, 0x80124B70, static_cast<uint32_t>(r.limit));  // level 24's
        // The level decides which planted word is read. Level 22 has no limit address, so its row
        // expects 0 although 1800 was planted.
        kiln::write32(w.rdram, kLevelIndex, r.level);
        // The other modules' worlds keep a recording stand-in here; this one runs the table's routine.
        w.stand_in("level_param_by_index").does(level_param_by_index);
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(r.frames));
        EXPECT_EQ(static_cast<int32_t>(w.call(time_left_hundredths)), r.left) << r.level << " " << r.frames;
    }
}

TEST(MissionSteps, APendingStateIsRestoredOnce) {
    StepWorld w;
    kiln::testing::plant_words(w.rdram, kPendingMissionState, {12, 0, 1200, 3400});
    w.call(objective_step);
    EXPECT_EQ((std::array<uint32_t, 4>{w.state(0), w.state(1), w.state(2), w.state(3)}),
              (std::array<uint32_t, 4>{12, 0, 1200, 3400}))
        << "counter 0 is a pending state";
    EXPECT_EQ(kiln::reads32(w.rdram, kPendingMissionState + 4), -1);
    // Every slot is of kind 2, so the second start finds no match and falls back to step 0 with
    // the counter at 30.
    w.call(objective_step);
    EXPECT_EQ(w.state(0), 0u) << "consumed: the next start searches";
    EXPECT_EQ(w.state(1), 30u);
}

TEST(MissionSteps, SearchTakesTheLastMatchAndTheStartOfARunBeforeIt) {
    struct Row {
        const char* name;
        std::vector<std::array<uint32_t, 3>> steps;  // slot, kind, key
        uint8_t taken_as_found;
        uint32_t found;
    };
    const Row rows[] = {
        {"no match", {}, 0, 0},
        {"the later of two matches", {{4, 0, 7}, {9, 0, 7}}, 0, 9},
        {"after a run of kind 1 its start", {{3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 0, 7}}, 0, 3},
        {"unless taken as found", {{3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 0, 7}}, 1, 6},
        {"a run reaching slot 0", {{0, 1, 0}, {1, 1, 0}, {2, 0, 7}}, 0, 0},
        {"entry 0 has no slot before it", {{0, 0, 7}}, 0, 0},
        {"other keys are skipped", {{4, 0, 8}}, 0, 0},
    };
    for (const Row& r : rows) {
        StepWorld w;
        for (const auto& s : r.steps) w.step(s[0], s[1], s[2]);
        w.search(7, r.taken_as_found);
        // The stale 99 shows that the step is really written; a leftover 0 would let the no-match
        // row pass by itself.
        kiln::write32(w.rdram, kMissionStepState, 99);
        w.call(objective_step);
        EXPECT_EQ(w.state(0), r.found) << r.name;
        EXPECT_EQ(w.state(1), 30u) << r.name;
        // Reads back the index just stored: for step 9 the record is at 0x80340000 + 0x480.
        EXPECT_EQ(w.call(current_step_entry), kSteps + 0x80 * r.found) << r.name;
    }
    StepWorld off;
    off.step(9, 0, 7);
    off.search(7);
    // Slot 9 still matches key 7, so a step of 0 can come from the cleared switch alone.
    kiln::write16(off.rdram, kStepSearchOn, 0);
    off.call(objective_step);
    EXPECT_EQ(off.state(0), 0u) << "no search";
}

}  // namespace
}  // namespace game
