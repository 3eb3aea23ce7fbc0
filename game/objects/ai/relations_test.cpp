// Tests of the pair relations (enemy and ally masks refreshed a quarter of the pairs per call) and the
// type radii of the match start, over the landed cells for the line of sight.
#include <string>

#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"
#include "testing/world_builders.hpp"

namespace game {
namespace {

using testing::plant_tank;
using testing::plant_team;
using testing::plant_vehicle;

// The limits all differ, so the distance at which a relation ends shows which of them was applied.
constexpr float kAllyLimit = 1000.0f;           // 0x800718A8
constexpr float kShortReach = 500.0f;           // 0x800718AC
constexpr float kRaised = 900.0f;               // 0x800718B0
constexpr float kRaisedComputerOnly = 1500.0f;  // 0x800718B4
// Above kShortReach, so the raised reaches stay out of play unless a test lowers a vehicle's
// reach.
constexpr float kReach = 2000.0f;

// Tanks 0 and 2 on team 0, tank 1 on team 1; vehicles placed by the tests in slots 0..23.
struct RelationsWorld : testing::CellWorld {
    // Sets up everything that pair_relations_update reads apart from the vehicles themselves,
    // which the tests place afterwards.
    RelationsWorld() {
        kiln::writef32(rdram, 0x800718A0, 1.0f);  // the minor difference weighs a half
        kiln::writef32(rdram, 0x800718A4, 2.0f);
        kiln::writef32(rdram, 0x800718A8, kAllyLimit);
        kiln::writef32(rdram, 0x800718AC, kShortReach);
        kiln::writef32(rdram, 0x800718B0, kRaised);
        kiln::writef32(rdram, 0x800718B4, kRaisedComputerOnly);
        kiln::writef32(rdram, 0x800718EC, 2147483648.0f);
        plant_team(rdram, 0);
        plant_team(rdram, 1);
        plant_tank(rdram, 0, 0);
        plant_tank(rdram, 1, 1);
        plant_tank(rdram, 2, 0);
        // Empty slots get their bit too: when one vehicle of a pair is not in use, the update
        // still reads both slot bits to clear the masks.
        for (uint32_t s = 0; s < 24; ++s) kiln::write32(rdram, vehicle_at(s) + veh::kSlotBit, 1u << s);
        // Without the table and the cursor on 275, the first update would not begin at pair 0, on
        // which the tests with slots 0 and 1 depend.
        call(ai::pair_table_init);
    }
    // Places a vehicle whose look-ahead point is its own position, so the sight line runs straight
    // between the two positions. The default flags make it computer-driven. The object address is
    // nonzero and differs by slot, which lets the sight test tell B's object from A's and from a
    // wall.
    uint32_t vehicle(uint32_t slot, float x, float y, uint32_t tank, uint32_t flags = vflag::kInUse) {
        const uint32_t v = plant_vehicle(rdram, slot, x, y, 0, tank, 0xFFFF);
        kiln::write32(rdram, v + veh::kFlags, flags);
        kiln::writef32(rdram, v + veh::kLookX, x);
        kiln::writef32(rdram, v + veh::kLookY, y);
        kiln::writef32(rdram, v + ai::av::kReach, kReach);
        kiln::write32(rdram, v + veh::kObject, 0x80224EF0 + 68 * (slot + 1));
        return v;
    }
    uint32_t enemies(uint32_t v) const { return u32(v + ai::av::kEnemies); }
    uint32_t allies(uint32_t v) const { return u32(v + ai::av::kAllies); }
};

// 276 pairs at 69 a call: the cursor stops at 68, 137, 206 and 275, and the fifth call wraps round
// to 68 again.
TEST(PairRelations, SixtyNinePairsACallInTableOrder) {
    RelationsWorld w;
    EXPECT_EQ(kiln::read16(w.rdram, ai::kPairCursor), 275u);
    EXPECT_EQ(w.u32(ai::kPlayerDrivenMask), 0u);
    auto pair = [&](uint32_t k) {
        return std::pair{kiln::read8(w.rdram, ai::kPairTable + 2 * k),
                         kiln::read8(w.rdram, ai::kPairTable + 2 * k + 1)};
    };
    EXPECT_EQ(pair(0), (std::pair<uint8_t, uint8_t>{0, 1}));
    // Slot 0 has 23 partners and so fills entries 0 to 22; slot 1 starts at entry 23, with {1, 2}
    // because {0, 1} is already listed.
    EXPECT_EQ(pair(22), (std::pair<uint8_t, uint8_t>{0, 23}));
    EXPECT_EQ(pair(23), (std::pair<uint8_t, uint8_t>{1, 2}));
    EXPECT_EQ(pair(275), (std::pair<uint8_t, uint8_t>{22, 23}));
    for (uint32_t last : {68u, 137u, 206u, 275u, 68u}) {
        w.call(ai::pair_relations_update);
        EXPECT_EQ(kiln::read16(w.rdram, ai::kPairCursor), last);
    }
}

// What a call does to one vehicle's bit in the other's mask.
enum class Bit { Set, Clear, Keep };

// Runs every case with the other vehicle's bit first absent and then planted. A single run could
// not tell Keep from Clear when the bit is absent, nor Keep from Set when it is present.
TEST(PairRelations, MasksFollowTeamsReachSightAndFlags) {
    struct Case {
        const char* name;
        uint32_t tank_b;
        // A stands at the origin, so B's position is also the pair of axis differences that the
        // weighted distance uses.
        float bx, by;
        uint32_t flags_a, flags_b;
        bool wall;
        Bit enemies_a, enemies_b, allies_a, allies_b;  // B's bit in A's masks, A's bit in B's
    };
    constexpr uint32_t kUse = vflag::kInUse;
    constexpr uint32_t kPad = vflag::kPad;
    constexpr uint32_t kOff = vflag::kCloaked;
    using enum Bit;
    // The limits at work are a reach of 2000 for enemies and 1000 for allies. Differences of 1800
    // and 402 give 2001, just past the reach.
    const Case cases[] = {
        {"enemies in reach and sight", 1, 1500, 0, kUse, kUse, false, Set, Set, Keep, Keep},
        {"distance is M + m/2: 1800 + 400/2 = 2000 is in reach", 1, 1800, 400, kUse, kUse, false, Set, Set, Keep, Keep},
        {"1800 + 402/2 is beyond", 1, 1800, 402, kUse, kUse, false, Clear, Clear, Keep, Keep},
        {"a wall between them", 1, 1500, 0, kUse, kUse, true, Clear, Clear, Keep, Keep},
        {"an excluded enemy leaves the other's mask", 1, 1500, 0, kUse, kUse | kOff, false, Clear, Set, Keep, Keep},
        {"two player-driven vehicles change nothing", 1, 1500, 0, kUse | kPad, kUse | kPad, false, Keep, Keep, Keep,
         Keep},
        {"one not in use: every bit of the pair goes", 1, 1500, 0, kUse, 0, false, Clear, Clear, Clear, Clear},
        {"allies close by", 2, 900, 0, kUse, kUse, false, Keep, Keep, Set, Set},
        {"allies too far apart", 2, 1100, 0, kUse, kUse, false, Keep, Keep, Clear, Clear},
        {"a vehicle without tank record has no relations", 0x7F, 900, 0, kUse, kUse, false, Clear, Clear, Clear, Clear},
    };
    for (const Case& c : cases) {
        for (const bool planted : {false, true}) {
            // A new world for each run puts the cursor back on 275, so slots 0 and 1, which form
            // pair 0, are handled by the first call.
            RelationsWorld w;
            const uint32_t a = w.vehicle(0, 0, 0, 0, c.flags_a);
            const uint32_t b = w.vehicle(1, c.bx, c.by, c.tank_b, c.flags_b);
            // Each mask holds its own vehicle's bit, and the other's when planted.
            for (uint32_t m : {ai::av::kEnemies, ai::av::kAllies}) {
                // Slot 0 has bit 1 and slot 1 has bit 2, so 3 means both. A vehicle's own bit is
                // there to show that the update changes no bit but the other vehicle's.
                kiln::write32(w.rdram, a + m, planted ? 3u : 1u);
                kiln::write32(w.rdram, b + m, planted ? 3u : 2u);
            }
            // The wall stands at x 700, across the line from A at 0 to B at 1500.
            if (c.wall) w.place({700, 0, 0, -20, 20, -300, 300, 0, 50}, 0x8);
            w.call(ai::pair_relations_update);
            // The own bit is expected back in every case. The other bit is expected when the case
            // sets it, or when the case keeps it and it was planted.
            auto want = [&](Bit bit, uint32_t own, uint32_t other) {
                return own | (bit == Bit::Set || (bit == Bit::Keep && planted) ? other : 0u);
            };
            const std::string name = std::string(c.name) + (planted ? " (bits planted)" : "");
            EXPECT_EQ(w.enemies(a), want(c.enemies_a, 1, 2)) << name;
            EXPECT_EQ(w.enemies(b), want(c.enemies_b, 2, 1)) << name;
            EXPECT_EQ(w.allies(a), want(c.allies_a, 1, 2)) << name;
            EXPECT_EQ(w.allies(b), want(c.allies_b, 2, 1)) << name;
            // Checked for all cases, both those that reach the sight query and those that end
            // before it: the count must be 0 again after the call.
            EXPECT_EQ(kiln::read16(w.rdram, kCellVisitedCount), 0u) << name;
        }
    }
}

TEST(PairRelations, TheSightLineIgnoresTheOwnObjectAndStopsOnlyAtOthers) {
    RelationsWorld w;
    const uint32_t a = w.vehicle(0, 0, 0, 0);
    const uint32_t b = w.vehicle(1, 1500, 0, 1);
    // Each vehicle's own footprint in the cells: A's is ignored, B's is the target and does not block.
    w.place({0, 0, 0, -40, 40, -40, 40, 0, 50}, 0x8, 0, w.u32(a + veh::kObject));
    w.place({1500, 0, 0, -40, 40, -40, 40, 0, 50}, 0x8, 0, w.u32(b + veh::kObject));
    w.call(ai::pair_relations_update);
    // 2 is the bit of slot 1 and 1 the bit of slot 0: each vehicle sees the other although both
    // footprints lie on the line.
    EXPECT_EQ(w.enemies(a), 2u);
    EXPECT_EQ(w.enemies(b), 1u);
}

// The distances sit just inside and just outside each limit. At 1400 the normal raised reach of
// 900 would fail, so that case passes only if the computer-only pair handled earlier in the call
// switched the limit to 1500.
TEST(PairRelations, AShortReachIsRaisedInStatesSevenAndEightAndStaysRaisedForTheCall) {
    struct Case {
        const char* name;
        bool computer_pair_first;
        float distance;
        bool in_reach;
    };
    const Case cases[] = {
        {"raised to 900", false, 890, true},
        {"beyond 900", false, 910, false},
        {"after a computer-only pair of the call: 1500", true, 1400, true},
        {"beyond 1500", true, 1510, false},
    };
    for (const Case& c : cases) {
        RelationsWorld w;
        // Slot 0 (tank 0, computer) against slot 2 (tank 1, player-driven): pair 1 of the table.
        const uint32_t a = w.vehicle(0, 0, 0, 0);
        // Being player-driven, this vehicle keeps its own pair from counting as computer-only. In
        // the cases without slot 1, pair 0 is dropped as not in use and does not count either.
        const uint32_t p = w.vehicle(2, c.distance, 0, 1, vflag::kInUse | vflag::kPad);
        // 100 is below the short limit of 500 on both sides; one longer reach would win the
        // comparison and could prevent the raise.
        for (uint32_t v : {a, p}) kiln::writef32(w.rdram, v + ai::av::kReach, 100.0f);
        // Only slot 0 enters state 7, which shows that one vehicle of the pair is enough.
        kiln::write32(w.rdram, a + veh::kAiState, 7);
        // Slot 1 far away on tank 2: pair 0 is then computer-only (and allies too far apart).
        if (c.computer_pair_first) w.vehicle(1, -5000, 0, 2);
        w.call(ai::pair_relations_update);
        // 4 is the bit of slot 2.
        EXPECT_EQ(w.enemies(a), c.in_reach ? 4u : 0u) << c.name;
    }
}

// The cases cover equal extents, negative ones, and zeros. For -7, 3, 0, 0 the larger values are 7
// and 0, so the outer radius is 7 and the inner one 0.
TEST(TypeRadii, OuterAndInnerRadiiFromTheHalfExtents) {
    RelationsWorld w;
    struct Case {
        uint32_t type;
        int16_t half[4];
        uint16_t outer, inner;
    };
    const Case cases[] = {
        {0, {10, 10, 10, 10}, 14, 10},    // sqrt(200) = 14.14
        {3, {-30, 40, -50, 20}, 64, 20},  // sqrt(40^2 + 50^2) = 64.03
        {14, {-7, 3, 0, 0}, 7, 0},
    };
    // All types are planted first, because one call computes the radii of every type at once.
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 4; ++k)
            kiln::write16(w.rdram, vehicle_type_at(c.type) + 0x14 + 2 * k, static_cast<uint16_t>(c.half[k]));
    }
    // Any value other than 275 would do here: it makes the reset of the cursor by the update
    // visible.
    kiln::write16(w.rdram, ai::kPairCursor, 5);
    w.call(ai::actor_distance_update);
    for (const Case& c : cases) {
        EXPECT_EQ(kiln::read16(w.rdram, vehicle_type_at(c.type) + ai::atype::kOuterRadius), c.outer) << c.type;
        EXPECT_EQ(kiln::read16(w.rdram, vehicle_type_at(c.type) + ai::atype::kInnerRadius), c.inner) << c.type;
    }
    EXPECT_EQ(kiln::read16(w.rdram, ai::kPairCursor), 275u) << "the pair table starts again";
}

}  // namespace
}  // namespace game
