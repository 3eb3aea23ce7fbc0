/*
 * Checks the tank queries against slot lists built in emulated memory. TankWorld links vehicle
 * records onto tank 0's four lists and keeps the slot counts in step, and its walk helpers feed
 * each returned vehicle back in until the routine answers 0. Vehicles are named by the order in
 * which they were pushed, which within one slot is the reverse of the order a walk meets them.
 */
#include "match/tank_queries.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

// The furthest field written is the flag word at 0x1E0, so records 0x300 apart do not overlap.
constexpr uint32_t kVehicles = 0x80310000;  // vehicle records of the tests, 0x300 bytes apart
constexpr uint32_t kMissionType = 9;
constexpr uint8_t kHuman = 0x02;

// Rows spell this out by position as slot, type, flags, area: {0, 0, 0} is a slot-0 vehicle that
// is not in use.
struct Vehicle {
    uint32_t slot;
    uint32_t type = 0;
    uint32_t flags = 1;  // in use
    uint8_t area = 0;
};

// Tank 0 with vehicles pushed onto its slot lists in the given order (each new one at the front, as
// class 4's creation does).
struct TankWorld : testing::GameWorld {
    explicit TankWorld(std::vector<Vehicle> vehicles = {}, uint32_t game_type = kMissionType) {
        kiln::write32(rdram, kGameType, game_type);
        kiln::write32(rdram, tank_at(0) + tank::kTeam, team_at(0));
        for (uint32_t i = 0; i < vehicles.size(); ++i) add(vehicles[i]);
        for (uint32_t t = 0; t < 15; ++t) {
            // Type t costs 100 * (t + 1), a different price for each type, so a sum shows which
            // vehicles went into it.
            kiln::write32(rdram, kVehicleTypeTable + kVehicleTypeSize * t + kVehicleTypePrice, 100 * (t + 1));
        }
    }
    uint32_t add(const Vehicle& v) {
        const uint32_t rec = kVehicles + 0x300 * count++;
        const uint32_t head = r + tank::kSlotVehicles + 4 * v.slot;
        // The old front must be saved as the new record's next word before the head is
        // overwritten, or the rest of the list would be lost.
        kiln::write32(rdram, rec + 0x04, u32(head));
        kiln::write32(rdram, head, rec);
        kiln::write8(rdram, r + tank::kSlotCounts + v.slot, kiln::read8(rdram, r + tank::kSlotCounts + v.slot) + 1);
        // The walk reads this word to know which slot to go on from once the vehicle's list has
        // ended.
        kiln::write32(rdram, rec + 0x9C, v.slot);
        kiln::write32(rdram, rec + 0x98, v.type);
        kiln::write32(rdram, rec + 0x1E0, v.flags);
        kiln::write8(rdram, rec + 0x94, v.area);
        return rec;
    }
    static uint32_t vehicle(uint32_t n) { return kVehicles + 0x300 * n; }
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> seen;
        // The cap of 20 turns a walk that runs in a circle into a failed comparison instead of a
        // hanging test.
        for (uint32_t v = call(tank_vehicles_walk, {r, 0}); v != 0 && seen.size() < 20;
             v = call(tank_vehicles_walk, {r, v})) {
            seen.push_back(v);
        }
        return seen;
    }
    std::vector<uint32_t> walk_filtered(uint32_t need, uint32_t refuse, uint32_t ref) {
        std::vector<uint32_t> seen;
        uint32_t v = 0;
        // The size is tested first, so a circling walk stops here as well; v carries the last
        // match into the next call.
        while (seen.size() < 20 && (v = call(tank_vehicles_walk_filtered, {r, v, need, refuse, ref})) != 0) {
            seen.push_back(v);
        }
        return seen;
    }
    // Both members get their values before the constructor's body runs, which is why the body may
    // already call add.
    uint32_t r = tank_at(0);
    uint32_t count = 0;
};

TEST(TankQueries, MissionStatusByVehiclesCreditsAndSpawners) {
    struct Row {
        const char* name;
        bool human;
        std::vector<Vehicle> vehicles;
        int32_t credits;
        uint8_t spawners;
        uint32_t game_type;
        // Rows that expect a change start from the opposite status, so a routine that wrote
        // nothing would fail them.
        int32_t before, after;
    };
    const Row rows[] = {
        {"a human without vehicles and 4 credits is out", true, {}, 4, 0, kMissionType, 0, 2},
        {"with 5 credits it stays in", true, {}, 5, 0, kMissionType, 2, 0},
        {"a slot-3 vehicle keeps it in", true, {{3}}, 0, 0, kMissionType, 2, 0},
        {"a slot-1 vehicle does not", true, {{1}}, 0, 0, kMissionType, 0, 2},
        {"a computer tank without slot-1 and slot-3 vehicles is out", false, {{0}}, 0, 0, kMissionType, 0, 2},
        {"its class-13 objects keep its status", false, {}, 0, 1, kMissionType, 0, 0},
        {"a computer tank in play is never put back in", false, {{1}}, 0, 0, kMissionType, 2, 2},
        {"outside the mission types nothing changes", true, {}, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        TankWorld w(r.vehicles, r.game_type);
        kiln::write8(w.rdram, w.r + tank::kFlags, r.human ? kHuman : 0);
        kiln::write32(w.rdram, team_at(0) + team::kCredits, static_cast<uint32_t>(r.credits));
        kiln::write8(w.rdram, w.r + tank::kSpawnerCount, r.spawners);
        kiln::write32(w.rdram, w.r + tank::kOutcome, static_cast<uint32_t>(r.before));
        w.call(tank_flag_check, {w.r});
        EXPECT_EQ(kiln::reads32(w.rdram, w.r + tank::kOutcome), r.after) << r.name;
    }
}

TEST(TankQueries, UnitLimitCountsSlotTwoForHumansAndSlotOneForComputers) {
    struct Row {
        bool human;
        std::vector<Vehicle> vehicles;
        uint8_t limit;
        uint32_t can;
    };
    // In the first row slot 2 holds one vehicle and slot 1 two, with a limit of 2: 1 < 2 allows
    // another, while counting slot 1 would give 2 < 2 and refuse. A limit of 0 refuses even an
    // empty tank.
    const Row rows[] = {
        {true, {{2}, {1}, {1}}, 2, 1}, {true, {{2}, {2}}, 2, 0}, {false, {{1}, {2}, {2}}, 2, 1},
        {false, {{1}, {1}}, 2, 0},     {false, {}, 0, 0},
    };
    for (const Row& r : rows) {
        TankWorld w(r.vehicles);
        kiln::write8(w.rdram, w.r + tank::kFlags, r.human ? kHuman : 0);
        kiln::write8(w.rdram, w.r + tank::kUnitLimit, r.limit);
        // The limit is widened to int because a uint8_t would be printed as a character.
        EXPECT_EQ(w.call(tank_can_add_unit, {w.r}), r.can) << r.human << " limit " << int{r.limit};
    }
}

TEST(TankQueries, PriceSumCountsSlotsThreeAndZeroOnly) {
    // Types 0, 2, 4, 6 and 1 cost 100, 300, 500, 700 and 200.
    TankWorld w({{0, 0}, {0, 2}, {1, 4}, {2, 6}, {3, 1}});
    // The slot-1 and slot-2 vehicles cost 500 and 700; either of them in the sum would miss the
    // expected 600.
    EXPECT_EQ(w.call(tank_vehicle_price_sum, {w.r}), 100u + 300u + 200u);
    TankWorld empty;
    EXPECT_EQ(empty.call(tank_vehicle_price_sum, {empty.r}), 0u);
}

TEST(TankQueries, WalksVisitTheSlotsInOrderEachFromItsFront) {
    TankWorld none;
    EXPECT_EQ(none.call(tank_vehicles_walk, {none.r, 0}), 0u);
    TankWorld only2(std::vector<Vehicle>{Vehicle{2}});
    // Slots 0 and 1 are empty, so the walk has to pass both before it finds its first vehicle.
    EXPECT_EQ(only2.walk(), (std::vector<uint32_t>{TankWorld::vehicle(0)}));

    // Pushed: v0 slot 3, v1 slot 0, v2 slot 0, v3 slot 2; slot 0's list is v2, v1.
    TankWorld w({{3}, {0}, {0}, {2}});
    const std::vector<uint32_t> order = {TankWorld::vehicle(2), TankWorld::vehicle(1), TankWorld::vehicle(3),
                                         TankWorld::vehicle(0)};
    EXPECT_EQ(w.walk(), order);
    EXPECT_EQ(w.walk_filtered(0, 0, 0), order) << "no filter walks as the plain walk";
}

TEST(TankQueries, FilteredWalkKeepsFlagsAndArea) {
    // Slot 0's list runs v1, v0, since v1 was pushed later; v2 carries both 0x4 and 0x8.
    TankWorld w({{0, 0, 0x1 | 0x4, 7}, {0, 0, 0x1 | 0x8, 7}, {1, 0, 0x1 | 0x4 | 0x8, 9}, {3, 0, 0x1 | 0x4, 9}});
    const uint32_t ref = 0x80320000;
    // The area byte is all the filter reads from the reference, so this record needs no slot,
    // flags or list.
    kiln::write8(w.rdram, ref + 0x94, 9);
    EXPECT_EQ(w.walk_filtered(0x4, 0, 0),
              (std::vector<uint32_t>{TankWorld::vehicle(0), TankWorld::vehicle(2), TankWorld::vehicle(3)}));
    // v2 has the required bit but also the refused one, and one refused bit is enough to drop it.
    EXPECT_EQ(w.walk_filtered(0x4, 0x8, 0), (std::vector<uint32_t>{TankWorld::vehicle(0), TankWorld::vehicle(3)}));
    EXPECT_EQ(w.walk_filtered(0, 0, ref), (std::vector<uint32_t>{TankWorld::vehicle(2), TankWorld::vehicle(3)}));
    EXPECT_EQ(w.walk_filtered(0x10, 0, 0), (std::vector<uint32_t>{}));
}

TEST(TankQueries, AVehicleNotInUseEndsItsSlotsChainInsteadOfRestartingTheWalk) {
    // Slot 0: v1 (not in use) then v0; slot 2: v2. Restarting at slot 0 from v1 would loop for ever.
    TankWorld w({{0}, {0, 0, 0}, {2}});
    // v0 is in use but sits behind v1, so the walk does not reach it and goes on to slot 2.
    EXPECT_EQ(w.walk(), (std::vector<uint32_t>{TankWorld::vehicle(1), TankWorld::vehicle(2)}));
    EXPECT_EQ(w.walk_filtered(0, 0, 0), (std::vector<uint32_t>{TankWorld::vehicle(1), TankWorld::vehicle(2)}));
    // A vehicle the filter drops still carries the walk forward: v1 fails the required bit, and
    // the search continues from it to v2.
    EXPECT_EQ(w.walk_filtered(1, 0, 0), (std::vector<uint32_t>{TankWorld::vehicle(2)}));
}

TEST(TankQueries, SlotRotateMovesTheElevenToThePosition) {
    using List = std::array<uint8_t, 18>;
    struct Row {
        const char* name;
        List before;
        uint32_t k;
        List after;
    };
    // The list as set-up leaves it: L[i] = i + 1.
    const List initial = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The 11 sits at index 10, so three bytes move round: index 10 takes the 12 from index 11,
    // index 11 takes the 6 from index 5, and index 5 gets the 11.
    List rotated = initial;
    rotated[10] = 12;  // L[11]
    rotated[11] = 6;   // L[5]
    rotated[5] = 11;
    List no_eleven = initial;
    no_eleven[10] = 0;
    List eleven_early = no_eleven;
    eleven_early[1] = 11;  // before index 2: not searched
    const Row rows[] = {
        {"k = 5 on the initial list", initial, 5, rotated},
        {"k = 11 changes nothing", initial, 11, initial},
        {"no 11 in the list moves nothing", no_eleven, 5, no_eleven},
        {"an 11 before index 2 is not found", eleven_early, 5, eleven_early},
    };
    for (const Row& r : rows) {
        TankWorld w;
        const uint32_t list = w.r + tank::kOrderList;
        for (uint32_t i = 0; i < 18; ++i) kiln::write8(w.rdram, list + i, r.before[i]);
        // The bytes after the list (the tank's kill count) stay whatever happens.
        kiln::write16(w.rdram, w.r + tank::kKills, 0x0B0B);
        w.call(tank_slot_rotate, {w.r, r.k});
        List got{};
        for (uint32_t i = 0; i < 18; ++i) got[i] = kiln::read8(w.rdram, list + i);
        EXPECT_EQ(got, r.after) << r.name;
        // Both bytes of this value are 11, so a search running past index 17 would find one here
        // and overwrite it.
        EXPECT_EQ(kiln::read16(w.rdram, w.r + tank::kKills), 0x0B0B) << r.name;
    }
}

}  // namespace
}  // namespace game
