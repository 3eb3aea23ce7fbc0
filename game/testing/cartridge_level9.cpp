// The full yard (cartridge_writer.hpp): level 9's two banks, level 3's ground, start table, pickups and
// blocks with a turret of level 4's type for each side between its corner and the middle, and so many
// small boxes of the level's own, sunk under the ground in its north-east corner where no vehicle
// drives, that the cell entities' table runs out of free entries at the height of a match's fights:
// what asks for an entry then, with no mine to give one up, takes a turret's (which goes). Its texts and its map
// records (level 3's picture).
#include <cstdint>
#include <stdexcept>

#include "kiln/rdram.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"

namespace game::testing {

namespace {

void plant_level_texts(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kFullYardTitle, "FULL YARD");
    w.put_chars(kFullYardLongText, "A YARD SO FULL THE GUNS GIVE WAY.");
    for (uint32_t map : kFullYardMapPictures) copy_level_map_picture(w.data(), map);
}

}  // namespace

void plant_full_yard(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    first.area_count = 1;
    LevelBank level(first);
    place_level3_layout(first, level, true);
    // Each side's turret stands on the way from its corner of the start table to the middle, owned by
    // the side.
    for (uint8_t slot = 0; slot < 4; ++slot) {
        const auto x = static_cast<int16_t>((slot % 2 == 0 ? -1 : 1) * 1400);
        const auto y = static_cast<int16_t>((slot / 2 == 0 ? -1 : 1) * 600);
        level.place(x, y, turret_placement(slot));
    }
    // The boxes: one record, a box zone of the solid kind 2 wide and 10 high, 300 under the ground,
    // placed on a grid of 20 apart.
    Bytes box(0xE, 0);
    box[0] = 0x1E;
    box[1] = 2;
    for (auto [at, value] : {std::pair<uint32_t, int16_t>{2, -1}, {4, -310}, {6, -1}, {8, 1}, {0xA, -300}, {0xC, 1}})
        put_u16(box, at, static_cast<uint16_t>(value));
    const uint32_t record = level.record(box);
    for (uint32_t i = 0; i < kFullYardBoxes; ++i)
        level.place(static_cast<int16_t>(3200 + 20 * (i % 36)), static_cast<int16_t>(3200 + 20 * (i / 36)), record);

    BankBuilder second;
    put_level_banks(w.rom(), kFullYardBankRoms, first, second);
    if (first.compressed().size() > kFullYardBankEnds[0] - kFullYardBankRoms[0] ||
        second.compressed().size() > kFullYardBankEnds[1] - kFullYardBankRoms[1])
        throw std::length_error("Level 9's banks outgrow their room");
    plant_level_texts(w);
}

}  // namespace game::testing
