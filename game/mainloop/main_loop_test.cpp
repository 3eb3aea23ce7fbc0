/*
 * Checks the main loop, the play frame, the colour overlays and the view rendering in simulated
 * game memory, with the routines they call replaced by recording fakes. A test plants mode words,
 * settings and fake results, calls one routine, then compares memory and the recorded calls. The
 * view renderer and the overlay routine are themselves faked by address for the play frame, while
 * their own tests call the real functions directly. The loop tests leave the endless loop through
 * an exception thrown at the end of a frame.
 */
#include "mainloop/main_loop.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "kiln/testing/plant.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Names = std::vector<std::string>;
using Words = std::vector<uint32_t>;

// The main loop never returns, so a fake throws this to unwind out of it. It carries no data: the
// type alone tells the planned exit from any other failure.
struct LeaveLoop {};

// Every routine that play and the loop call, recorded under its owner's name.
constexpr std::pair<uint32_t, const char*> kNeighbours[] = {
    {0x8009D270, "game_init"},
    {0x80079FF0, "gfx_frame_begin"},
    {0x8007A0A0, "gfx_frame_end"},
    {0x8009AE38, "match_start"},
    {0x800C6D68, "hud_screens_open"},
    {0x80098B40, "controller_wait_read"},
    {0x80098B2C, "controller_request_read"},
    {0x800A9EC0, "light_area_reset_points"},
    {0x800B04E0, "node_color_apply"},
    {0x800A1D24, "objpool_run_all"},
    {0x800A8690, "pause_request_check"},
    {0x800C8EDC, "hud_markers_clear"},
    {0x800D5508, "sequence_run_frame"},
    {0x8009B694, "func_8009B694"},
    {0x8009C098, "outcome_decide_late"},
    {0x8009D144, "game_type_in_7_14"},
    {0x80097B20, "snd_stop_all_flags"},
    {0x80097D14, "music_play"},
    {0x800979F4, "sfx_play"},
    {0x800F6578, "class28_match_bonus"},
    {0x80098BF8, "rumble_stop_all"},
    {0x80098F24, "rumble_check_lost"},
    {0x80098FBC, "rumble_presence_refresh"},
    {0x800CAB44, "match_banner_open"},
    {0x8009B0F0, "render_all_views"},
    {0x800D56FC, "overlay_draw_all"},
    {0x800BFAEC, "ui_play_frame"},
    {0x800998E8, "view_overlays_draw"},
    {0x80099FE8, "frame_timing"},
    {0x800E918C, "level_param_by_index"},
    {0x800BF798, "ui_clock_start"},
    {0x800E8C88, "text_table_a"},
    {0x800E8E34, "text_table_b"},
    {0x800E8F90, "text_table_c"},
    {0x800E9030, "text_table_d"},
    {0x800CAA0C, "match_notice_open"},
    {0x800CAA48, "match_info_open"},
    {0x8009C31C, "mission_state_update"},
    {0x800E9424, "current_step_entry"},
    {0x800D4DE0, "sequence_load_scripts"},
    {0x80098250, "input_read_player_merged"},
    {0x800BF80C, "frontend_frame"},
};

// Global because the cheat query is a plain function that cannot reach a test's world. The
// PlayWorld constructor clears it, so a test must set it after building the world.
uint32_t cheat_six = 0;
uint32_t cheats(uint32_t slot) { return slot == 6 ? cheat_six : 0; }

// Starts in top mode 1 on frame 0 and submode 3 on frame 5. Top frame 0 is the frame that starts a
// match, so tests of later frames plant their own counts through modes().
struct PlayWorld : GameWorld {
    PlayWorld() {
        // The map keeps the address of each fake, so fakes must stay where they are while more are
        // added.
        for (auto [vram, name] : kNeighbours) by_name[name] = &fake(vram, name);
        by_name["input_read_player_merged"]->returns(0x80216DB0);
        set_cheat_value_query(cheats);
        cheat_six = 0;
        modes(1, 0, 3, 5);
    }
    // The query is shared state that outlives this world; left in place, it would answer for tests
    // that never asked for cheats.
    ~PlayWorld() { set_cheat_value_query(nullptr); }
    // at() throws on a name missing from the table, so a misspelt name fails the test instead of
    // yielding a null fake.
    kiln::testing::FakeFunction& f(const std::string& name) { return *by_name.at(name); }
    // Top mode and submode: current values and frame counts.
    void modes(uint32_t top, uint32_t top_frames, uint32_t sub, uint32_t sub_frames) {
        // The first word is the mode last left and the second its frame count; the current and the
        // requested mode fill the other two. Equal values there mean that no request is pending,
        // and planting them also wipes a request left by an earlier frame.
        kiln::testing::plant_words(rdram, kTopModeState, {top, top_frames, top, top});
        kiln::testing::plant_words(rdram, kSubModeState, {sub, sub_frames, sub, sub});
    }
    Names names() const { return fakes.call_names(); }
    bool called(const std::string& name) const {
        for (const auto& n : fakes.call_names()) {
            if (n == name) return true;
        }
        return false;
    }
    std::map<std::string, kiln::testing::FakeFunction*> by_name;
};

// Frame 1 runs as play. The requests are written at its end, so the next pass applies them before
// frame 2, which runs the front end and then leaves the loop.
TEST(MainLoop, RequestsApplyAtTheNextFrameWithCountsAtZero) {
    PlayWorld w;
    int frames = 0;
    w.f("gfx_frame_end").does([&](uint8_t* r, RegisterContext*) {
        if (++frames == 1) {
            kiln::write32(r, kTopModeState + mode::kRequested, 0);
            kiln::write32(r, kSubModeState + mode::kRequested, 4);
        }
        if (frames == 2) throw LeaveLoop{};
    });
    w.modes(1, 7, 3, 9);
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    // The top words go from {1, 7, 1, 1} to {1, 0, 0, 0}: the old mode stays in the first word,
    // the count restarts and the requested mode becomes the current one. The submode words
    // likewise end as {3, 0, 4, 4}.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kTopModeState, 4), (Words{1, 0, 0, 0}));
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kSubModeState, 4), (Words{3, 0, 4, 4}));
    EXPECT_EQ(w.f("match_start").call_count(), 0u);
    EXPECT_EQ(w.f("frame_timing").call_count(), 1u) << "one play frame, then the front end";
    EXPECT_EQ(w.names().front(), "game_init");
}

// No mode is requested here. The count of -1 is advanced by one to 0, which is enough to run the
// match start again. Frame 1 began from a count of 7 and starts nothing, so the single call
// belongs to frame 2.
TEST(MainLoop, AFrameCountOfMinusOneRestartsTheTopMode) {
    PlayWorld w;
    int frames = 0;
    w.f("gfx_frame_end").does([&](uint8_t* r, RegisterContext*) {
        if (++frames == 1) kiln::write32(r, kTopModeState + mode::kFrames, 0xFFFFFFFF);
        if (frames == 2) throw LeaveLoop{};
    });
    w.modes(1, 7, 3, 9);
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    EXPECT_EQ(w.f("match_start").call_count(), 1u) << "the second frame counted as frame 0";
}

TEST(PlayFrame, ResultsFreezeObjectsUnlessTheCheatKeepsThemMoving) {
    for (uint32_t cheat : {0u, 1u}) {
        PlayWorld w;
        cheat_six = cheat;
        w.modes(1, 5, 6, 10);
        w.call(play_frame);
        const auto runs = w.f("objpool_run_all").calls();
        // The cheat value doubles as the expected number of calls: 0 leaves the objects frozen, 1
        // runs them once.
        ASSERT_EQ(runs.size(), cheat);
        if (cheat != 0) {
            EXPECT_EQ(runs[0].args[0], 0u);
        }
        EXPECT_TRUE(w.called("rumble_stop_all"));
        // Bytes are red, green, blue, alpha, so this is black at alpha 128 of 255, set on each of
        // the four views.
        for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(w.u32(kViewOverlays + 4 * v), 0x00000080u);
    }
}

// Result 1 of the rules requests the results, submode 6, in the same frame. Result 2 first
// requests submode 4, whose frame count must reach 60 before the outcome is decided and submode 6
// is requested.
TEST(PlayFrame, TheRulesEndTheMatchWithMusicByTankZerosOutcome) {
    PlayWorld w;
    w.modes(1, 5, 3, 10);
    w.f("func_8009B694").returns(1);
    w.f("game_type_in_7_14").returns(1);
    kiln::write32(w.rdram, tank_at(0) + tank::kOutcome, 1);
    w.call(play_frame);
    EXPECT_EQ(w.u32(kSubModeState + mode::kRequested), 6u);
    EXPECT_EQ(w.f("music_play").calls().at(0).args[0], 22u);
    EXPECT_EQ(w.f("snd_stop_all_flags").calls().at(0).args[0], 10u);

    PlayWorld later;
    later.modes(1, 5, 3, 10);
    later.f("func_8009B694").returns(2);
    later.call(play_frame);
    EXPECT_EQ(later.u32(kSubModeState + mode::kRequested), 4u);
    // Frame 59 is the last one that waits and frame 60 the first that decides. The call log is
    // never cleared, so the negative check has to come before the frame 60 call.
    later.modes(1, 6, 4, 59);
    later.call(play_frame);
    EXPECT_FALSE(later.called("outcome_decide_late"));
    later.modes(1, 7, 4, 60);
    later.call(play_frame);
    EXPECT_TRUE(later.called("outcome_decide_late"));
    EXPECT_EQ(later.u32(kSubModeState + mode::kRequested), 6u);
}

// Each row starts on intro state 2 and either moves to state 3 or stays. A button press plays one
// sound; running out of time plays none.
TEST(PlayFrame, IntroPagesAdvanceOnAWithSoundOrOnTimeWithout) {
    struct Row {
        const char* name;
        float timer;
        uint32_t pressed;
        uint16_t next_state;
        size_t sounds;
    };
    const Row rows[] = {
        {"A during the page", 5.0f, 0x8000, 3, 1},
        {"Start during the page", 5.0f, 0x1000, 3, 1},
        {"B does nothing", 5.0f, 0x4000, 2, 0},
        {"time runs out", 0.5f, 0, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayWorld w;
        w.modes(1, 5, 7, 3);
        kiln::write16(w.rdram, kIntroState, 2);
        kiln::writef32(w.rdram, kIntroTimer, row.timer);
        // One frame takes 1.0 off the timer: 5.0 leaves 4.0, so only a button can turn the page,
        // while 0.5 runs out in this frame.
        kiln::writef32(w.rdram, ui::kStep, 1.0f);
        kiln::write32(w.rdram, 0x80216DB0 + 8, row.pressed);
        w.call(play_frame);
        EXPECT_EQ(kiln::read16(w.rdram, kIntroState), row.next_state);
        EXPECT_EQ(w.f("sfx_play").call_count(), row.sounds);
        // The objects are still run on intro pages, but with argument 1, where the results screen
        // with the cheat passes 0.
        EXPECT_EQ(w.f("objpool_run_all").calls().at(0).args[0], 1u);
    }
}

TEST(PlayFrame, AStartSkippedSceneAdvancesPastEveryFollowingSceneButNotPastTheCampaign) {
    PlayWorld w;
    w.modes(1, 5, 3, 10);
    kiln::write32(w.rdram, kGameModeSetting, 10);
    kiln::write8(w.rdram, sequence::kOrigin, 0);
    w.f("sequence_run_frame").returns(3);
    // Each update moves one step on; every step is a scene (first word non-zero).
    w.f("mission_state_update").does([](uint8_t* r, RegisterContext*) {
        kiln::write32(r, kMissionStepState, kiln::read32(r, kMissionStepState) + 1);
    });
    // The same entry comes back for every step and its first word marks a scene, so the skip never
    // meets an ordinary step. Reaching kCampaignFinished is the one thing that can end the loop.
    w.f("current_step_entry").returns(0x80300000);
    kiln::write32(w.rdram, 0x80300000, 1);
    kiln::write32(w.rdram, kMissionStepState, 30);
    w.call(play_frame);
    EXPECT_EQ(w.u32(kMissionStepState), kCampaignFinished) << "the skip stops with the campaign";
    EXPECT_FALSE(w.called("objpool_run_all")) << "the frame ends with the scene";
    EXPECT_FALSE(w.called("frame_timing"));
    EXPECT_EQ(w.u32(kViewOverlays), 0x000000FFu);
}

TEST(ViewOverlays, RectanglesFollowTheViewCountAndAlphaZeroDrawsNothing) {
    PlayWorld w;
    // Stands in for the mode set-up with a recognisable two-word entry, a marker and the mode
    // argument, and advances the caller's list pointer by 8 bytes. The whole list can then be
    // compared word by word.
    w.fakes.add(0x8007BDFC, "dl_append_mode_setup").does([](uint8_t* r, RegisterContext* c) {
        const uint32_t pointer = kiln::arg_u32(c, 0);
        const uint32_t at = kiln::read32(r, pointer);
        kiln::write32(r, at, 0xEEEEEEEE);
        kiln::write32(r, at + 4, kiln::arg_u32(c, 1));
        kiln::write32(r, pointer, at + 8);
    });
    auto& call_second = w.fakes.add(0x8007AD1C, "dl_append_call_second");
    kiln::write8(w.rdram, game_sound::kViewCount, 3);
    kiln::write32(w.rdram, kOverlayBufferParity, 1);
    kiln::write32(w.rdram, kOverlayListCursor, kOverlayListBuffers + 256);
    // Alpha is the low byte: view 0 has 0 and must be skipped. View 3 is opaque white, so it would
    // show up in the list if the view count of 3 were ignored.
    kiln::testing::plant_words(w.rdram, kViewOverlays, {0x11223300, 0xFF000080, 0x00FF0040, 0xFFFFFFFF});
    // Rectangle corners are in quarter pixels, x from bit 14 and y from bit 2 in whole pixels.
    // 0xF62803C0 with 0x000001E0 spans (0, 120) to (160, 240); 0xF65003C0 with 0x002801E0 spans
    // (160, 120) to (320, 240). The two zero words after the end command show that nothing follows
    // it.
    w.call(view_overlays_draw);
    // View 0 has alpha 0; views 1 and 2 are the bottom quarters; view 3 is past the view count.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kOverlayListBuffers + 256, 18),
              (Words{0xDE000000, 0x01000138, 0xEEEEEEEE, 3, 0xFA000000, 0xFF000080, 0xF62803C0, 0x000001E0, 0xEEEEEEEE,
                     3, 0xFA000000, 0x00FF0040, 0xF65003C0, 0x002801E0, 0xDF000000, 0, 0, 0}));
    ASSERT_EQ(call_second.call_count(), 1u);
    EXPECT_EQ(call_second.calls()[0].args[0], kOverlayListBuffers + 256);

    // Offsets 7 and 11 are the alpha bytes of views 1 and 2. With both at 0 no counted view has an
    // overlay, so the call count stays at the 1 of the first draw.
    kiln::write8(w.rdram, kViewOverlays + 7, 0);
    kiln::write8(w.rdram, kViewOverlays + 11, 0);
    w.call(view_overlays_draw);
    EXPECT_EQ(call_second.call_count(), 1u) << "no overlay, no call";
    // The fifth argument travels on the stack and just its low byte is kept: 0x155 becomes 0x55.
    w.call(func_800998A8, {2, 1, 2, 3, 0x155});
    EXPECT_EQ(w.u32(kViewOverlays + 8), 0x01020355u);
}

// No queue is numbered -1, so the first pass lets every flush succeed; the second makes queue 2
// return -1.
TEST(RenderAllViews, QueuesFlushInOrderAndANegativeResultStopsTheRest) {
    for (int32_t failing : {-1, 2}) {
        PlayWorld w;
        for (auto [vram, name] : {std::pair{0x8007B03Cu, "draw_queues_reset"},
                                  {0x800AC9E8u, "view_records_build"},
                                  {0x800B0268u, "level_draw_views"},
                                  {0x800A1FDCu, "objpool_draw_all"},
                                  {0x8009F4B4u, "mtx4_multiply"}}) {
            w.fake(vram, name);
        }
        Words flushed;
        std::vector<Words> views;  // the view records, lists and perspective values each flush was given
        const auto record = [&](RegisterContext* c) {
            views.push_back({kiln::arg_u32(c, 1), kiln::arg_u32(c, 2), kiln::arg_u32(c, 3)});
        };
        w.fake(0x8007B65C, "draw_queue_flush").does([&](uint8_t*, RegisterContext* c) {
            flushed.push_back(kiln::arg_u32(c, 0));
            // Must come before the registers are cleared below, or zeros would be recorded instead
            // of what the caller passed.
            record(c);
            // A routine may leave anything in its argument registers.
            c->r5 = c->r6 = c->r7 = 0;
            kiln::ret_s32(c, static_cast<int32_t>(kiln::arg_u32(c, 0)) == failing ? -1 : 0);
        });
        w.fake(0x8007B8EC, "model_queue_flush").does([&](uint8_t*, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), 0u);
            record(c);
            kiln::ret_s32(c, 0);
        });
        kiln::write8(w.rdram, game_sound::kViewCount, 1);
        w.call(render_all_views);
        // The sprite queue draws into the same views as the other queues: with other records its
        // projections would be read from wherever the registers last pointed.
        for (const Words& given : views) EXPECT_EQ(given, views.front());
        if (failing < 0) {
            EXPECT_EQ(flushed, (Words{4, 5, 0, 2, 1, 3}));
            // Six draw queue flushes and one model queue flush, each given the same views.
            EXPECT_EQ(views.size(), 7u);
        } else {
            EXPECT_EQ(flushed, (Words{4, 5, 0, 2})) << "queue 2 failed";
        }
    }
}

}  // namespace
}  // namespace game
