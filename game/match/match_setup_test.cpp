/*
 * Builds the globals of a level start in emulated memory, puts recording fakes in place of the
 * routines a set-up calls, runs one routine and compares the tank and team records it leaves.
 * SetupWorld holds the shared input, and its tanks() must run before the set-up because it writes
 * the counts and the team, row and roster id per tank. Some tests go through the whole family
 * set-up and may capture the record meant for tank_setup; others write such a record at a fixed
 * address and call tank_setup directly. Table values are computed from their indexes, so a wrong
 * result shows which entry was read.
 */
#include "match/match_setup.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "match/tank_views.hpp"
#include "match/vehicle_choice.hpp"
#include "objects/object_pool.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using kiln::testing::FakeFunction;

constexpr uint32_t kLevelBlock = 0x80300000;
constexpr uint32_t kRosters = 0x80310000;   // 36-byte roster records by id
constexpr uint32_t kVehicles = 0x80320000;  // what class4_spawn makes, 0x300 apart, pool records 0x100 after
constexpr uint32_t kStep = 0x80330000;
constexpr uint32_t kChoice = 0x80334000;

// One creation request of class4_spawn, as the tests read it.
struct Request {
    // The x coordinate is kept as raw bits because it identifies the start entry: x is 100 * row +
    // 10 * entry, so 100.0 can only be entry 0 of row 1.
    uint32_t tank, entry_x_bits, type, slot, value, flags, item_a, item_b;
};

// A level start's globals: the start rows of the level block, roster records whose id shows in their
// vehicle types, and recording neighbours. class4_spawn links what it makes into the tank's slot list
// as the vehicle code does.
struct SetupWorld : testing::GameWorld {
    SetupWorld() {
        kiln::write32(rdram, 0x80219498, kLevelBlock);
        // Rows begin 0xC8 into the level block and take 60 bytes, five entries of 12. Entry 4 of
        // row 3 is therefore at 200 + 180 + 48 = 428 bytes and has x 340.
        for (uint32_t row = 0; row < 5; ++row) {
            for (uint32_t j = 0; j < 5; ++j) {
                const uint32_t e = kLevelBlock + 0xC8 + 60 * row + 12 * j;
                kiln::writef32(rdram, e, static_cast<float>(100 * row + 10 * j));
                kiln::writef32(rdram, e + 4, -5.0f);
                // This halfword differs per entry, so the spawner test can recognise entry 4 by
                // its 0x400.
                kiln::write16(rdram, e + 8, static_cast<uint16_t>(0x100 * j));
                kiln::write8(rdram, e + 10, static_cast<uint8_t>(row + 1));
            }
        }
        // A roster id can be read back from each field: roster 2 has types 2 to 6, colour bytes
        // 0x68 to 0x6A and the words 0x1802, 0x1C02 and 0x2002.
        for (uint32_t id = 0; id < 8; ++id) {
            const uint32_t r = kRosters + 36 * id;
            for (uint32_t k = 0; k < 5; ++k) kiln::write32(rdram, r + 4 * k, id + k);  // types id .. id+4
            for (uint32_t k = 0; k < 3; ++k) kiln::write8(rdram, r + 0x14 + k, static_cast<uint8_t>(0x60 + 4 * id + k));
            kiln::write32(rdram, r + 0x18, 0x1800 + id);
            kiln::write32(rdram, r + 0x1C, 0x1C00 + id);
            kiln::write32(rdram, r + 0x20, 0x2000 + id);
        }
        // Word k of block b is 10 * b + k + 1, so a parameter names its source: 76 is word 5 of
        // block 7.
        for (uint32_t b = 0; b < 9; ++b) {
            for (uint32_t k = 0; k < 6; ++k) {
                kiln::writef32(rdram, kVehicleParamBlocks + 24 * b + 4 * k, static_cast<float>(10 * b + k + 1));
            }
        }
        // Only four teams get a colour here. Team 2 has 0x30, 0x31, 0x32, and a tank of team 4 has
        // no entry to take one from.
        for (uint32_t t = 0; t < 4; ++t) {
            for (uint32_t k = 0; k < 3; ++k)
                kiln::write8(rdram, kTeamColours + 3 * t + k, static_cast<uint8_t>(0x10 * (t + 1) + k));
        }
        fake(0x800D69E0, "tank_type_record").does([](uint8_t*, RegisterContext* c) {
            c->r2 = static_cast<int32_t>(kRosters + 36 * kiln::arg_u32(c, 0));
        });
        // The same difficulty code for all slots. It makes the human's block in the match family 6
        // + 1 = 7, the same block the computer uses.
        fake(0x8009ACDC, "slot_setting_level").returns(1);
        // A factor other than 1 shows the direction of the scaling in the single-player test: the
        // human's values are doubled and the computer's halved.
        fake(0x8009D1CC, "setting_for_mode").returns_f32(2.0f);
        // The pointer lets a test count the calls of this one fake without searching the common
        // call list.
        link = &fake(0x800C1AF8, "player_tank_link");
        fake(0x800A72C0, "view_layout_setup");
        camera = &fake(0x800A61A0, "camera_init_view");
        fake(kTankViewRefresh, "tank_view_refresh");
        stand_in("class6_spawn").returns(kChoice);
        stand_in("class13_spawn").records_stack_args(12);
        // The computer's driving orders are the driving's own tests' matter.
        stand_in("tank_command_init");
        // The handler keeps a pointer to this world and appends to its request list, so a
        // SetupWorld must stay at the address where it was built while routines run.
        fake(0x8008AE04, "class4_spawn").does([this](uint8_t* m, RegisterContext* c) {
            const uint32_t a = kiln::arg_u32(c, 0);
            const Request q{kiln::read8(m, a + 0x0F),  kiln::read32(m, a),        kiln::read32(m, a + 0x10),
                            kiln::read32(m, a + 0x14), kiln::read32(m, a + 0x18), kiln::read32(m, a + 0x1C),
                            kiln::read32(m, a + 0x20), kiln::read32(m, a + 0x24)};
            // The address is taken before the request is appended, so the first vehicle is at
            // 0x80320000 and the second at 0x80320300.
            const uint32_t v = kVehicles + 0x300 * static_cast<uint32_t>(made.size());
            made.push_back(q);
            // The vehicle's first word leads to a separate pool record 0x100 further on, which
            // lets a test tell a camera that follows the record from one that follows the vehicle
            // itself.
            kiln::write32(m, v, v + 0x100);
            kiln::write32(m, tank_at(q.tank) + tank::kSlotVehicles + 4 * q.slot, v);
            c->r2 = static_cast<int32_t>(v);
        });
    }
    // Tanks by (team byte, start row, roster id); the first `humans` are human, the first `views` have a view.
    void tanks(std::vector<std::array<uint32_t, 3>> t, uint8_t humans, uint8_t views, uint32_t game_type) {
        // The three counts are independent inputs: one human with no view is a valid combination
        // and is used to test vehicles without a camera.
        kiln::write8(rdram, kTankCount, static_cast<uint8_t>(t.size()));
        kiln::write8(rdram, kPlayerCount, humans);
        kiln::write8(rdram, game_sound::kViewCount, views);
        kiln::write32(rdram, kGameType, game_type);
        for (uint32_t i = 0; i < t.size(); ++i) {
            kiln::write8(rdram, kTankTeamIndex + i, static_cast<uint8_t>(t[i][0]));
            kiln::write8(rdram, kSlotOrder + i, static_cast<uint8_t>(t[i][1]));
            kiln::write32(rdram, kTankRosterIds + 4 * i, t[i][2]);
        }
    }
    // Repeats the address arithmetic of the constructor, so row(3) is 0xC8 + 180 = 0x17C into the
    // level block. Both must change together.
    static uint32_t row(uint32_t r) { return kLevelBlock + 0xC8 + 60 * r; }
    std::array<uint8_t, 3> colour(uint32_t at) const {
        return {kiln::read8(rdram, at), kiln::read8(rdram, at + 1), kiln::read8(rdram, at + 2)};
    }
    std::vector<Request> made;
    FakeFunction* link;
    FakeFunction* camera;
};

// The set-up record handed to tank_setup, captured per tank.
struct Captured {
    // The 68-byte record as 17 big-endian words: the field at byte offset 0x34 is word 13, and the
    // byte at offset 0 is the top byte of word 0.
    std::vector<std::array<uint32_t, 17>> records;
};
// With tank_setup replaced, no vehicles, spawners or cameras are made, so a test sees just what
// the family set-up decided. The words are copied during the call, and the handler writes through
// a reference, so the target must outlive the calls.
void capture_setups(SetupWorld& w, Captured& out) {
    w.fake(kTankSetup, "tank_setup").does([&out](uint8_t* m, RegisterContext* c) {
        std::array<uint32_t, 17> s{};
        for (uint32_t k = 0; k < 17; ++k) s[k] = kiln::read32(m, kiln::arg_u32(c, 1) + 4 * k);
        out.records.push_back(s);
    });
}

TEST(MatchSetup, TanksOfTheMatchFamilyGetTheirRecordsVehiclesSpawnersCameraAndColour) {
    SetupWorld w;
    // Tank 0 is the human with a view: team 0, row 1, roster 2. Tank 1 is the computer: team 2,
    // row 3, roster 4. No two of a tank's numbers agree with its index, so mixed-up lookups fail,
    // apart from tank 0's team.
    w.tanks({{0, 1, 2}, {2, 3, 4}}, 1, 1, 0);
    w.call(match_setup_players);

    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(kiln::read8(w.rdram, team_at(t) + team::kIndex), t);
        EXPECT_EQ(w.colour(team_at(t) + team::kColour),
                  (std::array<uint8_t, 3>{uint8_t(0x10 * (t + 1)), uint8_t(0x10 * (t + 1) + 1),
                                          uint8_t(0x10 * (t + 1) + 2)}));
    }
    EXPECT_EQ(w.colour(team_at(4) + team::kColour), (std::array<uint8_t, 3>{0, 0, 0})) << "team 4 stays zero";

    const uint32_t r0 = tank_at(0), r1 = tank_at(1);
    EXPECT_EQ(w.u32(r0 + tank::kClassWord), 67u);
    // Bit 2 marks the human and bit 1 the view, together 3; the computer's tank has neither.
    EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kFlags), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, r1 + tank::kFlags), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, r1 + tank::kIndex), 1u);
    EXPECT_EQ(w.u32(r1 + tank::kTeam), team_at(2));
    EXPECT_EQ(w.u32(r0 + tank::kStartRow), SetupWorld::row(1));
    EXPECT_EQ(w.u32(r0 + tank::kRosterId), 2u);
    // Read as signed words, since the same bits taken as unsigned would be 4294966296.
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(kiln::reads32(w.rdram, r0 + 0x218 + 4 * k), -1000) << k;
    // Each byte holds its own position plus one, from 1 in the first to 17 in the last.
    for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kOrderList + k), k + 1);
    EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kOrderTail), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kRosterChoice), 0x1Fu);
    // Words from the roster: +0x20 to +0x1F0, +0x18 and +0x1C to the item kinds.
    EXPECT_EQ(w.u32(r0 + tank::kSetupWord), 0x2002u);
    EXPECT_EQ(w.u32(r0 + tank::kItemKinds), 0x1802u);
    EXPECT_EQ(w.u32(r0 + tank::kItemKinds + 4), 0x1C02u);
    // Human parameters from block 6 + 1 (the difficulty code), the computer's from block 7.
    EXPECT_EQ(kiln::readf32(w.rdram, r0 + tank::kVehicleParams), 71.0f);
    // The last of the six parameter words, 20 bytes in: block 7 gives 70 + 5 + 1 = 76.
    EXPECT_EQ(kiln::readf32(w.rdram, r1 + tank::kVehicleParams + 20), 76.0f);

    // Kind 0: the human's first vehicle, roster type 2 at entry 0 of row 1, driven.
    ASSERT_EQ(w.made.size(), 1u);
    EXPECT_EQ(w.made[0].tank, 0u);
    // 100.0 is the x of entry 0 in row 1, which proves that the tank's start row was used and not
    // the row with the tank's index.
    EXPECT_EQ(w.made[0].entry_x_bits, kiln::f32_bits(100.0f));
    EXPECT_EQ((std::array<uint32_t, 4>{w.made[0].type, w.made[0].slot, w.made[0].value, w.made[0].flags}),
              (std::array<uint32_t, 4>{2, 0, 4, 2}));
    EXPECT_EQ(w.made[0].item_a, 0x1802u);

    // Kind 8 computer: a spawner at each start entry of row 3, types 4..8 allowed, unit limit 1.
    const auto spawners = w.stand_in("class13_spawn").calls();
    ASSERT_EQ(spawners.size(), 5u);
    // The last of the five spawners stands at entry 4, 4 * 12 = 48 bytes into row 3, and takes
    // that entry's halfword 0x400.
    EXPECT_EQ(spawners[4].args, (std::array<uint32_t, 4>{SetupWorld::row(3) + 48, 0x400, 4, 1}));
    // 0x1F0 has bits 4 to 8 set, one for each vehicle type of roster 4.
    EXPECT_EQ(spawners[4].stack_args, (std::vector<uint32_t>{0xFFFF, 0x1F0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kiln::read8(w.rdram, r1 + tank::kUnitLimit), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kUnitLimit), 0u) << "no spawners: the set-up's limit";

    // The camera follows the slot-0 vehicle's pool record.
    const auto init = w.fakes.calls();
    // Starts at zero so that a camera that was not initialised at all fails the comparison after
    // the loop.
    uint32_t followed = 0;
    for (const auto& c : init) {
        if (c.name == "camera_init_view") {
            EXPECT_EQ(c.args[0], r0 + tank::kCamera);
            EXPECT_EQ(c.args[1], kMountDefault);
            followed = c.args[2];
        }
    }
    // The expected address is what the vehicle's first word holds, 0x80320100, and not the
    // vehicle's own 0x80320000.
    EXPECT_EQ(followed, kVehicles + 0x100);
    EXPECT_EQ(w.u32(r0 + tank::kFollowed), kVehicles + 0x100);
    EXPECT_EQ(kiln::read8(w.rdram, r0 + tank::kCameraActive), 1u);
    EXPECT_EQ(w.colour(r0 + tank::kColour), (std::array<uint8_t, 3>{0x10, 0x11, 0x12}));
    EXPECT_EQ(w.colour(r1 + tank::kColour), (std::array<uint8_t, 3>{0x30, 0x31, 0x32}));
    EXPECT_EQ(w.stand_in("tank_command_init").call_count(), 2u);
    ASSERT_EQ(w.link->call_count(), 2u);
    EXPECT_EQ(w.link->calls()[1].args[0], 1u);
}

TEST(MatchSetup, KindsByHumanModeAndGameType) {
    struct Row {
        uint32_t mode, game_type;
        uint32_t human_kind, computer_kind;
    };
    // In mode 10 the human gets kind 8 for each game type tried. The computer's kind follows the
    // game type alone: type 1 gives 1, type 5 gives 6 and type 0 gives 8 in both modes.
    const Row rows[] = {{0, 1, 2, 1}, {0, 3, 2, 1},  {0, 5, 5, 6},  {0, 0, 0, 8},
                        {0, 9, 0, 8}, {10, 1, 8, 1}, {10, 5, 8, 6}, {10, 0, 8, 8}};
    for (const Row& r : rows) {
        // A new world per row, because captured calls and written globals would otherwise carry
        // over into the next case.
        SetupWorld w;
        Captured cap;
        capture_setups(w, cap);
        w.tanks({{0, 0, 0}, {1, 1, 1}}, 1, 1, r.game_type);
        kiln::write32(w.rdram, kGameModeSetting, r.mode);
        w.call(match_setup_players);
        ASSERT_EQ(cap.records.size(), 2u);
        EXPECT_EQ(cap.records[0][0x34 / 4], r.human_kind) << r.mode << "/" << r.game_type;
        EXPECT_EQ(cap.records[1][0x34 / 4], r.computer_kind) << r.mode << "/" << r.game_type;
    }
}

TEST(MatchSetup, NoTanksFillsOnlyTheTeams) {
    // Both families run through the same checks; the step record and the assist option are filled
    // in for the single-player one.
    for (auto setup : {match_setup_players, single_setup_players}) {
        SetupWorld w;
        Captured cap;
        capture_setups(w, cap);
        kiln::write32(w.rdram, kCurrentStepRecord, kStep);
        kiln::write32(w.rdram, kAssistOption, 1);
        w.tanks({}, 0, 0, 0);
        // A leftover value in the first tank. Without it a zero afterwards would not show that the
        // table was cleared, as no tank writes to it.
        kiln::write32(w.rdram, tank_at(0) + tank::kClassWord, 0x55);
        w.call(setup);
        EXPECT_TRUE(cap.records.empty());
        EXPECT_EQ(w.u32(tank_at(0) + tank::kClassWord), 0u) << "the tank table is cleared";
        EXPECT_EQ(kiln::read8(w.rdram, team_at(3) + team::kIndex), 3u);
    }
}

TEST(TankSetup, FirstVehiclesByKind) {
    struct Row {
        const char* name;
        uint32_t kind;
        std::vector<std::array<uint32_t, 5>> made;  // entry x bits, type, slot, value, flags
    };
    // Both are entries of row 0: entry 0 at x 0 and entry 1 at x 10. Type 3 is the first type of
    // roster 3, while type 2 lies outside that roster's types 3 to 7 and so does not come from it.
    const uint32_t e0 = kiln::f32_bits(0.0f), e1 = kiln::f32_bits(10.0f);
    const Row rows[] = {
        {"kind 0", 0, {{e0, 3, 0, 4, 2}}},
        {"kind 5", 5, {{e0, 3, 0, 4, 2}}},
        {"kind 1", 1, {{e1, 2, 3, 22, 0}}},
        {"kind 4", 4, {{e1, 2, 3, 22, 0}}},
        {"kind 2: slot 3 then slot 0", 2, {{e1, 2, 3, 22, 0}, {e0, 3, 0, 4, 2}}},
        {"kind 7", 7, {{e1, 2, 0, 4, 0x402}}},
        {"kind 3", 3, {}},
        {"kind 6", 6, {}},
        {"kind 8", 8, {}},
    };
    for (const Row& r : rows) {
        SetupWorld w;
        w.tanks({{0, 0, 3}}, 1, 0, 9);
        const uint32_t s = 0x80338000;
        kiln::write8(w.rdram, s + 0x01, 0);
        // Human without a view: bit 2 is set and bit 1 is clear.
        kiln::write8(w.rdram, s + 0x00, 2);
        kiln::write32(w.rdram, s + 0x04, team_at(0));
        kiln::write32(w.rdram, s + 0x10, 3);
        kiln::write32(w.rdram, s + 0x2C, SetupWorld::row(0));
        kiln::write32(w.rdram, s + 0x34, r.kind);
        w.call(tank_setup, {tank_at(0), s});
        std::vector<std::array<uint32_t, 5>> got;
        // Requests are compared as a whole list, so number and order count too: for kind 2 the
        // slot-3 vehicle must be asked for before the slot-0 one.
        for (const Request& q : w.made) got.push_back({q.entry_x_bits, q.type, q.slot, q.value, q.flags});
        EXPECT_EQ(got, r.made) << r.name;
    }
}

TEST(TankSetup, SpawnerUnitLimitsByKindAndTankCount) {
    struct Row {
        uint32_t kind;
        uint8_t tanks;
        uint8_t limit;  // the set-up's limit is 9
    };
    // Kind 6 shares out units by the number of tanks: 5 with two, 4 with three, 3 with four. Five
    // tanks match no case and keep the 9 of the set-up record.
    const Row rows[] = {{5, 2, 4}, {6, 2, 5}, {6, 3, 4}, {6, 4, 3}, {6, 5, 9}, {8, 2, 1}};
    for (const Row& r : rows) {
        SetupWorld w;
        w.tanks({{0, 0, 0}}, 1, 0, 9);  // a human in a mission: spawners only for kinds 5 and 6
        // Replaces the count of 1 that tanks() has just written, so it must come after that call.
        kiln::write8(w.rdram, kTankCount, r.tanks);
        const uint32_t s = 0x80338000;
        // Kind 8 needs a computer tank in game type 0 to get spawners here, so the flags and the
        // game type change with the kind.
        kiln::write8(w.rdram, s + 0x00, r.kind == 8 ? 0 : 2);
        kiln::write32(w.rdram, kGameType, r.kind == 8 ? 0 : 9);
        kiln::write32(w.rdram, s + 0x04, team_at(0));
        kiln::write32(w.rdram, s + 0x2C, SetupWorld::row(0));
        kiln::write8(w.rdram, s + 0x30, 9);
        kiln::write32(w.rdram, s + 0x34, r.kind);
        w.call(tank_setup, {tank_at(0), s});
        // One spawner for each of the five entries of the start row, whatever the limit.
        EXPECT_EQ(w.stand_in("class13_spawn").call_count(), 5u) << r.kind;
        EXPECT_EQ(kiln::read8(w.rdram, tank_at(0) + tank::kUnitLimit), r.limit) << r.kind << " " << int{r.tanks};
    }
}

TEST(TankSetup, CameraFollowsTheChoiceObjectOrAVehicleOrNothing) {
    struct Row {
        const char* name;
        uint32_t kind, mode;
        bool camera;
        uint32_t followed;
    };
    // The choice object is followed in both kinds that make one. Kind 1 has a vehicle in slot 3
    // only, which does not count, and mode 10 is the case in which a camera is set up with nothing
    // to follow.
    const Row rows[] = {
        {"kind 3 follows the choice object", 3, 0, true, kChoice},
        {"kind 4 too, beside its vehicle", 4, 0, true, kChoice},
        {"kind 1: the slot-3 vehicle is not followed", 1, 0, false, 0},
        {"no vehicle in mode 10 follows nothing", 8, 10, true, 0},
    };
    for (const Row& r : rows) {
        SetupWorld w;
        w.tanks({{1, 0, 0}}, 1, 1, 9);
        kiln::write32(w.rdram, kGameModeSetting, r.mode);
        const uint32_t s = 0x80338000;
        // Human with a view, 2 + 1; the view bit is what makes the set-up look for something to
        // follow.
        kiln::write8(w.rdram, s + 0x00, 3);
        kiln::write32(w.rdram, s + 0x04, team_at(1));
        kiln::write32(w.rdram, s + 0x2C, SetupWorld::row(0));
        kiln::write32(w.rdram, s + 0x34, r.kind);
        w.call(tank_setup, {tank_at(0), s});
        // Stops the test on a wrong count, because the next lines read the first camera call.
        ASSERT_EQ(w.camera->call_count(), r.camera ? 1u : 0u) << r.name;
        if (r.camera) {
            EXPECT_EQ(w.camera->calls()[0].args[2], r.followed) << r.name;
            EXPECT_EQ(w.u32(tank_at(0) + tank::kFollowed), r.followed) << r.name;
            // In game type 9 the colour comes from the roster: roster 0 gives 0x60, 0x61, 0x62,
            // where team 1 would have given 0x20, 0x21, 0x22.
            EXPECT_EQ(w.colour(tank_at(0) + tank::kColour), (std::array<uint8_t, 3>{0x60, 0x61, 0x62})) << r.name;
        } else {
            // Without a camera the set-up ends: no colour, no commands.
            EXPECT_EQ(w.colour(tank_at(0) + tank::kColour), (std::array<uint8_t, 3>{0, 0, 0})) << r.name;
            EXPECT_EQ(w.stand_in("tank_command_init").call_count(), 0u) << r.name;
        }
    }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(SingleSetup, MissionTanksTakeCreditsScoresEasedParametersAndKinds) {
    struct Row {
        const char* name;
        uint32_t game_type;
        int32_t level;
        uint32_t human_kind, computer_kind;
    };
    // The last two rows differ only in the level: level 15 changes the human's kind from 4 to 7
    // and leaves the computer's at 1.
    const Row rows[] = {{"a mission", 9, 3, 3, 8}, {"game type 11", 11, 3, 4, 1}, {"level 15", 11, 15, 7, 1}};
    for (const Row& r : rows) {
        SetupWorld w;
        Captured cap;
        capture_setups(w, cap);
        auto& count = w.fake(kTankCountClass13, "tank_count_class13");
        // Both tanks start with roster id 0, so the 6 expected for the computer can only come from
        // the step record.
        w.tanks({{0, 2, 0}, {1, 4, 0}}, 1, 1, r.game_type);
        kiln::write32(w.rdram, kLevelIndex, static_cast<uint32_t>(r.level));
        kiln::write32(w.rdram, kCurrentStepRecord, kStep);
        kiln::write32(w.rdram, kAssistOption, 2);
        // The tally becomes the credits of team 0 alone; team 1 must stay at zero.
        kiln::write32(w.rdram, kCampaignTally, 750);
        kiln::write32(w.rdram, kCampaignPoints, 1234);
        kiln::write32(w.rdram, kStep + 0x5C, 1);
        // The step's tables are indexed by start row and not by tank: the computer is tank 1 but
        // starts in row 4, so its entries are the ones at index 4.
        kiln::write32(w.rdram, kStep + 0x18 + 4 * 4, 6);  // roster id of row 4
        kiln::write8(w.rdram, kStep + 0x12 + 4, 3);
        // Each value repeats the base offset of its table, so swapped words in the set-up record
        // would show.
        kiln::write32(w.rdram, kStep + 0x24 + 4 * 4, 0x24);
        kiln::write32(w.rdram, kStep + 0x28 + 8 * 4, 0x28);
        kiln::write32(w.rdram, kStep + 0x2C + 8 * 4, 0x2C);
        w.call(single_setup_players);
        EXPECT_EQ(w.u32(team_at(0) + team::kCredits), 750u) << r.name;
        EXPECT_EQ(w.u32(team_at(1) + team::kCredits), 0u) << r.name;
        // The colour table is filled in this world too, so zeros prove that the single-player
        // set-up leaves the team colours out.
        EXPECT_EQ(w.colour(team_at(0) + team::kColour), (std::array<uint8_t, 3>{0, 0, 0})) << r.name;
        ASSERT_EQ(cap.records.size(), 2u) << r.name;
        const auto& human = cap.records[0];
        const auto& computer = cap.records[1];
        EXPECT_EQ(human[0] >> 24, 0x0Bu) << "flags 2 | 8 (mission flag) | 1 (view)";
        EXPECT_EQ(human[2], 1234u);
        EXPECT_EQ(human[3], 1234u);
        // Difficulty 2: the human's block 3 + 1 = 4 (first word 41) times 2, the computer's block 1 (11) / 2.
        EXPECT_EQ(std::bit_cast<float>(human[5]), 82.0f) << r.name;
        // The first word of block 1 is 11, and 11 / 2 = 5.5.
        EXPECT_EQ(std::bit_cast<float>(computer[5]), 5.5f) << r.name;
        EXPECT_EQ(computer[4], 6u) << "roster id of the start row";
        EXPECT_EQ(computer[11], SetupWorld::row(4));
        EXPECT_EQ(computer[12] >> 24, 3u) << "unit limit of row 4";
        EXPECT_EQ((std::array<uint32_t, 3>{human[14], human[15], human[16]}), (std::array<uint32_t, 3>{1, 0, 0}));
        EXPECT_EQ((std::array<uint32_t, 3>{computer[14], computer[15], computer[16]}),
                  (std::array<uint32_t, 3>{0x24, 0x28, 0x2C}));
        EXPECT_EQ(human[13], r.human_kind) << r.name;
        EXPECT_EQ(computer[13], r.computer_kind) << r.name;
        EXPECT_EQ(computer[0] >> 24, 0u);
        // The spawners are counted once for the whole set-up, not once per tank.
        EXPECT_EQ(count.call_count(), 1u);
    }
}

TEST(TankCountClass13, CountsComputerOwnedSpawnersOnThePendingList) {
    SetupWorld w;
    kiln::write8(w.rdram, kPlayerCount, 1);
    // Pending list 3 -> 7 -> 1 -> 9 -> 4 -> end: spawners of tanks 2, 0 (human), 2, none; record 4 is class 12.
    struct Rec {
        int16_t index;
        uint32_t cls;
        uint8_t owner;
    };
    // The table order is the list order, as each record is linked to the row after it. The indexes
    // are out of order on purpose of the check: walking the pool by index would not follow the
    // links.
    const Rec recs[] = {{3, 13, 2}, {7, 13, 0}, {1, 13, 2}, {9, 13, 0x7F}, {4, 12, 3}, {5, 13, 0x40}};
    // The head must equal the index of the table's first row, or the walk starts elsewhere.
    kiln::write16(w.rdram, kObjRunHead, 3);
    for (size_t k = 0; k < std::size(recs); ++k) {
        const uint32_t rec = kObjPool + kObjRecordSize * static_cast<uint32_t>(recs[k].index);
        kiln::write32(w.rdram, rec + obj::kClass, recs[k].cls);
        kiln::write8(w.rdram, rec + 0x17, recs[k].owner);
        // The last record gets -1, stored as 0xFFFF, which ends the list.
        const int16_t next = k + 1 < std::size(recs) ? recs[k + 1].index : int16_t{-1};
        kiln::write16(w.rdram, rec + obj::kNext, static_cast<uint16_t>(next));
    }
    w.call(tank_count_class13);
    // Records 3 and 1 belong to tank 2, with the human's record 7 between them.
    EXPECT_EQ(kiln::read8(w.rdram, tank_at(2) + tank::kSpawnerCount), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, tank_at(0) + tank::kSpawnerCount), 0u) << "human tanks are not counted";
    EXPECT_EQ(kiln::read8(w.rdram, tank_at(3) + tank::kSpawnerCount), 0u) << "only class 13";
}

TEST(TankSlotsReset, ColoursFromTeamsOrRostersAndMissionRosterIds) {
    SetupWorld match;
    // Team 2 has a colour entry and team 4 lies past the table, so one call covers both cases.
    match.tanks({{2, 0, 0}, {4, 0, 0}}, 1, 1, 0);
    match.call(tank_slots_reset);
    EXPECT_EQ(match.colour(kTankColours), (std::array<uint8_t, 3>{0x30, 0x31, 0x32}));
    EXPECT_EQ(match.colour(kTankColours + 3), (std::array<uint8_t, 3>{0, 0, 0})) << "team 4 has no colour";
    EXPECT_EQ(kiln::read8(match.rdram, team_at(2) + team::kIndex), 2u);

    SetupWorld mission;
    mission.tanks({{0, 3, 0}}, 1, 1, 12);
    kiln::write32(mission.rdram, kCurrentStepRecord, kStep);
    // Row 3's roster id in the step is 5. It replaces the tank's 0 and also selects the colour,
    // 0x60 + 4 * 5 = 0x74.
    kiln::write32(mission.rdram, kStep + 0x18 + 4 * 3, 5);
    mission.call(tank_slots_reset);
    EXPECT_EQ(mission.colour(kTankColours), (std::array<uint8_t, 3>{0x74, 0x75, 0x76}));
    EXPECT_EQ(mission.u32(kTankRosterIds), 5u);
}

// The set-up of a tank that chooses its vehicle, over the real vehicle choice and tank views: the
// choice object the choice's spawn makes is the tank's, its camera follows it, and the views' refresh
// recognises it as the choice and glides the camera to the default mount.
TEST(TankSetup, AChoosingTanksCameraFollowsTheRealChoiceObjectAndTheViewsGlideToIt) {
    SetupWorld w;
    kiln::add_loaded_function(static_cast<int32_t>(0x800D6E40), class6_spawn);
    // Registered after the SetupWorld constructor, which put a fake at this same address; the test
    // needs the real refresh there.
    kiln::add_loaded_function(static_cast<int32_t>(kTankViewRefresh), tank_view_refresh);
    auto& glide = w.stand_in("camera_mount_glide");
    // As in a level start, the object classes are registered before a tank set-up makes objects.
    w.call(objclass_register_all);
    w.tanks({{1, 0, 0}}, 1, 1, 9);
    const uint32_t s = 0x80338000;
    kiln::write8(w.rdram, s + 0x00, 3);
    kiln::write32(w.rdram, s + 0x04, team_at(1));
    kiln::write32(w.rdram, s + 0x2C, SetupWorld::row(0));
    kiln::write32(w.rdram, s + 0x34, 3);
    w.call(tank_setup, {tank_at(0), s});
    const uint32_t choice = w.u32(tank_at(0) + tank::kChoiceObject);
    // Stops here on a zero pointer, since the next check reads the object's class through it.
    ASSERT_NE(choice, 0u);
    EXPECT_EQ(w.u32(choice + obj::kClass), 6u);
    EXPECT_EQ(w.u32(tank_at(0) + tank::kFollowed), choice);
    ASSERT_EQ(w.camera->call_count(), 1u);
    EXPECT_EQ(w.camera->calls()[0].args[2], choice);
    ASSERT_EQ(glide.call_count(), 1u);
    EXPECT_EQ(glide.calls()[0].args[0], tank_at(0) + tank::kCamera);
    EXPECT_EQ(glide.calls()[0].args[1], kMountDefault);
}

}  // namespace
}  // namespace game
