// The cartridge's campaign segment (cartridge_writer.hpp): the mission step table and its records. Two
// missions on level 3 are played in turn; every later step of the table is one the campaign skips, so
// that the second mission won ends the campaign. The records are read-only, among the cartridge's own
// constants.
#include <cstdint>
#include <iterator>
#include <vector>

#include "kiln/rdram.hpp"
#include "match/level_tables.hpp"
#include "match/progress_code.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

// A play step's record, as the match start, the players' set-up and the level start read it.
struct Mission {
    uint32_t game_type;
    uint32_t limit;
    uint8_t computer_tanks;
    uint32_t music;
    bool skipped = false;
};

uint32_t step_record(CartridgeWriter& w, const Mission& m) {
    std::vector<uint32_t> words(cartridge::kStepRecordSize / 4, 0);
    auto put8 = [&](uint32_t at, uint8_t v) {
        const uint32_t shift = 24 - 8 * (at % 4);
        words[at / 4] = (words[at / 4] & ~(0xFFu << shift)) | uint32_t{v} << shift;
    };
    words[0x00 / 4] = 0;  // a play step
    words[0x04 / 4] = cartridge::kLevel;
    words[0x08 / 4] = m.game_type;
    put8(0x0C, m.computer_tanks);
    // The team of each start row: the players' row 0 on team 0, the computer's rows each on its own.
    for (uint8_t row = 0; row < 5; ++row) put8(0x0D + row, row < 4 ? row : 0);
    // Each row's most vehicles at once.
    for (uint8_t row = 0; row < 5; ++row) put8(0x12 + row, 3);
    // Roster 0 for every row; no set-up word and no items of the computer's sides.
    words[0x50 / 4] = m.limit;
    // The vehicle types a player may choose and the level loads: those of the modes, 0 to 10.
    words[0x54 / 4] = (1u << cartridge::kModeVehicleTypes) - 1;
    words[0x58 / 4] = (1u << cartridge::kModeVehicleTypes) - 1;
    put8(0x64, m.skipped ? 1 : 0);
    words[0x6C / 4] = m.music;
    // The constants take words in host order; the records' bytes are laid over them as the game reads.
    return w.constant(words);
}

// The players' panels of the missions, which the vehicle choice opens: four elements that draw nothing
// (kind 1), the fourth the content the game puts in, and no input masks or handlers; each list and its
// records follow the screen record, before the next panel's.
void plant_mission_panels(CartridgeWriter& w) {
    for (uint32_t panel : cartridge::kMissionPanelScreens) {
        const uint32_t list = panel + 0x20, masks = list + 0x50, handlers = masks + 0x1C;
        w.put_elements(list, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
        const uint32_t words[] = {0, list, w.colours(), masks, handlers, 0, 0};
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(w.data(), panel + 4 * i, words[i]);
    }
}

// How the missions' sides are eased: the factor the players' vehicle parameters are multiplied by and
// the computers' divided by. Without the computers' help it is 1 whatever the retries; with it, 1 for
// the first two tries of a mission and then a quarter more with each retry, up to twice as strong.
void plant_mission_ease(CartridgeWriter& w) {
    using namespace cartridge;
    kiln::writef32(w.data(), kMissionEase[0], 1.0f);
    for (uint32_t k = 1; k < std::size(kMissionEase); ++k)
        kiln::writef32(w.data(), kMissionEase[k], 1.0f + 0.25f * static_cast<float>(k));
}

}  // namespace

void plant_campaign(CartridgeWriter& w) {
    using namespace cartridge;
    plant_mission_ease(w);
    // No progress code waits to be restored when the first mission starts.
    kiln::write32(w.data(), kPendingMissionState + 4, static_cast<uint32_t>(kNothingPending));
    // Level 3's second bank of the missions, which the level start reads in their stead of the modes'
    // second bank: one area with the missions' goal, a zone on the first player's way ahead from the
    // first place of its start row, which wins the mission for the player who reaches it (the
    // missions set no score to reach first).
    BankBuilder bank;
    bank.area_count = 1;
    std::vector<uint8_t> goal = {0x10, kMissionGoalHalfSize, kMissionGoalHalfSize, 0};
    goal.resize(16, 0);
    bank.instances.push_back({kMissionGoal.first, 0, kMissionGoal.second, 0, bank.record(goal)});
    bank.areas = {{static_cast<uint16_t>(bank.instances.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
    w.rom().put_bytes(kMissionBankRom, bank.compressed());
    const uint32_t missions[] = {
        step_record(w, {kCampaignGameType, 0, 3, kCommandMusic}),
        step_record(w, {kCampaignGameType, 0, 3, kCommandMusic}),
    };
    const uint32_t skipped = step_record(w, {kCampaignGameType, 0, 3, kCommandMusic, true});
    for (uint32_t s = 0; s < kMissionSteps; ++s)
        kiln::write32(w.data(), kMissionStepTable + 4 * s, s < kCampaignMissions ? missions[s] : skipped);
    plant_mission_panels(w);
}

}  // namespace game::testing
