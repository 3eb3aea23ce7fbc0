#include "match/vehicle_spawners.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "game/routines.hpp"
#include "match/tank_queries.hpp"
#include "state/match_state.hpp"
#include "system/random.hpp"

namespace game {
namespace {

using namespace spawner;
using testing::pool_record;

constexpr uint32_t kPoint = 0x80400000;
constexpr uint32_t kTank1 = 0x80236150;
constexpr uint32_t kAllTypes = 0x7FFF;

struct SpawnerWorld : testing::EffectsWorld {
    SpawnerWorld() {
        points(kPoint, {12.7f, -3.9f});
        can_add = &fake(0x800A974C, "tank_can_add_unit").returns(1);
        spot = &fake(0x8008F4AC, "place_object_at_node").records_stack_args(4).returns(1);
        made = &fake(0x8008AE04, "class4_spawn").returns(0x80470000).does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t b = kiln::arg_u32(c, 0);
            blocks.push_back({kiln::read32(r, b + 0x10), kiln::read32(r, b + 0x14), kiln::read32(r, b + 0x18),
                              kiln::read32(r, b + 0x1C), kiln::read32(r, b + 0x28), kiln::read8(r, b + 0x0F)});
        });
        kiln::write8(rdram, kTank1 + tank::kIndex, 1);
        kiln::write8(rdram, kTank1 + kTankSpawnerCount, 3);
    }
    uint32_t spawn(uint32_t count, uint32_t mode = 2, uint32_t group = 0, uint32_t mask = kAllTypes,
                   uint32_t interval = 0, uint32_t owner = 1) {
        return call(class13_spawn, {kPoint, 0x1234, 2, owner, count, mask, interval, mode, 9, group, 0, 0x55, 0, 0});
    }
    uint16_t count(uint32_t r) const { return kiln::read16(rdram, r + kCount); }
    kiln::testing::FakeFunction *can_add, *spot, *made;
    std::vector<std::vector<uint32_t>> blocks;
};

TEST(VehicleSpawners, ASpawnerStartsOnAnAllowedTypeAndHandsOutTheOthersInTurn) {
    SpawnerWorld w;
    const uint32_t mask = (1 << 3) | (1 << 7) | (1 << 14);
    const uint32_t r = w.spawn(0xFFFF, 2, 0, mask);
    const uint32_t first = kiln::read8(w.rdram, r + kLastType);
    EXPECT_TRUE((mask >> first & 1) != 0) << first;
    EXPECT_EQ(static_cast<int32_t>(w.u32(r + kLastMade)), -1000);
    EXPECT_EQ(kiln::read8(w.rdram, r + kMostAlive), 255);
    for (int i = 0; i < 3; ++i) w.run(class13_update, r);
    ASSERT_EQ(w.blocks.size(), 3u);
    std::vector<uint32_t> order;
    for (const auto& b : w.blocks) order.push_back(b[0]);
    const std::vector<uint32_t> ring = {3, 7, 14};
    const size_t at = std::find(ring.begin(), ring.end(), first) - ring.begin();
    EXPECT_EQ(order, (std::vector<uint32_t>{ring[(at + 1) % 3], ring[(at + 2) % 3], ring[at]}));
    EXPECT_EQ(w.blocks[0][4], r);
    EXPECT_EQ(w.blocks[0][5], 1u);
    const auto spot_call = w.spot->calls()[0];
    EXPECT_EQ(spot_call.args[1], 12u);
    EXPECT_EQ(spot_call.args[2], 0xFFFFFFFDu);
    EXPECT_EQ(spot_call.stack_args, (std::vector<uint32_t>{2, 1, 0, 0x55}));
}

TEST(VehicleSpawners, AnUnlimitedCountNeverRunsDownButLimitedMembersCountDownTheirGroup) {
    SpawnerWorld w;
    const uint32_t unlimited = w.spawn(0xFFFF, 2, 7);
    const uint32_t a = w.spawn(5, 2, 7);
    const uint32_t b = w.spawn(5, 2, 7);
    w.call(class13_link_groups);
    // The pending list holds the newest record first: the ring runs b, a, unlimited.
    EXPECT_EQ(w.u32(b + kLink), a);
    EXPECT_EQ(w.u32(a + kLink), unlimited);
    EXPECT_EQ(w.u32(unlimited + kLink), b);
    w.run(class13_update, unlimited);
    EXPECT_EQ(w.count(unlimited), 0xFFFF);
    EXPECT_EQ(w.count(a), 5);
    w.run(class13_update, a);
    EXPECT_EQ(w.count(a), 4);
    EXPECT_EQ(w.count(b), 4);
    EXPECT_EQ(w.count(unlimited), 0xFFFE);
}

TEST(VehicleSpawners, AGroupOfOneCountsDownOnlyItself) {
    SpawnerWorld w;
    const uint32_t r = w.spawn(3, 2, 9);
    const uint32_t other = w.spawn(3, 2, 8);
    w.call(class13_link_groups);
    EXPECT_EQ(w.u32(r + kLink), r);
    w.run(class13_update, r);
    EXPECT_EQ(w.count(r), 2);
    EXPECT_EQ(w.count(other), 3);
}

// A match start that links no groups leaves a limited spawner's group value as its placement gave
// it: the count-down follows it through the words at the count's and the link's places, as far as
// they lie in RDRAM. A link past it ends the walk there instead of writing outside the memory.
TEST(VehicleSpawners, AGroupNeverLinkedIsCountedDownWithinRdramOnly) {
    constexpr uint32_t kGroup = 0x80410000;
    struct Case {
        const char* name;
        uint32_t next;  // the link word of the group value's record
    };
    constexpr Case kCases[] = {
        {"a link of 0 ends the group", 0},
        {"a link past RDRAM", 0xC0000000},
        {"a link into the last bytes of RDRAM", 0x807FFFF0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SpawnerWorld w;
        kiln::write16(w.rdram, kGroup + kCount, 7);
        kiln::write32(w.rdram, kGroup + kLink, c.next);
        const uint32_t r = w.spawn(3, 2, kGroup);
        w.run(class13_update, r);
        EXPECT_EQ(w.blocks.size(), 1u);
        EXPECT_EQ(w.count(r), 2);
        EXPECT_EQ(w.count(kGroup), 6);
    }
}

TEST(VehicleSpawners, LinkingClearsSingleCountsAndKeepsLinksThatAreRecords) {
    SpawnerWorld w;
    const uint32_t single = w.spawn(1, 2, 7);
    const uint32_t linked = w.spawn(4, 2, pool_record(30));
    const uint32_t none = w.spawn(4, 2, 0);
    w.call(class13_link_groups);
    EXPECT_EQ(w.u32(single + kLink), 0u);
    EXPECT_EQ(w.u32(linked + kLink), pool_record(30));
    EXPECT_EQ(w.u32(none + kLink), 0u);
}

TEST(VehicleSpawners, ModesDecideHowOftenASpawnerTries) {
    // The generator's draws of the test seed, to tell the one-in-sixteen frames.
    testing::ObjectsWorld g;
    std::vector<bool> lucky;
    for (int i = 0; i < 40; ++i) lucky.push_back((random_u32(g.rdram, g.ctx), (g.ctx->r2 & 0xF) == 0));
    const size_t expected = static_cast<size_t>(std::count(lucky.begin(), lucky.end(), true));
    struct Row {
        uint32_t mode;
        size_t made;
    };
    for (const Row& row : {Row{2, 40}, Row{3, 40}, Row{0, expected}}) {
        SpawnerWorld w;
        kiln::write32(w.rdram, kRandomSeed, testing::kObjectSeed);
        const uint32_t r = w.spawn(0xFFFF, row.mode, 0, 1);  // one type: the start draws once
        kiln::write32(w.rdram, kRandomSeed, testing::kObjectSeed);
        for (int i = 0; i < 40; ++i) w.run(class13_update, r);
        EXPECT_EQ(w.blocks.size(), row.made) << row.mode;
        if (row.mode == 3) {
            EXPECT_EQ(w.blocks[0][3], 64u);
        }
    }
    // The interval limits mode 2 too.
    SpawnerWorld w;
    const uint32_t r = w.spawn(0xFFFF, 2, 0, kAllTypes, 5);
    for (uint32_t frame = 100; frame < 110; ++frame) {
        w.set_frame(frame);
        w.run(class13_update, r);
    }
    EXPECT_EQ(w.blocks.size(), 2u);
}

TEST(VehicleSpawners, AModeFourSpawnerNeedsItsOwnersFlag) {
    SpawnerWorld w;
    const uint32_t r = w.spawn(0xFFFF, 4);
    // Mode 4 tries one frame in sixteen; fifty frames are sure to hold such a frame for this seed.
    for (int i = 0; i < 50; ++i) w.run(class13_update, r);
    EXPECT_TRUE(w.blocks.empty());
    EXPECT_EQ(w.call(class13_blocked_for_tank, {r, kTank1}), 1u);
    kiln::write8(w.rdram, kTank1 + tank::kFlags, 0x04 | 0x02);
    for (int i = 0; i < 50; ++i) w.run(class13_update, r);
    ASSERT_FALSE(w.blocks.empty());
    EXPECT_EQ(w.blocks[0][1], 2u);  // flag bit 1: the tank's second slot
    EXPECT_EQ(w.call(class13_blocked_for_tank, {r, kTank1}), 0u);
}

TEST(VehicleSpawners, TheOwnersUnitLimitIsAskedOfItsTankRecord) {
    // The real query in place of the world's stand-in: it reads the record it is handed, so an owner's
    // index byte in its place would be read as an address far outside memory.
    struct Row {
        const char* name;
        uint8_t flags;  // bit 1: a human side, whose units are its slot 2
        uint8_t slot1, slot2, limit;
        size_t made;
    };
    const Row rows[] = {
        {"computer side below its limit", 0x00, 2, 9, 3, 1},
        {"computer side at its limit", 0x00, 3, 0, 3, 0},
        {"human side counts slot 2", 0x02, 0, 3, 3, 0},
        {"human side below its limit", 0x02, 9, 2, 3, 1},
    };
    for (const Row& row : rows) {
        SpawnerWorld w;
        w.can_add = &w.fake(kTankCanAddUnit, "tank_can_add_unit").does(tank_can_add_unit);
        ASSERT_EQ(kTank1, tank_at(1));
        kiln::write8(w.rdram, kTank1 + tank::kFlags, row.flags);
        kiln::write8(w.rdram, kTank1 + tank::kSlotCounts + 1, row.slot1);
        kiln::write8(w.rdram, kTank1 + tank::kSlotCounts + 2, row.slot2);
        kiln::write8(w.rdram, kTank1 + tank::kUnitLimit, row.limit);
        const uint32_t r = w.spawn(0xFFFF);
        w.run(class13_update, r);
        ASSERT_EQ(w.can_add->call_count(), 1u) << row.name;
        EXPECT_EQ(w.can_add->calls()[0].args[0], kTank1) << row.name;
        EXPECT_EQ(w.blocks.size(), row.made) << row.name;
    }
}

TEST(VehicleSpawners, ASpentSpawnerIsFreedAndLowersItsOwnersSpawnerCount) {
    SpawnerWorld w;
    const uint32_t r = w.spawn(1);
    w.run(class13_update, r);
    EXPECT_EQ(w.count(r), 0);
    EXPECT_EQ(w.run(class13_update, r), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, kTank1 + kTankSpawnerCount), 2);
    // A spawner of no owner (127) lowers nothing past the tank table.
    const uint32_t orphan = w.spawn(0, 2, 0, kAllTypes, 0, 127);
    const uint32_t beyond = kTankTable + kTankSize * 127 + kTankSpawnerCount;
    kiln::write8(w.rdram, beyond, 0x5A);
    EXPECT_EQ(w.run(class13_update, orphan), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, beyond), 0x5A);
}

// Removing a spawner whose group no match start linked: its link leads into words that never come
// back to it, and the walk that looks for its predecessor ends where they leave RDRAM, unlinking
// nothing, while the spawner is spent all the same.
TEST(VehicleSpawners, RemovingASpawnerOfAGroupNeverLinkedStopsAtTheEndOfRdram) {
    constexpr uint32_t kGroup = 0x80410000;
    for (const uint32_t next : {0xC0000000u, 0x807FFFF0u}) {
        SCOPED_TRACE(next);
        SpawnerWorld w;
        kiln::write32(w.rdram, kGroup + kLink, next);
        w.spawn(3);  // the record of serial 0, which removal takes for a free one
        const uint32_t r = w.spawn(3, 2, kGroup);
        w.call(class13_ring_remove, {r});
        EXPECT_EQ(w.count(r), 0);
        EXPECT_EQ(w.u32(kGroup + kLink), next);
    }
}

TEST(VehicleSpawners, RemovingASpawnerTakesItOutOfItsRingAndSpendsIt) {
    SpawnerWorld w;
    const uint32_t a = w.spawn(5, 2, 7);
    const uint32_t b = w.spawn(5, 2, 7);
    const uint32_t c = w.spawn(5, 2, 7);
    w.call(class13_link_groups);
    w.call(class13_ring_remove, {b});
    EXPECT_EQ(w.u32(a + kLink), c);
    EXPECT_EQ(w.u32(c + kLink), a);
    EXPECT_EQ(w.count(b), 0);
    const uint32_t other = w.receiver(40);
    kiln::write16(w.rdram, other + kCount, 9);
    w.call(class13_ring_remove, {other});
    EXPECT_EQ(w.count(other), 9);
}

TEST(VehicleSpawners, TheMarkerPadScrollsItsTextureAndTakesTheChosenColours) {
    SpawnerWorld w;
    const uint32_t r = w.spawn(5);
    w.call(class13_draw, {r});
    EXPECT_EQ(w.lists->call_count(), 0u);
    kiln::write32(w.rdram, r + kMarker, 0x80480000);
    w.set_frame(37);
    w.call(class13_draw, {r});
    ASSERT_EQ(w.lists->call_count(), 1u);
    const auto c = w.lists->calls()[0];
    EXPECT_EQ(c.args[0], 0x80480000u);
    EXPECT_EQ(c.stack_args[3], 3u);
    const uint32_t prefix = c.stack_args[2];
    EXPECT_EQ(w.u32(prefix + 4), 0xF00000FFu);
    EXPECT_EQ(w.u32(prefix + 16), 0xF2000014u);  // (37 mod 32) x 4
    EXPECT_EQ(w.mask->calls().back().args[2], kiln::f32_bits(200.0f));
}

}  // namespace
}  // namespace game
