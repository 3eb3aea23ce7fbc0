// The cartridge's second level (cartridge_writer.hpp): level 4's two banks, which place an object of
// each level-object class the placements create on the start table and ways of level 3, the class
// constants of the code data that those objects read, and the texts of the tanks' messages that
// their fights post.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "effects/effect_spawn.hpp"
#include "effects/flashes.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "level_objects/class22.hpp"
#include "match/match_start.hpp"
#include "match/tank_messages.hpp"
#include "objects/defence_run_test_constants.hpp"
#include "objects/trains.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"

namespace game::testing {

namespace {

// A train on its rail: the rail's two ends are instances of a record that creates nothing, the train
// a shuttle of an engine and two cars between them; and the rails of the level's rail-bound vehicles.
void place_train(BankBuilder& first, LevelBank& level) {
    const uint32_t rail_start = level.record(Bytes{0x09});
    const uint32_t rail_end = level.record(Bytes{0x09});
    level.place(-1800, 1700, rail_start);
    level.place(1800, 1700, rail_end);
    const uint16_t car_model = first.model({kPlainSubpart}, -40, -60, 40, 60, 0, 60);
    auto car = [&](uint8_t kind) {
        Bytes d(12, 0);
        d[train::kDescKind] = kind;
        put_u16(d, train::kDescLength, 120);
        for (uint32_t m = 0; m < 4; ++m) put_u16(d, train::kDescModels + 2 * m, car_model);
        return level.record(d);
    };
    Bytes rail(train::kPlaceCars + 4 * train::kCars, 0);
    rail[0] = 0x1A;
    rail[train::kPlaceMode] = train::kShuttle;
    put_u32(rail, train::kPlaceStart, rail_start);
    put_u32(rail, train::kPlaceEnd, rail_end);
    put_u16(rail, train::kPlaceSpeed, 8);
    put_u16(rail, train::kPlaceWait, 30);
    const uint32_t cars[] = {car(3), car(1), car(4)};
    for (uint32_t i = 0; i < train::kCars; ++i) put_u32(rail, train::kPlaceCars + 4 * i, i < 3 ? cars[i] : 0xFFFFFFFF);
    level.place(-1800, 1700, rail);
    // Two mines on the rail, which the train's cars set off.
    for (int16_t x : {-600, 600}) level.place(x, 1700, Bytes{0x1B, 0});
    // The rails of rail-bound vehicles, one for each side's place in the slot order: a line of 1,000
    // along x in front of its corner's start places.
    for (uint8_t entry = 0; entry < 4; ++entry) {
        const auto y = static_cast<int16_t>((entry / 2 == 0 ? -1 : 1) * 2900);
        const auto x = static_cast<int16_t>((entry % 2 == 0 ? -1 : 1) * 2700);
        Bytes marker = {0x11, entry, 0, 0};
        put_u16(marker, 2, 1000);
        level.place(x, y, marker, entry % 2 == 0 ? 0x4000 : 0xC000);
    }
}

// Team bases for the base modes of the first two slots, each shown by a structure of the placements
// that no instance places by itself, 40 high: a vehicle that drives onto it meets the object lying
// in its middle. With two bases there are two objects to hold: the side that takes the other's home
// and keeps its own wins, while the sides without a base can only take them away until they are
// destroyed.
void place_bases(BankBuilder& first, LevelBank& level) {
    using namespace cartridge;
    const uint16_t model = first.model({kPlainSubpart}, -200, -200, 200, 200, 0, 40);
    const uint32_t body =
        level.record(with_models(0x03, {model, model, model, model, model, model, model, model}, 0x14));
    for (uint8_t slot = 0; slot < kLevelObjectsBases; ++slot) {
        Bytes home = {0x1F, slot};
        put_u16(home, 2, model);
        put_u32(home, 4, body);
        level.place(kLevelObjectsBasePlaces[slot].first, kLevelObjectsBasePlaces[slot].second, home);
    }
    // The carry's free objects, one in front of each base.
    for (const auto& [x, y] : kLevelObjectsCarriedPlaces) level.place(x, y, Bytes{0x14});
}

// The tag's team vehicle of the first slot and the zone it drives for, along the level's south edge
// behind the start places, where nothing stands in its way.
void place_team_vehicle(BankBuilder& first, LevelBank& level) {
    using namespace cartridge;
    const uint16_t body = first.model({kPlainSubpart}, -40, -60, 40, 60, 0, 40);
    Bytes vehicle = with_models(0x20, {body, body, 0, body, body, body, body}, 16);
    vehicle[1] = 0;  // the slot of the owner
    vehicle[6] = kTagVehicleSpeed;
    vehicle[7] = 0;
    level.place(kLevelObjectsTagVehicleStart.first, kLevelObjectsTagVehicleStart.second, vehicle, 0x4000);
    level.place(kLevelObjectsTagZone.first, kLevelObjectsTagZone.second,
                Bytes{0x10, kTagZoneHalfSize, kTagZoneHalfSize, 0});
}

// What level 4's opening pages show, and its map: level 3's picture.
void plant_level_texts(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kLevelObjectsTitle, "RAIL WORKS");
    w.put_chars(kLevelObjectsLongText, "A WORKS OF RAILS, TOWERS AND GUNS.");
    for (uint32_t map : kLevelObjectsMapPictures) copy_level_map_picture(w.data(), map);
}

// The classes' constants: the turret type, the ranges the turrets see, the structures' morphs, the
// trains' margins and ramps; and the range the match's music is drawn from.
void plant_class_constants(CartridgeWriter& w) {
    using namespace cartridge;
    plant_defence_run_constants(w.data(), kLevelObjectsTurretType);
    const std::pair<uint32_t, float> trains[] = {
        {train::kSolidFromValue, -40.0f},  {train::kSolidToMargin, 40.0f}, {train::kOneWayMargin, 1.0f},
        {train::kShuttleMarginB, 1.0f},    {train::kShuttleMarginA, 1.0f}, {train::kSoundPointDivisor, 2.0f},
        {train::kSoundStartLevel, 100.0f}, {train::kSoundLevel, 200.0f},   {train::kRampB, 100.0f},
        {train::kRampMinStart, 2.0f},      {train::kRampMinEnd, 3.0f},     {train::kRampA, 64.0f},
        {train::kRampMinA, 4.0f},          {train::kRampDivisor, 10.0f},
    };
    for (auto [at, value] : trains) kiln::writef32(w.data(), at, value);
    kiln::writef64(w.data(), train::kSoundThreshold, 0.5);
    // The match's music is drawn from a range of one piece: the command piece.
    kiln::writef32(w.data(), kMatchMusicRange, 1.0f);
}

// The tank type whose vehicles start with the turret kit (weapon 16) in both special slots: the
// computer drivers never fire it, a player puts turrets down with it.
void plant_turret_layer_type(CartridgeWriter& w) {
    using namespace cartridge;
    for (uint32_t slot = 0; slot < 2; ++slot)
        kiln::write32(w.data(), kTankTypes + 36 * kLevelObjectsTurretLayerType + 0x18 + 4 * slot, kTurretKitItem);
}

// The indexed effect of a drum's flash: the level's light and colours drawn toward a hot orange over
// 20 frames and back to the level's own, and the words of the code data its update reads (its end
// and the bounds of its conversions).
void plant_level_flash(CartridgeWriter& w) {
    Bytes d(0x20, 0);
    d[3] = 6;  // the kind: a flash of the level's environment
    for (uint32_t i = 0; i < flash_fx::kEnvRecordSize; ++i) d[4 + i] = static_cast<uint8_t>(i % 3 == 0 ? 0xF0 : 0x60);
    d[0x19] = 0xFF, d[0x1A] = 0x80, d[0x1B] = 0x20;
    put_u32(d, 0x1C, 20);
    std::vector<uint32_t> words;
    for (uint32_t at = 0; at < d.size(); at += 4)
        words.push_back(static_cast<uint32_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]);
    kiln::write32(w.data(), effect::kIndexedTable + 4 * cartridge::kLevelFlashBlast, w.constant(words));
    kiln::writef64(w.data(), flash_fx::kEnvEnd, 1.0);
    for (uint32_t i = 0; i < 12; ++i) kiln::writef32(w.data(), flash_fx::kEnvBound + 4 * i, 2147483648.0f);
}

}  // namespace

void plant_level_objects(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    first.area_count = 1;
    LevelBank level(first);
    // The start table, the pickups, the mines and the blocks of level 3, so that the sides meet the
    // objects on the ways they know, on a ground too low for a box.
    const uint16_t ground = first.model({kPlainSubpart}, -4000, -4000, 4000, 4000, 0, 1);
    level.place(0, 0, with_models(0x02, {ground}, 16));
    place_start_table(level);
    for (uint8_t k = 0; k < 4; ++k)
        level.place(k % 2 == 0 ? -800 : 800, k / 2 == 0 ? -800 : 800, Bytes{0x07, static_cast<uint8_t>(k + 1), 1});
    for (int16_t x = -1500; x <= 1500; x += 500) level.place(x, 0, Bytes{0x1B, 0});
    const uint16_t block = first.model({kPlainSubpart}, -300, -300, 300, 300, 0, 100);
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -2200}, {0, 2200}, {-2200, 0}, {2200, 0}})
        level.place(x, y, with_models(0x01, {block}, 16));

    // Sloped ground: ramps across the ways out of the corners, rising 70 over their 600 along y, and a
    // mound whose top falls off to its rims.
    const uint16_t ramp = first.model({kPlainSubpart}, -300, -300, 300, 300, 0, 70);
    for (auto [x, y] : kLevelObjectsRamps) level.place(x, y, with_models(0x16, {ramp}, 16));
    const uint16_t mound = first.model({kPlainSubpart}, -300, -300, 300, 300, 0, 60);
    level.place(2000, -400, with_models(0x0B, {mound}, 16));

    // The level's environment (lights and colours) and its one area's colour.
    Bytes environment(0x16, 0);
    for (uint32_t i = 1; i < environment.size(); ++i) environment[i] = static_cast<uint8_t>(0x60 + 8 * i);
    environment[0] = 0x25;
    level.place(0, 0, environment);
    level.place(0, 0, Bytes{0x26, 0x80, 0x70, 0x60});

    // Destructible structures (the intact model, the collapse's and the wreck's, 288 square and 315
    // high; one starts damaged), toppling posts (with their fallen and leaning models) and breakable
    // objects (with their broken look), on the ways from the corners to the pickups and the middle,
    // where the sides meet and fire.
    std::vector<uint16_t> parts;
    for (int i = 0; i < 8; ++i) parts.push_back(first.model({kPlainSubpart}, -144, -144, 144, 144, 0, 315));
    Bytes structure =
        with_models(0x03, {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7]}, 0x14);
    for (auto [x, y] : kLevelObjectsStructures) {
        level.place(x, y, structure);
        structure[0x13] = 1;
    }
    const uint16_t post = first.model({kPlainSubpart}, -10, -10, 10, 10, 0, 200);
    for (auto [x, y] : kLevelObjectsPosts)
        level.place(x, y, with_models(0x04, {post, parts[0], parts[1], parts[2]}, 0x14));
    for (auto [x, y] : kLevelObjectsBreakables)
        level.place(x, y, with_models(0x05, {parts[2], parts[3], parts[4]}, 0x14));
    // The other breakable and crushable kinds, each with its main, debris and broken models: a
    // breakable object with an animated texture (kind 1, a blast of size 2), a small one and its
    // animated twin, a crushable one, and a destructible tower of the collapsing kind.
    const uint16_t small = first.model({kPlainSubpart}, -50, -50, 50, 50, 0, 100);
    for (auto [x, y, bytes] : {std::tuple<int16_t, int16_t, Bytes>{-600, -1800, {0x0F, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
                               {-200, -1800, {0x0F, 0, 0, 0, 0, 0, 0, 0, 4, 0}},
                               {600, -1800, {0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                               {-600, 1800, {0x0A, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
                               {600, 1800, {0x18, 0, 0, 0, 0, 0, 0, 0, 2}}}) {
        Bytes r = bytes;
        r.resize(0x14, 0);
        for (uint32_t at = 2; at <= 6; at += 2) put_u16(r, at, small);
        if (r[0] == 0x0F) put_u16(r, 0xA, small);  // its damaged look
        level.place(x, y, r);
    }
    {
        Bytes tower(0x18, 0);
        tower[0] = 0x15;
        for (uint32_t at = 2; at <= 0xA; at += 2) put_u16(tower, at, parts[at / 2]);
        put_u32(tower, 0x10, 0xFFFFFFFF);
        level.place(-1800, 600, tower);
    }
    // On the first player's way (see the posts and breakables): a crushable object, a small breakable
    // one and a goal zone it drives through.
    for (auto [x, y, type] : {std::tuple<int16_t, int16_t, uint8_t>{2610, 2770, 0x18}, {2700, 3050, 0x0A}}) {
        Bytes r(0x14, 0);
        r[0] = type;
        for (uint32_t at = 2; at <= 6; at += 2) put_u16(r, at, small);
        level.place(x, y, r);
    }
    level.place(2540, 2620, Bytes{0x10, 60, 60, 0});
    // A pop-up target, a drop, a flickering model, a plain tilted model, a hidden gun and a wreck.
    level.place(1800, 600, with_models(0x1C, {small, parts[1], parts[2]}, 0x10));
    level.place(1800, -600, with_models(0x1D, {small}, 0x10));
    level.place(-1800, -600, with_models(0x24, {small, parts[3]}, 0x10));
    level.place(-1000, 2000, with_models(0x28, {small, small}, 0x10));
    level.place(1000, 2000, Bytes{0x29});
    level.place(2000, 1000, Bytes{0x2D, 0, 3});
    // A destination box that sends vehicles from the middle's west side to its east, and a goal zone.
    place_destination_box(level, -1200, 300, 1200, 0, 0x4000);
    level.place(-2000, -1000, Bytes{0x10, 100, 100, 0});
    // A box-shaped goal zone, 200 square and 100 high, in the level's north-east corner.
    Bytes zone_box(0xE, 0);
    zone_box[0] = 0x1E;
    zone_box[1] = 3;
    for (auto [at, value] :
         {std::pair<uint32_t, int16_t>{2, -100}, {4, 0}, {6, -100}, {8, 100}, {0xA, 100}, {0xC, 100}})
        put_u16(zone_box, at, static_cast<uint16_t>(value));
    level.place(3600, 3600, zone_box);

    // Drums that blow up in the weapons' ring blast when a shot breaks them, between the middle's
    // structures and the turrets: the ring's reach takes in both, and its query reaches every object
    // of the level that takes events.
    for (int16_t y : {-900, 900}) {
        Bytes drum(0x14, 0);
        drum[0] = 0x0F;
        for (uint32_t at = 2; at <= 0xA; at += 2) put_u16(drum, at, small);
        drum[class22::kPlaceBlast] = static_cast<uint8_t>(effect::kIndexedBlast);
        level.place(0, y, drum);
    }
    // And a drum that blows up in a flash of the level's light, on the way from the south-east corner
    // to the middle.
    {
        Bytes drum(0x14, 0);
        drum[0] = 0x0F;
        for (uint32_t at = 2; at <= 0xA; at += 2) put_u16(drum, at, small);
        drum[class22::kPlaceBlast] = static_cast<uint8_t>(kLevelFlashBlast);
        level.place(-300, -300, drum);
    }
    // Fixed turrets, one owned by the side of slot 0 and one by slot 1.
    for (auto [y, slot] : {std::pair<int16_t, uint8_t>{-1200, 0}, {1200, 1}}) level.place(0, y, turret_placement(slot));
    // A model in the colour of the tank of slot 2: its first part has two subparts, the second the tank's own.
    const uint16_t coloured = first.model({kPlainSubpart, kPlainSubpart}, -60, -60, 60, 60, 0, 80);
    Bytes in_colour = with_models(0x23, {coloured}, 16);
    in_colour[5] = 2;
    level.place(1000, -2000, in_colour);

    place_train(first, level);
    place_bases(first, level);
    place_team_vehicle(first, level);

    BankBuilder second;
    put_level_banks(w.rom(), kLevelObjectsBankRoms, first, second);

    plant_level_texts(w);
    plant_class_constants(w);
    plant_turret_layer_type(w);
    plant_level_flash(w);
}

}  // namespace game::testing
