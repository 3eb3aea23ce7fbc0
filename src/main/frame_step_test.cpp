// The frame step the game is given, on the program's own path: the game's OS clock read is the
// runtime's (the host's steady clock in whole microseconds), and the hooks are the ones the program
// installs. A match that starts and times its first frame in one pass of the main loop, as a race
// tried again does, measures only the host's work between the two clock reads.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "game_extensions.hpp"
#include "game_hooks.hpp"
#include "match/match_start.hpp"
#include "motion/motion.hpp"
#include "motion/motion_test_world.hpp"
#include "quasar/timers.hpp"
#include "timing/frame_timing.hpp"
#include "timing/timing_test_world.hpp"

namespace {

using game::testing::kMotion;
using game::testing::kTimingClockRate;

constexpr uint32_t kHeight = 0x80324000;      // the vehicle's height, which the ground contact writes
constexpr uint32_t kStepRecord = 0x80330000;  // the campaign's step being tried again: a play step
// Invented: open ground at 10 under a vehicle whose corners stand at 0, as a new match leaves them,
// so the first ground contact lifts every corner by the ground's height.
constexpr float kGround = 10.0f;
constexpr float kGravity = 1.0f;
constexpr float kLanding = 0.5f;
constexpr uint64_t kRetrace = kTimingClockRate / 30;  // the clock's counts in a thirtieth of a second

// The program's hooks over a vehicle on open ground in a campaign match. The match start's
// neighbours (the level's load, its objects, the screens) are stand-ins: not what is measured here.
struct RetryWorld : game::testing::MotionWorld {
    RetryWorld() {
        hmcf::install_game_extensions();
        game::testing::plant_timing_constants(rdram);
        kiln::write32(rdram, game::kGameModeSetting, 1);
        kiln::write32(rdram, game::kCurrentSubmode, 3);  // tried again, the race goes straight to play
        kiln::writef32(rdram, game::kFirstFrameStep, 1.0f);
        kiln::writef32(rdram, game::kSecondFrameStep, 1.0f);
        for (uint32_t vram : {game::kGfxWaitTasksIdle, game::kMatchSettingsPrepare, game::kActorDistanceUpdate,
                              game::kLevelStartSingle, game::kObjlistSpawn, game::kControllerRequestRead,
                              game::kLightTableClear, game::kNodeColorApply, game::kClass29Start}) {
            fake(vram, "match start neighbour");
        }
        fake(game::kCurrentStepEntry, "current_step_entry").returns(kStepRecord);
        fake(game::kViewsProjectionUpdate, "views_projection_update");
        m(game::motion::kGravity, kGravity);
        m(game::motion::kGroundLevel, kGround);
        m(game::motion::kLandingFactor, kLanding);
        for (uint32_t k = 0; k < 4; ++k) {
            m(game::motion::kCornerHeight + 4 * k, 0.0f);
            m(game::motion::kCornerVSpeed + 4 * k, 0.0f);
        }
    }
    ~RetryWorld() { hmcf::game_extensions_testing::reset_hook_state(); }

    // The main loop's pass that tries the race again: the match start's clock reset, then the frame's
    // timing, `extra_work` counts of the clock after the start's last read.
    void retry_pass(uint64_t extra_work) {
        call(game::match_start);
        quasar::set_time(quasar::get_time() + extra_work);
        call(game::frame_timing);
    }
    // A later pass: it begins a thirtieth of a second after the last (the program's frames wait for
    // the video interrupts; moving the runtime's clock on stands in for that wait), and the vehicle's
    // ground contact moves it by the step the last pass measured.
    void pass() {
        quasar::set_time(quasar::get_time() + kRetrace);
        call(game::ground_contact_update, {kMotion, own, kHeight});
        call(game::frame_timing);
    }
    float highest_corner() {
        float h = mf(game::motion::kCornerHeight);
        for (uint32_t k = 1; k < 4; ++k) h = std::max(h, mf(game::motion::kCornerHeight + 4 * k));
        return h;
    }
};

TEST(FrameStep, ARaceTriedAgainKeepsItsVehicleOnTheGroundWhateverTheHostsWorkTime) {
    const struct {
        const char* name;
        uint64_t extra_work;
    } cases[] = {
        {"the host's own work only", 0},
        {"a tenth of a millisecond more", kTimingClockRate / 10000},
        {"half a millisecond more", kTimingClockRate / 2000},
        {"five milliseconds more", kTimingClockRate / 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetryWorld w;
        w.retry_pass(c.extra_work);
        float highest = w.highest_corner();
        for (int p = 0; p < 120; ++p) {  // four seconds of play
            w.pass();
            highest = std::max(highest, w.highest_corner());
            ASSERT_TRUE(std::isfinite(w.fx(kHeight))) << "pass " << p;
        }
        // With no step below one video interrupt the first contact throws the corners some fifty above
        // the ground; a step of the host's work time alone throws them thousands.
        EXPECT_LT(highest, 100.0f);
        EXPECT_EQ(w.fx(kHeight), kGround) << "back at rest on the ground";
        EXPECT_EQ(w.mu16(game::motion::kGroundBits) & 0xFu, 0xFu);
    }
}

// The pacing report counts the steps as the clock measured them, while the game moves by the floor.
TEST(FrameStep, ThePacingReportCountsTheMeasuredStepsAndTheGameMovesByTheFloor) {
    game::testing::GameWorld w;
    hmcf::install_game_extensions();
    hmcf::hooks::game_hooks_testing::set_pacing_log(true);
    game::testing::plant_timing_constants(w.rdram);
    kiln::write32(w.rdram, game::kCurrentSubmode, 3);
    // The clock, stood in for so that each step is exact: 149 frames of a thirtieth of a second and,
    // tenth, one of a 3000th (333 us: a step of 0.00999).
    uint64_t now = 0;
    w.fake(game::kOsGetTime, "os_get_time").does([&now](uint8_t*, RegisterContext* c) { kiln::ret_u64(c, now); });
    w.fake(game::kViewsProjectionUpdate, "views_projection_update");
    ::testing::internal::CaptureStdout();
    float short_step = 0.0f;
    for (int frame = 0; frame < 150; ++frame) {
        now += frame == 9 ? kTimingClockRate / 3000 : kRetrace;
        w.call(game::frame_timing);
        if (frame == 9) short_step = kiln::readf32(w.rdram, game::kFrameStep);
    }
    const std::string line = ::testing::internal::GetCapturedStdout();
    hmcf::game_extensions_testing::reset_hook_state();
    EXPECT_EQ(short_step, hmcf::hooks::kShortestFrameStep);
    EXPECT_NE(line.find("VIs/frame 1:0 2:149 3:0 4+:0;"), std::string::npos) << line;
    EXPECT_NE(line.find("raw step 0.010-1.000\n"), std::string::npos) << line;
}

}  // namespace
