/*
 * Checks the slot map's id arithmetic, its delayed reuse of freed slots, the rejection of stale
 * ids, stable addresses and the retirement of worn-out slots, each on a fresh map.
 */
#include "core/slot_map.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace kilnui {
namespace {

TEST(SlotMap, FirstIdIsSlotZeroGenerationOne) {
    SlotMap<int> map;
    // Generation 1 sits at bit 20, so slot 0 gives 1 << 20 = 1048576.
    EXPECT_EQ(*map.emplace(7), 1048576u);
    EXPECT_EQ(*map.emplace(8), 1048577u);
}

TEST(SlotMap, FreedSlotsWaitUntilMoreThan64AreQueued) {
    SlotMap<int> map;
    std::vector<uint32_t> ids;
    // Fills slots 0 to 69, so the next fresh slot is 70.
    for (int i = 0; i < 70; ++i) ids.push_back(*map.emplace(i));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(map.erase(ids[static_cast<size_t>(i)]));
    // 64 queued: a fresh slot.
    EXPECT_EQ(id_bits::slot_of(*map.emplace(100)), 70u);
    ASSERT_TRUE(map.erase(ids[64]));
    // 65 queued: the slot freed first comes back with generation 2.
    const uint32_t reused = *map.emplace(101);
    EXPECT_EQ(id_bits::slot_of(reused), 0u);
    EXPECT_EQ(id_bits::generation_of(reused), 2u);
    EXPECT_EQ(*map.get(reused), 101);
    EXPECT_EQ(map.get(ids[0]), nullptr) << "the stale id must not find the new occupant";
}

TEST(SlotMap, EraseRefusesStaleZeroGenerationAndRepeatedIds) {
    SlotMap<int> map;
    const uint32_t id = *map.emplace(1);
    EXPECT_FALSE(map.erase(id & id_bits::kSlotMask)) << "generation 0";
    EXPECT_TRUE(map.erase(id));
    EXPECT_FALSE(map.erase(id)) << "already erased";
    EXPECT_FALSE(map.erase(id + 1)) << "beyond the highest index";
    EXPECT_EQ(map.size(), 0u);
}

TEST(SlotMap, ValuesKeepTheirAddressWhileTheMapGrows) {
    SlotMap<int> map;
    const uint32_t first = *map.emplace(5);
    int* address = map.get(first);
    // Together with the first value this makes 5001, more than the 4096 cells of a page. Pages are
    // held by pointer, so growing the page list does not move them.
    for (int i = 0; i < 5000; ++i) map.emplace(i);  // a second page
    EXPECT_EQ(map.get(first), address);
    EXPECT_EQ(*address, 5);
}

TEST(SlotMap, SlotWhoseGenerationWouldWrapIsRetired) {
    SlotMap<int> map;
    std::vector<uint32_t> ids;
    // 66 freed ids exceed the threshold of 64, so the first emplace in the loop already reuses
    // slot 0, with generation 2.
    for (int i = 0; i < 66; ++i) ids.push_back(*map.emplace(i));
    for (uint32_t id : ids) map.erase(id);
    // Every cycle takes the oldest freed id and frees it again, so slot 0 comes back every 66 cycles.
    uint32_t last_generation = 1;
    int cycles_without_slot0 = 0;
    // 200 cycles are about three full rounds of 66, so a slot 0 still in rotation would have shown
    // up. Freeing it at generation 1023 gives 1024, which no longer fits 10 bits, and it is not
    // queued again.
    while (cycles_without_slot0 < 200) {
        const uint32_t id = *map.emplace(0);
        ASSERT_NE(id_bits::generation_of(id), 0u) << "an id of generation 0 could never be found again";
        if (id_bits::slot_of(id) == 0) {
            ASSERT_EQ(id_bits::generation_of(id), last_generation + 1);
            last_generation = id_bits::generation_of(id);
            cycles_without_slot0 = 0;
        } else {
            ++cycles_without_slot0;
        }
        ASSERT_TRUE(map.erase(id));
    }
    EXPECT_EQ(last_generation, 1023u) << "after generation 1023 the slot is retired";
}

}  // namespace
}  // namespace kilnui
