// A synthetic sequence block played by the real sequence routines inside the play frame of match mode
// 10: the camera, a light and an overlay script run frame by frame, and the sequence ends by its camera
// or by a new press of A, with the match mode given back.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "kiln/testing/plant.hpp"
#include "mainloop/main_loop.hpp"
#include "objects/object_pool.hpp"
#include "screens/overlays.hpp"
#include "screens/sequence_camera.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

// The faked input read returns this address, and press() writes the button word 8 bytes into it.
// The block, level and list areas below are picked by the test and must not overlap.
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

// Plants the memory that a sequence request and its loader would leave, then runs the real
// sequence_load_scripts. The frame, overlay and load routines of sequences are absent from the
// fakes above, so the real ones run. Once the constructor returns, each script has already
// executed its first commands, which the tests rely on when they check memory before any frame.
struct SequencePlayWorld : testing::GameWorld {
    // The block's three scripts, then `extra` ones; `before_load` plants what their type commands need.
    explicit SequencePlayWorld(const std::vector<std::vector<uint8_t>>& extra = {},
                               const std::function<void(SequencePlayWorld&)>& before_load = {}) {
        for (auto [vram, name] : kPlayNeighbours) fake(vram, name);
        fakes.add(0x80098250, "input_read_player_merged").returns(kInputRecord);
        // The matrix library, text and sprite routines are replaced so that the real camera and
        // overlay code can run without them. The mode set-up fake writes nothing, which matters
        // for the list offsets checked below.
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
        // Scales of 1 let script numbers through unchanged: a move by 1, 2, 3 gives the position
        // (1.0, 2.0, 3.0).
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, seq::kScalePosX + 4 * i, 1.0f);
        kiln::write32(rdram, kNodeTable, kLevel);
        kiln::testing::plant_words(rdram, kTopModeState, {1, 0, 1, 1});
        kiln::testing::plant_words(rdram, kSubModeState, {3, 5, 3, 3});
        // The block as the loader leaves it in memory: level 3, view 0, three scripts.
        std::vector<uint8_t> block = {3, 0,  0,  3, 8, 0, 3, 0x15, 1, 2,  3, 1,  0, 3, 0,       // camera: 3 frames
                                      8, 1,  15, 9, 8, 7, 0,                                    // first light
                                      8, 53, 22, 0, 5, 0, 5, 33,   0, 20, 0, 10, 1, 0, 50, 0};  // rectangle
        // The fourth header byte is the number of scripts and has to grow with the extra ones: two
        // extras make it 5.
        block[3] = static_cast<uint8_t>(3 + extra.size());
        // Extra scripts go behind the built-in ones, so the camera script stays first, right after
        // the 4 header bytes, and keeps slot 0.
        for (const auto& script : extra) block.insert(block.end(), script.begin(), script.end());
        for (size_t i = 0; i < block.size(); ++i) kiln::write8(rdram, kBlock + static_cast<uint32_t>(i), block[i]);
        kiln::write32(rdram, sequence::kLoadedBlock, kBlock);
        // The cartridge range the request stored, which gives the block's size.
        kiln::write32(rdram, sequence::kBlockRomStart, 0xB0200000);
        kiln::write32(rdram, sequence::kBlockRomEnd, 0xB0200000 + static_cast<uint32_t>(block.size()));
        // Marks the overlay lists as already allocated, to go with the two list addresses planted
        // next.
        kiln::write8(rdram, sequence::kBuffersAllocated, 1);
        kiln::write32(rdram, sequence::kOverlayLists, kLists);
        kiln::write32(rdram, sequence::kOverlayLists + 4, kLists + 0x5000);
        // Match mode 10 is current while the sequence plays and 1 is the mode to give back, so the
        // tests recognise the end by the setting changing from 10 to 1.
        kiln::write32(rdram, sequence::kSavedMatchMode, 1);
        kiln::write32(rdram, kGameModeSetting, 10);
        // Has to run before the load, because the load itself executes the type commands that
        // spawn a vehicle or search for one to borrow.
        if (before_load) before_load(*this);
        call(sequence_load_scripts);
    }
    // The word stays set until it is overwritten, so every later frame sees the same buttons as
    // newly pressed.
    void press(uint32_t buttons) { kiln::write32(rdram, kInputRecord + 8, buttons); }
};

// The camera script waits 3 frames, while the rectangle script would wait 50. The end after 3
// frames therefore comes from the camera.
TEST(SequenceInPlayFrame, TheCameraScriptEndsTheSequenceAndGivesTheMatchModeBack) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, sequence::kOrigin, 1);
    // The first light's script sets the colour 9, 8, 7. No frame has run yet, so the load alone
    // has written it.
    EXPECT_EQ(kiln::read8(w.rdram, kLevel + camera_script::kLight1Colour), 9);
    int frames = 0;
    // The limit of 10 keeps a sequence that never ends from hanging the test; the count check
    // afterwards then fails.
    while (w.u32(kGameModeSetting) == 10 && frames < 10) {
        w.call(play_frame);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    EXPECT_EQ(w.u32(kTopModeState + mode::kRequested), 0u) << "origin 1 goes back to the front end";
    // A sequence that ends by its camera clears the cursor of every slot, unlike one interrupted
    // by A.
    for (uint32_t n = 0; n < sequence::kSlotCount; ++n) EXPECT_EQ(script_slot(w.rdram, n).cursor(), 0u);
}

TEST(SequenceInPlayFrame, OverlaysAreDrawnEachFrameUntilANewPressOfAEndsTheSequence) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, sequence::kOrigin, 1);
    w.call(play_frame);
    // The rectangle at (5, 5), 20 x 10, white.
    EXPECT_EQ(kiln::read32(w.rdram, kLists + 8), 0xFA000000u);
    // The first 8 bytes of the list are taken before the colour command at offset 8 and the
    // rectangle at 16. Its far corner is (5 + 20, 5 + 10) = (25, 15), packed in quarter pixels
    // with x from bit 14 and y from bit 2.
    EXPECT_EQ(kiln::read32(w.rdram, kLists + 16), 0xF6000000u | 25u << 14 | 15u << 2);
    w.press(0x8000);
    w.call(play_frame);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    EXPECT_NE(script_slot(w.rdram, 0).cursor(), 0u) << "an interrupted sequence leaves its slots to the next load";
}

// With the repeat flag set, the camera's end on frame 3 reloads the scripts instead of giving the
// match mode back. The reloaded camera script has used its type command (2 bytes), move (5) and
// wait (3), so its cursor stands 10 bytes in, on the closing 0.
TEST(SequenceInPlayFrame, ARepeatedFrontEndSequenceReloadsFromTheBlockInMemory) {
    SequencePlayWorld w;
    kiln::write8(w.rdram, sequence::kOrigin, 2);
    kiln::write8(w.rdram, sequence::kRepeat, 1);
    for (int frame = 0; frame < 3; ++frame) w.call(play_frame);
    EXPECT_EQ(w.u32(kGameModeSetting), 10u) << "the sequence starts again";
    // The camera script started over: it ran its type command, its move and its wait again.
    EXPECT_EQ(script_slot(w.rdram, 0).cursor(), kBlock + 4 + 10);
    EXPECT_EQ(script_slot(w.rdram, 0).type(), 0);
    // The move adds to the camera record, so without clearing it first the second run would leave
    // 2.0 here.
    EXPECT_EQ(kiln::readf32(w.rdram, sequence::kCameraRecord + camera_script::kEye), 1.0f) << "zeroed, then moved once";
}

// Adds two scripts to the block: one spawns and drives a vehicle, the other borrows an object that
// already exists. In the move command, 0x15 is followed by one byte per axis and 0x2A by two, so
// 0, 90, 0, 190 reads as 90 and 190. The vehicle script would last 5 frames, but the camera ends
// the sequence after 3, so both slots are released by the sequence's end.
TEST(SequenceInPlayFrame, AScriptedVehicleDrivesAndFiresAndABorrowedObjectGoesBack) {
    constexpr uint32_t kVehicle = 0x80480000;
    constexpr int16_t kBorrowedIndex = 50;
    // Lists link objects by index, not by address; this is the address of record 50 in the pool.
    const uint32_t borrowed = kObjPool + kObjRecordSize * kBorrowedIndex;
    std::vector<uint32_t> spawn_position;
    // Filled in by the callback during the world's construction, since the fakes must exist before
    // the load calls them. They are valid once w is built.
    kiln::testing::FakeFunction* action = nullptr;
    kiln::testing::FakeFunction* fire = nullptr;
    kiln::testing::FakeFunction* destroy = nullptr;
    // Type 12 at (1, 2, 3) firing its primary weapon; one shot after a frame; ends after 5 frames. Type
    // 33 takes the team vehicle nearest to (90, 190) and moves it there.
    SequencePlayWorld w({{8, 12, 3, 0x15, 1, 2, 3, 10, 0, 1, 0, 1, 9, 1, 1, 0, 4, 0},
                         {8, 33, 3, 0x2A, 0, 90, 0, 190, 0, 5, 1, 0, 50, 0}},
                        [&](SequencePlayWorld& v) {
                            // A team vehicle of the level at (100.5, 200.5) on the class-28 list.
                            kiln::write16(v.rdram, kObjClassListHeads + 2 * 28, static_cast<uint16_t>(kBorrowedIndex));
                            // Index 0xFFFF ends a list. The run list is therefore empty, and the
                            // borrowed object is the sole entry of its class list.
                            kiln::write16(v.rdram, kObjRunHead, 0xFFFF);
                            kiln::write32(v.rdram, borrowed + obj::kSerial, 1000);
                            kiln::write32(v.rdram, borrowed + obj::kClass, 28);
                            kiln::write16(v.rdram, borrowed + obj::kNext, 0xFFFF);
                            // The halves are deliberate: they show later how much of the position
                            // survives being given back.
                            kiln::writef32(v.rdram, borrowed + 0xC, 100.5f);
                            kiln::writef32(v.rdram, borrowed + 0x10, 200.5f);
                            // The search accepts an object that beats the best distance so far, so
                            // this must start far above the real one, here 10.5 along each axis.
                            // Left at zero, nothing would be found.
                            kiln::writef32(v.rdram, 0x80074A70, 1e9f);  // the search's starting best distance
                            kiln::write32(v.rdram, kVehicle + 0x1E0, 1);
                            kiln::write32(v.rdram, kVehicle + 0x1D0, kTankTable + kTankSize);
                            // The position is copied while the call runs, because the argument
                            // points into memory that the caller may reuse afterwards.
                            v.fake(0x8008AE04, "class4_spawn").does([&](uint8_t* r, RegisterContext* c) {
                                for (uint32_t o = 0; o < 12; o += 4)
                                    spawn_position.push_back(kiln::read32(r, kiln::arg_u32(c, 0) + o));
                                kiln::ret_u32(c, kVehicle);
                            });
                            action = &v.fake(0x8008E780, "player_action_update");
                            fire = &v.fake(0x8008C5D8, "func_8008C5D8");
                            destroy = &v.fake(0x8008B82C, "object_destroy_effects");
                        });
    kiln::write8(w.rdram, sequence::kOrigin, 1);
    EXPECT_EQ(spawn_position,
              (std::vector<uint32_t>{kiln::f32_bits(1.0f), kiln::f32_bits(2.0f), kiln::f32_bits(3.0f)}));
    bool held = false;
    // Scans every slot, so the test does not depend on which one the load gave to the vehicle.
    for (uint32_t n = 0; n < sequence::kSlotCount; ++n) held = held || script_slot(w.rdram, n).thing() == kVehicle;
    EXPECT_TRUE(held);
    // The borrowed object has already moved before the first frame, as part of the load.
    EXPECT_EQ(kiln::readf32(w.rdram, borrowed + 0xC), 90.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, borrowed + 0x10), 190.0f);
    w.call(play_frame);
    EXPECT_EQ(fire->call_count(), 1u);
    EXPECT_EQ(fire->calls()[0].args[1], 2u) << "weapon 2";
    // Counts the frame already played above, so the total of 3 matches the camera's wait.
    int frames = 1;
    while (w.u32(kGameModeSetting) == 10 && frames < 10) {
        w.call(play_frame);
        ++frames;
    }
    EXPECT_EQ(frames, 3) << "the camera still ends the sequence";
    // One call during the load plus one in each of the 3 frames makes 4.
    EXPECT_EQ(action->call_count(), 4u) << "the load's call and each of three frames";
    EXPECT_EQ(action->calls()[0].args[0], kVehicle);
    // The sequence's end released both slots: the vehicle destroyed, the team vehicle back in place.
    ASSERT_EQ(destroy->call_count(), 1u);
    EXPECT_EQ(destroy->calls()[0].args[0], kVehicle);
    // The place given back is in whole units: 100.5 returns as 100 and 200.5 as 200.
    EXPECT_EQ(kiln::readf32(w.rdram, borrowed + 0xC), 100.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, borrowed + 0x10), 200.0f);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
}

}  // namespace
}  // namespace game
