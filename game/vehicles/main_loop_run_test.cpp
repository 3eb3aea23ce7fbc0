// A match started from the front end and run by the real main loop for 300 frames of play: player 0
// presses Start on the cartridge's title and A on its game-mode menu, and the match the settings name
// (players 0 and 1 at their pads, one computer side, the cartridge's level 3) starts as the game starts
// one, through the real match start and players' set-up. The real object passes run the vehicle code
// and everything it reaches in every frame (the mover, the ground contact, the cells, the computer's
// vehicle makers and drivers among them); the match opens on its pages and plays under its HUD of two
// views, the pads drive and fire on a script and player 1 destroys his own vehicle. The run's outcome
// is checked in the records.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "match/tank_views.hpp"
#include "motion/motion.hpp"
#include "screens/frontend.hpp"
#include "screens/screens.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/game_world.hpp"
#include "testing/world_builders.hpp"
#include "vehicles/vehicle_world.hpp"
#include "video/video_state.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

using Names = std::vector<std::string>;

struct LeaveLoop {};

// The pads' buttons as the controller read leaves them.
constexpr uint16_t kA = 0x8000, kStart = 0x1000, kAllC = 0x000F;
constexpr int8_t kFullThrottle = 80;
constexpr uint32_t kMenuFrames = 60;                   // the front end's frames the run may take to start the match
constexpr float kGroundTop = 10.0f;                    // the cartridge's flat ground
constexpr uint32_t kHumanSide = 2, kComputerSide = 1;  // the menus' kinds of a side
constexpr uint32_t kDefaultPreset = 0x8011B1A4;        // pairs of an action's label and its button's
constexpr uint32_t kFireLabel = 0x8011A8D4;            // the primary weapon's, where the control map starts
constexpr uint32_t kActionTable = 0x8011B124;          // {label, u16 slot}: slot 0 is the primary weapon
constexpr uint32_t kButtonTable = 0x8011B0D4;          // {buttons, label}
constexpr uint32_t kPanelScreens[] = {0x8011EEB8, 0x8011EF58};  // players 0 and 1's, of two players
constexpr uint32_t kTwoViewScreens[] = {0x8011E0E4, 0x8011E1E4};
constexpr uint32_t kHudListBefore = 0xE4;  // a two-view HUD list starts this far before its screen
constexpr uint32_t kHudListBytes = 0xE0;   // thirteen elements and the end, as the one-view HUD's
constexpr int kLostFrame = 250;            // the play frame player 1 destroys his vehicle

// What this world cannot run and fakes: the start-up's threads (the audio's, the controllers' and the
// scheduler's, which the host runs) and the frame hand-shakes, which wait on the host's threads and
// queues; the controller read, below, is the test's pad script.
constexpr std::pair<uint32_t, const char*> kNeighbours[] = {
    {0x80097560, "audio_init"},      {0x800985A0, "controller_init"}, {0x800A1150, "game_scheduler_create"},
    {0x80079FF0, "gfx_frame_begin"}, {0x8007A0A0, "gfx_frame_end"},   {0x800A1384, "gfx_wait_tasks_idle"},
};

// One vehicle as a frame of play ends.
struct Seen {
    uint32_t tank;
    float x, y, z;
    uint16_t ground;  // the corners touching the ground
    uint16_t ammo;    // of the primary weapon
};

struct FlowWorld : testing::CellWorld {
    FlowWorld() : yield(HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {}) {
        // The cartridge's initialised data (the front end's and the match's screens, the texts, the
        // fonts, the match settings, the vehicle types) where the runtime's section load puts it at the
        // game start; what the test plants below goes over it.
        const std::vector<uint8_t> image = testing::make_cartridge();
        for (uint32_t at = kGameEntry; at < kBssClearStart; ++at)
            kiln::write8(rdram, at, image[kCodeRom + (at - kGameEntry)]);
        cart.put(0, image);
        cart.install(fakes);
        // Host stand-ins: the message queues, whose blocking waits the host's threads answer at once
        // and whose polls find nothing; the serial bus, which answers with standard pads in ports 0
        // and 1, the ones the script drives.
        fake(0x8010D880, "osRecvMesg").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_s32(c, kiln::arg_u32(c, 2) == 0 ? -1 : 0);
        });
        fake(0x80103134, "osContGetQuery").does([](uint8_t* r, RegisterContext*) {
            for (uint32_t port = 0; port < 4; ++port) {
                kiln::write16(r, kContStatus + 4 * port, port < 2 ? 0x0005 : 0);
                kiln::write8(r, kContStatus + 4 * port + 2, 0);
                kiln::write8(r, kContStatus + 4 * port + 3, port < 2 ? 0 : 0x08);
            }
        });
        fake(0x80111AF0, "osViSetSpecialFeatures");
        for (auto [vram, name] : kNeighbours) fake(vram, name);
        // What the start-up's threads leave: the music's state as the audio start-up does (the front
        // end's and the match's music load into its buffers), an NTSC console's TV type, and the
        // controller set-up's two standard pads, players 0 and 1 on ports 0 and 1.
        fake(0x80097560, "audio_init").does([](uint8_t* r, RegisterContext* c) {
            kiln::call(r, c, music_state_init, {music::kState});
        });
        kiln::write32(rdram, kTvType, 1);
        kiln::write32(rdram, kControllerCount, 2);
        for (uint32_t p = 0; p < 4; ++p) kiln::write32(rdram, kPlayerPortMap + 4 * p, p < 2 ? p : 0xFFFFFFFF);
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
        kiln::write64(rdram, kClockRate, 46875000);
        // The frame step is the frame's microseconds x scale / divisor: 1 for the 33,333 of each frame.
        kiln::writef32(rdram, 0x80072484, 1.0f);
        kiln::writef32(rdram, 0x80072488, 33333.0f);
        kiln::writef32(rdram, 0x800724C8, 1.0f);
        kiln::writef32(rdram, 0x800724CC, 1.0f);
        // The view cameras' constants, as the cameras' own tests plant them, and their default mount,
        // 200 behind and 100 above what they follow, looking at it; the cartridge does not hold them yet.
        constexpr std::pair<uint32_t, float> kCameraConstants[] = {
            {0x80072B30, 1.0f}, {0x80072B50, 30.0f}, {0x80072B54, 0.0f},  {0x80072B58, 0.75f}, {0x80072B60, 1.0f},
            {0x80072B68, 0.0f}, {0x80072B6C, 2.0f},  {0x80072B70, 0.0f},  {0x80072B74, 64.0f}, {0x80072B78, 1.0f},
            {0x80072B7C, 1.0f}, {0x80072B80, 2.0f},  {0x80072B84, 0.25f}, {0x80072B90, 1.0f},  {0x80072B94, 2.0f},
        };
        for (auto [at, value] : kCameraConstants) kiln::writef32(rdram, at, value);
        kiln::testing::plant_floats(rdram, kMountDefault, {0.0f, -200.0f, 100.0f, 0.0f, 0.0f, 0.0f});
        // The controls of the preset the start-up gives every pad: its first action, the primary
        // weapon's (the label the control map starts from), on A. The cartridge's presets name no
        // action or button the game knows yet.
        {
            const uint32_t button_label = kiln::read32(rdram, kDefaultPreset + 4);
            kiln::write32(rdram, kDefaultPreset, kFireLabel);
            kiln::testing::plant_words(rdram, kActionTable, {kFireLabel, 0, 0, 0xFFFF0000});
            kiln::testing::plant_words(rdram, kButtonTable, {kA, button_label, 0, 0});
        }
        // The players' panels, which the vehicle choice opens once a vehicle is lost: two elements that
        // draw nothing (kind 1), the second the content the game puts in, and no input masks or
        // handlers; each list and its records follow the screen record, before the next panel's. And
        // the HUD of two views, one screen per view, laid out as the one-view HUD is. The cartridge
        // does not hold them yet.
        const uint32_t colours = kiln::read32(rdram, testing::cartridge::kTitleScreen + 8);
        for (uint32_t panel : kPanelScreens) {
            const uint32_t list = panel + 0x20, masks = list + 0x30, handlers = masks + 0x1C;
            for (uint32_t at = list; at < handlers + 0x14; at += 4) kiln::write32(rdram, at, 0);
            kiln::write8(rdram, list, 1);
            kiln::write8(rdram, list + 0x10, 1);
            const uint32_t words[] = {0, list, colours, masks, handlers, 0, 0};
            for (uint32_t i = 0; i < 7; ++i) kiln::write32(rdram, panel + 4 * i, words[i]);
        }
        for (uint32_t screen : kTwoViewScreens) {
            const uint32_t list = screen - kHudListBefore;
            for (uint32_t at = 0; at < kHudListBytes; at += 4)
                kiln::write32(rdram, list + at, kiln::read32(rdram, testing::cartridge::kOneViewElements + at));
            for (uint32_t i = 0; i < 7; ++i)
                kiln::write32(rdram, screen + 4 * i, kiln::read32(rdram, testing::cartridge::kOneViewScreen + 4 * i));
            kiln::write32(rdram, screen + 4, list);
        }
        // The match the menus leave set: players 0 and 1 at their pads on teams 0 and 1, one computer
        // side on team 2, the fourth place empty, every side fielding the first roster entry, on the
        // cartridge's level. The game-mode menu opens on the battle, which its A starts.
        kiln::write8(rdram, kPlayerCountSetting, 2);
        kiln::write32(rdram, kLevelSetting, testing::cartridge::kLevel);
        for (uint32_t k = 0; k < 4; ++k) {
            kiln::write32(rdram, kSlotKindSetting + 4 * k, k < 2 ? kHumanSide : k == 2 ? kComputerSide : 0);
            kiln::write32(rdram, kSlotTeamSetting + 4 * k, k + 1);
            kiln::write32(rdram, frontend::kOptionWords + 4 * k, 1);
            kiln::write32(rdram, kSlotValueSetting + 4 * k, 0);
        }
        // The sounds and the rumble are counted on their way to the real routines.
        fake(kLoopingSfxUpdate, "looping_sfx_update").does(looping_sfx_update);
        fake(kRumbleRequest, "rumble_request").does(rumble_request);
        fake(kSfxPlayAt, "sfx_play_at").does(sfx_play_at);
        // What the vehicles hand the tank views is counted on its way to the real routine.
        fake(0x800A929C, "tank_vehicle_lost").does(tank_vehicle_lost);
        // The pads reach the game as the controller thread's read leaves them (the last read kept as the
        // previous one), and the game's own reads, counted, take them from there. In the front end
        // player 0 presses Start on the title and A on the game-mode menu; on the match's opening pages
        // he presses A now and then; in play he drives at full throttle and fires every 40 frames, and
        // player 1 destroys his own vehicle on play frame 250 by holding all four C buttons.
        fake(0x80098B40, "controller_wait_read").does([this](uint8_t* r, RegisterContext*) {
            for (uint32_t i = 0; i < 4 * kPadRecordSize; i += 2)
                kiln::write16(r, kPadPrevRecords + i, kiln::read16(r, kPadRecords + i));
            const uint32_t top = kiln::read32(r, kTopModeState + mode::kCurrent);
            const uint32_t sub = kiln::read32(r, kSubModeState + mode::kCurrent);
            uint16_t buttons[2] = {0, 0};  // ports 0 and 1
            int8_t stick = 0;
            if (top == 0) {
                if (frames >= 5 && frames < 8) buttons[0] = kStart;
                if (frames >= 20 && frames < 23) buttons[0] = kA;
            } else if (sub == 7) {
                if (frames % 8 < 3) buttons[0] = kA;
            } else if (sub == 3) {
                buttons[0] = play_frames % 40 == 0 ? kA : 0;
                buttons[1] = play_frames == kLostFrame ? kAllC : 0;
                stick = kFullThrottle;
            }
            for (uint32_t p = 0; p < 2; ++p) {
                kiln::write16(r, kPadRecords + kPadRecordSize * p, buttons[p]);
                kiln::write8(r, kPadRecords + kPadRecordSize * p + 2, 0);
                kiln::write8(r, kPadRecords + kPadRecordSize * p + 3, static_cast<uint8_t>(p == 0 ? stick : 0));
            }
            kiln::write32(r, kControllerReadRequest, 0);
        });
        fake(0x80098250, "input_read_player_merged").does(input_read_player_merged);
        // Frames are counted and play frames recorded; the run leaves the loop after 300 frames of
        // play, or when the front end has not started the match in its time.
        fake(0x8007A0A0, "gfx_frame_end").does([this](uint8_t* r, RegisterContext*) {
            ++frames;
            const uint32_t top = kiln::read32(r, kTopModeState + mode::kCurrent);
            const uint32_t sub = kiln::read32(r, kSubModeState + mode::kCurrent);
            Names names = fakes.call_names();
            const Names frame(names.begin() + static_cast<long>(logged), names.end());
            logged = names.size();
            for (uint32_t n = 0; n < ui::kSlotCount; ++n) screens_seen.insert(ui_slot(r, n).screen());
            if (top == 0 && frames > kMenuFrames) throw LeaveLoop{};
            if (top != 1 || sub != 3) return;
            ++play_frames;
            play[play_frames] = frame;
            const uint32_t followed = kiln::read32(r, tank_at(1) + tank::kFollowed);
            followed_by_1[play_frames] = followed != 0 ? kiln::read32(r, followed + 4) : 0;
            for (uint32_t i = 0; i < kVehicleRecords; ++i) {
                const Vehicle v{{r, vehicle_at(i)}};
                if (!v.has(vflag::kInUse)) continue;
                seen[play_frames][vehicle_at(i)] = {v.u32(veh::kTank),
                                                    v.f32(veh::kX),
                                                    v.f32(veh::kY),
                                                    v.f32(veh::kZ),
                                                    v.u16(veh::kMover + motion::kGroundBits),
                                                    v.u16(veh::kAmmo + 2 * v.u32(veh::kPrimary))};
            }
            if (play_frames == 300) throw LeaveLoop{};
        });
    }
    testing::ScopedHostHook yield;
    testing::FakeCartridge cart;
    uint64_t now = 0;
    uint32_t frames = 0;  // passes of the main loop
    size_t logged = 0;
    int play_frames = 0;
    std::map<int, Names> play;
    std::map<int, std::map<uint32_t, Seen>> seen;  // the vehicles in use, by frame of play
    std::set<uint32_t> screens_seen;               // every screen a slot held at the end of a frame
    std::map<int, uint32_t> followed_by_1;         // the class of what player 1's view follows
};

size_t count_of(const Names& frame, const std::string& name) {
    return static_cast<size_t>(std::count(frame.begin(), frame.end(), name));
}

// The vehicles of a tank among those seen in a frame.
std::vector<uint32_t> vehicles_of(const std::map<uint32_t, Seen>& frame, uint32_t tank) {
    std::vector<uint32_t> found;
    for (const auto& [v, seen] : frame)
        if (seen.tank == tank) found.push_back(v);
    return found;
}

// The place of the tank's start row that (x, y) stands on, or -1.
int start_place(const uint8_t* rdram, uint32_t tank, float x, float y) {
    const uint32_t row = kiln::read32(rdram, tank + tank::kStartRow);
    for (int place = 0; place < 5; ++place) {
        const uint32_t at = row + 12 * static_cast<uint32_t>(place);
        if (kiln::readf32(rdram, at) == x && kiln::readf32(rdram, at + 4) == y) return place;
    }
    return -1;
}

bool on_ground(const Seen& s) { return s.z == kGroundTop && (s.ground & 0xF) != 0; }

TEST(VehicleMainLoop, ThreeVehiclesPlayThreeHundredFramesThroughTheRealLoop) {
    FlowWorld w;
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    // Start on the title opened the game-mode menu, whose A started the match the settings name.
    ASSERT_EQ(w.play_frames, 300) << "the front end did not start the match";
    for (uint32_t screen : {testing::cartridge::kTitleScreen, testing::cartridge::kModeMenuScreen})
        EXPECT_TRUE(w.screens_seen.contains(screen)) << std::hex << screen;
    EXPECT_EQ(kiln::read8(w.rdram, kTankCount), 3);
    EXPECT_EQ(kiln::read8(w.rdram, kPlayerCount), 2);
    for (uint32_t t = 0; t < 3; ++t) {
        EXPECT_EQ(kiln::read32(w.rdram, tank_at(t) + tank::kTeam), team_at(t)) << t;
        EXPECT_EQ((kiln::read8(w.rdram, tank_at(t) + tank::kFlags) & tank::kPlayerSide) != 0, t < 2) << t;
    }

    // Each player's vehicle starts on the first place of his side's start row, driven by his pad.
    uint32_t players[2] = {};
    for (uint32_t t = 0; t < 2; ++t) {
        const std::vector<uint32_t> first = vehicles_of(w.seen[1], tank_at(t));
        ASSERT_EQ(first.size(), 1u) << t;
        players[t] = first[0];
        const Seen& s = w.seen[1][first[0]];
        EXPECT_EQ(start_place(w.rdram, tank_at(t), s.x, s.y), 0) << t;
        EXPECT_TRUE(Vehicle({w.rdram, first[0]}).has(vflag::kPad)) << t;
    }
    const uint32_t v0 = players[0], v1 = players[1];
    const Seen start0 = w.seen[1][v0], start1 = w.seen[1][v1];
    // The computer side's makers put out a vehicle on a place of its row within the first frames.
    uint32_t computer = 0;
    int made_in = 0;
    for (int f = 1; f <= 10 && computer == 0; ++f) {
        const std::vector<uint32_t> made = vehicles_of(w.seen[f], tank_at(2));
        if (made.empty()) continue;
        ASSERT_EQ(made.size(), 1u);
        computer = made[0];
        made_in = f;
    }
    ASSERT_NE(computer, 0u) << "the computer side fielded no vehicle";
    const Seen made = w.seen[made_in][computer];
    EXPECT_GE(start_place(w.rdram, tank_at(2), made.x, made.y), 0);
    EXPECT_FALSE(Vehicle({w.rdram, computer}).has(vflag::kPad));

    // Full throttle drives player 0's vehicle straight ahead (its start heading is along y) between
    // his shots, and player 1's, whose pad is idle, stays where it started; once they have landed
    // from their start they stay on the ground.
    EXPECT_EQ(w.seen[39][v0].x, start0.x);
    EXPECT_GT(w.seen[39][v0].y - w.seen[14][v0].y, 10.0f);
    for (int f = 20; f <= 300; ++f) EXPECT_TRUE(on_ground(w.seen[f][v0])) << f;
    for (int f = 20; f <= kLostFrame; ++f) {
        EXPECT_TRUE(on_ground(w.seen[f][v1])) << f;
        EXPECT_EQ(w.seen[f][v1].x, start1.x) << f;
        EXPECT_EQ(w.seen[f][v1].y, start1.y) << f;
    }
    // A fires the primary weapon: frame k of play runs with k - 1 frames counted, so player 0 fires in
    // frames 41 to 281, seven times, each shot with one rumble of his pad.
    for (int f = 1; f <= 300; ++f) {
        EXPECT_EQ(count_of(w.play[f], "rumble_request"), f % 40 == 1 && f > 1 ? 1u : 0u) << f;
        EXPECT_EQ(w.seen[f][v0].ammo, start0.ammo - (f - 1) / 40) << f;
    }
    EXPECT_EQ(w.seen[300][v0].ammo, start0.ammo - 7);
    // The computer drives its vehicle, on the ground.
    EXPECT_GT(std::hypot(w.seen[300][computer].x - made.x, w.seen[300][computer].y - made.y), 100.0f);
    for (int f = 20; f <= 300; ++f) EXPECT_TRUE(on_ground(w.seen[f][computer])) << f;

    // Every frame of play reads each player's pad twice, player 1's until he is lost and again once
    // his choice of the next vehicle is up.
    for (int frame : {1, 100, 250, 251, 298, 299})
        EXPECT_EQ(count_of(w.play[frame], "input_read_player_merged"), 4u) << frame;
    for (int frame : {252, 297}) EXPECT_EQ(count_of(w.play[frame], "input_read_player_merged"), 3u) << frame;

    // Holding the four C buttons destroys player 1's vehicle in frame 251: the tank's views learn it
    // once, the vehicle is released and two stay in use. His view follows his vehicle, then the
    // place-holder for its 46 updates, then the choice it makes.
    for (int f = 1; f <= 300; ++f) EXPECT_EQ(count_of(w.play[f], "tank_vehicle_lost"), f == 251 ? 1u : 0u) << f;
    EXPECT_FALSE(w.seen[251].contains(v1));
    EXPECT_EQ(w.followed_by_1[250], 4u);
    EXPECT_EQ(w.followed_by_1[251], 3u);
    EXPECT_EQ(w.followed_by_1[296], 3u);
    EXPECT_EQ(w.followed_by_1[297], 6u);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 2);
    EXPECT_EQ(kiln::read16(w.rdram, vehicle_tank_at(1) + vtank::kLosses), 1);
    EXPECT_EQ(kiln::read16(w.rdram, vehicle_tank_at(0) + vtank::kLosses), 0);

    // The level is the cartridge's: level 3's one area, its start table's first place in a corner.
    const uint32_t block = kiln::read32(w.rdram, kNodeTable);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(kiln::read8(w.rdram, block + level_block::kAreaCount), 1u);
    EXPECT_EQ(kiln::readf32(w.rdram, block + level_block::kStartTable), -2500.0f);
    // The match opened on the cartridge's page of the level's title and the mode's subtitle, and play
    // ran under the HUD of two views and the radar.
    for (uint32_t screen :
         {testing::cartridge::kInfoScreen, kTwoViewScreens[0], kTwoViewScreens[1], testing::cartridge::kRadarScreen})
        EXPECT_TRUE(w.screens_seen.contains(screen)) << std::hex << screen;
}

}  // namespace
}  // namespace game
