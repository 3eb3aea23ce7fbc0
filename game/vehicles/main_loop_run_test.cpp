// Three vehicles in a match run by the real main loop for 300 frames of play: the front end's stand-in
// starts a match whose set-up places two pad-driven vehicles (players 0 and 1) and one computer vehicle;
// the real object passes run the vehicle code and everything it reaches in every frame (the mover, the
// ground contact and the cells among them), the match loads the synthetic cartridge's level 3, opens
// on its pages and plays under its HUD, the pads drive and fire on a script, a shot hits the
// computer vehicle and player 1 destroys his own vehicle. The run's outcome is checked in the records.
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "controller/controller.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "match/match_state.hpp"
#include "match/tank_views.hpp"
#include "motion/motion_test_world.hpp"
#include "screens/screens.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "system/host_hooks.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/game_world.hpp"
#include "testing/world_builders.hpp"
#include "vehicles/vehicle_world.hpp"
#include "video/video_state.hpp"
#include "views/cameras.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Names = std::vector<std::string>;

struct LeaveLoop {};

// What this world cannot run and fakes: the start-up and the frame and controller hand-shakes, which
// wait on the host's threads and queues (the controller's, below, reads the test's pad script); the
// match set-up, which follows the test's script.
constexpr std::pair<uint32_t, const char*> kNeighbours[] = {
    {0x8009D270, "game_init"},           {0x80079FF0, "gfx_frame_begin"},     {0x8007A0A0, "gfx_frame_end"},
    {0x800A1384, "gfx_wait_tasks_idle"}, {0x800A7D70, "match_setup_players"},
};

struct FlowWorld : testing::CellWorld {
    FlowWorld() : yield(HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {}) {
        // The cartridge's initialised data (the HUD's and the opening pages' screens, the texts, the
        // fonts) where the runtime's section load puts it at the game start; what the test plants
        // below goes over it.
        const std::vector<uint8_t> image = testing::make_cartridge();
        for (uint32_t at = kCodeVram; at < kBssClearStart; ++at)
            kiln::write8(rdram, at, image[kCodeRom + (at - kCodeVram)]);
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
        call(video_init);
        for (auto [vram, name] : kNeighbours) fake(vram, name);
        // Of the start-up, whose audio, video and controller threads the host runs, the music's state
        // as the audio start-up leaves it: the match's music loads into its buffers.
        fake(0x8009D270, "game_init").does([](uint8_t* r, RegisterContext* c) {
            kiln::call(r, c, music_state_init, {music::kState});
        });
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
        // The level: three tanks on three teams with no goal reached; tanks 0 and 1 are players with
        // a pad-driven vehicle each, tank 2 has one computer vehicle.
        const kiln::RecordView type{rdram, vehicle_type_at(2)};
        type.set_u16(vtype::kBaseHp, 200);
        type.set_u32(vtype::kGunAmmo, 40);
        type.set_u32(vtype::kRefire, 30);
        type.set_u32(vtype::kDamage, 40);
        type.set_u32(vtype::kGunSound, 7);
        // The mover: mass 10, top speed 2 a unit of frame step reached in 2 and lost in 4, a gravity of 1
        // and landings that stop dead.
        const uint32_t mover = vehicle_type_at(2) + vtype::kMoverParams;
        kiln::write16(rdram, mover, 10);
        for (auto [off, value] : {std::pair{0x04u, 2.0f}, {0x08u, 1.0f}, {0x0Cu, 0.5f}, {0x10u, 1.0f}, {0x18u, 0.0f}}) {
            kiln::writef32(rdram, mover + off, value);
        }
        kiln::writef32(rdram, 0x80071A0C, 2147483648.0f);
        testing::plant_motion_constants(rdram);
        kiln::writef32(rdram, 0x80071F18, 80.0f);
        kiln::writef32(rdram, 0x80071F2C, 80.0f);
        kiln::writef32(rdram, 0x80071F84, 2.0f);
        for (uint32_t phase = 0; phase < 5; ++phase) kiln::write8(rdram, kObjPhaseEnable + kObjClasses * phase + 4, 1);
        fake(0x800A7D70, "match_setup_players").does([this](uint8_t* r, RegisterContext* c) {
            kiln::write8(r, kTankCount, 3);
            for (uint32_t t = 0; t < 3; ++t) {
                const kiln::RecordView tank{r, tank_at(t)};
                tank.set_u32(tank::kTeam, team_at(t));
                tank.set_u8(vtank::kIndex, static_cast<uint8_t>(t));
                tank.set_f32(vtank::kHpFactor, 1.0f);
                tank.set_f32(vtank::kSpeedFactor, 1.0f);
                tank.set_f32(vtank::kDamageFactor, 1.0f);
                tank.set_f32(vtank::kRefireFactor, 1.0f);
                tank.set_u8(vtank::kInputEnabled, 1);
                tank.set_u32(vtank::kPrimaryMask, 0x8000);
                // The tank's row of the start table: five places in a line from where its vehicle starts.
                const uint32_t row = 0x9FE02000 + 0x40 * t;
                for (uint32_t place = 0; place < 5; ++place) {
                    kiln::writef32(r, row + 12 * place, 1000.0f * static_cast<float>(t));
                    kiln::writef32(r, row + 12 * place + 4, 200.0f * static_cast<float>(place));
                    kiln::write16(r, row + 12 * place + 8, 0);
                    kiln::write8(r, row + 12 * place + 0xA, 0);
                }
                tank.set_u32(tank::kStartRow, row);
            }
            // Each tank's view camera on a mount 200 behind and 100 above what it follows, as the match
            // set-up leaves it.
            const uint32_t mount = 0x9FE01000;
            for (uint32_t i = 0; i < 6; ++i)
                kiln::writef32(r, mount + 4 * i, i == 1 ? -200.0f : i == 2 ? 100.0f : 0.0f);
            for (uint32_t t = 0; t < 3; ++t)
                kiln::call(r, c, camera_init_view, {tank_at(t) + tank::kCamera, mount, 0, 0});
            const uint32_t request = 0x9FE00000;
            for (uint32_t t = 0; t < 3; ++t) {
                for (uint32_t off = 0; off < spawn::kSize; off += 4) kiln::write32(r, request + off, 0);
                kiln::writef32(r, request + spawn::kPosition, 1000.0f * static_cast<float>(t));
                kiln::write8(r, request + spawn::kTank, static_cast<uint8_t>(t));
                kiln::write32(r, request + spawn::kType, 2);
                kiln::write32(r, request + spawn::kKind, t < 2 ? 0 : 1);
                kiln::write32(r, request + spawn::kFlags, t < 2 ? vflag::kPad : 0);
                vehicles.push_back(kiln::call_u32(r, c, class4_spawn, {request}));
            }
        });
        // The sounds and the rumble are counted on their way to the real routines.
        fake(vcall::kLoopingSfxUpdate, "looping_sfx_update").does(looping_sfx_update);
        fake(vcall::kRumbleRequest, "rumble_request").does(rumble_request);
        fake(vcall::kSfxPlayAt, "sfx_play_at").does(sfx_play_at);
        // What the vehicles hand the tank views is counted on its way to the real routine.
        fake(0x800A929C, "tank_vehicle_lost").does(tank_vehicle_lost);
        // Player 0 drives at full throttle and fires every 40 frames of play; player 1 destroys his
        // own vehicle on play frame 250 by holding all four C buttons. The pads reach the game as the
        // controller thread's read leaves them (the last read kept as the previous one), and the game's
        // own reads, counted, take them from there.
        for (uint32_t p = 0; p < 4; ++p) kiln::write32(rdram, kPlayerPortMap + 4 * p, p < 2 ? p : 0xFFFFFFFF);
        fake(0x80098B40, "controller_wait_read").does([this](uint8_t* r, RegisterContext*) {
            for (uint32_t i = 0; i < 4 * kPadRecordSize; i += 2)
                kiln::write16(r, kPadPrevRecords + i, kiln::read16(r, kPadRecords + i));
            const bool firing = play_frames % 40 == 0;
            kiln::write16(r, kPadRecords, firing ? 0x8000 : 0);
            kiln::write8(r, kPadRecords + 2, 0);
            kiln::write8(r, kPadRecords + 3, 80);
            kiln::write16(r, kPadRecords + kPadRecordSize, play_frames == 250 ? 0x000F : 0);
            kiln::write32(r, kControllerReadRequest, 0);
        });
        fake(0x80098250, "input_read_player_merged").does(input_read_player_merged);
        fake(0x800BF80C, "frontend_frame").does([this](uint8_t* r, RegisterContext*) {
            if (++frontend_frames == 2) throw LeaveLoop{};
            kiln::write32(r, kGameModeSetting, 2);
            kiln::write8(r, kPlayerCountSetting, 1);
            kiln::write32(r, kTopModeState + mode::kRequested, 1);
            kiln::write32(r, kSubModeState + mode::kRequested, 7);
        });
        // Play frames are counted; a shot hits the computer vehicle between frames 149 and 150, and
        // the run leaves the loop after 300 frames of play.
        fake(0x8007A0A0, "gfx_frame_end").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t top = kiln::read32(r, kTopModeState + mode::kCurrent);
            const uint32_t sub = kiln::read32(r, kSubModeState + mode::kCurrent);
            Names names = fakes.call_names();
            const Names frame(names.begin() + static_cast<long>(logged), names.end());
            logged = names.size();
            for (uint32_t n = 0; n < ui::kSlotCount; ++n) screens_seen.insert(ui_slot(r, n).screen());
            if (top != 1 || sub != 3) return;
            ++play_frames;
            play[play_frames] = frame;
            const uint32_t followed = kiln::read32(r, tank_at(1) + tank::kFollowed);
            followed_by_1[play_frames] = followed != 0 ? kiln::read32(r, followed + 4) : 0;
            if (play_frames == 149) {
                const uint32_t shot = 0x80224EF0 + 68 * 1000;
                const uint32_t hit = 0x9FE00200;
                kiln::write32(r, shot + 4, 37);
                kiln::write32(r, hit + 0x10, 60);
                kiln::write32(r, hit + 0x14, tank_at(0));
                kiln::write32(r, static_cast<uint32_t>(c->r29) + 0x10, 0x9FE00300);
                kiln::call(r, c, class4_event, {kiln::read32(r, vehicles[2]), shot, 0, hit, 0x9FE00300});
            }
            if (play_frames == 300) throw LeaveLoop{};
        });
    }
    testing::ScopedHostHook yield;
    testing::FakeCartridge cart;
    uint64_t now = 0;
    int frontend_frames = 0;
    size_t logged = 0;
    int play_frames = 0;
    std::vector<uint32_t> vehicles;
    std::map<int, Names> play;
    std::set<uint32_t> screens_seen;        // every screen a slot held at the end of a frame
    std::map<int, uint32_t> followed_by_1;  // the class of what player 1's view follows, by frame of play
};

size_t count_of(const Names& frame, const std::string& name) {
    return static_cast<size_t>(std::count(frame.begin(), frame.end(), name));
}

TEST(VehicleMainLoop, ThreeVehiclesPlayThreeHundredFramesThroughTheRealLoop) {
    FlowWorld w;
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    ASSERT_EQ(w.play_frames, 300);
    ASSERT_EQ(w.vehicles.size(), 3u);
    const Vehicle player0{{w.rdram, w.vehicles[0]}};
    const Vehicle player1{{w.rdram, w.vehicles[1]}};
    const Vehicle computer_vehicle{{w.rdram, w.vehicles[2]}};
    // The set-up places them at y = 0.
    // Every frame of play reads each player's pad once, player 1's until he is lost and again once his
    // choice of the next vehicle is up.
    for (int frame : {1, 100, 250, 298, 299})
        EXPECT_EQ(count_of(w.play[frame], "input_read_player_merged"), 2u) << frame;
    for (int frame : {252, 297}) EXPECT_EQ(count_of(w.play[frame], "input_read_player_merged"), 1u) << frame;

    // Player 0 drove all the time through the real movement, straight along y and on the ground; player 1
    // stood still until he was lost.
    EXPECT_EQ(player0.f32(veh::kX), 0.0f);
    EXPECT_GT(std::fabs(player0.f32(veh::kY)), 300.0f);
    EXPECT_LT(std::fabs(player0.f32(veh::kY)), 4000.0f) << "still on the ground";
    EXPECT_EQ(player0.f32(veh::kX + 8), 10.0f) << "on top of the ground";
    EXPECT_EQ(player1.f32(veh::kX), 1000.0f);
    EXPECT_EQ(player1.f32(veh::kY), 0.0f);
    // Frame k of play runs with k - 1 frames counted: player 0 fires in frames 41 to 281, 7 times, each
    // with a rumble of its pad.
    EXPECT_EQ(player0.u16(veh::kAmmo + 2), 40 - 7);
    EXPECT_EQ(count_of(w.play[41], "rumble_request"), 1u);
    EXPECT_EQ(count_of(w.play[40], "rumble_request"), 0u);

    // The level is the cartridge's: level 3's one area, its start table's first place in a corner.
    const uint32_t block = kiln::read32(w.rdram, kNodeTable);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(kiln::read8(w.rdram, block + level_block::kAreaCount), 1u);
    EXPECT_EQ(kiln::readf32(w.rdram, block + level_block::kStartTable), -2500.0f);
    // The match opened on the cartridge's page of the level's title and the mode's subtitle, and play
    // ran under its one-view HUD and radar.
    for (uint32_t screen :
         {testing::cartridge::kInfoScreen, testing::cartridge::kOneViewScreen, testing::cartridge::kRadarScreen})
        EXPECT_TRUE(w.screens_seen.contains(screen)) << std::hex << screen;

    EXPECT_EQ(computer_vehicle.s32(veh::kHp), 200 - 60) << "the shot between frames 149 and 150";

    // Player 1 destroys his own vehicle in frame 251: the tank's views learn it once, the vehicle is
    // released and two vehicles stay in use.
    EXPECT_EQ(count_of(w.play[251], "tank_vehicle_lost"), 1u);
    // His view follows the place-holder of his vehicle for its 46 updates, then the choice it makes.
    EXPECT_EQ(w.followed_by_1[251], 3u);
    EXPECT_EQ(w.followed_by_1[296], 3u);
    EXPECT_EQ(w.followed_by_1[297], 6u);
    EXPECT_FALSE(player1.has(vflag::kInUse));
    EXPECT_TRUE(player0.has(vflag::kInUse));
    EXPECT_TRUE(computer_vehicle.has(vflag::kInUse));
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 2);
    EXPECT_EQ(kiln::read16(w.rdram, vehicle_tank_at(1) + vtank::kLosses), 1);
}

}  // namespace
}  // namespace game
