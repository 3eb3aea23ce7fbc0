// The synthetic cartridge's level placement records as the game's own level load and objects take
// them in.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/vehicle_spawners.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/level_records.hpp"
#include "testing/world_builders.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

// Every vehicle maker that a level of the cartridge places, as the game's level load creates it: its
// group, which no match start has linked yet (and outside the missions none does), is its placement
// record, and the count-down that each vehicle it makes runs through its group writes the record's
// own count and ends at the record's link, leaving the rest of memory as it was. The level's objects
// but the makers are the game world's stand-ins; the DMA is a stand-in reading the image.
TEST(CartridgeLevelRecords, AMakersUnlinkedGroupCountsDownOnlyItsOwnPlacementRecord) {
    using namespace testing::cartridge;
    struct Case {
        const char* name;
        uint32_t level, game_type;
        uint32_t step;  // the mission's step of the campaign's table, which its level load reads
    };
    const Case cases[] = {
        {"the missions' level 3", kLevel, kCampaignGameType, 0},
        {"the race's level", kRaceLevel, kRaceGameType, kRaceStep},
        {"the drivers' level", kDrivers, 0, 0},
    };
    const std::vector<uint8_t> image = testing::make_cartridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WorldBase w;
        testing::FakeCartridge cart;
        cart.put(0, image);
        cart.install(w.fakes);
        testing::load_code_data(w.rdram, image);
        w.fake(kLevelDlPatch, "dl_build_effect");
        w.stand_in("class8_spawn");
        w.stand_in("class14_spawn");
        kiln::write32(w.rdram, kLevelIndex, c.level);
        kiln::write32(w.rdram, kGameModeSetting, kFirstMode);
        kiln::write32(w.rdram, kGameType, c.game_type);
        kiln::write32(w.rdram, kCurrentStepRecord, w.u32(kMissionStepTable + 4 * c.step));
        kiln::write8(w.rdram, kTankCount, 4);
        w.call(objclass_register_all);
        w.call(level_load_init);
        ASSERT_NE(w.u32(kNodeTable), 0u) << "no level block";
        uint32_t makers = 0;
        for (uint32_t r = w.call(objpool_find_new_of_class, {0, spawner::kClass}); r != 0;
             r = w.call(objpool_find_new_of_class, {r, spawner::kClass})) {
            ++makers;
            const uint32_t record = w.u32(r + spawner::kLink);
            ASSERT_EQ(kiln::read8(w.rdram, record), 0x0D) << "the group is not the maker's placement record";
            const uint8_t* memory = w.rdram;
            const std::vector<uint8_t> before(memory, memory + testing::cartridge::kRdramBytes);
            const uint32_t count = record + spawner::kCount;
            const uint16_t was = kiln::read16(w.rdram, count);
            w.call(class13_group_count_down, {r});
            EXPECT_EQ(kiln::read16(w.rdram, count), static_cast<uint16_t>(was - 1));
            for (uint32_t i = 0; i < testing::cartridge::kRdramBytes; ++i) {
                const uint32_t at = kiln::kKseg0Base + (i ^ 3u);
                if (at - count >= 2 && memory[i] != before[i]) {
                    ADD_FAILURE() << std::hex << "the count-down from the record at 0x" << record << " wrote 0x" << at;
                    break;
                }
            }
            // Between the fields a maker's creation reads and its link, the record holds nothing but
            // its count: no other record's bytes.
            for (uint32_t at = record + 0x0F; at < record + spawner::kLink + 4; ++at) {
                if (at - count >= 2) {
                    EXPECT_EQ(kiln::read8(w.rdram, at), 0) << std::hex << "at +0x" << at - record;
                }
            }
        }
        EXPECT_GT(makers, 0u);
    }
}

}  // namespace
}  // namespace game
