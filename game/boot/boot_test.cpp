/*
 * Drives the boot routines with the OS and the neighbouring modules replaced by fakes, and checks
 * which calls they make, in which order and with what arguments. BootWorld installs the fakes, and
 * their shared log is what names() and only_call() read. The entry runs on into the real
 * game_boot, so its test sees the calls of both. Thread creation and start are faked, so the idle
 * and main threads do not run here.
 */
#include "boot/boot.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

// The OS routines and the neighbours that boot and game_init call, recorded in one log.
struct BootWorld : GameWorld {
    BootWorld() {
        // The start-up order is under test, not the audio thread, the controls or the pak.
        stand_ins_over({"audio_init", "control_config_init", "pak_request"});
        for (auto [vram, name] : {std::pair{0x80105B10u, "os_initialize"},
                                  {0x80103860u, "create_thread"},
                                  {0x80110560u, "start_thread"},
                                  {0x80079CB8u, "video_init"},
                                  {0x800985A0u, "controller_init"},
                                  {0x800A1150u, "game_scheduler_create"},
                                  {0x8009DA34u, "random_set_seed"},
                                  {0x80098B2Cu, "controller_request_read"},
                                  {0x80098B40u, "controller_wait_read"}}) {
            fake(vram, name);
        }
        // Registered again to keep the fifth argument as well, which is passed on the stack.
        fake(0x800A1150, "game_scheduler_create").records_stack_args(1);
        // The high word is 5, so a seed taken from the wrong half would show.
        fake(0x801059D0, "os_get_time").returns_u64(0x0000000512345678ull);
        fake(0x80098250, "input_read_player_merged").returns(kInputState);
    }
    std::vector<std::string> names() const { return fakes.call_names(); }
    // Zero or several matches fail the test, yet a value still comes back, an empty call or the
    // first match, so the checks after it can run without indexing an empty vector.
    kiln::testing::FakeCall only_call(const std::string& name) const {
        std::vector<kiln::testing::FakeCall> found;
        for (const auto& c : fakes.calls()) {
            if (c.name == name) found.push_back(c);
        }
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? kiln::testing::FakeCall{} : found[0];
    }
};

TEST(Boot, TheEntryClearsTheBssAndTheWordBeforeItButNotTheWordAfter) {
    BootWorld w;
    // The first and last addresses are guards just outside the cleared range, whose words run from
    // 0x80127E30 to 0x803B17AC inclusive.
    for (uint32_t at : {0x80127E2Cu, 0x80127E30u, 0x80127E34u, 0x80200000u, 0x803B17ACu, 0x803B17B0u}) {
        kiln::write32(w.rdram, at, 0xA5A5A5A5);
    }
    w.call(game_entry);
    EXPECT_EQ(w.u32(0x80127E2C), 0xA5A5A5A5u) << "data in front of the BSS";
    for (uint32_t at : {0x80127E30u, 0x80127E34u, 0x80200000u, 0x803B17ACu}) EXPECT_EQ(w.u32(at), 0u) << std::hex << at;
    EXPECT_EQ(w.u32(0x803B17B0), 0xA5A5A5A5u);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"os_initialize", "create_thread", "start_thread"}));
}

TEST(Boot, BootScalesTheClockAndStartsTheIdleThreadWithItsArgument) {
    BootWorld w;
    kiln::write64(w.rdram, kClockRate, 62'500'000);
    w.fake(0x80103860, "create_thread").records_stack_args(2);
    w.call(game_boot, {0xB007A59});
    // Three quarters of 62,500,000 is 46,875,000.
    EXPECT_EQ(kiln::read64(w.rdram, kClockRate), 46'875'000u);
    const auto create = w.only_call("create_thread");
    // 0x8009EE08 is idle_thread's address in the function table; stack top and priority follow as
    // the fifth and sixth arguments.
    EXPECT_EQ(create.args, (std::array<uint32_t, 4>{kIdleThreadRecord, 1, 0x8009EE08, 0xB007A59}));
    EXPECT_EQ(create.stack_args, (std::vector<uint32_t>{kIdleStackTop, 15}));
    EXPECT_EQ(w.only_call("start_thread").args[0], kIdleThreadRecord);
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), kiln::testing::kTestStackPointer) << "the frame is given back";
}

TEST(Boot, InitialisationRunsInOrderAndPicksTheViModeByTvType) {
    struct Row {
        const char* name;
        uint32_t tv_type, vi_mode;
    };
    // Types 1 and 7 both reach the default, mode 2.
    const Row rows[] = {{"PAL", 0, 16}, {"NTSC", 1, 2}, {"MPAL", 2, 30}, {"unknown", 7, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world per row starts with an empty log; otherwise only_call would find the
        // earlier rows' calls too.
        BootWorld w;
        kiln::write32(w.rdram, kTvType, row.tv_type);
        w.call(game_init);
        EXPECT_EQ(w.names(), (std::vector<std::string>{"audio_init", "video_init", "controller_init",
                                                       "game_scheduler_create", "os_get_time", "random_set_seed",
                                                       "controller_request_read", "controller_wait_read",
                                                       "input_read_player_merged", "control_config_init"}));
        const auto create = w.only_call("game_scheduler_create");
        EXPECT_EQ(create.args, (std::array<uint32_t, 4>{3, 30, row.vi_mode, 1}));
        EXPECT_EQ(create.stack_args, (std::vector<uint32_t>{2}));
        EXPECT_EQ(w.only_call("random_set_seed").args[0], 0x12345678u) << "the low word of the time";
        for (uint32_t state : {kTopModeState, kSubModeState}) {
            EXPECT_EQ(kiln::testing::read_words(w.rdram, state, 4), (std::vector<uint32_t>{2, 0, 0, 2}));
        }
    }
}

TEST(Boot, StartHeldAtStartUpOpensTheMenuPageBeforeTheFirstFrame) {
    BootWorld w;
    // Set beforehand, so that the check after the call proves game_init cleared it.
    kiln::write8(w.rdram, kBootFlagByte, 1);
    kiln::write32(w.rdram, kInputState + input::kHeld, 0x1000);
    w.call(game_init);
    const auto open = w.only_call("pak_request");
    EXPECT_EQ(open.args[0], 3u);
    // This and the next argument are the requested modes of the two records, which game_init has
    // just set to 0.
    EXPECT_EQ(open.args[1], 0u);
    EXPECT_EQ(open.args[2], 0u);
    EXPECT_EQ(w.names().back(), "pak_request");
    EXPECT_EQ(kiln::read8(w.rdram, kBootFlagByte), 0u);

    BootWorld without;
    // Another button: 0x8000 & 0x1000 is 0, so no page is requested.
    kiln::write32(without.rdram, kInputState + input::kHeld, 0x8000);
    without.call(game_init);
    EXPECT_EQ(without.stand_in("pak_request").call_count(), 0u);
}

}  // namespace
}  // namespace game
