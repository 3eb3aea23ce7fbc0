#include "match/tank_views.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "match/match_start.hpp"
#include "match/tank_queries.hpp"
#include "screens/match_screens.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using Names = std::vector<std::string>;
using kiln::testing::FakeFunction;

// The input fake returns this address; the buttons pressed are the word at offset 8.
constexpr uint32_t kPad = 0x80300000;
constexpr uint32_t kObjects = 0x80310000;   // pool records of the tests, 0x100 apart
constexpr uint32_t kVehicles = 0x80320000;  // vehicle records, 0x300 apart
// Five start entries of 12 bytes: x and y as floats at 0 and 4, a 16-bit value at 8 and a byte at
// 10.
constexpr uint32_t kRow = 0x80330000;       // the tank's start row
constexpr uint32_t kStep = 0x80334000;      // mission step record
constexpr uint32_t kRoster = 0x80335000;
constexpr uint32_t kCreated = 0x80336000;  // the vehicle class4_spawn hands back
constexpr uint32_t kWreck = 0x80337000;
// Bits of the tank's flag byte. They are independent: a human tank without a view reads the pad
// but gets no camera update, and a computer tank with a view the reverse.
constexpr uint8_t kHasView = 0x01, kHuman = 0x02;

// Tank 0 (player index 1, camera active) with its neighbours recorded; the routines of this module that
// call each other by address are faked only where a test says so.
struct ViewWorld : testing::GameWorld {
    // Sets up what the tests share. Fakes are installed before a routine runs, and a test may then
    // change the return value of spot or spawn4 through the pointers kept here.
    ViewWorld() {
        r = tank_at(0);
        // The index is 1 although the record is number 0, so an expected player number of 1 shows
        // that the routine took it from this field and not from the record's position.
        kiln::write8(rdram, r + tank::kIndex, 1);
        kiln::write8(rdram, r + tank::kCameraActive, 1);
        kiln::write32(rdram, r + tank::kTeam, team_at(0));
        kiln::write32(rdram, r + tank::kStartRow, kRow);
        for (auto [vram, name] : std::initializer_list<std::pair<uint32_t, const char*>>{
                 {0x80097B20, "snd_stop_all_flags"},
                 {0x800C726C, "pause_menu_open"},
                 {0x800A6588, "camera_update"},
                 {0x800A6B38, "camera_glide_from"},
                 {0x800A6B5C, "camera_set_attachment"},
                 {0x80095BE4, "object_stop_sound"},
                 {0x800CAD9C, "player_panel_set_content"},
                 {0x800CAED0, "player_panel_clear"},
                 {0x800CAFA8, "player_panel_show"},
                 {0x800CB0C0, "player_menu_close"},
                 {0x800C975C, "hud_set_mode_value"},
             }) {
            fake(vram, name).records_stack_args(4);
        }
        fake(0x80098250, "input_read_player_merged").returns(kPad);
        // The cameras and the vehicle choice have their own tests; the views are checked where they
        // hand over to them.
        stand_ins_over({"camera_set_followed", "camera_mount_glide", "camera_mount_now", "tank_camera_release",
                        "class6_spawn", "func_800C8F00", "func_800C924C"});
        // A result of 1 means the start spot is free, so by default the first entry tried is
        // taken; 0 sends the search on to the next entry.
        spot = &fake(0x8008F4AC, "vehicle_spot_test").records_stack_args(4).returns(1);
        // The request is copied during the call, so tests see its 11 words as they stood when
        // class4_spawn received them, whatever happens to that memory later.
        spawn4 = &fake(0x8008AE04, "class4_spawn").returns(kCreated).does([](uint8_t* m, RegisterContext* c) {
            request = {};
            for (uint32_t i = 0; i < 11; ++i) request[i] = kiln::read32(m, kiln::arg_u32(c, 0) + 4 * i);
        });
        // The same roster address comes back for any id, so a test that cares about the id must
        // check the argument. The roster is five 32-bit vehicle types.
        fake(0x800D69E0, "tank_type_record").returns(kRoster);
        wreck = &fake(0x800A6B7C, "class3_spawn").records_stack_args(2).returns(kWreck);
        // The created vehicle needs its pool record before any spawn: the view follows the pool
        // record found in the vehicle's first word, not the vehicle itself. Slot 9 is therefore
        // taken in every world.
        kiln::write32(rdram, kCreated, object(9, 4, kCreated));
    }
    // A pool record of the class, at slot n.
    uint32_t object(uint32_t n, uint32_t cls, uint32_t record = 0) {
        // The class at offset 4 and the owning record at offset 12 are what the followed object is
        // judged by. Using a slot number again overwrites the earlier object, so within one world
        // each object needs its own number.
        const uint32_t o = kObjects + 0x100 * n;
        kiln::write32(rdram, o + 0x04, cls);
        kiln::write32(rdram, o + 0x0C, record);
        return o;
    }
    // A vehicle of the type with its class-4 pool record at slot n.
    uint32_t vehicle(uint32_t n, uint32_t type, uint32_t flags = 1) {
        // Vehicle and pool record point at each other: the vehicle's first word holds the pool
        // record, whose offset 12 holds the vehicle. The pool slot has the same number n, so
        // object(n, ...) must not be called with the number of a vehicle in use.
        const uint32_t v = kVehicles + 0x300 * n;
        kiln::write32(rdram, v, object(n, 4, v));
        kiln::write32(rdram, v + 0x98, type);
        // In the flag word, value 2 marks the driven vehicle. The default 1 is thus a vehicle not
        // driven, and 3 is one that the player drives.
        kiln::write32(rdram, v + 0x1E0, flags);
        return v;
    }
    void follows(uint32_t o) { kiln::write32(rdram, r + tank::kFollowed, o); }
    uint32_t followed() const { return u32(r + tank::kFollowed); }
    Names names() const { return fakes.call_names(); }
    uint32_t r;
    FakeFunction* spot;
    FakeFunction* spawn4;
    FakeFunction* wreck;
    // Static because the lambda that fills it captures nothing. All worlds share it, so it holds
    // the request of the latest class4_spawn, whichever world made it.
    static inline std::array<uint32_t, 11> request{};
};

// Gives a0 of the first call with that name. Without such a call the result is a marker value that
// matches none of the expected addresses or numbers, so the check fails.
uint32_t first_arg(const ViewWorld& w, const std::string& name) {
    for (const auto& c : w.fakes.calls())
        if (c.name == name) return c.args[0];
    return 0xDEADBEEF;
}
// Gives the register arguments of the nth call with that name, counting from 0. The counter drops
// only on a matching name, because the second half of the condition is not evaluated otherwise.
// With no such call the result is four zeros, which the HUD test uses for a game type that makes
// no call.
std::array<uint32_t, 4> args_of(const ViewWorld& w, const std::string& name, size_t nth = 0) {
    for (const auto& c : w.fakes.calls())
        if (c.name == name && nth-- == 0) return c.args;
    return {};
}

TEST(PauseRequests, ButtonsActInOrderAndTheCameraFollowsEveryTankWithAView) {
    struct Row {
        const char* name;
        uint8_t flags;
        uint32_t mode;
        uint32_t pressed;
        int32_t requested, current;
        Names calls;
        int32_t requested_after;
    };
    // The mount and view masks are written into the tank record, so they are settings of the tank.
    // The start mask is not stored anywhere by the test; the routine knows it by itself.
    const uint32_t mount = 0x10, view = 0x20, start = 0x1000;
    // The first row fixes the order: mount, view switch, pause, then camera. Pausing changes the
    // requested value from 3 to 5. In the third row the request is already 5 while the current
    // value is still 3, and that alone keeps the sounds from being stopped and the menu from being
    // opened twice.
    const Row rows[] = {
        {"all three in one frame",
         kHuman | kHasView,
         0,
         mount | view | start,
         3,
         3,
         {"input_read_player_merged", "tank_camera_toggle", "tank_toggle_follow", "snd_stop_all_flags",
          "pause_menu_open", "camera_update"},
         5},
        {"paused: no view switch but the mount still changes",
         kHuman | kHasView,
         0,
         mount | view,
         5,
         5,
         {"input_read_player_merged", "tank_camera_toggle", "camera_update"},
         5},
        {"a second start while the request is 5 stops nothing",
         kHuman,
         0,
         start,
         5,
         3,
         {"input_read_player_merged"},
         5},
        {"a computer tank ignores the pad", kHasView, 0, start, 3, 3, {"camera_update"}, 3},
        {"mode 10 ignores the pad", kHuman | kHasView, 10, start, 3, 3, {"camera_update"}, 3},
        {"no view, no camera", 0, 0, start, 3, 3, {}, 3},
    };
    for (const Row& r : rows) {
        ViewWorld w;
        // Faked so that only the decision to call them is seen here; their effects are checked in
        // tests of their own.
        w.fake(kTankCameraToggle, "tank_camera_toggle");
        w.fake(kTankToggleFollow, "tank_toggle_follow");
        kiln::write8(w.rdram, w.r + tank::kFlags, r.flags);
        kiln::write32(w.rdram, kGameModeSetting, r.mode);
        kiln::write32(w.rdram, w.r + 0x178, mount);
        kiln::write32(w.rdram, w.r + 0x17C, view);
        kiln::write32(w.rdram, kPad + 8, r.pressed);
        // This is the word the header calls kSubRequested; the word after it holds the current
        // value. They are set separately because a request can be ahead of the current state.
        kiln::write32(w.rdram, 0x802195C8, static_cast<uint32_t>(r.requested));
        kiln::write32(w.rdram, 0x802195CC, static_cast<uint32_t>(r.current));
        w.call(pause_request_check, {0});
        EXPECT_EQ(w.names(), r.calls) << r.name;
        EXPECT_EQ(kiln::reads32(w.rdram, 0x802195C8), r.requested_after) << r.name;
        if (!r.calls.empty() && r.calls.back() == "camera_update") {
            // The camera is embedded in the tank record, so the argument is an address inside that
            // record.
            EXPECT_EQ(first_arg(w, "camera_update"), w.r + tank::kCamera) << r.name;
        }
    }
    ViewWorld w;
    // Index 0x7F must return before any tank record or pad is read, hence the empty call log.
    w.call(pause_request_check, {0x7F});
    EXPECT_EQ(w.names(), Names{}) << "no tank";
}

TEST(TankViews, CameraMountAlternatesAndGlidesOnlyOnAVehicle) {
    ViewWorld w;
    const uint32_t v = w.vehicle(0, 3);
    w.follows(kiln::read32(w.rdram, v));
    w.call(tank_camera_toggle, {w.r});
    EXPECT_EQ(w.u32(w.r + tank::kCameraMount), 1u);
    // One view: 0x80121D90 + 0x30 x type 3 + 0x18 x mount 1.
    EXPECT_EQ(args_of(w, "camera_mount_glide")[1], 0x80121D90u + 0x90 + 0x18);
    // With two views the mounts come from a second table. The first holds 0x30 bytes for each of
    // 15 types, 0x2D0 in all, which is exactly the distance from 0x80121D90 to 0x80122060.
    kiln::write8(w.rdram, game_sound::kViewCount, 2);
    w.call(tank_camera_toggle, {w.r});
    EXPECT_EQ(w.u32(w.r + tank::kCameraMount), 0u);
    // This is the second glide, so its number is 1. Type 3 adds 0x90 and mount 0 adds nothing,
    // giving 0x801220F0.
    EXPECT_EQ(args_of(w, "camera_mount_glide", 1)[1], 0x80122060u + 0x90) << "split screen mounts";

    ViewWorld other;
    // A class 3 object has no vehicle type to look up a mount with. The index still alternates
    // from 0 to 1, 0 and 1, and stays valid for the next vehicle followed.
    other.follows(other.object(1, 3));
    for (uint32_t expected : {1u, 0u, 1u}) {
        other.call(tank_camera_toggle, {other.r});
        EXPECT_EQ(other.u32(other.r + tank::kCameraMount), expected);
    }
    other.follows(0);
    other.call(tank_camera_toggle, {other.r});
    EXPECT_EQ(other.stand_in("camera_mount_glide").call_count(), 0u) << "no vehicle, only the index changes";
}

TEST(TankViews, ToggleFollowGoesToTheOtherVehicle) {
    struct Row {
        const char* name;
        bool second, on_second, active;
        Names calls;
    };
    // The switch needs both a slot-3 vehicle and an active camera. While the camera watches
    // something else the active flag is 0, and the button then does nothing.
    const Row rows[] = {
        {"no slot-3 vehicle", false, false, true, {}},
        {"camera inactive", true, false, false, {}},
        {"from slot 0 to slot 3", true, false, true, {"tank_follow_second"}},
        {"back from slot 3", true, true, true, {"tank_follow_vehicle"}},
    };
    for (const Row& r : rows) {
        ViewWorld w;
        w.fake(kTankFollowVehicle, "tank_follow_vehicle");
        w.fake(kTankFollowSecond, "tank_follow_second");
        const uint32_t v0 = w.vehicle(0, 1), v3 = w.vehicle(1, 2);
        kiln::write32(w.rdram, w.r + tank::kSlotVehicles, v0);
        // Slots are 4-byte pointers, so slot 3 lies 12 bytes in. The vehicle exists in either
        // case, but without this pointer the tank does not have it.
        if (r.second) kiln::write32(w.rdram, w.r + tank::kSlotVehicles + 12, v3);
        kiln::write8(w.rdram, w.r + tank::kCameraActive, r.active ? 1 : 0);
        // The direction of the switch depends on which vehicle's pool record is followed, not on
        // the driven flag, which is 1 for both vehicles here.
        w.follows(kiln::read32(w.rdram, r.on_second ? v3 : v0));
        w.call(tank_toggle_follow, {w.r});
        EXPECT_EQ(w.names(), r.calls) << r.name;
    }
}

TEST(TankViews, FollowVehicleMovesTheDrivenFlagAndRefusesWhenNothingIsThere) {
    // With slot 0 and the choice object both empty the routine must refuse before it touches
    // anything: no call is made and the followed object stays 0.
    ViewWorld none;
    EXPECT_EQ(static_cast<int32_t>(none.call(tank_follow_vehicle, {none.r})), -1);
    EXPECT_EQ(none.names(), Names{});
    EXPECT_EQ(none.followed(), 0u);

    ViewWorld w;
    // The slot-3 vehicle starts as the driven one with flags 3. The move must take the 2 from it
    // and give it to the slot-0 vehicle, so that only one of them is driven.
    const uint32_t v0 = w.vehicle(0, 1), v3 = w.vehicle(1, 2, 1 | 2);
    kiln::write32(w.rdram, w.r + tank::kSlotVehicles, v0);
    kiln::write32(w.rdram, w.r + tank::kSlotVehicles + 12, v3);
    w.follows(kiln::read32(w.rdram, v3));
    EXPECT_EQ(w.call(tank_follow_vehicle, {w.r}), 0u);
    EXPECT_EQ(w.u32(v3 + 0x1E0), 1u) << "the vehicle left is no longer driven";
    // The sound call takes the vehicle record, while the camera and the followed field take the
    // pool record.
    EXPECT_EQ(first_arg(w, "object_stop_sound"), v3);
    EXPECT_EQ(w.u32(v0 + 0x1E0), 3u);
    EXPECT_EQ(w.followed(), kiln::read32(w.rdram, v0));
    EXPECT_EQ(args_of(w, "camera_set_followed")[1], kiln::read32(w.rdram, v0));

    w.fakes.clear_log();
    EXPECT_EQ(w.call(tank_follow_second, {w.r}), 0u);
    EXPECT_EQ(w.u32(v0 + 0x1E0), 1u);
    EXPECT_EQ(w.u32(v3 + 0x1E0), 3u);
    EXPECT_EQ(w.followed(), kiln::read32(w.rdram, v3));

    ViewWorld choice;
    const uint32_t c6 = choice.object(2, 6, choice.r);
    kiln::write32(choice.rdram, choice.r + tank::kChoiceObject, c6);
    // The followed object is recorded even while the camera is inactive; the camera itself is left
    // alone, so that it keeps watching its current target until it is resumed.
    kiln::write8(choice.rdram, choice.r + tank::kCameraActive, 0);
    EXPECT_EQ(choice.call(tank_follow_vehicle, {choice.r}), 0u);
    EXPECT_EQ(choice.followed(), c6) << "without a vehicle the choice object";
    EXPECT_EQ(choice.stand_in("camera_set_followed").call_count(), 0u) << "an inactive camera only records it";
}

TEST(TankViews, RefreshTakesTheMountAtOnceAtFrameZeroAndFliesInLater) {
    // At frame 0 there is no earlier camera position to show, so the extra glide from the fly-in
    // mount is expected only at the later frame.
    for (uint32_t frame : {0u, 7u}) {
        ViewWorld w;
        kiln::write32(w.rdram, kFrameCounter, frame);
        // This vehicle has flags 1, not driven, so the exact list of names below also shows that
        // no HUD routine is called for it.
        const uint32_t v = w.vehicle(0, 2);
        w.follows(kiln::read32(w.rdram, v));
        w.call(tank_view_refresh, {w.r});
        Names expected = {"camera_mount_glide", "camera_set_attachment"};
        if (frame != 0) expected.push_back("camera_glide_from");
        EXPECT_EQ(w.names(), expected) << frame;
        EXPECT_EQ(args_of(w, "camera_set_attachment")[1], 2u);
        if (frame != 0) {
            EXPECT_EQ(args_of(w, "camera_glide_from")[1], kMountFlyIn);
        }
    }
    ViewWorld wreck;
    // A class 3 object takes the default mount, since the tables of mounts are indexed by vehicle
    // type.
    wreck.follows(wreck.object(1, 3));
    wreck.call(tank_view_refresh, {wreck.r});
    EXPECT_EQ(args_of(wreck, "camera_mount_glide")[1], kMountDefault);
    ViewWorld nothing;
    nothing.call(tank_view_refresh, {nothing.r});
    EXPECT_EQ(nothing.names(), Names{});
}

TEST(TankViews, RefreshOfTheDrivenVehicleFillsThePlayersHudByGameType) {
    struct Row {
        uint32_t game_type;
        uint32_t hud_value;  // 0: not called
    };
    // Types 0 and 8 show the first word of the team record, types 2 and 13 the word after it, and
    // type 14 a value in the tank's own record. Type 5 makes no call, which args_of reports as 0.
    const Row rows[] = {{0, team_at(0)},      {8, team_at(0)},          {2, team_at(0) + 4},
                        {13, team_at(0) + 4}, {14, tank_at(0) + 0x214}, {5, 0}};
    for (const Row& r : rows) {
        ViewWorld w;
        kiln::write32(w.rdram, kGameType, r.game_type);
        kiln::write8(w.rdram, kPlayerCountSetting, 2);
        const uint32_t v = w.vehicle(0, 2, 1 | 2);
        // The weapon numbers 1 and 2 select the ammunition counters, 16-bit values from offset
        // 0x1F6 on: weapon 1 is at 0x1F8 and weapon 2 at 0x1FA. The expected arguments are these
        // addresses, so the counts written there are not compared.
        kiln::write32(w.rdram, v + 0x21C, 1);
        kiln::write32(w.rdram, v + 0x220, 2);
        kiln::write16(w.rdram, v + 0x1F6 + 2, 0x41);
        kiln::write16(w.rdram, v + 0x1F6 + 4, 0x42);
        w.follows(kiln::read32(w.rdram, v));
        w.call(tank_view_refresh, {w.r});
        // The HUD reads the values where they live, so it is handed their addresses: the two weapons'
        // ammunition, the hit points' maximum and current value, the tank's points.
        EXPECT_EQ(args_of(w, "func_800C8F00"), (std::array<uint32_t, 4>{v + 0x1F6 + 2, 1, 2, 0})) << r.game_type;
        EXPECT_EQ(args_of(w, "func_800C924C"), (std::array<uint32_t, 4>{v + 0x1F6 + 4, 1, 2, 0})) << r.game_type;
        EXPECT_EQ(kiln::read32(w.rdram, match_ui::kBarSources + 16), v + 0x1D4) << r.game_type;
        EXPECT_EQ(kiln::read32(w.rdram, match_ui::kBarSources + 16 + 4), v + 0x1D8) << r.game_type;
        EXPECT_EQ(kiln::read32(w.rdram, match_ui::kSlotC + 8), w.r + tank::kPoints) << r.game_type;
        EXPECT_EQ(args_of(w, "hud_set_mode_value")[0], r.hud_value) << r.game_type;
    }
}

TEST(TankViews, ChoiceClearBringsAllFiveBackAfterTheLast) {
    struct Row {
        uint8_t before;
        uint32_t k;
        uint8_t after;
    };
    // Bit k stands for roster entry k. Clearing bit 2 of 0x1F leaves 0x1B. Clearing the last bit
    // of 0x04 would leave 0, so the mask returns to 0x1F. Clearing bit 3 of 0x04 changes nothing,
    // and as the mask is not 0 there is no refill.
    const Row rows[] = {{0x1F, 2, 0x1B}, {0x04, 2, 0x1F}, {0x04, 3, 0x04}};
    for (const Row& r : rows) {
        ViewWorld w;
        kiln::write8(w.rdram, w.r + tank::kRosterChoice, r.before);
        w.call(tank_choice_clear, {w.r, r.k});
        EXPECT_EQ(kiln::read8(w.rdram, w.r + tank::kRosterChoice), r.after) << int{r.before} << " " << r.k;
    }
}

TEST(TankViews, ChoiceListsTheRosterOrTheMissionsTypesByPrice) {
    constexpr uint32_t kTypes = 0x80338000, kAvail = 0x80338100;
    ViewWorld roster;
    kiln::write32(roster.rdram, kGameType, 0);
    kiln::write32(roster.rdram, roster.r + tank::kRosterId, 6);
    for (uint32_t k = 0; k < 5; ++k) kiln::write32(roster.rdram, kRoster + 4 * k, 10 + k);
    // 0x15 has bits 0, 2 and 4 set. All five types are still listed; entries 1 and 3 only get
    // availability 0, so list positions keep matching roster entries.
    kiln::write8(roster.rdram, roster.r + tank::kRosterChoice, 0x15);
    EXPECT_EQ(roster.call(tank_choice_list_build, {roster.r, kTypes, kAvail}), 5u);
    EXPECT_EQ(first_arg(roster, "tank_type_record"), 6u);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(roster.u32(kTypes + 4 * k), 10 + k);
        EXPECT_EQ(kiln::read8(roster.rdram, kAvail + k), (0x15 >> k) & 1) << k;
    }

    ViewWorld w;
    // Game type 9 takes the types from the bit mask in the mission step record instead of the
    // roster, and availability then depends on the team's credits.
    kiln::write32(w.rdram, kGameType, 9);
    kiln::write32(w.rdram, kCurrentStepRecord, kStep);
    kiln::write32(w.rdram, kStep + 0x54, (1u << 1) | (1u << 4) | (1u << 14) | (1u << 15));
    for (uint32_t t = 0; t < 16; ++t) kiln::write32(w.rdram, kVehicleTypeTable + 0xD0 * t + 0x90, 100 * t);
    // 400 is exactly the price of type 4, so this checks the limit: a price equal to the credits
    // is still affordable. Type 14 at 1400 is too dear, yet it stays in the list with availability
    // 0.
    kiln::write32(w.rdram, team_at(0) + team::kCredits, 400);
    // Types 1 (100), 4 (400) and 14 (1400); bit 15 is past the 15 types.
    EXPECT_EQ(w.call(tank_choice_list_build, {w.r, kTypes, kAvail}), 3u);
    EXPECT_EQ((std::array<uint32_t, 3>{w.u32(kTypes), w.u32(kTypes + 4), w.u32(kTypes + 8)}),
              (std::array<uint32_t, 3>{1, 4, 14}));
    EXPECT_EQ((std::array<uint8_t, 3>{kiln::read8(w.rdram, kAvail), kiln::read8(w.rdram, kAvail + 1),
                                      kiln::read8(w.rdram, kAvail + 2)}),
              (std::array<uint8_t, 3>{1, 1, 0}));
}

TEST(TankViews, SpawnVehicleTakesTheFirstFreeStartEntry) {
    ViewWorld w;
    for (uint32_t j = 0; j < 5; ++j) {
        // Negative fractions show how the position is converted: the entries are at -10.7, -11.7,
        // -12.7 and so on, and rounding down would give -13 for the third where truncation gives
        // -12.
        kiln::writef32(w.rdram, kRow + 12 * j, -10.7f - static_cast<float>(j));
        kiln::writef32(w.rdram, kRow + 12 * j + 4, 20.5f);
        kiln::write16(w.rdram, kRow + 12 * j + 8, static_cast<uint16_t>(0x1000 * j));
        kiln::write8(w.rdram, kRow + 12 * j + 10, static_cast<uint8_t>(j + 1));
    }
    kiln::write32(w.rdram, w.r + tank::kItemKinds, 7);
    kiln::write32(w.rdram, w.r + tank::kItemKinds + 4, 8);
    // The first two entries are occupied and the third is free, so exactly three tests are
    // expected and entry 2 supplies the position.
    w.spot->returns_sequence({0, 0, 1});
    EXPECT_EQ(w.call(tank_spawn_vehicle, {w.r, 5, 0}), 0u);
    const auto tries = w.spot->calls();
    ASSERT_EQ(tries.size(), 3u);
    // x -12.7 truncates to -12, taken as s16 and sign-extended.
    EXPECT_EQ(tries[2].args, (std::array<uint32_t, 4>{5, static_cast<uint32_t>(-12), 20, 0x2000}));
    // The first stack argument is the byte at offset 10 of the entry, which is j + 1, so 3 for
    // entry 2.
    EXPECT_EQ(tries[2].stack_args, (std::vector<uint32_t>{3, 1, 0, 0}));
    // The spot test gets whole numbers, but the spawn request keeps the untruncated float.
    EXPECT_EQ(ViewWorld::request[1], kiln::f32_bits(20.5f));
    EXPECT_EQ(ViewWorld::request[4], 5u) << "type";
    EXPECT_EQ(ViewWorld::request[5], 0u) << "slot 0";
    EXPECT_EQ(ViewWorld::request[6], 4u);
    EXPECT_EQ(ViewWorld::request[7], 2u) << "the driven vehicle";
    EXPECT_EQ(ViewWorld::request[8], 7u);
    EXPECT_EQ(ViewWorld::request[9], 8u);
    EXPECT_EQ(w.followed(), kiln::read32(w.rdram, kCreated));

    ViewWorld bare;
    EXPECT_EQ(bare.call(tank_spawn_vehicle, {bare.r, 5, 1}), 0u);
    EXPECT_EQ(ViewWorld::request[8], 0u) << "no items";
    EXPECT_EQ(ViewWorld::request[9], 0u);
}

TEST(TankViews, SpawnVehicleThatCannotBeMadeLeavesTheView) {
    ViewWorld full;
    // When every spot test fails, all five entries are tried once, no creation is attempted and
    // the followed object keeps its old value.
    full.spot->returns(0);
    const uint32_t before = full.object(3, 4);
    full.follows(before);
    EXPECT_EQ(static_cast<int32_t>(full.call(tank_spawn_vehicle, {full.r, 5, 0})), -1);
    EXPECT_EQ(full.spot->call_count(), 5u);
    EXPECT_EQ(full.spawn4->call_count(), 0u);
    EXPECT_EQ(full.followed(), before);

    ViewWorld pool;
    // Here a spot is free but the creation itself fails. The result must be checked before the
    // view moves, or the tank would follow an object that does not exist.
    pool.spawn4->returns(0);
    pool.follows(before);
    EXPECT_EQ(static_cast<int32_t>(pool.call(tank_spawn_vehicle, {pool.r, 5, 0})), -1);
    EXPECT_EQ(pool.followed(), before) << "nothing to follow: the view stays";
    EXPECT_EQ(pool.stand_in("camera_set_followed").call_count(), 0u);
}

TEST(TankViews, ALostVehicleLeavesAWreckOrTheChoice) {
    ViewWorld spare;
    // A lost vehicle that was not driven leaves the view alone: no wreck is made, only the class 6
    // object for this tank.
    const uint32_t v = spare.vehicle(0, 2, 1);
    spare.call(tank_vehicle_lost, {spare.r, v});
    EXPECT_EQ(spare.names(), Names{"class6_spawn"});
    EXPECT_EQ(first_arg(spare, "class6_spawn"), spare.r);

    ViewWorld w;
    const uint32_t d = w.vehicle(0, 2, 1 | 2);
    kiln::writef32(w.rdram, d + 0x08, 12.5f);
    kiln::writef32(w.rdram, d + 0x0C, -3.0f);
    kiln::write16(w.rdram, d + 0x20, 0x4000);
    kiln::write8(w.rdram, d + 0x94, 6);
    kiln::write32(w.rdram, d + 0x9C, 3);
    // The spawned object is followed next, and its class decides how the view is refreshed, so the
    // fake's result needs class 3 at offset 4.
    kiln::write32(w.rdram, kWreck + 4, 3);
    w.call(tank_vehicle_lost, {w.r, d});
    const auto spawn = w.wreck->calls();
    ASSERT_EQ(spawn.size(), 1u);
    // The two leading float arguments travel in f12 and f14, the next two in a2 and a3, and the
    // last two on the stack, which is why one call is checked in three places.
    EXPECT_EQ(spawn[0].f12, 12.5f);
    EXPECT_EQ(spawn[0].f14, -3.0f);
    EXPECT_EQ(spawn[0].args[2], 0x4000u);
    EXPECT_EQ(spawn[0].args[3], 6u);
    EXPECT_EQ(spawn[0].stack_args, (std::vector<uint32_t>{2, 1})) << "slot 3: kind 2; player 1";
    EXPECT_EQ(w.followed(), kWreck);
}

TEST(TankViews, AWeaponWatchReleasesAndResumesTheCamera) {
    ViewWorld w;
    const uint32_t v = w.vehicle(0, 2);
    w.follows(kiln::read32(w.rdram, v));
    // A class 11 object stands for the watched weapon. Only the camera goes to it; the followed
    // field must keep the vehicle, because that is where resume finds its way back.
    const uint32_t shot = w.object(5, 11);
    w.call(tank_camera_release, {w.r, shot});
    EXPECT_EQ(kiln::read8(w.rdram, w.r + tank::kCameraActive), 0u);
    EXPECT_EQ(args_of(w, "camera_set_followed")[1], shot);
    EXPECT_EQ(w.followed(), kiln::read32(w.rdram, v)) << "the followed object stays";
    w.call(tank_camera_resume, {w.r});
    EXPECT_EQ(kiln::read8(w.rdram, w.r + tank::kCameraActive), 1u);
    EXPECT_EQ(args_of(w, "camera_set_followed", 1)[1], kiln::read32(w.rdram, v));
    EXPECT_EQ(w.stand_in("camera_mount_glide").call_count(), 1u) << "the view refreshed once";
    // The active flag guards a repeated resume. The count stays at 2, one call from the release
    // and one from the first resume.
    w.call(tank_camera_resume, {w.r});
    EXPECT_EQ(w.stand_in("camera_set_followed").call_count(), 2u) << "already active: nothing";
}

TEST(TankViews, FollowingTheChoiceObjectOpensItsMenuAndLeavingItClosesIt) {
    ViewWorld w;
    kiln::write32(w.rdram, kGameType, 0);
    for (uint32_t k = 0; k < 5; ++k) kiln::write32(w.rdram, kRoster + 4 * k, 10 + k);
    // A type's record starts with the address of its name. Entry 2 of the roster is type 12, so
    // this is the name the panel must show.
    kiln::write32(w.rdram, kVehicleTypeTable + 0xD0 * 12, 0x80339000);  // name of type 12
    const uint32_t c6 = w.object(2, 6, w.r);
    // Offset 0x14 of the choice object holds the selected list entry, here 2.
    kiln::write32(w.rdram, c6 + 0x14, 2);
    w.call(tank_follow_object, {w.r, c6});
    EXPECT_EQ(args_of(w, "player_panel_show")[0], 1u);
    EXPECT_EQ(args_of(w, "player_panel_set_content")[0], 0x80339000u);
    EXPECT_EQ(args_of(w, "player_panel_set_content")[1], 1u);
    // Clearing the log puts the calls made on leaving the choice object at the front, so that
    // their order can be checked by position.
    w.fakes.clear_log();
    w.call(tank_follow_object, {w.r, w.object(3, 3)});
    const Names names = w.names();
    // Stops the test when there are fewer than two calls, since the next line indexes both. Calls
    // after these two are left open.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ((Names{names[0], names[1]}), (Names{"player_panel_clear", "player_menu_close"}));
}

}  // namespace
}  // namespace game
