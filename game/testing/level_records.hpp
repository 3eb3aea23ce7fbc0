// The placement records of the cartridge's levels as the segments that write a level's banks build
// them: big-endian fields in a record's bytes, a record of a type and its models, and the placing of
// instances of records in a bank (cartridge_level_objects.cpp, cartridge_weapons.cpp,
// cartridge_drivers.cpp). Single-threaded, as the writer is.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kiln/rdram.hpp"
#include "kiln/testing/rom_image.hpp"
#include "match/vehicle_spawners.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

using Bytes = std::vector<uint8_t>;

// A field at `at`, the record grown to hold it.
inline void put_u16(Bytes& b, uint32_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
inline void put_u32(Bytes& b, uint32_t at, uint32_t v) {
    put_u16(b, at, v >> 16);
    put_u16(b, at + 2, v);
}

// A record of a type and its models from +2 on, padded to `size`.
inline Bytes with_models(uint8_t type, std::initializer_list<uint16_t> models, uint32_t size) {
    Bytes r(size, 0);
    r[0] = type;
    uint32_t at = 2;
    for (uint16_t m : models) put_u16(r, at, m), at += 2;
    return r;
}

// A level's bank, its records at least 16 bytes long, as the placements read them.
class LevelBank {
public:
    explicit LevelBank(BankBuilder& bank) : bank_(bank) {}

    uint32_t record(Bytes bytes) {
        if (bytes.size() < 16) bytes.resize(16, 0);
        return bank_.record(bytes);
    }
    void place(int16_t x, int16_t y, uint32_t record, uint16_t heading = 0) {
        bank_.instances.push_back({x, 0, y, heading, record});
    }
    void place(int16_t x, int16_t y, Bytes bytes, uint16_t heading = 0) {
        place(x, y, record(std::move(bytes)), heading);
    }

private:
    BankBuilder& bank_;
};

// A fixed turret of the type the code data holds, owned by the side of `slot`: the owner's slot is
// the record's third byte (the fourth is not read), and no group.
inline Bytes turret_placement(uint8_t slot) {
    return Bytes{0x0C, static_cast<uint8_t>(cartridge::kLevelObjectsTurretType), slot, 0, 0xFF, 0xFF};
}

// A vehicle maker of a side (placement type 0x0D): the fields its creation takes from the record, in
// the record's order. A maker's group is its placement record itself, which only the missions' match
// start links into a ring of makers; elsewhere a maker that makes a vehicle counts the record down as
// the next member of its group, through the record's words at a maker's count (+0x18) and link
// (+0x2C), and the record's link of 0 ends the group there. So the record reaches as far as a
// maker's link, or a count of two or more would write into the record after it.
struct VehicleMaker {
    uint8_t mode = 2;          // 2 tries every frame, 4 waits for a flag of its side; others one frame in sixteen
    uint8_t state = 0;         // the AI state it hands each vehicle with its creation request
    uint8_t slot = 0;          // the side's slot
    uint16_t count = 1;        // the vehicles it makes in all
    uint16_t types = 1u << 1;  // the vehicle types it chooses among
    uint32_t interval = 0;     // frames between two
    uint16_t marker = 0xFFFF;  // its marker's model; none
    uint8_t alive = 1;         // its vehicles alive at once
};
inline Bytes vehicle_maker(const VehicleMaker& m) {
    Bytes r(spawner::kLink + 4, 0);
    r[0] = 0x0D;
    r[1] = m.mode;
    r[2] = m.state;
    r[3] = m.slot;
    put_u16(r, 4, m.count);
    put_u16(r, 6, m.types);
    put_u32(r, 8, m.interval);
    put_u16(r, 0xC, m.marker);
    r[0xE] = m.alive;
    return r;
}

// Level 3's start table, which the other levels share so that the sides start where they know their
// ways: four rows of five places, one row at each corner.
inline void place_start_table(LevelBank& level) {
    for (uint8_t row = 0; row < 4; ++row) {
        for (uint8_t column = 0; column < 5; ++column) {
            const auto x = static_cast<int16_t>((row % 2 == 0 ? -1 : 1) * (2500 - 150 * column));
            const auto y = static_cast<int16_t>((row / 2 == 0 ? -1 : 1) * 2500);
            level.place(x, y, Bytes{0x06, row, column});
        }
    }
}

// Level 3's ground and start table alone.
inline void place_level3_ground(BankBuilder& first, LevelBank& level) {
    const uint16_t ground = first.model({level_model_subpart(LevelModel::Ground)}, -4000, -4000, 4000, 4000, 0, 10);
    level.place(0, 0, with_models(0x02, {ground}, 16));
    place_start_table(level);
}

// Level 3's ground, start table and four blocks in the ways between neighbouring corners, which the
// other levels share so that the sides meet on the ways they know; with `pickups`, its four pickups
// about the middle too.
inline void place_level3_layout(BankBuilder& first, LevelBank& level, bool pickups) {
    place_level3_ground(first, level);
    for (uint8_t k = 0; pickups && k < 4; ++k)
        level.place(k % 2 == 0 ? -800 : 800, k / 2 == 0 ? -800 : 800, Bytes{0x07, static_cast<uint8_t>(k + 1), 1});
    const uint16_t block = first.model({level_model_subpart(LevelModel::Block)}, -300, -300, 300, 300, 0, 100);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -2200}, {0, 2200}, {-2200, 0}, {2200, 0}})
        level.place(x, y, with_models(0x01, {block}, 16));
}

// Level 3's map picture record, copied to another level's record at `map` in the code data.
inline void copy_level_map_picture(uint8_t* data, uint32_t map) {
    for (uint32_t at = 0; at < cartridge::kMapPictureSize; at += 4)
        kiln::write32(data, map + at, kiln::read32(data, cartridge::kLevelMapPicture + at));
}

// A destination box at (x, y) and the destination it sends a vehicle to, at (to_x, to_y) facing
// `heading`; the box is for every side (its mask all ones).
inline void place_destination_box(LevelBank& level, int16_t x, int16_t y, int16_t to_x, int16_t to_y,
                                  uint16_t heading) {
    const uint32_t destination = level.record(Bytes{0x09});
    level.place(to_x, to_y, destination, heading);
    Bytes box(16, 0);
    box[0] = 0x08;
    put_u32(box, 4, destination);
    put_u32(box, 8, 0xFFFFFFFF);
    level.place(x, y, box);
}

// A level's two banks into the image at `at`, each one area over the whole level that holds all its
// instances.
inline void put_level_banks(CartridgeRom rom, const uint32_t (&at)[2], BankBuilder& first, BankBuilder& second) {
    for (BankBuilder* bank : {&first, &second}) {
        bank->area_count = 1;
        bank->areas = {{static_cast<uint16_t>(bank->instances.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
    }
    rom.put_bytes(at[0], first.compressed());
    rom.put_bytes(at[1], second.compressed());
}

}  // namespace game::testing
