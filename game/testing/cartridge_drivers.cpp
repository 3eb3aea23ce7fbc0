// The drivers' level (cartridge_writer.hpp): level 6's two banks, whose vehicle makers send each
// side's vehicles out in the driving states the game has besides hunting, on level 3's ground, start
// table, pickups, blocks and rails, with the sides' turrets and a structure, breakable objects and
// posts on their ways, and the team bases and the object the carry mode's sides carry home; and the
// words of the code data those states read.
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/vehicle_spawners.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"

namespace game::testing {

namespace {

// A vehicle maker of the side at `slot` that makes one vehicle of type 1 as soon as its side may field
// one (mode 2 waits for no chance), hands it the AI state `state` with its creation request, and is
// spent.
Bytes maker(uint8_t slot, uint8_t state) { return vehicle_maker({.state = state, .slot = slot}); }

// The words of the states that move by the data: the two patrol rectangles, the three points a
// side's commands send vehicles to, the circle ahead of a vehicle (built half-way to what it meets
// within reach, shrunk to 200 after a disturbance) and the chase's distance estimate (the minor
// difference weighed by a half, as the planner's are). The detour's estimate is left as it is, so
// that a detour ends where it arrives, as the other levels' matches have them.
void plant_state_words(CartridgeWriter& w) {
    using namespace cartridge;
    const float rects[2][4] = {{-1800.0f, -1800.0f, 1800.0f, 1800.0f}, {-1000.0f, -1600.0f, 1000.0f, 1600.0f}};
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t k = 0; k < 4; ++k) kiln::writef32(w.data(), kPatrolRects + 16 * r + 4 * k, rects[r][k]);
    const float points[3][2] = {{0.0f, -1600.0f}, {1600.0f, 0.0f}, {0.0f, 1600.0f}};
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t k = 0; k < 2; ++k) kiln::writef32(w.data(), kCommandPoints + 8 * p + 4 * k, points[p][k]);
    kiln::writef32(w.data(), kCircleWords, 2.0f);
    for (uint32_t at = kCircleWords + 4; at < kCircleWords + 0x24; at += 4)
        kiln::writef32(w.data(), at, (at & 4) != 0 ? 1.0f : 2.0f);
    kiln::writef32(w.data(), kCircleWords + 0x24, 200.0f);
    kiln::writef32(w.data(), kChaseWords, 1.0f);
    kiln::writef32(w.data(), kChaseWords + 4, 2.0f);
}

// The words of a vehicle's passage through a destination box: it waits out of play while its count
// rises from 0 to 1 (in a second, or half that with a boost), comes back at the destination with a
// count of 1 that falls away in a second, in which no box takes it again; below 1 the count, times 255,
// is its fade.
void plant_passage_words(CartridgeWriter& w) {
    kiln::writef32(w.data(), 0x80071DB0, 1.0f / 15.0f);
    kiln::writef32(w.data(), 0x80071DB4, 1.0f);
    kiln::writef32(w.data(), 0x80071DB8, 1.0f / 30.0f);
    kiln::writef64(w.data(), 0x80071DC0, 1.0);
    kiln::writef32(w.data(), 0x80071EE0, 1.0f / 30.0f);
    kiln::writef64(w.data(), 0x80072038, 1.0);
    kiln::writef32(w.data(), 0x80072040, 255.0f);
}

// What level 6's opening pages show, and its map: level 3's picture.
void plant_level_texts(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kDriversTitle, "DRIVERS");
    w.put_chars(kDriversLongText, "EVERY SIDE DRIVES ITS OWN WAY.");
    for (uint32_t map : kDriversMapPictures) copy_level_map_picture(w.data(), map);
}

}  // namespace

void plant_drivers(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    first.area_count = 1;
    LevelBank level(first);
    const uint16_t ground = first.model({level_model_subpart(LevelModel::Ground)}, -4000, -4000, 4000, 4000, 0, 10);
    Bytes floor(16, 0);
    floor[0] = 0x02;
    put_u16(floor, 2, ground);
    level.place(0, 0, floor);
    // Level 3's start table, pickups and blocks, so that the sides meet on the ways they know.
    place_start_table(level);
    for (uint8_t k = 0; k < 4; ++k)
        level.place(k % 2 == 0 ? -800 : 800, k / 2 == 0 ? -800 : 800, Bytes{0x07, static_cast<uint8_t>(k + 1), 1});
    const uint16_t block = first.model({level_model_subpart(LevelModel::Block)}, -300, -300, 300, 300, 0, 100);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -2200}, {0, 2200}, {-2200, 0}, {2200, 0}}) {
        Bytes b(16, 0);
        b[0] = 0x01;
        put_u16(b, 2, block);
        level.place(x, y, b);
    }
    // The rails of the rail-bound vehicles, one per start row, as level 3 has them.
    for (uint8_t row = 0; row < 4; ++row) {
        Bytes marker = {0x11, row, 0, 0};
        put_u16(marker, 2, kRailLength);
        level.place(kRailStarts[row].first, kRailStarts[row].second, marker, kRailHeadings[row]);
    }
    // Each side's makers, in a line between its corner and the middle, where the other sides' hunters
    // pass and fire: the vehicles that stand or keep to their own ways are destroyed there and their
    // sides field the next. They face the middle, and the side fields them in the order of the line.
    // Each line has its own start, spacing and distance from the middle, where the other sides' fire
    // ends every vehicle its makers send out before the timed match ends.
    struct Line {
        int first, step, across;
    };
    constexpr Line kLines[4] = {{540, 220, 1550}, {760, 210, 1000}, {780, 200, 1100}, {380, 260, 1250}};
    for (uint8_t slot = 0; slot < 4; ++slot) {
        const int sx = slot % 2 == 0 ? -1 : 1, sy = slot / 2 == 0 ? -1 : 1;
        const auto heading = static_cast<uint16_t>(sy < 0 ? 0 : 0x8000);
        const std::vector<uint8_t>& states = kDriverStates[slot];
        const Line& line = kLines[slot];
        for (size_t k = 0; k < states.size(); ++k) {
            const auto x = static_cast<int16_t>(sx * (line.first + line.step * static_cast<int>(k)));
            const auto y = static_cast<int16_t>(sy * line.across);
            level.place(x, y, maker(slot, states[k]), heading);
        }
    }

    // A team base behind each corner, as level 3 has them, for the carry mode, and the object the
    // sides carry home to them in the middle.
    const uint16_t base_body = first.model({level_model_subpart(LevelModel::Base)}, -200, -200, 200, 200, 0, 120);
    Bytes body(0x14, 0);
    body[0] = 0x03;
    for (uint32_t at = 0x2; at <= 0x10; at += 2) put_u16(body, at, base_body);
    const uint32_t body_record = first.record(body);
    for (uint8_t slot = 0; slot < 4; ++slot) {
        Bytes home = {0x1F, slot, 0, 0};
        put_u16(home, 2, base_body);
        put_u32(home, 4, body_record);
        level.place(kBasePlaces[slot].first, kBasePlaces[slot].second, home);
    }
    level.place(0, -400, Bytes{0x14, 0});
    // What the drivers fire at besides vehicles, on the ways between the sides: a turret of level 4's
    // type for each side on its own quarter of the level, which the other sides' vehicles take for
    // their goal; and a structure, breakable objects
    // and toppling posts that their shots and their driving meet, the posts where the carry's
    // drivers pass on their ways to the middle's object and home.
    constexpr std::pair<int16_t, int16_t> kTurretPlaces[4] = {{-650, -2900}, {2800, -400}, {-900, 1050}, {2800, 2150}};
    for (uint8_t slot = 0; slot < 4; ++slot) {
        level.place(kTurretPlaces[slot].first, kTurretPlaces[slot].second, turret_placement(slot));
    }
    std::vector<uint16_t> parts;
    for (int i = 0; i < 8; ++i) parts.push_back(first.model({kPlainSubpart}, -144, -144, 144, 144, 0, 315));
    Bytes structure(0x14, 0);
    structure[0] = 0x03;
    for (uint32_t k = 0; k < 8; ++k) put_u16(structure, 2 + 2 * k, parts[k]);
    level.place(0, 0, structure);
    const uint16_t post = first.model({kPlainSubpart}, -10, -10, 10, 10, 0, 200);
    for (auto [x, y, type] : {std::tuple<int16_t, int16_t, uint8_t>{-750, -1000, 0x04},
                              {250, -100, 0x04},
                              {0, -700, 0x05},
                              {0, 700, 0x05}}) {
        Bytes r(0x14, 0);
        r[0] = type;
        put_u16(r, 2, type == 0x04 ? post : parts[2]);
        for (uint32_t k = 1; k < 4; ++k) put_u16(r, 2 + 2 * k, parts[k]);
        level.place(x, y, r);
    }

    // A destination box ahead of the last start row's first place, where the first player starts
    // facing out of the level: it sends the player's vehicle back toward the middle.
    place_destination_box(level, 2500, 2750, 1800, 2200, 0x8000);

    BankBuilder second;
    put_level_banks(w.rom(), kDriversBankRoms, first, second);
    // The take-over mission's second bank: a turret of each computer side (start rows 2 and 3) on
    // the first player's way out of its corner, which the player's blast takes over.
    BankBuilder mission;
    LevelBank taken(mission);
    for (auto [x, y, slot] : {std::tuple<int16_t, int16_t, uint8_t>{-2000, -1200, 2}, {-1400, -1800, 3}})
        taken.place(x, y, turret_placement(slot));
    mission.area_count = 1;
    mission.areas = {{static_cast<uint16_t>(mission.instances.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
    w.rom().put_bytes(kDriversMissionBankRom, mission.compressed());

    plant_state_words(w);
    plant_passage_words(w);
    plant_level_texts(w);
}

}  // namespace game::testing
