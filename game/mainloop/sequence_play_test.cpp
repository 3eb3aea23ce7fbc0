// A synthetic sequence block played by the real sequence routines inside the play frame of match mode
// 10: the camera, a light and an overlay script run frame by frame, and the sequence ends by its camera
// or by a new press of A, with the match mode given back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "kiln/testing/plant.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_state.hpp"
#include "screens/overlays.hpp"
#include "screens/sequence_camera.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

constexpr uint32_t kInputRecord = 0x80216DB0;
constexpr uint32_t kBlock = 0x80470000;
constexpr uint32_t kLevel = 0x80490000;
constexpr uint32_t kLists = 0x80500000;

// Every routine that play calls besides the sequence's own, recorded under its owner's name.
constexpr std::pair<uint32_t, const char*> kPlayNeighbours[] = {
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
    {0x80098250, "input_read_player_merged"},
    {0x800BF80C, "frontend_frame"},
};

struct SequencePlayWorld : testing::GameWorld {
    SequencePlayWorld() {
        for (auto [vram, name] : kPlayNeighbours) fake(vram, name);
        fakes.add(0x80098250, "input_read_player_merged").returns(kInputRecord);
        for (auto [vram, name] : {std::pair{0x80107A30u, "lib_mtx_look_at_f"},
                                  {0x80109090u, "lib_mtx_perspective_f"},
                                  {0x8007BDFCu, "dl_append_mode_setup"},
                                  {0x8007AD1Cu, "dl_append_call_second"},
                                  {0x8009700Cu, "text_draw_wrapped"},
                                  {0x80096F48u, "text_draw"},
                                  {0x800973E0u, "text_width"},
                                  {0x8007C9B8u, "sprite_draw_paletted"}}) {
            fake(vram, name);
        }
        kiln::writef32(rdram, 0x80219488, 1.0f);
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, seq::kScalePosX + 4 * i, 1.0f);
        kiln::write32(rdram, camera_script::kLevelRecordAddress, kLevel);
        kiln::testing::plant_words(rdram, kTopModeState, {1, 0, 1, 1});
        kiln::testing::plant_words(rdram, kSubModeState, {3, 5, 3, 3});
        // The block as the loader leaves it in memory: level 3, view 0, three scripts.
        const std::vector<uint8_t> block = {3, 0,  0,  3, 8, 0, 3, 0x15, 1, 2,  3, 1,  0, 3, 0,  // camera: 3 frames
                                            8, 1,  15, 9, 8, 7, 0,                               // first light
                                            8, 53, 22, 0, 5, 0, 5, 33,   0, 20, 0, 10, 1, 0, 50, 0};  // rectangle
        for (size_t i = 0; i < block.size(); ++i) kiln::write8(rdram, kBlock + static_cast<uint32_t>(i), block[i]);
        kiln::write32(rdram, sequence::kLoadedBlock, kBlock);
        // The cartridge range the request stored, which gives the block's size.
        kiln::write32(rdram, sequence::kBlockRomStart, 0xB0200000);
        kiln::write32(rdram, sequence::kBlockRomEnd, 0xB0200000 + static_cast<uint32_t>(block.size()));
        kiln::write8(rdram, sequence::kBuffersAllocated, 1);
        kiln::write32(rdram, sequence::kOverlayLists, kLists);
        kiln::write32(rdram, sequence::kOverlayLists + 4, kLists + 0x5000);
        kiln::write32(rdram, sequence::kSavedMatchMode, 1);
        kiln::write32(rdram, kGameModeSetting, 10);
        call(sequence_load_scripts);
    }
    void press(uint32_t buttons) { kiln::write32(rdram, kInputRecord + 8, buttons); }
};

TEST(SequenceInPlayFrame, TheCameraScriptEndsTheSequenceAndGivesTheMatchModeBack) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, kSceneExitMode, 1);
    EXPECT_EQ(kiln::read8(w.rdram, kLevel + camera_script::kLight1Colour), 9);
    int frames = 0;
    while (w.u32(kGameModeSetting) == 10 && frames < 10) {
        w.call(play_frame);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    EXPECT_EQ(w.u32(kTopModeState + mode::kRequested), 0u) << "origin 1 goes back to the front end";
    for (uint32_t n = 0; n < sequence::kSlotCount; ++n) EXPECT_EQ(script_slot(w.rdram, n).cursor(), 0u);
}

TEST(SequenceInPlayFrame, OverlaysAreDrawnEachFrameUntilANewPressOfAEndsTheSequence) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, kSceneExitMode, 1);
    w.call(play_frame);
    // The rectangle at (5, 5), 20 x 10, white.
    EXPECT_EQ(kiln::read32(w.rdram, kLists + 8), 0xFA000000u);
    EXPECT_EQ(kiln::read32(w.rdram, kLists + 16), 0xF6000000u | 25u << 14 | 15u << 2);
    w.press(0x8000);
    w.call(play_frame);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    EXPECT_NE(script_slot(w.rdram, 0).cursor(), 0u) << "an interrupted sequence leaves its slots to the next load";
}

TEST(SequenceInPlayFrame, ARepeatedFrontEndSequenceReloadsFromTheBlockInMemory) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, kSceneExitMode, 2);
    kiln::write8(w.rdram, kSceneRepeat, 1);
    for (int frame = 0; frame < 3; ++frame) w.call(play_frame);
    EXPECT_EQ(w.u32(kGameModeSetting), 10u) << "the sequence starts again";
    // The camera script started over: it ran its type command, its move and its wait again.
    EXPECT_EQ(script_slot(w.rdram, 0).cursor(), kBlock + 4 + 10);
    EXPECT_EQ(script_slot(w.rdram, 0).type(), 0);
    EXPECT_EQ(kiln::readf32(w.rdram, sequence::kCameraRecord + camera_script::kEye), 1.0f) << "zeroed, then moved once";
}

}  // namespace
}  // namespace game
