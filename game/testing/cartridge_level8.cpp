// The blast yard (cartridge_writer.hpp): level 8's two banks, level 3's ground, start table, pickups
// and blocks with the tag's team vehicle of side 0 and its zone, and on the team vehicle's way a
// cluster of mines beside a turret of side 1, a drum that blows up in the weapons' ring blast and a
// collapsing tower that carries a vehicle maker: the team vehicle sets the first mine off, whose blast
// strikes it, the turret, the drum and the mines about it, and the drum's ring blast reaches the team
// vehicle and the tower. Its texts and its map records (level 3's picture); and the vehicle type that
// carries turrets, which a tank type's side fields first.
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "effects/effect_spawn.hpp"
#include "kiln/rdram.hpp"
#include "level_objects/class21.hpp"
#include "level_objects/class22.hpp"
#include "match/vehicle_spawners.hpp"
#include "objects/defence_run_test_constants.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/level_records.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::testing {

namespace {

// The mines about the drum, each within a mine's blast reach of the drum and of the next one along
// the chain.
constexpr std::pair<int16_t, int16_t> kYardMines[] = {{-1900, -1500}, {-1850, -1500}, {-1800, -1500},
                                                      {-1750, -1500}, {-1700, -1500}, {-1900, -1650},
                                                      {-1850, -1650}, {-1750, -1650}, {-1800, -1700}};
static_assert(std::size(kYardMines) + 1 == cartridge::kBlastYardMines);
constexpr std::pair<int16_t, int16_t> kYardDrum = {-1800, -1600};
// South of the way, beside the first mine the team vehicle meets, whose blast takes in its footprint
// (the drum's ring blast takes the later mines away before they go off).
constexpr std::pair<int16_t, int16_t> kYardTurret = {-1960, -1590};

// South of the drum, out of the mines' reach and within its ring blast's.
constexpr std::pair<int16_t, int16_t> kYardTower = {-1800, -1900};
// A second tower, carrying nothing, south of the way beside a mine of its own that the team vehicle
// meets first, out of the drum's ring blast's reach: the mine's blast takes in the tower's footprint
// and brings it down, and it collapses onto what stands about it.
constexpr std::pair<int16_t, int16_t> kYardFallingTower = {-2700, -1620};
constexpr std::pair<int16_t, int16_t> kYardTowerMine = {-2600, -1500};

// A collapsing tower (small, 100 square) that carries a vehicle maker of side 1, which the tower's
// placement names by its offset among the level's records. The maker waits for a tank flag no side
// of a match has (mode 4): it makes nothing, and only goes with the tower.
void place_tower_with_maker(LevelBank& level, uint16_t model) {
    const uint32_t offset = level.record(vehicle_maker({.mode = 4, .slot = 1}));
    Bytes tower(0x18, 0);
    tower[0] = 0x15;
    for (uint32_t at = class21::kPlaceMainModel; at <= class21::kPlaceDebris; at += 2) put_u16(tower, at, model);
    put_u32(tower, class21::kPlaceAttached, offset);
    level.place(kYardTower.first, kYardTower.second, tower);
    put_u32(tower, class21::kPlaceAttached, 0xFFFFFFFF);
    level.place(kYardFallingTower.first, kYardFallingTower.second, tower);
    level.place(kYardTowerMine.first, kYardTowerMine.second, Bytes{0x1B, 0});
}

// The vehicle type that carries a turret on each side (turret type 3, which deploys at once and
// follows its vehicle), 50 out from its middle and 40 up, the first vehicle type of the tank type
// whose side fields it; and that turret type, as the fixed ones.
void plant_mounted_turrets(CartridgeWriter& w) {
    using namespace cartridge;
    const uint32_t type = vehicle_type_at(kMountedTurretsType);
    kiln::write32(w.data(), type + vtype::kFlags,
                  kiln::read32(w.data(), type + vtype::kFlags) | vtype::kFlagAttachments);
    kiln::writef32(w.data(), kAttachOffsetX, 50.0f);
    kiln::writef32(w.data(), kAttachOffsetX2, -50.0f);
    kiln::writef32(w.data(), kAttachOffsetZ, 40.0f);
    kiln::write32(w.data(), kTankTypes + 36 * kMountedTurretsTankType, kMountedTurretsType);
    plant_defence_run_constants(w.data(), kMountedTurretType);
}

void plant_level_texts(CartridgeWriter& w) {
    using namespace cartridge;
    w.put_chars(kBlastYardTitle, "BLAST YARD");
    w.put_chars(kBlastYardLongText, "MINES, A DRUM AND A GUN ON THE TEAM VEHICLE'S WAY.");
    for (uint32_t map : kBlastYardMapPictures) copy_level_map_picture(w.data(), map);
}

}  // namespace

void plant_blast_yard(CartridgeWriter& w) {
    using namespace cartridge;
    BankBuilder first;
    first.area_count = 1;
    LevelBank level(first);
    place_level3_layout(first, level, true);

    // The team vehicle of slot 0 and its zone, as level 3 has them.
    const uint16_t body = first.model({kPlainSubpart}, -40, -60, 40, 60, 0, 40);
    Bytes vehicle = with_models(0x20, {body, body, 0, body, body, body, body}, 16);
    vehicle[1] = 0;
    vehicle[6] = kTagVehicleSpeed;
    vehicle[7] = 0;
    level.place(kTagVehicleStart.first, kTagVehicleStart.second, vehicle, 0x4000);
    level.place(kTagZone.first, kTagZone.second, Bytes{0x10, kTagZoneHalfSize, kTagZoneHalfSize, 0});

    for (auto [x, y] : kYardMines) level.place(x, y, Bytes{0x1B, 0});
    const uint16_t small = first.model({kPlainSubpart}, -50, -50, 50, 50, 0, 100);
    Bytes drum(0x14, 0);
    drum[0] = 0x0F;
    for (uint32_t at = 2; at <= 0xA; at += 2) put_u16(drum, at, small);
    drum[class22::kPlaceBlast] = static_cast<uint8_t>(effect::kIndexedBlast);
    level.place(kYardDrum.first, kYardDrum.second, drum);
    // Side 1's turret.
    level.place(kYardTurret.first, kYardTurret.second, turret_placement(1));
    place_tower_with_maker(level, small);

    BankBuilder second;
    const uint32_t rooms[2] = {kBlastYardBankEnds[0] - kBlastYardBankRoms[0],
                               kBlastYardBankEnds[1] - kBlastYardBankRoms[1]};
    put_level_banks(w.rom(), kBlastYardBankRoms, first, second);
    if (first.compressed().size() > rooms[0] || second.compressed().size() > rooms[1])
        throw std::length_error("Level 8's banks outgrow their room");
    plant_level_texts(w);
    plant_mounted_turrets(w);
}

}  // namespace game::testing
