/*
 * Runs the start, shuffle and campaign routines on a planted memory image and checks the match
 * globals they leave behind. StartWorld replaces the routines they call with fakes and derives the
 * current step record from kMissionStepState, so a test picks its step by writing that one word.
 * Step records lie in an array at kSteps, and each test plants just the fields it depends on.
 * Cheats and the draw distance hook reach the code through host callbacks, which have to be undone
 * after each world.
 */
#include "match/match_start.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "kiln/testing/plant.hpp"
#include "mainloop/main_loop.hpp"
#include "state/match_state.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

constexpr uint32_t kSteps = 0x80300000;  // step records of 0x70 bytes
constexpr uint32_t kStepSize = 0x70;

// Kept at namespace scope because the query is a plain function and cannot carry state of its own;
// slots other than 24 read as 0.
uint32_t cheat_24 = 0;
uint32_t cheats(uint32_t slot) { return slot == 24 ? cheat_24 : 0; }

// Every neighbour the starts call is recorded; the current step is CampaignStep's record.
struct StartWorld : GameWorld {
    StartWorld() {
        for (uint32_t vram :
             {0x800D520Cu, 0x800A1384u, 0x800C180Cu, 0x8008A1A4u, 0x8008A8C4u, 0x80098B2Cu, 0x800A9D50u, 0x800B04E0u,
              0x800F1770u, 0x80097B20u, 0x80097B44u, 0x800A22CCu, 0x800A87BCu, 0x800AF43Cu, 0x800A7D70u, 0x800D4DE0u,
              0x80097D14u, 0x800BFCA4u, 0x800A80ACu, 0x800E7E24u, 0x800E7EE0u, 0x800DEDACu, 0x800E713Cu, 0x800A977Cu}) {
            fake(vram, "neighbour");
        }
        fake(0x801059D0, "os_get_time").returns_u64(0x1234);
        // Looks the step up at call time, so a test may change kMissionStepState after the world
        // is built. Step 2 gives kSteps + 0xE0.
        fake(0x800E9424, "current_step_entry").does([](uint8_t* r, RegisterContext* c) {
            kiln::ret_u32(c, kSteps + kStepSize * kiln::read32(r, kMissionStepState));
        });
        set_cheat_value_query(cheats);
        cheat_24 = 0;
    }
    // The query is set outside the world's own memory, so without this reset it would outlive the
    // world and reach later tests.
    ~StartWorld() { set_cheat_value_query(nullptr); }
    uint32_t step(uint32_t i) const { return kSteps + kStepSize * i; }
};

// The hook sees the distance chosen for the player count in r2, and what it leaves in r2 is what
// gets stored. Three and four players share 1800.
TEST(MatchStart, TheDrawDistanceFollowsThePlayerCount) {
    for (const auto& [players, distance] : {std::pair{1, 3400u}, {2, 2866u}, {3, 1800u}, {4, 1800u}}) {
        StartWorld w;
        kiln::write32(w.rdram, kGameModeSetting, 2);
        kiln::write8(w.rdram, kPlayerCountSetting, static_cast<uint8_t>(players));
        // Static so that the lambda can write it without a capture.
        static uint32_t seen = 0;
        testing::ScopedHostHook hook(HostHook::ScaleDrawDistance, [](uint8_t*, RegisterContext* c) {
            seen = static_cast<uint32_t>(c->r2);
            c->r2 = 5000;
        });
        w.call(match_start);
        EXPECT_EQ(seen, distance) << players;
        EXPECT_EQ(w.u32(0x8023A060), 5000u) << "the hook's value is stored";
    }
}

// The slot order and the slot table are inverses: order[1] is 2, so table[2] is 1. Team bytes are
// picked through the order, so tank 1 gets planted byte 2, which is 12, and the last tank gets
// byte 1, which is 11. The planted 3 at 0x0C gives a tank count of 4.
TEST(MatchStart, ACampaignStepFillsTheMatchFromItsRecord) {
    StartWorld w;
    kiln::write32(w.rdram, kGameModeSetting, 1);
    kiln::write8(w.rdram, kPlayerCountSetting, 1);
    kiln::write32(w.rdram, kMissionStepState, 2);
    kiln::write32(w.rdram, w.step(2) + 0x08, 7);
    kiln::write32(w.rdram, w.step(2) + 0x04, 11);
    kiln::write8(w.rdram, w.step(2) + 0x0C, 3);
    kiln::testing::plant_bytes(w.rdram, w.step(2) + 0x0D, {10, 11, 12, 13, 14});
    w.call(level_start_single);
    EXPECT_EQ(kiln::read8(w.rdram, kTankCount), 4u);
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kSlotOrder, 5), (std::vector<uint8_t>{0, 2, 3, 4, 1}));
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kSlotTable, 5), (std::vector<uint8_t>{0, 4, 1, 2, 3}));
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kTankTeamIndex, 5), (std::vector<uint8_t>{10, 12, 13, 14, 11}));
    EXPECT_EQ(w.u32(kLevelIndex), 11u);
    EXPECT_EQ(w.u32(kCurrentStepRecord), w.step(2));
}

// Mode setting 7 becomes game type 5, whose limit is 5400 unless cheat 24 raises it to 0x7FFF.
// Both random sources are pinned to zero to keep the start repeatable.
TEST(MatchStart, TheLongTimeCheatSetsTheTimedModesLimit) {
    for (uint32_t cheat : {0u, 1u}) {
        StartWorld w;
        cheat_24 = cheat;
        kiln::write32(w.rdram, kGameModeSetting, 7);
        kiln::write32(w.rdram, kiln::testing::kTestStackPointer, 0);
        w.fake(0x8009D914, "random_u32").returns(0);
        w.fake(0x8009D8A0, "random_float").returns_f32(0.0f);
        w.call(level_start_match);
        EXPECT_EQ(w.u32(kGameType), 5u);
        EXPECT_EQ(w.u32(kMatchLimit), cheat ? 0x7FFFu : 5400u);
    }
}

// The first start and the first retry both give the plain 1.0. From the second retry on, retry n
// reads table entry n - 2, so retry 2 gives 10 and retry 6 gives 14. Retry 7 still gives 14:
// entries 5 and 6 are planted as 15 and 16 to show that the index stops at 4.
TEST(MatchStart, RetriesEaseTheCampaignWithTheAssistOption) {
    StartWorld w;
    kiln::write32(w.rdram, kAssistOption, 1);
    for (uint32_t i = 0; i < 7; ++i) kiln::writef32(w.rdram, 0x80072578 + 4 * i, 10.0f + static_cast<float>(i));
    kiln::writef32(w.rdram, 0x8007255C, 1.0f);
    std::vector<float> values;
    for (int retry = 0; retry < 8; ++retry) {
        kiln::write8(w.rdram, kBootFlagByte, retry == 0 ? 0 : 1);
        w.call(level_start_single);
        w.call(setting_for_mode);
        values.push_back(w.ctx->f0.fl);
    }
    EXPECT_EQ(values, (std::vector<float>{1.0f, 1.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 14.0f}));
    kiln::write8(w.rdram, kRetryCount, 100);
    kiln::write8(w.rdram, kBootFlagByte, 1);
    w.call(level_start_single);
    EXPECT_EQ(kiln::read8(w.rdram, kRetryCount), 100u) << "never past 100";
}

// The two kinds of step keep their skip byte in different places: a step whose first word is 1
// uses 0x0C, and one whose first word is 0 uses 0x64. From step 5 the search passes 6 and 7 and
// stops at 8.
TEST(MissionState, SkippedStepsArePassedAndTheLastStepEndsTheCampaign) {
    StartWorld w;
    kiln::write32(w.rdram, w.step(5), 1);
    kiln::write32(w.rdram, w.step(6), 1);
    kiln::write8(w.rdram, w.step(6) + 0x0C, 1);  // scene skipped
    kiln::write32(w.rdram, w.step(7), 0);
    kiln::write8(w.rdram, w.step(7) + 0x64, 1);  // play step skipped
    kiln::write32(w.rdram, w.step(8), 0);
    kiln::write32(w.rdram, kMissionStepState, 5);
    EXPECT_EQ(w.call(mission_state_update), 7u) << "the intro of the play step 8";
    EXPECT_EQ(w.u32(kMissionStepState), 8u);
    EXPECT_EQ(w.u32(kTopModeState + mode::kFrames), 0xFFFFFFFFu);

    // Step 33 is the last one: the state still advances to 34, but submode 8 is requested instead
    // of another step.
    kiln::write32(w.rdram, kMissionStepState, 33);
    kiln::write32(w.rdram, w.step(33), 1);
    EXPECT_EQ(w.call(mission_state_update), 8u);
    EXPECT_EQ(w.u32(kMissionStepState), 34u);
    EXPECT_EQ(w.u32(kTopModeState + mode::kRequested), 0u);
    EXPECT_EQ(w.u32(kSubModeState + mode::kRequested), 8u);
}

// One shuffle takes four random draws, so the call count tells how many shuffles ran. Teams 1 and
// 2 leave no tank of team 0 to wait for.
TEST(SlotOrder, TheTeamFourReshuffleEndsWhenNoTankCanTakeTheFirstSlot) {
    StartWorld w;
    kiln::write32(w.rdram, kGameType, 4);
    kiln::write8(w.rdram, kTankCount, 2);
    kiln::testing::plant_bytes(w.rdram, kTankTeamIndex, {1, 2, 0, 0, 0});
    auto& random = w.fake(0x8009D914, "random_u32").returns(1);
    w.call(slot_order_shuffle);
    EXPECT_EQ(random.call_count(), 4u) << "one shuffle only";

    kiln::testing::plant_bytes(w.rdram, kTankTeamIndex, {1, 0, 0, 0, 0});
    // Eight values cover two shuffles of four draws, which leaves room for a repeat until tank 1,
    // now on team 0, comes first.
    random.returns_sequence({0, 0, 0, 0, 1, 0, 0, 0});
    w.call(slot_order_shuffle);
    EXPECT_EQ(kiln::read8(w.rdram, kSlotTable), 1u) << "tank 1 of team 0 takes the first slot";
}

}  // namespace
}  // namespace game
