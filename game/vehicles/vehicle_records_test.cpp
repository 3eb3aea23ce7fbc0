/*
 * Checks tank_list_unlink against a list planted by hand in emulated memory. Each case gets fresh
 * memory, plants the same three-record list, makes one call, then reads back both the chain and
 * the count byte, since the two can change independently.
 */
#include "vehicles/vehicle_records.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/testing.hpp"

namespace game {
namespace {

constexpr uint32_t kTank = 0x80200000;
constexpr int32_t kKind = 2;
// Lists are 4-byte heads and counts are single bytes, so kind 2 gives tank + 0x1C0 for the head
// and tank + 0x1CA for the count.
constexpr uint32_t kHead = kTank + vtank::kLists + 4 * kKind;
constexpr uint32_t kCount = kTank + vtank::kCounts + kKind;

// The 0x300 spacing is less than a vehicle record's 0x4CC bytes, which does no harm while only the
// link word at +4 of each record is used.
uint32_t record(int n) { return 0x80210000 + 0x300 * static_cast<uint32_t>(n); }

// The list of kind 2 holds records 1, 2, 3 in that order and counts 3.
void plant_list(uint8_t* rdram) {
    kiln::write32(rdram, kHead, record(1));
    kiln::write32(rdram, record(1) + veh::kNext, record(2));
    kiln::write32(rdram, record(2) + veh::kNext, record(3));
    kiln::write32(rdram, record(3) + veh::kNext, 0);
    kiln::write8(rdram, kCount, 3);
}

std::vector<uint32_t> list_of(const uint8_t* rdram) {
    std::vector<uint32_t> out;
    // The cap of 8 ends the walk if a bad unlink leaves the list circular, so the case fails
    // instead of hanging.
    for (uint32_t r = kiln::read32(rdram, kHead); r != 0 && out.size() < 8; r = kiln::read32(rdram, r + veh::kNext))
        out.push_back(r);
    return out;
}

struct UnlinkCase {
    const char* name;
    uint32_t tank;
    uint32_t record;
    int32_t kind;
    std::vector<uint32_t> left;
    uint8_t count;
};

TEST(TankListUnlink, TakesTheRecordOutOfItsKindsListAndCountsDown) {
    const UnlinkCase cases[] = {
        {"the head", kTank, record(1), kKind, {record(2), record(3)}, 2},
        {"a middle record", kTank, record(2), kKind, {record(1), record(3)}, 2},
        {"the last record", kTank, record(3), kKind, {record(1), record(2)}, 2},
        // The walk ends at the list's end and unlinks nothing, yet the count still drops.
        {"a record missing from the list", kTank, record(4), kKind, {record(1), record(2), record(3)}, 2},
        {"no tank", 0, record(2), kKind, {record(1), record(2), record(3)}, 3},
        {"a kind past the four lists", kTank, record(2), 4, {record(1), record(2), record(3)}, 3},
        {"a negative kind", kTank, record(2), -1, {record(1), record(2), record(3)}, 3},
    };
    for (const UnlinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        kiln::testing::TestRdram rdram;
        plant_list(rdram);
        tank_list_unlink(rdram, c.tank, c.record, c.kind);
        EXPECT_EQ(list_of(rdram), c.left);
        EXPECT_EQ(kiln::read8(rdram, kCount), c.count);
    }
}

}  // namespace
}  // namespace game
