// A one-player match run by the real main loop from the front end and back: the front end's
// stand-in starts it (setting 2), and match start, the intro pages, play, the match-over delay and
// the results run as written, with the routines of later modules as recording stand-ins. The
// stand-ins a frame of each submode calls are compared with the trace the game's code gives.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Names = std::vector<std::string>;

struct LeaveLoop {};

constexpr std::pair<uint32_t, const char*> kNeighbours[] = {
    {0x8009D270, "game_init"},
    {0x80079FF0, "gfx_frame_begin"},
    {0x8007A0A0, "gfx_frame_end"},
    {0x80098B40, "controller_wait_read"},
    {0x80098B2C, "controller_request_read"},
    {0x80098250, "input_read_player_merged"},
    {0x80098F24, "rumble_check_lost"},
    {0x80098BF8, "rumble_stop_all"},
    {0x800A1384, "gfx_wait_tasks_idle"},
    {0x800C180C, "match_settings_prepare"},
    {0x8008A1A4, "actor_distance_update"},
    {0x8008A8C4, "objlist_spawn"},
    {0x800A9D50, "light_table_clear"},
    {0x800B04E0, "node_color_apply"},
    {0x800F1770, "class29_start"},
    {0x800A87BC, "tank_slots_reset"},
    {0x800AF43C, "level_load_init"},
    {0x800A7D70, "match_setup_players"},
    {0x80097D14, "music_play"},
    {0x80097B20, "snd_stop_all_flags"},
    {0x800BFCA4, "ui_timer_init"},
    {0x800C6D68, "hud_screens_open"},
    {0x800A9EC0, "light_area_reset_points"},
    {0x800A8690, "pause_request_check"},
    {0x800AC9E8, "view_records_build"},
    {0x800B0268, "level_draw_views"},
    {0x800A9F10, "light_area_lists_build"},
    {0x800A7664, "views_projection_update"},
    {0x800BFAEC, "ui_play_frame"},
    {0x800E918C, "level_param_by_index"},
    {0x800BF798, "ui_clock_start"},
    {0x800CEA50, "result_page_setup_versus"},
    {0x800E8C88, "text_table_a"},
    {0x800E8F90, "text_table_c"},
    {0x800F6578, "class28_match_bonus"},
    {0x8008AD80, "clear_block_801AD128"},
    {0x800D88F0, "class8_weight_total_init"},
    {0x800F5270, "class28_init"},
    {0x800F756C, "clear_word_80125AC0"},
    {0x800EC778, "radial_event_reset"},
    {0x800E7E24, "bases_credit_placed"},
    {0x800E7EE0, "placed_class7_count"},
    {0x800E713C, "class7_spawn_random"},
    {0x800A9A98, "tank_score_add"},
};

struct FlowWorld : GameWorld {
    FlowWorld() : yield(HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {}) {
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        fake(0x80111AF0, "osViSetSpecialFeatures");
        call(video_init);
        for (auto [vram, name] : kNeighbours) fake(vram, name);
        fake(0x801059D0, "os_get_time").does([this](uint8_t*, RegisterContext* c) {
            now += 1562500;  // a thirtieth of a second of 46.875 MHz counts
            kiln::ret_u64(c, now);
        });
        // The frame's lists go to scratch buffers; the video path itself is tested on its own.
        fake(0x80079FF0, "gfx_frame_begin").does([](uint8_t* r, RegisterContext*) {
            kiln::write32(r, kVideoState + vs::kMainPointer, 0x80600000);
            kiln::write32(r, kVideoState + vs::kSecondPointer, 0x80610000);
            kiln::write32(r, kVideoState + vs::kMatrixPointer, kiln::read32(r, kVideoState + 0x90 + 0xC) + 64);
        });
        fake(0x80098250, "input_read_player_merged").returns(0x80216DB0);
        fake(0x80098F24, "rumble_check_lost").returns(1);
        fake(0x800E8C88, "text_table_a").returns(0);
        fake(0x800E8F90, "text_table_c").returns(0);
        kiln::write64(rdram, kClockRate, 46875000);
        kiln::writef32(rdram, 0x800724C8, 1.0f);
        kiln::writef32(rdram, 0x800724CC, 1.0f);
        // The level puts tank 0 on team 0 with the goal already reached, so the rules end the match
        // on its first frame of play; the front end's stand-in starts and ends it.
        fake(0x800A7D70, "match_setup_players").does([](uint8_t* r, RegisterContext*) {
            kiln::write8(r, kTankCount, 1);
            kiln::write32(r, tank_at(0) + tank::kTeam, team_at(0));
            kiln::write16(r, team_at(0) + team::kScoreA, 10);
        });
        fake(0x800BF80C, "frontend_frame").does([this](uint8_t* r, RegisterContext*) {
            if (++frontend_frames == 2) throw LeaveLoop{};
            kiln::write32(r, kGameModeSetting, 2);
            kiln::write8(r, kPlayerCountSetting, 1);
            kiln::write32(r, kTopModeState + mode::kRequested, 1);
            kiln::write32(r, kSubModeState + mode::kRequested, 7);
        });
        fake(0x800BFAEC, "ui_play_frame").does([](uint8_t* r, RegisterContext*) {
            if (kiln::read16(r, kResultsShown) == 1) {
                kiln::write32(r, kTopModeState + mode::kRequested, 0);
                kiln::write32(r, kSubModeState + mode::kRequested, 0);
            }
        });
        // Each frame's stand-in calls under the submode the frame ran in.
        fake(0x8007A0A0, "gfx_frame_end").does([this](uint8_t* r, RegisterContext*) {
            const uint32_t top = kiln::read32(r, kTopModeState + mode::kCurrent);
            const uint32_t sub = kiln::read32(r, kSubModeState + mode::kCurrent);
            const std::string key = top == 0 ? "front end" : "submode " + std::to_string(sub);
            Names names = fakes.call_names();
            frames[key].push_back(Names(names.begin() + static_cast<long>(logged), names.end()));
            logged = names.size();
            frame_counter[key].push_back(kiln::read32(r, kFrameCounter));
        });
    }
    testing::ScopedHostHook yield;
    uint64_t now = 0;
    int frontend_frames = 0;
    size_t logged = 0;
    std::map<std::string, std::vector<Names>> frames;
    std::map<std::string, std::vector<uint32_t>> frame_counter;
};

TEST(MatchFlow, AOnePlayerMatchRunsFromTheFrontEndThroughEverySubmodeAndBack) {
    FlowWorld w;
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    EXPECT_EQ(w.frontend_frames, 2) << "back in the front end after the results";
    ASSERT_EQ(w.frames["submode 7"].size(), 3u) << "intro: rumble check, texts, then play";
    ASSERT_EQ(w.frames["submode 3"].size(), 1u);
    ASSERT_EQ(w.frames["submode 4"].size(), 61u);
    ASSERT_EQ(w.frames["submode 6"].size(), 61u);

    // Every play frame ends with the read request, the views and the HUD, then frame timing, which
    // reads the time and, while the match clock runs, updates the tanks' projections.
    const Names tail = {"controller_request_read", "light_area_lists_build", "view_records_build",
                        "level_draw_views",        "ui_play_frame",          "os_get_time"};
    const Names head = {"gfx_frame_begin", "controller_wait_read", "light_area_reset_points", "node_color_apply"};
    auto frame = [&](Names middle, Names after_tail = {}) {
        Names out = head;
        out.insert(out.end(), middle.begin(), middle.end());
        out.insert(out.end(), tail.begin(), tail.end());
        out.insert(out.end(), after_tail.begin(), after_tail.end());
        out.push_back("gfx_frame_end");
        return out;
    };
    const Names match_start = {"gfx_wait_tasks_idle",
                               "match_settings_prepare",
                               "os_get_time",
                               "actor_distance_update",
                               "music_play",
                               "clear_block_801AD128",
                               "class8_weight_total_init",
                               "class28_init",
                               "clear_word_80125AC0",
                               "radial_event_reset",
                               "tank_slots_reset",
                               "level_load_init",
                               "ui_timer_init",
                               "match_setup_players",
                               "objlist_spawn",
                               "controller_request_read",
                               "light_table_clear",
                               "node_color_apply",
                               "class29_start",
                               "os_get_time"};
    Names first_intro = {"gfx_frame_begin"};
    first_intro.insert(first_intro.end(), match_start.begin(), match_start.end());
    const Names rest = frame({"rumble_check_lost"}, {"views_projection_update"});
    first_intro.insert(first_intro.end(), rest.begin() + 1, rest.end());
    const struct {
        const char* key;
        size_t index;
        Names trace;
    } golden[] = {
        {"submode 7", 0, first_intro},
        {"submode 7", 1, frame({"text_table_a", "text_table_c"}, {"views_projection_update"})},
        {"submode 7", 2, frame({}, {"views_projection_update"})},
        {"submode 3", 0,
         [&] {
             Names f = frame({"pause_request_check"}, {"views_projection_update"});
             f.insert(f.begin() + 1, "hud_screens_open");
             return f;
         }()},
        {"submode 4", 0, frame({"pause_request_check"}, {"views_projection_update"})},
        {"submode 4", 60, frame({"pause_request_check", "snd_stop_all_flags"})},
        {"submode 6", 0,
         [&] {
             Names f = frame({"rumble_stop_all"});
             f.insert(f.end() - 2, "osViSetSpecialFeatures");  // the black overlay's mode set-up
             return f;
         }()},
        {"submode 6", 60, frame({"level_param_by_index", "ui_clock_start", "result_page_setup_versus"})},
    };
    for (const auto& g : golden) {
        SCOPED_TRACE(std::string(g.key) + " frame " + std::to_string(g.index));
        EXPECT_EQ(w.frames[g.key].at(g.index), g.trace);
    }
    // The match clock stands still on the results and the intro pages.
    for (const char* key : {"submode 6", "submode 7"}) {
        const auto& counts = w.frame_counter[key];
        EXPECT_EQ(counts.front(), counts.back()) << key;
    }
}

}  // namespace
}  // namespace game
