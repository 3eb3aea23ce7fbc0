// The synthetic cartridge's records as the game's own routines take them in.
#include "testing/cartridge.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "effects/flashes.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "level_objects/class29.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "match/vehicle_choice.hpp"
#include "match/vehicle_spawners.hpp"
#include "objects/bases.hpp"
#include "objects/carried.hpp"
#include "objects/object_pool.hpp"
#include "objects/turret.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/screens.hpp"
#include "soak/list_reads.hpp"
#include "sound/api.hpp"
#include "sound/game_sound.hpp"
#include "sound/helpers.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_constants.hpp"
#include "sprites/sprites.hpp"
#include "state/match_state.hpp"
#include "system/matrix.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_match_world.hpp"
#include "testing/interpreted_frame.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"
#include "vehicles/vehicle_records.hpp"
#include "video/video_state.hpp"
#include "views/cameras.hpp"
#include "views/views.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

uint32_t rom_u32(const std::vector<uint8_t>& image, uint32_t at) {
    return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
           static_cast<uint32_t>(image[at + 2]) << 8 | image[at + 3];
}

TEST(Cartridge, EverySoundOfTheInstalledEffectSetPlaysASampleOfTheEffectsBank) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The set as the game loads it, then installed by the game's routine, which turns its offsets into
    // addresses in place.
    for (uint32_t at = 0; at < 0x1000; at += 4)
        kiln::write32(rdram, game_sound::kEffectSet + at, rom_u32(image, kEffectSetRom + at));
    kiln::call(rdram, ctx, snd_effect_set_install, {game_sound::kEffectSet});
    const uint32_t waves = rom_u32(image, kSfxBankRom + sound::bank::kCount);
    const uint32_t instruments = kiln::read32(rdram, game_sound::kEffectSet + sound::fxset::kInstruments);
    const uint32_t sounds = kiln::read32(rdram, game_sound::kEffectSet + sound::fxset::kCount);
    ASSERT_EQ(sounds, kEffectSounds);
    // The cartridge's sounds all play instrument 0.
    EXPECT_LT(kiln::read16(rdram, instruments), waves);
}

TEST(Cartridge, ThePieceTheFrontEndPlaysHasNotesInEveryTrack) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    // The title and the menus play piece 5; its AudioRomTable entry lies in the code section's data.
    const uint32_t entry = kCodeRom + (music::kRomTable + 8 * music::kSilencePiece - kGameEntry);
    const uint32_t piece = rom_u32(image, entry) - 0xB0000000u;
    ASSERT_LT(piece, image.size());
    const uint32_t tracks = rom_u32(image, piece + 0x04);
    ASSERT_GT(tracks, 0u);
    for (uint32_t t = 0; t < tracks; ++t) {
        // Each track opens with its 8-byte envelope; a note follows, not the end.
        const uint32_t track = piece + rom_u32(image, piece + 0x40 + 4 * t);
        EXPECT_EQ(image[track], testing::kEnvelopeCmd) << "track " << t;
        EXPECT_LT(image[track + 8], testing::kEnd) << "track " << t;
    }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

uint32_t code_word(const std::vector<uint8_t>& image, uint32_t vram) {
    return rom_u32(image, kCodeRom + (vram - kGameEntry));
}

bool in_function_table(uint32_t vram) {
    const CodeSectionEntry& section = code_section();
    for (uint64_t i = 0; i < section.function_count; ++i)
        if (section.vram + section.functions[i].offset == vram) return true;
    return false;
}

TEST(Cartridge, TheHeaderNamesTheGameAndTheAudioCallbacksNameItsRoutines) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    EXPECT_EQ(rom_u32(image, 0), 0x80371240u);
    EXPECT_EQ(std::string(image.begin() + 0x20, image.begin() + 0x2C), "HarrowmarkCF");
    // The audio manager thread calls these three through the table: a missing one stops the thread.
    EXPECT_EQ(code_word(image, game_sound::kFrameCallbacks), kAudioFrameInit);
    EXPECT_EQ(code_word(image, game_sound::kFrameCallbacks + 4), kAudioFrameWait);
    EXPECT_EQ(code_word(image, game_sound::kFrameCallbacks + 8), kAudioTaskSubmit);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(in_function_table(code_word(image, game_sound::kFrameCallbacks + 4 * i)));
    // Records planted later that reach into earlier ones would leave the boot a zero clock rate (a
    // division by zero in the audio timing) or no video mode, and the driver no command table.
    EXPECT_EQ(code_word(image, kClockRate + 4), 62'500'000u);
    EXPECT_EQ(code_word(image, testing::cartridge::kModeTable + 80 * testing::cartridge::kNtscModeIndex + 8), 320u);
    EXPECT_EQ(code_word(image, sound::kCommandTable), testing::kCommandHandlers[0]);
}

TEST(Cartridge, EveryAudioResourceTheGameLoadsLiesInTheImageAndFitsWhereItGoes) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    struct Resource {
        uint32_t index, destination_room;
    };
    // The effects bank, the effect set and the music bank up to the record after each; pieces up to the
    // spare music buffer.
    const Resource resources[] = {{0, 0x80202598 - game_sound::kSfxBank},
                                  {1, game_sound::kMusicBank - game_sound::kEffectSet},
                                  {3, game_sound::kSfxBank - game_sound::kMusicBank},
                                  {music::kSilencePiece, music::kBuffer1 - music::kBuffer0},
                                  {testing::cartridge::kTitleMusic, music::kBuffer1 - music::kBuffer0}};
    for (const Resource& r : resources) {
        const uint32_t cart = code_word(image, music::kRomTable + 8 * r.index);
        const uint32_t size = code_word(image, music::kRomTable + 8 * r.index + 4);
        EXPECT_GE(cart, 0xB0001000u + kCodeSize) << r.index;
        EXPECT_LE(cart - 0xB0000000u + size, image.size()) << r.index;
        EXPECT_GT(size, 0u) << r.index;
        EXPECT_LE(size, r.destination_room) << r.index;
    }
}

}  // namespace
// The frame timing's (its header's names clash with the match state's, included above).
void frame_timing(uint8_t* rdram, RegisterContext* ctx);
namespace {
namespace timing {
constexpr uint32_t kFramePrevTime = 0x80219478, kPlayTimeTotal = 0x80219250, kPlayTimeBase = 0x80219480;
constexpr uint32_t kFrameStep = 0x80219488, kCurrentSubmode = 0x802195CC;
}  // namespace timing

// The frame timing over the cartridge's data, an hour into the clock, where both halves of the
// 64-bit values it divides and converts are in use: a tenth of a second is three frame steps and three
// thirtieths of the match clock.
TEST(Cartridge, TheFrameTimingTakesATenthOfASecondAnHourInAsThreeSteps) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    constexpr uint64_t kRate = 46'875'000;  // the runtime's count rate, which the boot stores
    kiln::write64(w.rdram, kClockRate, kRate);
    const uint64_t start = 3600 * kRate;
    uint64_t now = start + kRate / 10;
    w.fake(0x801059D0, "osGetTime").does([&](uint8_t*, RegisterContext* c) { kiln::ret_u64(c, now); });
    w.fake(0x800A7664, "views_projection_update");
    using namespace timing;
    for (uint32_t at : {kFramePrevTime, kPlayTimeTotal, kPlayTimeBase}) kiln::write64(w.rdram, at, start);
    kiln::write32(w.rdram, kCurrentSubmode, 3);
    w.call(frame_timing);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, kFrameStep), 100000.0f / 33333.0f);
    EXPECT_EQ(kiln::read32(w.rdram, kFrameCounter), 3u);
}

// The match's information page on the cartridge's screens' clock: opened by the opening pages with the
// cartridge's time for it, it ends by itself once that time has passed, no button pressed. Each play
// frame lasts a thirtieth of a second, one step of the clock: the page's 300 steps are used up in the
// 301 frames it shows (its first takes none), the next frame's step closes it and the one after asks
// for play.
TEST(Cartridge, TheMatchsInformationPageEndsByItselfAfterItsTime) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    constexpr uint64_t kRate = 46'875'000;  // the runtime's count rate, which the boot stores
    kiln::write64(w.rdram, kClockRate, kRate);
    uint64_t now = 3600 * kRate;
    w.fake(0x801059D0, "osGetTime").does([&](uint8_t*, RegisterContext* c) { kiln::ret_u64(c, now); });
    // The controller thread's hand-shake waits on its queues, which no thread answers here.
    w.fake(0x80098B40, "controller_wait_read");
    w.fake(0x80098B2C, "controller_request_read");
    // The frame timing's update of the views' projections, and the views' drawing, which build into
    // the frame's lists, which the frame begin of the main loop sets up.
    w.fake(0x800A7664, "views_projection_update");
    w.fake(0x8009B0F0, "render_all_views");
    w.fake(0x800998E8, "view_overlays_draw");
    // The DMA of the pages' glyphs is a stand-in reading the image (there is no runtime here).
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    // The message queues: blocking waits the host's threads would answer at once, polls find nothing
    // (the pages' check for a lost Rumble Pak drains the serial bus's queue).
    w.fake(0x8010D880, "osRecvMesg").does([](uint8_t*, RegisterContext* c) {
        kiln::ret_s32(c, kiln::arg_u32(c, 2) == 0 ? -1 : 0);
    });
    // The object pool and the level the pages open over, as the level start makes them (the level's
    // objects are the game world's stand-ins, and so is the list patch).
    w.fake(kLevelDlPatch, "dl_build_effect");
    w.stand_in("class8_spawn");
    w.stand_in("class34_spawn");
    kiln::write32(w.rdram, kLevelIndex, testing::cartridge::kLevel);
    kiln::write32(w.rdram, kGameModeSetting, testing::cartridge::kFirstMode);
    // The video state the screens' lists are attached through (its hardware call is a stand-in).
    w.fake(0x80111AF0, "osViSetSpecialFeatures");
    w.call(video_init);
    w.call(objclass_register_all);
    w.call(level_load_init);
    w.call(ui_timer_init);
    using timing::kCurrentSubmode;
    constexpr uint32_t kIntro = 7, kPlay = 3;
    kiln::write32(w.rdram, kTopModeState + mode::kCurrent, 1);
    kiln::write32(w.rdram, kTopModeState + mode::kRequested, 1);
    kiln::write32(w.rdram, kTopModeState + mode::kFrames, 1);
    kiln::write32(w.rdram, kCurrentSubmode, kIntro);
    kiln::write32(w.rdram, kSubModeState + mode::kRequested, kIntro);
    auto info_page_open = [&] {
        for (uint32_t n = 0; n < ui::kSlotCount; ++n)
            if (ui_slot(w.rdram, n).flags() != 0 && ui_slot(w.rdram, n).screen() == testing::cartridge::kInfoScreen)
                return true;
        return false;
    };
    uint32_t page_frames = 0;
    for (uint32_t f = 0; f < 400 && kiln::read32(w.rdram, kSubModeState + mode::kRequested) == kIntro; ++f) {
        kiln::write32(w.rdram, kSubModeState + mode::kFrames, f);
        // The frame's lists go to scratch buffers, as the main loop's frame begin would point them.
        kiln::write32(w.rdram, kVideoState + vs::kMainPointer, 0x80600000);
        kiln::write32(w.rdram, kVideoState + vs::kSecondPointer, 0x80610000);
        w.call(play_frame);
        if (info_page_open()) ++page_frames;
        now += kRate / 30;
    }
    EXPECT_EQ(kiln::read32(w.rdram, kSubModeState + mode::kRequested), kPlay) << "the opening pages did not end";
    EXPECT_EQ(page_frames, 301u);
}

// The pause's pages on the cartridge's screens: the pause menu and, beside it, the information page
// with the level's texts, which the pause opens as a page of its own (no parent) to show for the whole
// pause. Moving about the menu keeps both; the button that takes one of the menu's ways out closes
// both, or the page would stay over play.
TEST(Cartridge, ThePausesInformationPageClosesWithThePauseMenu) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    kiln::write32(w.rdram, kLevelIndex, kLevel);
    kiln::write32(w.rdram, kGameModeSetting, kFirstMode);
    // Player 0's pad as the controller thread leaves it: newly pressed buttons at +8.
    const uint32_t pad = 0x80500000;
    w.fake(kInputReadPlayer, "input_read_player").returns(pad);
    w.fake(kRumbleStopAll, "rumble_stop_all");
    w.fake(kSfxPlay, "sfx_play");
    auto open = [&](uint32_t screen) {
        for (uint32_t n = 0; n < ui::kSlotCount; ++n)
            if (ui_slot(w.rdram, n).flags() != 0 && ui_slot(w.rdram, n).screen() == screen) return true;
        return false;
    };
    auto frame = [&](uint32_t pressed) {
        kiln::write32(w.rdram, pad + 8, pressed);
        w.call(ui_screens_update);
    };
    w.call(pause_menu_open);
    ASSERT_TRUE(open(kInfoScreen));
    ASSERT_TRUE(open(kPauseScreen));
    // The pages take input from the frame after they open; moves over the menu (the pad's down and
    // up) leave the pause open.
    constexpr uint32_t kPadUp = 0x0800, kPadDown = 0x0400;
    frame(0);
    frame(kPadDown);
    frame(kPadUp);
    EXPECT_TRUE(open(kInfoScreen));
    EXPECT_TRUE(open(kPauseScreen));
    for (uint32_t button : {ui::kButtonA, ui::kButtonStart}) {
        frame(button);
        EXPECT_FALSE(open(kPauseScreen)) << std::hex << button;
        EXPECT_FALSE(open(kInfoScreen)) << std::hex << button << ": the information page stays after the pause";
        if (button == ui::kButtonA) {
            w.call(pause_menu_open);
            frame(0);
        }
    }
}

// A player's view over the cartridge's level: the cameras' eyes of play (90 above the vehicle in one
// view, 60 in split screens, over the ground's top at 10) are not high, where the views would stop
// drawing the level's ground as an occluder and lose it; an eye far above the level is.
TEST(Cartridge, ThePlayersCamerasOfPlayAreNotHighAboveTheLevel) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    for (auto [eye, high] : {std::pair{100.0f, 0u}, {70.0f, 0u}, {20000.0f, 1u}}) {
        testing::WorldBase w;
        testing::load_code_data(w.rdram, image);
        kiln::write8(w.rdram, game_sound::kViewCount, 1);
        kiln::testing::plant_floats(w.rdram, tank_at(0) + view_tank::kTarget,
                                    {-2500.0f, -2440.0f, 30.0f, -2500.0f, -2720.0f, eye});
        w.call(view_records_build);
        EXPECT_EQ(kiln::read8(w.rdram, view_at(0) + view::kEyeHigh), high) << "an eye " << eye << " high";
    }
}

// The base modes on the cartridge, each started as the menu's line starts it: the level start of a
// match, with its slot shuffle, level load and players' set-up all real, makes one base for each of the
// four sides at the corner of its row of the start table, shown by a structure that knows its base;
// the mode of bases with an object at each (game type 1) puts one there and credits the base's team
// with it, the other (game type 3) puts none at a base.
TEST(Cartridge, TheBaseModesMakeABaseForEachSideAtItsCorner) {
    struct Mode {
        uint32_t setting, game_type;
        bool objects;
    };
    for (const Mode mode : {Mode{3, 1, true}, Mode{5, 3, false}}) {
        SCOPED_TRACE(mode.setting);
        testing::CartridgeMatchWorld match(mode.setting);
        testing::WorldBase& w = match.w;
        ASSERT_EQ(w.u32(kGameType), mode.game_type);
        ASSERT_EQ(kiln::read8(w.rdram, kTankCount), 4u);
        std::map<uint32_t, uint32_t> base_of;  // by owner
        std::vector<uint32_t> class7;
        uint32_t guard = 0;
        for (int16_t at = kiln::reads16(w.rdram, kObjRunHead); at >= 0 && guard < kObjRecords; ++guard) {
            const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
            if (w.u32(record + obj::kClass) == base::kClass)
                base_of[kiln::read8(w.rdram, record + base::kOwner)] = record;
            // The carry's free objects lie away from the bases (CartridgeModes' test of them).
            if (w.u32(record + obj::kClass) == carried::kClass &&
                w.u32(record + carried::kMode) == carried::kBaseObject)
                class7.push_back(record);
            at = kiln::reads16(w.rdram, record + obj::kNext);
        }
        ASSERT_EQ(base_of.size(), 4u);
        for (uint32_t t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            ASSERT_TRUE(base_of.contains(t));
            const uint32_t home = base_of[t];
            const uint32_t row = kiln::read8(w.rdram, kSlotOrder + t);
            ASSERT_LT(row, 4u);
            const auto [x, y] = testing::cartridge::kBasePlaces[row];
            EXPECT_EQ(kiln::readf32(w.rdram, home + base::kX), static_cast<float>(x));
            EXPECT_EQ(kiln::readf32(w.rdram, home + base::kY), static_cast<float>(y));
            // The start table's row of the side: its first place is in the base's quarter of the level.
            const uint32_t start = w.u32(tank_at(t) + tank::kStartRow);
            EXPECT_GT(kiln::readf32(w.rdram, start) * static_cast<float>(x), 0.0f);
            EXPECT_GT(kiln::readf32(w.rdram, start + 4) * static_cast<float>(y), 0.0f);
            const uint32_t structure = w.u32(home + base::kStructure);
            ASSERT_NE(structure, 0u);
            EXPECT_EQ(w.u32(structure + obj::kClass), 12u);
            EXPECT_EQ(kiln::read16(w.rdram, structure + base::kStructureBaseIndex), (home - kObjPool) / kObjRecordSize);
            const uint32_t held = w.u32(home + base::kList);
            EXPECT_EQ(held != 0, mode.objects);
            if (held != 0) {
                EXPECT_NE(std::find(class7.begin(), class7.end(), held), class7.end());
            }
            EXPECT_EQ(kiln::read16(w.rdram, w.u32(tank_at(t) + tank::kTeam) + team::kScoreB), mode.objects ? 1u : 0u);
        }
        EXPECT_EQ(class7.size(), mode.objects ? 4u : 0u);
    }
}

// The match's first player through the level start over the cartridge, its camera settled on its
// vehicle's mount by the updates of play: the viewing matrix is finite, its eye stands behind and above
// the vehicle, its up is the vehicle's, and the vehicle shows ahead of the eye in the middle of the view
// and below its centre (the mount looks past the vehicle at a point ahead of it).
TEST(Cartridge, ThePlayersCameraLooksAtItsVehicleFromBehindAndAbove) {
    testing::CartridgeMatchWorld match(testing::cartridge::kFirstMode);
    testing::WorldBase& w = match.w;
    const uint32_t tank = tank_at(0);
    ASSERT_NE(kiln::read8(w.rdram, tank + tank::kFlags) & 1u, 0u) << "the player's tank has no view";
    const uint32_t c = tank + kCameraInTank;
    for (uint32_t update = 0; update < 20; ++update) w.call(camera_update, {c});
    const uint32_t followed = w.u32(c + camera::kFollowed);
    ASSERT_NE(followed, 0u);
    const uint32_t vehicle = w.u32(followed + 0xC);
    ASSERT_NE(vehicle, 0u);
    auto f = [&](uint32_t at) { return kiln::readf32(w.rdram, at); };
    const uint32_t m = c + camera::kMatrix;
    for (uint32_t k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(f(m + 4 * k))) << "element " << k;
    const float vx = f(vehicle + veh::kX), vy = f(vehicle + veh::kY), vz = f(vehicle + veh::kZ);
    const float ex = f(c + camera::kEye), ey = f(c + camera::kEye + 4), ez = f(c + camera::kEye + 8);
    EXPECT_GT(ez - vz, 40.0f) << "the eye is not above the vehicle";
    // The view's up is the vehicle's, which stands upright on the level's flat ground.
    EXPECT_EQ(f(c + camera::kUp), 0.0f);
    EXPECT_EQ(f(c + camera::kUp + 4), 0.0f);
    EXPECT_GT(f(c + camera::kUp + 8), 0.0f) << "the view's up is not the vehicle's";
    // Behind: the eye lies opposite the vehicle's heading, (sin a, cos a) on the ground.
    const float a = static_cast<float>(kiln::read16(w.rdram, vehicle + veh::kHeading)) * 6.2831853f / 65536.0f;
    EXPECT_LT((ex - vx) * std::sin(a) + (ey - vy) * std::cos(a), -100.0f) << "the eye is not behind the vehicle";
    // The vehicle in the eye's space (the matrix takes x, height, y; the view looks down its -z).
    float at[3];
    for (uint32_t j = 0; j < 3; ++j)
        at[j] = vx * f(m + 4 * j) + vz * f(m + 16 + 4 * j) + vy * f(m + 32 + 4 * j) + f(m + 48 + 4 * j);
    EXPECT_LT(at[2], -100.0f) << "the vehicle is not ahead of the eye";
    EXPECT_LT(std::fabs(at[0]), 1.0f) << "the vehicle is not in the middle of the view";
    EXPECT_LT(at[1], 0.0f) << "the vehicle is not below the view's centre";
    EXPECT_GT(at[1], at[2]) << "the vehicle is below the view";
}

// The vehicle choice's ring in the eye's space of the player's view, which its draws take with the
// view's projection alone: every entry stands ahead of the eye and inside the view, the current one
// nearest and largest. Stand-in: the draw of each entry's model (class4_prim_color), which takes the
// entry's matrix; its model is the type's front-end model, which the cartridge's match has none of.
TEST(Cartridge, TheVehicleChoicesRingShowsEveryEntryInsideThePlayersViewTheCurrentOneInFront) {
    testing::CartridgeMatchWorld match(testing::cartridge::kFirstMode);
    testing::WorldBase& w = match.w;
    const uint32_t tank = tank_at(0);
    ASSERT_NE(kiln::read8(w.rdram, tank + tank::kFlags) & 1u, 0u) << "the player's tank has no view";
    struct Entry {
        float m[16];
    };
    std::vector<Entry> drawn;
    w.fake(kClass4PrimColor, "class4_prim_color").does([&](uint8_t* rdram, RegisterContext* ctx) {
        Entry e{};
        for (uint32_t k = 0; k < 16; ++k) e.m[k] = kiln::readf32(rdram, kiln::arg_u32(ctx, 1) + 4 * k);
        drawn.push_back(e);
    });
    const uint32_t choice = w.call(class6_spawn, {tank});
    ASSERT_NE(choice, 0u);
    kiln::write32(w.rdram, tank + tank::kFollowed, choice);
    kiln::write8(w.rdram, tank + tank::kCameraActive, 1);
    w.call(class6_draw, {choice});
    ASSERT_EQ(drawn.size(), 5u) << "the ring does not hold the tank's five types";
    const uint32_t current = w.u32(choice + choice::kIndex);
    // The view's projection, which takes the eye's space (x, height, -depth) to the clip space.
    float p[16];
    for (uint32_t k = 0; k < 16; ++k) p[k] = kiln::readf32(w.rdram, tank + tank::kProjection + 4 * k);
    uint32_t nearest = 0;
    float nearest_w = 0.0f, largest = 0.0f;
    for (uint32_t j = 0; j < drawn.size(); ++j) {
        const float* m = drawn[j].m;
        // The model's origin and the top of its box, where the matrix puts them.
        for (const float height : {0.0f, 40.0f}) {
            float eye[4], clip[4];
            for (uint32_t c = 0; c < 4; ++c) eye[c] = height * m[4 + c] + m[12 + c];
            for (uint32_t c = 0; c < 4; ++c)
                clip[c] = eye[0] * p[c] + eye[1] * p[4 + c] + eye[2] * p[8 + c] + eye[3] * p[12 + c];
            ASSERT_GT(clip[3], 0.0f) << "entry " << j << " is behind the eye";
            EXPECT_LT(std::fabs(clip[0] / clip[3]), 0.9f) << "entry " << j << " is beside the view";
            EXPECT_LT(std::fabs(clip[1] / clip[3]), 0.9f) << "entry " << j << " is above or below the view";
            EXPECT_LT(clip[2] / clip[3], 1.0f) << "entry " << j << " is past the view's far plane";
            if (height == 0.0f && (j == 0 || clip[3] < nearest_w)) {
                nearest = j;
                nearest_w = clip[3];
            }
        }
        largest = std::max(largest, std::hypot(m[0], m[1], m[2]));
    }
    EXPECT_EQ(nearest, current) << "the current entry is not in front";
    const float* m = drawn[current].m;
    EXPECT_EQ(std::hypot(m[0], m[1], m[2]), largest) << "the current entry is not the largest";
}

// The UI models' list, which the vehicle choice's ring and the pages' models take in place of their
// parts' own material and state lists: it colours the part by the primitive colour that the draw sets
// before it (times the vertices' shade), untextured, and draws it over the world.
TEST(Cartridge, TheUiModelsListColoursThePartByItsPrimitiveColourUntexturedOverTheWorld) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    uint32_t fc0 = 0, fc1 = 0, d7 = 1, e2 = 0xFFFFFFFF, d9 = 0;
    uint32_t at = kStaticGfxBlockRom - testing::kCartBase + 0x348;
    for (uint32_t n = 0; n < 64 && rom_u32(image, at) >> 24 != 0xDF; ++n, at += 8) {
        const uint32_t c0 = rom_u32(image, at), c1 = rom_u32(image, at + 4);
        if (c0 >> 24 == 0xFC) std::tie(fc0, fc1) = std::pair{c0, c1};
        if (c0 >> 24 == 0xD7) d7 = c0 & 1;
        if (c0 >> 24 == 0xE2) e2 = c1;
        if (c0 >> 24 == 0xD9) d9 = c1;
    }
    ASSERT_EQ(rom_u32(image, at) >> 24, 0xDFu) << "the list does not end";
    ASSERT_NE(fc0, 0u) << "the list sets no combiner";
    constexpr uint32_t kPrimitive = 3, kShade = 4, kZero = 15, kZeroD = 7;
    // The first cycle's colour: (a - b) * c + d.
    EXPECT_EQ(fc0 >> 20 & 0xF, kPrimitive);
    EXPECT_EQ(fc1 >> 28 & 0xF, kZero);
    EXPECT_EQ(fc0 >> 15 & 0x1F, kShade);
    EXPECT_EQ(fc1 >> 15 & 0x7, kZeroD);
    EXPECT_EQ(d7, 0u) << "texturing stays on";
    EXPECT_EQ(e2 & 0x30, 0u) << "the render mode compares or writes depth";
    EXPECT_NE(d9 & 0x4, 0u) << "the vertices' shade is off";
}

// The matrix routines over the cartridge's constants: each turn the vehicles' hull matrices are built
// with keeps the identity by a zero angle, the axis it turns about among them, so that a drawn
// vehicle keeps its size in every direction.
TEST(Cartridge, TheMatrixTurnsByNoAngleKeepTheIdentity) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    constexpr uint32_t kSource = 0x80400000, kTurned = 0x80400040;
    w.call(mtx4_identity, {kSource});
    const std::pair<const char*, void (*)(uint8_t*, RegisterContext*)> turns[] = {
        {"x-y", mtx4_rotate_xy}, {"x-z", mtx4_rotate_xz}, {"y-z", mtx4_rotate_yz}};
    for (auto [name, turn] : turns) {
        w.call(turn, {kSource, kTurned, 0});
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(kiln::readf32(w.rdram, kTurned + 16 * r + 4 * c), r == c ? 1.0f : 0.0f)
                    << name << " (" << r << ", " << c << ")";
    }
}

TEST(Cartridge, TheTitlesStartOpensTheModeMenuWhoseLineStartsTheMatch) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    // The focused element of a screen and its script's input routines.
    auto focused_routines = [&](uint32_t screen) {
        std::vector<uint32_t> routines;
        for (uint32_t e = code_word(image, screen + 4); (code_word(image, e) >> 24) != 0; e += 16) {
            if (((code_word(image, e) >> 16) & 0x80) == 0) continue;
            const uint32_t script = code_word(image, e + 12);
            for (uint32_t k = 0; k < 3; ++k) routines.push_back(code_word(image, script + 8 + 4 * k));
        }
        return routines;
    };
    EXPECT_EQ(focused_routines(kTitleScreen), (std::vector<uint32_t>{kUiOpenScreen80118124, 0, 0}));
    EXPECT_EQ(focused_routines(kModeMenuScreen),
              (std::vector<uint32_t>{kLevelPagesReturn, kUiModeChoicePrev, kUiModeChoiceNext}));
    for (uint32_t routine : {kUiOpenScreen80118124, kLevelPagesReturn, kUiModeChoicePrev, kUiModeChoiceNext})
        EXPECT_TRUE(in_function_table(routine));
}

// The controls every pad starts with, as the start-up fills the control pages and the match builds
// each player's control map from its page: the primary weapon on A, the camera's mount on R and the
// view's switch between the player's vehicles on L, the secondary weapon on the pad's left and its
// charge on the pad's right.
TEST(Cartridge, EveryPadStartsWithTheGunOnAAndTheCameraOnTheShoulderButtons) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    w.call(control_config_init);
    constexpr uint32_t kMap = 0x807F0000;
    for (uint32_t port = 0; port < 4; ++port) {
        w.call(control_map_build, {kMap, frontend::kControlPages + 0x1C0 * port, 0});
        EXPECT_EQ(w.u32(kMap), ui::kButtonA) << "port " << port;
        EXPECT_EQ(w.u32(kMap + 4 * 3), 0x0010u) << "port " << port;
        EXPECT_EQ(w.u32(kMap + 4 * 4), ui::kButtonL) << "port " << port;
        EXPECT_EQ(w.u32(kMap + 4 * 1), 0x0200u) << "port " << port << ": no secondary weapon";
        EXPECT_EQ(w.u32(kMap + 4 * 2), 0x0100u) << "port " << port << ": no charge";
    }
}

// The mounts the tanks' cameras take, the default one and the one that follows a player's guided
// missile: each has its eye apart from its target, so that the view it gives has a direction.
TEST(Cartridge, EveryCameraMountHasItsEyeApartFromItsTarget) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    for (uint32_t mount : {0x80122330u, 0x80122360u}) {
        SCOPED_TRACE(mount);
        float d = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            const float eye = std::bit_cast<float>(code_word(image, mount + 4 * k));
            const float target = std::bit_cast<float>(code_word(image, mount + 12 + 4 * k));
            d += (eye - target) * (eye - target);
        }
        EXPECT_GT(d, 100.0f);
    }
}

// The pause menu's ways out: the pad's up and down move its focus (the screen's first two masks and
// their handlers), and each of its three items takes its way with A or Start (the items' first
// handler, for the screen's fifth mask).
TEST(Cartridge, ThePauseMenusUpAndDownMoveItsFocusToEachOfItsWaysOut) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    const uint32_t masks = code_word(image, kPauseScreen + 12), handlers = code_word(image, kPauseScreen + 16);
    EXPECT_EQ(code_word(image, masks) & 0x0800u, 0x0800u) << "up moves no focus";
    EXPECT_EQ(code_word(image, masks + 4) & 0x0400u, 0x0400u) << "down moves no focus";
    EXPECT_EQ(code_word(image, handlers + 4), kUiFocusPrev);
    EXPECT_EQ(code_word(image, handlers + 8), kUiFocusNext);
    EXPECT_NE(code_word(image, masks + 16) & ui::kButtonA, 0u);
    std::vector<uint32_t> ways, focused;
    for (uint32_t e = code_word(image, kPauseScreen + 4); (code_word(image, e) >> 24) != 0; e += 16) {
        if (((code_word(image, e) >> 16) & 0x10) == 0) continue;
        if (const uint32_t script = code_word(image, e + 12); script != 0) ways.push_back(code_word(image, script + 8));
        if (((code_word(image, e) >> 16) & 0x80) != 0) focused.push_back(code_word(image, e + 8));
    }
    EXPECT_EQ(ways, (std::vector<uint32_t>{kPauseActionResume, kPauseActionRestart, kPauseActionToFrontEnd}));
    EXPECT_EQ(focused, (std::vector<uint32_t>{kResumeItem})) << "the pause opens on more than its resume item";
}

// The pages of play that set no style of their own before their texts (the banner that waits for a
// press, the pause menu, the result pages' headings) draw those texts at the scale every screen's
// drawing starts with: the cartridge's must be a visible one.
TEST(Cartridge, ThePagesOfPlayDrawTheirTextsAtAVisibleScale) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    for (uint32_t screen : {kBannerScreen, kPauseScreen, kResultHeadings[0]}) {
        // The kinds of the screen's elements up to its first text (kinds 4 and 6).
        uint32_t e = code_word(image, screen + 4);
        bool styled = false;
        for (; (code_word(image, e) >> 24) != 4 && (code_word(image, e) >> 24) != 6; e += 16) {
            ASSERT_NE(code_word(image, e) >> 24, 0u) << std::hex << screen << " holds no text";
            styled |= (code_word(image, e) >> 24) == 2;
        }
        EXPECT_FALSE(styled) << std::hex << screen << " sets a style first; this page tells nothing";
    }
    EXPECT_EQ(std::bit_cast<float>(code_word(image, kUiTextScale)), 1.0f);
}

// A special weapon's slot B shows its panel, a rectangle, at element 3 of the quarters' HUDs and 4
// of the one and two views'; the rectangle draws the record the element names.
TEST(Cartridge, EveryHudsSlotBPanelNamesItsRectangle) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    std::vector<std::pair<uint32_t, uint32_t>> panels = {{kOneViewScreen, 4}};
    for (uint32_t screen : kTwoViewScreens) panels.emplace_back(screen, 4);
    for (uint32_t screen : kQuarterScreens) panels.emplace_back(screen, 3);
    for (auto [screen, index] : panels)
        EXPECT_NE(code_word(image, code_word(image, screen + 4) + 16 * index + 8), 0u) << std::hex << screen;
}

// The radar of play draws: its screen's element is a draw routine's (kind 23) that the table holds,
// and the blips it draws for the players and sides (colour indexes 0 to 5) are not black, which the
// radar's dark map would hide.
TEST(Cartridge, TheRadarsElementDrawsTheBlipsInColoursThatShowOnItsMap) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    const uint32_t element = code_word(image, kRadarScreen + 4);
    EXPECT_EQ(code_word(image, element) >> 24, 23u);
    EXPECT_EQ(code_word(image, element + 8), kRadarDraw);
    EXPECT_TRUE(in_function_table(kRadarDraw));
    for (uint32_t index = 0; index < 6; ++index) {
        const uint32_t at = kCodeRom + (kPlayerColours + 3 * index - kGameEntry);
        EXPECT_GT(std::max({image[at], image[at + 1], image[at + 2]}), 0x80) << "colour " << index;
    }
}

// The players' panels through a match's start: the match's reset of its screens (the HUDs' gates
// shown, the views' markers) leaves every panel's two elements and its list's end as they are, and
// no panel takes input from what lies after it (the players' colours).
TEST(Cartridge, EveryPlayersPanelKeepsItsElementsAndTakesNoInputThroughAMatchsStart) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    testing::plant_expansion_heap(w.rdram);
    w.call(match_ui_reset);
    for (uint32_t panel : kPanelScreens) {
        SCOPED_TRACE(::testing::Message() << std::hex << "panel 0x" << panel);
        const uint32_t list = w.u32(panel + 4);
        EXPECT_EQ(kiln::read8(w.rdram, list), 1u);
        EXPECT_EQ(kiln::read8(w.rdram, list + 16), 1u);
        EXPECT_EQ(kiln::read8(w.rdram, list + 32), 0u);
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(w.u32(w.u32(panel + 12) + 4 * i), 0u) << "mask " << i;
    }
}

// Each player's panel of one to four players closes once the game asks for it to close: its screen's
// frame routine is the one of the part of the screen whose close request the game gives the panel.
TEST(Cartridge, EveryPlayersPanelIsClosedByTheFrameRoutineOfItsPart) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    constexpr uint32_t kFrameRoutines[4] = {kPlayerPanelFrame0, kPlayerPanelFrame1, kPlayerPanelFrame2,
                                            kPlayerPanelFrame3};
    constexpr uint32_t kWord = 0x807F0000;
    for (uint32_t players = 1; players <= 4; ++players) {
        kiln::write8(w.rdram, kPlayerCountSetting, static_cast<uint8_t>(players));
        for (uint32_t p = 0; p < players; ++p) {
            SCOPED_TRACE(::testing::Message() << players << " players, player " << p);
            kiln::write32(w.rdram, kWord, 0);
            const uint32_t screen = w.call(player_panel_screen, {p, kWord});
            if (screen == 0) continue;
            const uint32_t part = w.u32(kWord) - match_ui::kCloseRequests;
            ASSERT_LT(part, 4u);
            EXPECT_EQ(w.u32(w.u32(screen + 16)), kFrameRoutines[part]) << std::hex << "panel 0x" << screen;
        }
    }
}

// Every view's HUD of one to four players, opened by the game as play begins: its list draws the
// view's markers and its player's status through the game's routines (kind 23), and its bar's script
// runs the bar's update, which sizes the bar by the player's hit points (40 of 100: a share in the
// second colour class) every frame of play. Drawn, the screen shows the view's marker in the colour
// of the player it marks.
TEST(Cartridge, EveryViewsHudDrawsItsMarkersItsStatusAndABarThatFollowsTheHitPoints) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    const std::vector<std::vector<uint32_t>> rows = {{kOneViewScreen},
                                                     {kTwoViewScreens[0], kTwoViewScreens[1]},
                                                     {kQuarterScreens[1], kQuarterScreens[2], kQuarterScreens[3]},
                                                     {std::begin(kQuarterScreens), std::end(kQuarterScreens)}};
    for (uint32_t players = 1; players <= 4; ++players) {
        testing::WorldBase w;
        testing::load_code_data(w.rdram, image);
        testing::FakeCartridge cart;
        cart.put(0, image);
        cart.install(w.fakes);
        kiln::write8(w.rdram, kPlayerCountSetting, static_cast<uint8_t>(players));
        kiln::write8(w.rdram, game_sound::kViewCount, static_cast<uint8_t>(players));
        // The pictures drawn load into the heap; the values and the list lie above it.
        testing::plant_expansion_heap(w.rdram);
        constexpr uint32_t kMost = 0x807F0000, kHitPoints = 0x807F0004, kBuffer = 0x807F8000;
        kiln::write32(w.rdram, kMost, 100);
        kiln::write32(w.rdram, kHitPoints, 40);
        // The level's map picture, which the level load names and the radar's place is sized by.
        constexpr uint32_t kRadarPictureWord = 0x80397804;
        kiln::write32(w.rdram, kRadarPictureWord, kLevelMapPicture);
        for (uint32_t p = 0; p < players; ++p) w.call(menu_set_player_value, {kMost, kHitPoints, p});
        w.call(hud_screens_open);
        for (uint32_t v = 0; v < players; ++v) {
            const uint32_t screen = rows[players - 1][v];
            SCOPED_TRACE(::testing::Message() << players << " players, view " << v << std::hex << " 0x" << screen);
            std::map<uint32_t, uint32_t> routines;
            uint32_t bar = 0;
            for (uint32_t e = w.u32(screen + 4); kiln::read8(w.rdram, e) != 0; e += 16) {
                if (kiln::read8(w.rdram, e) == 23) ++routines[w.u32(e + 8)];
                if (w.u32(e + 8) == match_ui::kBars + 12 * v) bar = e;
            }
            EXPECT_EQ(routines[kHudMarkersDraw], 1u);
            EXPECT_EQ(routines[kHudStatusDraw], 1u);
            ASSERT_NE(bar, 0u) << "no element draws the player's bar";
            ASSERT_NE(w.u32(bar + 12), 0u) << "the bar's element runs no script";
            for (uint32_t frame = 0; frame < 3; ++frame) w.call(ui_step_run, {screen, bar});
            const uint32_t length = players < 2 ? kBarLength : kBarLength / 2;
            EXPECT_EQ(kiln::read16(w.rdram, match_ui::kBars + 12 * v + 8), length * 40 / 100);
            EXPECT_EQ(kiln::read8(w.rdram, bar + 1), 2u);
            // The hit points fall to 20: the next frame's bar is shorter and in the first class.
            kiln::write32(w.rdram, kHitPoints, 20);
            w.call(ui_step_run, {screen, bar});
            EXPECT_EQ(kiln::read16(w.rdram, match_ui::kBars + 12 * v + 8), length * 20 / 100);
            EXPECT_EQ(kiln::read8(w.rdram, bar + 1), 1u);
            kiln::write32(w.rdram, kHitPoints, 40);
            // One marker in the view's list, of player 1's colour, drawn where the screen is.
            const uint32_t entry = match_ui::kMarkerLists + match_ui::kMarkerListBytes * v;
            kiln::write16(w.rdram, entry, 100);
            kiln::write16(w.rdram, entry + 2, 60);
            kiln::write16(w.rdram, entry + 4, 1);
            kiln::write8(w.rdram, entry + 6, 0xFF);
            kiln::write8(w.rdram, match_ui::kMarkerCounts + v, 1);
            kiln::write32(w.rdram, ui::kListCursor, kBuffer);
            w.call(func_800BC9F4, {screen});
            bool marked = false;
            for (uint32_t at = kBuffer; at < w.u32(ui::kListCursor); at += 8)
                marked |= w.u32(at) == 0xFA000000 && w.u32(at + 4) == 0xFF4040FF;
            EXPECT_TRUE(marked) << "the view's marker is not drawn in its player's colour";
        }
    }
}

// A session's second match draws the HUD's bar from the picture the cartridge holds, as its first
// did. The first match's pictures lie in a heap that the next match fills again from its start, so
// every HUD picture must be forgotten at the match's start and read again from the cartridge: a bar
// that kept its picture would draw whatever the next match loaded there first (here the item icons).
TEST(Cartridge, TheSecondMatchsHudDrawsTheBarFromTheCartridgesPicture) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    kiln::write8(w.rdram, kPlayerCountSetting, 1);
    kiln::write8(w.rdram, game_sound::kViewCount, 1);
    constexpr uint32_t kMost = 0x807F0000, kHitPoints = 0x807F0004, kBuffer = 0x807F8000;
    kiln::write32(w.rdram, kMost, 100);
    kiln::write32(w.rdram, kHitPoints, 100);
    kiln::write32(w.rdram, 0x80397804, kLevelMapPicture);  // the level's map picture, for the radar
    // The texels the bar's draw sets as its texture image (8-bit intensity, the bar's width), read
    // where it points.
    const auto drawn_bar = [&] {
        kiln::write32(w.rdram, ui::kListCursor, kBuffer);
        w.call(func_800BC9F4, {kOneViewScreen});
        std::vector<uint8_t> texels;
        for (uint32_t at = kBuffer; at < w.u32(ui::kListCursor); at += 8) {
            if (w.u32(at) != (0xFD000000u | 4u << 21 | 1u << 19 | (kBarLength - 1))) continue;
            for (uint32_t i = 0; i < kBarLength * 8; ++i) texels.push_back(kiln::read8(w.rdram, w.u32(at + 4) + i));
            break;
        }
        return texels;
    };
    const std::vector<uint8_t> white(kBarLength * 8, 0xFF);
    for (uint32_t match = 1; match <= 2; ++match) {
        SCOPED_TRACE(::testing::Message() << "match " << match);
        // Each match's start: the HUD forgotten and its pictures' heap from its start; in the second,
        // the item icons are the first pictures loaded, over the first match's.
        w.call(match_ui_reset);
        testing::plant_expansion_heap(w.rdram);
        if (match == 2)
            for (uint32_t k = 0; k < kItemIconCount; ++k)
                w.call(asset_stream_load, {kItemIcons + kPictureRecordSize * k, 1});
        w.call(menu_set_player_value, {kMost, kHitPoints, 0});
        w.call(hud_screens_open);
        EXPECT_EQ(drawn_bar(), white);
    }
}

// The orange tint that a vehicle's destruction (and every weapon's blast, which starts the same
// sequence) puts over every view flashes and fades, and never covers the view: each frame of it is
// drawn at most half opaque, from the first frame on.
TEST(Cartridge, TheDestructionsTintOverEveryViewLetsTheViewShowThrough) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    kiln::write8(w.rdram, game_sound::kViewCount, 1);
    // The destruction's sequence: steps of 28 bytes, the effect at +0x14, ended by an effect of 0.
    ASSERT_EQ(w.u32(kDestructionEffect), 1u);
    uint32_t tint = 0;
    for (uint32_t step = w.u32(kDestructionEffect + 4); w.u32(step + 0x14) != 0; step += 28)
        if (w.u32(w.u32(step + 0x14)) == 7) tint = w.u32(step + 0x14);
    ASSERT_NE(tint, 0u) << "the destruction tints no view";
    const uint32_t frames = w.u32(tint + 8);
    ASSERT_GT(frames, 0u);
    constexpr uint32_t kRecord = 0x807F0000, kResult = 0x807F0100, kStart = 1000;
    kiln::write32(w.rdram, kRecord + 0xC, tint);
    kiln::write32(w.rdram, kRecord + 0x10, kStart);
    for (uint32_t age = 0; age < frames; ++age) {
        SCOPED_TRACE(::testing::Message() << "frame " << age << " of the tint");
        kiln::write32(w.rdram, kFrameCounter, kStart + age);
        kiln::write32(w.rdram, kViewOverlays, 0);
        kiln::write32(w.rdram, kResult, 0);
        w.call(class46_update, {kRecord, kResult});
        ASSERT_EQ(w.u32(kResult), 0u) << "the tint ended before its time";
        const uint32_t alpha = kiln::read8(w.rdram, kViewOverlays + 3);
        if (age == 0) {
            EXPECT_GT(alpha, 0u) << "the tint does not show";
        }
        EXPECT_LE(alpha, 128u) << "the tint hides the view";
    }
}
}  // namespace
}  // namespace game

namespace game {
namespace {

// The level start's loader over the cartridge: the game's own routines decode the common bank and
// level 3's banks as the cartridge holds them, and place the level's objects. The DMA is a stand-in reading the image (there is no
// runtime here); the spawns and the list patch are the game world's stand-ins.
TEST(Cartridge, TheLevelLoadsWithAStartTableForFourSides) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    w.fake(kLevelDlPatch, "dl_build_effect");
    kiln::testing::FakeFunction& pickups = w.stand_in("class8_spawn").records_stack_args(2);
    kiln::testing::FakeFunction& mines = w.stand_in("class34_spawn");
    kiln::write32(w.rdram, kLevelIndex, testing::cartridge::kLevel);
    kiln::write32(w.rdram, kGameModeSetting, testing::cartridge::kFirstMode);
    w.call(level_load_init);
    const uint32_t block = w.u32(kNodeTable);
    ASSERT_NE(block, 0u) << "no level block";
    EXPECT_EQ(kiln::read8(w.rdram, block + level_block::kAreaCount), 1u);
    // Row r, column c of the start table: the four sides at the corners, their five places in a line.
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t column = 0; column < 5; ++column) {
            const uint32_t at =
                block + level_block::kStartTable + level_block::kStartRowSize * row + level_block::kStartSize * column;
            const float x = (row % 2 == 0 ? -1.0f : 1.0f) * static_cast<float>(2500 - 150 * column);
            const float y = (row / 2 == 0 ? -1.0f : 1.0f) * 2500.0f;
            EXPECT_EQ(kiln::readf32(w.rdram, at), x) << row << " " << column;
            EXPECT_EQ(kiln::readf32(w.rdram, at + 4), y) << row << " " << column;
        }
    }
    EXPECT_NE(w.u32(cell_at(0) + cell::kGrid), 0u) << "the area's cell";
    // The four pickups about the middle, of types 1 to 4, each coming back.
    ASSERT_EQ(pickups.call_count(), 4u);
    std::vector<uint32_t> types;
    for (const kiln::testing::FakeCall& call : pickups.calls()) {
        types.push_back(call.args[2]);
        ASSERT_EQ(call.stack_args.size(), 2u);
        EXPECT_EQ(call.stack_args[1], 1u) << "comes back";
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 2, 3, 4}));
    // The seven mines across the middle, of no side.
    ASSERT_EQ(mines.call_count(), 7u);
    for (const kiln::testing::FakeCall& call : mines.calls()) EXPECT_EQ(call.args[3], 0x7Fu) << "no side";
}

// The level's own boxes in the cells, as the loader places them: the four blocks that the computer
// drivers plan their paths around (solid, kind 0x1), where the start table's corners look at one
// another, and the flat ground (kind 0x20) under the whole area that the vehicles rest on.
TEST(Cartridge, TheLevelsBlocksAndGroundLieInTheCells) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    w.fake(kLevelDlPatch, "dl_build_effect");
    w.stand_in("class8_spawn");
    w.stand_in("class34_spawn");
    kiln::write32(w.rdram, kLevelIndex, testing::cartridge::kLevel);
    kiln::write32(w.rdram, kGameModeSetting, testing::cartridge::kFirstMode);
    w.call(level_load_init);
    struct Box {
        uint32_t kind;
        int16_t x, y, xmin, xmax, ymin, ymax, zmin, zmax;
        bool operator==(const Box&) const = default;
        bool operator<(const Box& o) const { return std::tie(kind, x, y) < std::tie(o.kind, o.x, o.y); }
    };
    std::vector<Box> boxes;
    for (uint32_t e = 0; e < kCellEntityCount; ++e) {
        const uint32_t at = entity_at(e);
        if (kiln::read16(w.rdram, at + entity::kCell) == kNoEntity || w.u32(at + entity::kOwner) != 0) continue;
        auto s = [&](uint32_t off) { return kiln::reads16(w.rdram, at + off); };
        boxes.push_back({w.u32(at + entity::kKind), s(entity::kX), s(entity::kY), s(entity::kXMin), s(entity::kXMax),
                         s(entity::kYMin), s(entity::kYMax), s(entity::kZMin), s(entity::kZMax)});
    }
    std::sort(boxes.begin(), boxes.end());
    const std::vector<Box> expected = {
        {0x1, -2200, 0, -300, 300, -300, 300, 0, 100}, {0x1, 0, -2200, -300, 300, -300, 300, 0, 100},
        {0x1, 0, 2200, -300, 300, -300, 300, 0, 100},  {0x1, 2200, 0, -300, 300, -300, 300, 0, 100},
        {0x20, 0, 0, -4000, 4000, -4000, 4000, 0, 10},
    };
    ASSERT_EQ(boxes.size(), expected.size());
    EXPECT_TRUE(boxes == expected);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The vehicles' models as the level start loads them from the common bank, the list patch of the
// types' part lists included: every type's part is a model of one subpart whose material list loads
// a texture from its own blob, whose geometry list loads vertices from its own blob and draws
// triangles, and whose state list sets the combiner.
TEST(Cartridge, EveryVehicleTypesModelLoadsATextureAndTriangles) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    w.stand_in("class8_spawn");
    w.stand_in("class34_spawn");
    // The code section's data, as the game start copies it: the vehicle types' part lists.
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4)
        kiln::write32(w.rdram, at, rom_u32(image, kCodeRom + (at - kGameEntry)));
    kiln::write32(w.rdram, kLevelIndex, testing::cartridge::kLevel);
    kiln::write32(w.rdram, kGameModeSetting, testing::cartridge::kFirstMode);
    w.call(level_load_init);
    ASSERT_NE(w.u32(kNodeTable), 0u) << "no level block";
    auto first_byte = [&](uint32_t command) { return w.u32(command) >> 24; };
    // The level start of the cartridge's match loads the models of types 0 to 10, those its sides
    // field (the mode word 10 adds type 11, the mission types choose their own).
    constexpr uint32_t kLoadedTypes = 11;
    // Each draws its plain part; the parts' type adds the two drawn near the views, of its own model.
    for (uint32_t t = 0; t < kLoadedTypes; ++t) {
        const uint32_t type = vehicle_type_at(t);
        const bool near_parts = t == testing::cartridge::kPartsVehicleType;
        ASSERT_EQ(w.u32(type), near_parts ? 3u : 1u) << "type " << t << ": its parts";
        const uint32_t number = w.u32(w.u32(type + 4) + 4);
        EXPECT_EQ(number, testing::cartridge::kFirstVehicleModel + t);
        EXPECT_EQ(w.u32(w.u32(type + 4)), 0u) << "type " << t << ": a plain part first";
        for (uint32_t k = 1; k < w.u32(type); ++k) {
            EXPECT_EQ(w.u32(w.u32(type + 4) + 8 * k), 16 + k) << "type " << t << ": part " << k;
            EXPECT_EQ(w.u32(w.u32(type + 4) + 8 * k + 4), number) << "type " << t << ": part " << k;
        }
        const uint32_t model = w.u32(kModelTable + 4 * number);
        ASSERT_NE(model, 0u) << "type " << t << ": model " << number << " not loaded";
        const uint32_t part = w.u32(model + model::kFirstPart);
        ASSERT_EQ(kiln::read8(w.rdram, part + model::kPartSubpartCount), 1u) << "type " << t;
        const uint32_t subpart = w.u32(part + model::kPartSubparts);
        const uint32_t material = w.u32(subpart + model::kMaterial), state = w.u32(subpart + model::kState);
        const uint32_t geometry = w.u32(subpart + model::kGeometry);
        // The image and vertex addresses were offsets in their blobs; the loader made them addresses.
        EXPECT_EQ(first_byte(material), 0xFDu) << "type " << t;
        EXPECT_EQ(w.u32(material + 4), material + 8 * 8) << "type " << t << ": the texels follow the 8 commands";
        EXPECT_EQ(first_byte(geometry), 0x01u) << "type " << t;
        EXPECT_GT(w.u32(geometry + 4), geometry) << "type " << t;
        EXPECT_EQ(first_byte(geometry + 8), 0x06u) << "type " << t << ": triangles after the load";
        bool combines = false;
        for (uint32_t c = state; first_byte(c) != 0xDF && c < state + 0x100; c += 8) combines |= first_byte(c) == 0xFC;
        EXPECT_TRUE(combines) << "type " << t;
    }
}

// The views' set-up lists in the static block (segment 1), where the views' layouts name them (the
// one view's for the whole screen, the split screens' for their parts): each cuts the screen to its
// part with a scissor and points the viewport at a record of the block whose scale and translation
// (in quarter pixels) cover that part.
TEST(Cartridge, EachViewsListCutsTheScreenToItsPart) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    const uint32_t block = kStaticGfxBlockRom - 0xB0000000u;
    struct Part {
        const char* name;
        uint32_t list;
        uint32_t x0, y0, x1, y1;
    };
    const Part parts[] = {
        {"whole screen", 0x138, 0, 0, 320, 240},     {"top half", 0x150, 0, 0, 320, 120},
        {"bottom half", 0x168, 0, 120, 320, 240},    {"top left", 0x180, 0, 0, 160, 120},
        {"top right", 0x198, 160, 0, 320, 120},      {"bottom left", 0x1B0, 0, 120, 160, 240},
        {"bottom right", 0x1C8, 160, 120, 320, 240},
    };
    auto half = [&](uint32_t at) { return static_cast<uint32_t>(image[at] << 8 | image[at + 1]); };
    for (const Part& p : parts) {
        const uint32_t at = block + p.list;
        EXPECT_EQ(rom_u32(image, at), 0xED000000u | (4 * p.x0) << 12 | 4 * p.y0) << p.name;
        EXPECT_EQ(rom_u32(image, at + 4), (4 * p.x1) << 12 | 4 * p.y1) << p.name;
        EXPECT_EQ(rom_u32(image, at + 8), 0xDC080008u) << p.name << ": the viewport";
        EXPECT_EQ(rom_u32(image, at + 16), 0xDF000000u) << p.name << ": the end";
        const uint32_t viewport = block + (rom_u32(image, at + 12) & 0xFFFFFF);
        const uint32_t w = p.x1 - p.x0, h = p.y1 - p.y0;
        EXPECT_EQ(half(viewport), 2 * w) << p.name << ": half the width in quarter pixels";
        EXPECT_EQ(half(viewport + 2), 2 * h) << p.name;
        EXPECT_EQ(half(viewport + 8), 4 * p.x0 + 2 * w) << p.name << ": the centre";
        EXPECT_EQ(half(viewport + 10), 4 * p.y0 + 2 * h) << p.name;
    }
}

// Each place of the static block (segment 1) the game calls holds a list that ends inside the block:
// the frame's set-up, the screens' and views' lists, the UI models' part list and the ribbons'
// set-up. A call of an empty place runs over the rest of the block and the empty memory after it.
TEST(Cartridge, EveryListTheGameCallsInTheStaticBlockEndsInIt) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    const uint32_t block = kStaticGfxBlockRom - 0xB0000000u;
    for (const uint32_t list : {0x80u, 0x138u, 0x150u, 0x168u, 0x180u, 0x198u, 0x1B0u, 0x1C8u, 0x348u, 0x3C0u}) {
        uint32_t at = list;
        while (at < kStaticGfxBlockSize && rom_u32(image, block + at) >> 24 != 0xDF) at += 8;
        EXPECT_LT(at, kStaticGfxBlockSize) << "the list at +0x" << std::hex << list;
    }
}

// The flame puffs' colour commands branch, on alternate draws, to the list that each of the two state
// words names; read as the RSP reads it, each ends.
TEST(Cartridge, TheFlamePuffsStateListsEnd) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    for (const uint32_t word : {0x801257D8u, 0x801257E0u}) {
        const soak::list_reads::TaskRead read = soak::list_reads::Reader(w.rdram).read(w.u32(word));
        EXPECT_EQ(read.fault, "") << std::hex << word;
        EXPECT_LT(read.commands, 16u) << std::hex << word;
    }
}

// Level 4 through the level start's loader over the cartridge: its banks decode within the ranges the
// game's bank table gives level 4, its environment record and its area's colour reach the level block,
// and each of its placements reaches the create routine of its class (those are stand-ins here: the
// soak's scenarios run them). The DMA is a stand-in reading the image.
TEST(Cartridge, TheSecondLevelLoadsItsEnvironmentAndCreatesAnObjectOfEachPlacedClass) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::FakeCartridge cart;
    cart.put(0, image);
    cart.install(w.fakes);
    w.fake(kLevelDlPatch, "dl_build_effect");
    const char* creators[] = {"class12_spawn", "class15_spawn", "class14_spawn",         "class16_spawn",
                              "func_800EF770", "class21_spawn", "class22_spawn",         "class24_spawn",
                              "class26_spawn", "class27_spawn", "class48_spawn",         "class30_spawn",
                              "class31_spawn", "class33_spawn", "spawn_with_cell_entity"};
    std::map<std::string, kiln::testing::FakeFunction*> made;
    for (const char* name : creators) made[name] = &w.stand_in(name);
    // Routines the game world runs as they are, faked by address to count them.
    made["class17_spawn"] = &w.fake(kClass17Spawn, "class17_spawn");
    made["func_800E9B50"] = &w.fake(kFunc800E9B50, "func_800E9B50");
    made["model_tank_colour_apply"] = &w.fake(kModelTankColourApply, "model_tank_colour_apply");
    w.stand_in("class8_spawn");
    w.stand_in("class34_spawn");
    kiln::write32(w.rdram, kLevelIndex, testing::cartridge::kLevelObjects);
    kiln::write32(w.rdram, kGameModeSetting, testing::cartridge::kFirstMode);
    kiln::write8(w.rdram, kTankCount, 4);
    w.call(level_load_init);
    const uint32_t block = w.u32(kNodeTable);
    ASSERT_NE(block, 0u) << "no level block";
    for (const auto& [name, fake] : made) EXPECT_GT(fake->call_count(), 0u) << name;
    // The environment record's byte i is 0x60 + 8i: the lights from +0x04, the colour from +0x01, the
    // environment colour from +0x13 and the primitive colour from +0x10.
    const uint32_t env = block + level_block::kEnvBlock;
    EXPECT_EQ(kiln::read8(w.rdram, env + 0x00), 0x60 + 8 * 0x04);
    EXPECT_EQ(kiln::read8(w.rdram, env + 0x0C), 0x60 + 8 * 0x01);
    EXPECT_EQ(kiln::read8(w.rdram, env + 0x0F), 0x60 + 8 * 0x13);
    EXPECT_EQ(kiln::read8(w.rdram, env + 0x12), 0x60 + 8 * 0x10);
    const uint32_t area = block + level_block::kAreas;
    EXPECT_EQ(kiln::read8(w.rdram, area + area::kColour), 0x80);
    EXPECT_EQ(kiln::read8(w.rdram, area + area::kColour + 1), 0x70);
    EXPECT_EQ(kiln::read8(w.rdram, area + area::kColour + 2), 0x60);
}

// A level of the cartridge as the game's own level load makes it with four tanks, slot s belonging to
// the tank of index 3 - s, so that an owner is the slot's tank, not the slot (the level's list patch
// and the class-8 objects are the game world's stand-ins).
struct FourTankLevel {
    explicit FourTankLevel(uint32_t level) {
        using namespace testing::cartridge;
        cart.put(0, testing::make_cartridge());
        cart.install(w.fakes);
        w.fake(kLevelDlPatch, "dl_build_effect");
        w.stand_in("class8_spawn");
        kiln::write32(w.rdram, kLevelIndex, level);
        kiln::write32(w.rdram, kGameModeSetting, kFirstMode);
        kiln::write8(w.rdram, kTankCount, 4);
        for (uint32_t slot = 0; slot < 4; ++slot)
            kiln::write8(w.rdram, kSlotTable + slot, static_cast<uint8_t>(3 - slot));
        w.call(objclass_register_all);
        w.call(level_load_init);
    }
    testing::WorldBase w;
    testing::FakeCartridge cart;
};

// Level 6 loads with each side's vehicle makers, one for each state the side's vehicles are sent out
// in, owned by the tank of the slot and making one vehicle of type 1 with no chance to wait for.
TEST(Cartridge, TheDriversLevelGivesEachSideAMakerForEachOfItsStates) {
    using namespace testing::cartridge;
    FourTankLevel level(kDrivers);
    testing::WorldBase& w = level.w;
    ASSERT_NE(w.u32(kNodeTable), 0u) << "no level block";
    std::map<uint32_t, std::vector<uint32_t>> by_owner;
    for (uint32_t r = w.call(objpool_find_new_of_class, {0, spawner::kClass}); r != 0;
         r = w.call(objpool_find_new_of_class, {r, spawner::kClass})) {
        EXPECT_EQ(kiln::read8(w.rdram, r + spawner::kMode), 2u);
        EXPECT_EQ(kiln::read16(w.rdram, r + spawner::kTypeMask), 1u << 1);
        EXPECT_EQ(kiln::read8(w.rdram, r + spawner::kMostAlive), 1u);
        by_owner[kiln::read8(w.rdram, r + spawner::kOwner)].push_back(kiln::read8(w.rdram, r + spawner::kValue));
    }
    for (uint32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        std::vector<uint32_t> got = by_owner[3 - slot];
        std::vector<uint32_t> want(kDriverStates[slot].begin(), kDriverStates[slot].end());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// A turret as a level's load creates it from the level's first bank.
struct LevelTurret {
    float x, y;
    uint32_t type, owner;
};

// The turrets the game's own level load creates for a level of the cartridge with four tanks.
std::vector<LevelTurret> turrets_of_level(uint32_t level_index) {
    FourTankLevel level(level_index);
    testing::WorldBase& w = level.w;
    EXPECT_NE(w.u32(kNodeTable), 0u) << "no level block";
    std::vector<LevelTurret> turrets;
    for (uint32_t r = w.call(objpool_find_new_of_class, {0, turret::kClass}); r != 0;
         r = w.call(objpool_find_new_of_class, {r, turret::kClass}))
        turrets.push_back({kiln::readf32(w.rdram, r + turret::kX), kiln::readf32(w.rdram, r + turret::kX + 4),
                           kiln::read8(w.rdram, r + turret::kType), kiln::read8(w.rdram, r + turret::kOwner)});
    return turrets;
}

// Level 6's first bank places a turret on each side's quarter of the level, owned by the tank of that
// corner's slot: it never fires at its own side's vehicles, and the other sides' vehicles take it for
// their goal.
TEST(Cartridge, TheDriversLevelsTurretsEachBelongToTheSideOfTheirCorner) {
    std::map<uint32_t, uint32_t> owner_of_corner;
    for (const LevelTurret& t : turrets_of_level(testing::cartridge::kDrivers)) {
        const uint32_t corner = (t.x > 0.0f ? 1u : 0u) + (t.y > 0.0f ? 2u : 0u);
        EXPECT_EQ(t.type, testing::cartridge::kLevelObjectsTurretType);
        EXPECT_TRUE(owner_of_corner.emplace(corner, t.owner).second) << "two turrets in corner " << corner;
    }
    EXPECT_EQ(owner_of_corner, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 2}, {2, 1}, {3, 0}}));
}

// Level 4's two fixed turrets, south and north of the middle, belong one to the side of slot 0 and
// one to the side of slot 1: each fires at the vehicles of the three other sides and spares its own.
TEST(Cartridge, TheObjectsLevelsTurretsBelongToTheSidesOfTheFirstTwoSlots) {
    std::map<std::pair<float, float>, uint32_t> owner_at;
    for (const LevelTurret& t : turrets_of_level(testing::cartridge::kLevelObjects)) {
        EXPECT_EQ(t.type, testing::cartridge::kLevelObjectsTurretType);
        EXPECT_TRUE(owner_at.emplace(std::pair{t.x, t.y}, t.owner).second) << "two turrets at " << t.x << ", " << t.y;
    }
    EXPECT_EQ(owner_at, (std::map<std::pair<float, float>, uint32_t>{{{0.0f, -1200.0f}, 3}, {{0.0f, 1200.0f}, 2}}));
}

// The yards' fixed turrets, each at its place and owned by the tank of the slot it is meant for
// (slot s's tank is of index 3 - s): level 8's turret beside the mines is side 1's, and level 9 has
// one for each side between the side's corner and the middle.
TEST(Cartridge, TheYardsTurretsBelongToTheSidesTheyAreMeantFor) {
    using testing::cartridge::kBlastYard, testing::cartridge::kFullYard;
    using Owners = std::map<std::pair<float, float>, uint32_t>;
    const std::pair<uint32_t, Owners> cases[] = {
        {kBlastYard, {{{-1960.0f, -1590.0f}, 2}}},
        {kFullYard,
         {{{-1400.0f, -600.0f}, 3}, {{1400.0f, -600.0f}, 2}, {{-1400.0f, 600.0f}, 1}, {{1400.0f, 600.0f}, 0}}},
    };
    for (const auto& [level, expected] : cases) {
        Owners owner_at;
        for (const LevelTurret& t : turrets_of_level(level)) {
            EXPECT_EQ(t.type, testing::cartridge::kLevelObjectsTurretType) << "level " << level;
            EXPECT_TRUE(owner_at.emplace(std::pair{t.x, t.y}, t.owner).second)
                << "level " << level << ": two turrets at " << t.x << ", " << t.y;
        }
        EXPECT_EQ(owner_at, expected) << "level " << level;
    }
}

// The scrolling two-layer texture over the cartridge's data, as the match start hands it a model's
// command (the hit marks' model, through which every model of the cartridge draws): the game's own
// spawn and update point the command at their current list, and the graphics task that calls it
// through the interpreter runs the list's 15 commands and comes back, loading both layers from the
// image. A list that does not end runs the task into the data after it.
TEST(Cartridge, TheScrollingTexturesListsEndAndLoadBothLayersFromTheImage) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::WorldBase w;
    testing::load_code_data(w.rdram, image);
    // The class's object, as the pool would give it; the redirected command in a level's list.
    constexpr uint32_t kRecord = 0x80600000, kLevelList = 0x80610000, kTask = 0x80620000;
    kiln::write32(w.rdram, class29::kObject, kRecord);
    const std::pair<uint32_t, uint32_t> level_list[] = {{0xDE000000, 0}, {0xDF000000, 0}};
    const std::pair<uint32_t, uint32_t> task[] = {
        {0xDE000000, kLevelList & 0x00FFFFFF}, {0xE9000000, 0}, {0xDF000000, 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        kiln::write32(w.rdram, kLevelList + 8 * i, level_list[i].first);
        kiln::write32(w.rdram, kLevelList + 8 * i + 4, level_list[i].second);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        kiln::write32(w.rdram, kTask + 8 * i, task[i].first);
        kiln::write32(w.rdram, kTask + 8 * i + 4, task[i].second);
    }
    w.call(class29_spawn, {kLevelList});
    for (uint32_t frame = 0; frame < 3; ++frame) {
        kiln::write32(w.rdram, kFrameCounter, 40 * frame);
        w.call(class29_update, {kRecord, 0x80630000});
        const uint32_t list = w.u32(kLevelList + 4);
        EXPECT_EQ(list, class29::kLists + class29::kListSize * ((frame + 1) % class29::kCopies));
        // The task's 3 commands, the level list's 2 and the scrolling list's 15.
        EXPECT_EQ(testing::interpret_frame_list(w.rdram, kTask), "frames 1, draws 0, commands 20, warnings 0");
        // Its image: the two 32 x 32 layers, 2,048 bytes of the code section's data.
        const uint32_t layers = 0x80000000u | (w.u32(list + 4) & 0x00FFFFFF);
        EXPECT_GE(layers, kGameEntry);
        EXPECT_LE(layers + 2048, kBssClearStart);
        EXPECT_EQ(w.u32(list + 0x38 + 4) >> 12 & 0xFFF, 2048u / 2 - 1) << "the block's last 16-bit word";
    }
}

}  // namespace
}  // namespace game
