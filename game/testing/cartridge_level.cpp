// The cartridge's level segment (cartridge_writer.hpp): level 3's two banks, their ground, start table,
// pickups, mines, blocks and team bases, and the places of the objects at a base in the code data.
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"

namespace game::testing {

// One area: the ground model, the start table of four sides (rows 0-3, five places each, at the
// corners), the pickups, the mines, the blocks and the team bases.
void plant_level(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    first.area_count = 1;
    const uint16_t ground = first.model({level_model_subpart(LevelModel::Ground)}, -4000, -4000, 4000, 4000, 0, 10);
    auto record = [&](std::vector<uint8_t> bytes) {
        bytes.resize(16, 0);
        return first.record(bytes);
    };
    // The ground is a flat surface in the cells, 10 high, that the vehicles' corners rest on.
    first.instances.push_back(
        {0, 0, 0, 0, record({0x02, 0, static_cast<uint8_t>(ground >> 8), static_cast<uint8_t>(ground)})});
    LevelBank level(first);
    place_start_table(level);
    // Four pickups about the middle, of types 1 to 4, each coming back once taken.
    for (uint8_t k = 0; k < 4; ++k) {
        const auto x = static_cast<int16_t>(k % 2 == 0 ? -800 : 800);
        const auto y = static_cast<int16_t>(k / 2 == 0 ? -800 : 800);
        first.instances.push_back({x, 0, y, 0, record({0x07, static_cast<uint8_t>(k + 1), 1})});
    }
    // Mines across the middle, laid on the sides' ways to one another.
    for (int16_t x = -1500; x <= 1500; x += 500) first.instances.push_back({x, 0, 0, 0, record({0x1B, 0})});
    // Four blocks in the ways between neighbouring corners, each 600 square and 100 high, with their
    // boxes in the cells: the computer drivers plan their paths around them. Their placements mark them
    // as occluders (at that height, of one level), which hide from the views what stands behind them.
    const uint16_t block = first.model({level_model_subpart(LevelModel::Block)}, -300, -300, 300, 300, 0, 100);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -2200}, {0, 2200}, {-2200, 0}, {2200, 0}})
        first.instances.push_back(
            {x, 0, y, 0, record({0x01, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block), 1})});
    // A team base behind each corner, for the base modes: its placement names the slot whose tank
    // owns it (the slot of the start table's row at that corner) and the structure that shows it,
    // a record of the placements that no instance places by itself. Outside the base modes the
    // game makes none.
    const uint16_t base_body = first.model({level_model_subpart(LevelModel::Base)}, -200, -200, 200, 200, 0, 120);
    std::vector<uint8_t> body(0x14, 0);
    body[0] = 0x03;
    // The intact model, and the same for the collapse's models, the wreck and the debris.
    for (uint32_t at = 0x2; at <= 0x10; at += 2) {
        body[at] = static_cast<uint8_t>(base_body >> 8);
        body[at + 1] = static_cast<uint8_t>(base_body);
    }
    const uint32_t body_record = first.record(body);
    for (uint8_t slot = 0; slot < 4; ++slot) {
        const auto [x, y] = kBasePlaces[slot];
        std::vector<uint8_t> home = {0x1F, slot, static_cast<uint8_t>(base_body >> 8), static_cast<uint8_t>(base_body)};
        for (int shift = 24; shift >= 0; shift -= 8) home.push_back(static_cast<uint8_t>(body_record >> shift));
        first.instances.push_back({x, 0, y, 0, record(home)});
    }
    // Where the objects that come home to a base lie: its place, then four about it.
    const float slots[5][2] = {{0, 0}, {150, 0}, {-150, 0}, {0, 150}, {0, -150}};
    for (uint32_t i = 0; i < 5; ++i) {
        kiln::writef32(w.data(), kBaseSlotOffsets + 8 * i, slots[i][0]);
        kiln::writef32(w.data(), kBaseSlotOffsets + 8 * i + 4, slots[i][1]);
    }
    place_mode_objects(first);
    // Low marks between the middle and the blocks and on the ways from the corners to the middle,
    // pieces without a part to draw and without a box: each view tests them against the blocks every
    // frame, and nothing drives around them.
    const uint16_t mark = first.model({}, -40, -40, 40, 40, 0, 2);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -1200},
                        {0, 1200},
                        {-1200, 0},
                        {1200, 0},
                        {-1600, -1600},
                        {1600, -1600},
                        {-1600, 1600},
                        {1600, 1600}})
        first.instances.push_back(
            {x, 0, y, 0, record({0x00, 0, static_cast<uint8_t>(mark >> 8), static_cast<uint8_t>(mark)})});
    BankBuilder second;
    second.area_count = 1;
    place_mode_only_objects(second);
    put_level_banks(w.rom(), kLevelBankRoms, first, second);
}

}  // namespace game::testing
