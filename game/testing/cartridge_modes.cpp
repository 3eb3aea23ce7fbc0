// The cartridge's modes segment (cartridge_writer.hpp): what the menu's modes read beyond a timed match
// on level 3. The base modes give each computer side a tank that rides a rail in front of its base: the
// rails are the level's markers, one per start row, and the rail state's constants lie in the data.
#include <cstdint>
#include <vector>

#include "kiln/rdram.hpp"
#include "objects/class28.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

// The rail state's words: its distance estimates weigh the minor difference by a half, as the
// planner's do; a tank turns at a rail's end 20 short of it, looks for vehicles in an ellipse of
// three rail lengths about the rail, and slides at 3 a frame, at 5 with enemies about.
void plant_rail_driving(CartridgeWriter& w) {
    for (uint32_t at = 0x80071320; at <= 0x8007134C; at += 4) kiln::writef32(w.data(), at, (at & 4) != 0 ? 2.0f : 1.0f);
    kiln::writef32(w.data(), 0x80071340, 20.0f);
    kiln::writef32(w.data(), 0x80071344, 1.0e9f);
    kiln::writef32(w.data(), 0x80071350, 3.0f);
    kiln::writef32(w.data(), 0x80071354, 1.0f);
    kiln::writef32(w.data(), 0x80071358, 3.0f);
    kiln::writef32(w.data(), 0x8007135C, 3.0f);
    kiln::writef32(w.data(), 0x80071360, 5.0f);
}

// The tanks' commands in the base modes: how a vehicle scores for a queued command (a vehicle already
// on it keeps it at 2; else its closeness to the command's point over a reach of 8000, whole for a
// vehicle that hunts, half for one that already follows another command), and the raids' distances:
// a raider fires at an enemy base from within its reach and turns home from within 300 of it. Every
// distance estimate weighs the minor difference by a half.
void plant_base_raids(CartridgeWriter& w) {
    for (uint32_t at = 0x800715A0; at <= 0x800715A8; at += 4) kiln::writef32(w.data(), at, 1.0f);
    kiln::writef32(w.data(), 0x800715AC, 2.0f);
    kiln::writef32(w.data(), 0x80071598, 2.0f);
    kiln::writef32(w.data(), 0x8007159C, 0.5f);
    kiln::writef32(w.data(), 0x800715B0, 8000.0f);
    kiln::writef32(w.data(), 0x800715B4, 1.0f);
    kiln::writef32(w.data(), 0x800715B8, 0.5f);
    for (uint32_t at = 0x80071308; at <= 0x8007131C; at += 4) kiln::writef32(w.data(), at, (at & 4) != 0 ? 2.0f : 1.0f);
    for (uint32_t at : {0x800712D0u, 0x800712D4u, 0x800712E0u}) kiln::writef32(w.data(), at, 1.0f);
    for (uint32_t at : {0x800712D8u, 0x800712E4u}) kiln::writef32(w.data(), at, 2.0f);
    for (uint32_t at : {0x800712DCu, 0x800712E8u}) kiln::writef32(w.data(), at, 300.0f);
}

// The team vehicles' driving: they start at 0.5, gain 0.1 a frame up to their top speed, look 30
// ahead of a frame's way for what blocks it and brake by 0.5 when something does.
void plant_team_vehicles(CartridgeWriter& w) {
    kiln::writef32(w.data(), class28::kStartSpeed, 0.5f);
    kiln::writef32(w.data(), class28::kAcceleration, 0.1f);
    kiln::writef32(w.data(), class28::kLookAhead, 30.0f);
    kiln::writef32(w.data(), class28::kBrake, 0.5f);
}

}  // namespace

void place_mode_objects(BankBuilder& bank) {
    using namespace cartridge;
    // A marker's record: its entry (the start row it serves) and its value, the rail's length.
    for (uint8_t row = 0; row < 4; ++row) {
        const auto [x, y] = kRailStarts[row];
        std::vector<uint8_t> marker = {0x11, row, static_cast<uint8_t>(kRailLength >> 8),
                                       static_cast<uint8_t>(kRailLength & 0xFF)};
        marker.resize(16, 0);
        bank.instances.push_back({x, 0, y, kRailHeadings[row], bank.record(marker)});
    }
    // The tag's team vehicle and the zone it drives for: side 0's vehicle starts beside its corner and
    // drives along x toward the zone at the end of its way, clear of the blocks and the mines. The
    // level makes them only in the rule sets that have them.
    const uint16_t body = bank.model({kPlainSubpart}, -40, -60, 40, 60, 0, 40);
    std::vector<uint8_t> vehicle(16, 0);
    vehicle[0] = 0x20;
    vehicle[1] = 0;  // the slot of the owner
    for (uint32_t at : {0x2u, 0x4u, 0x8u, 0xAu, 0xCu, 0xEu}) {
        vehicle[at] = static_cast<uint8_t>(body >> 8);
        vehicle[at + 1] = static_cast<uint8_t>(body);
    }
    vehicle[6] = kTagVehicleSpeed;
    const auto [vx, vy] = kTagVehicleStart;
    bank.instances.push_back({vx, 0, vy, 0x4000, bank.record(vehicle)});
    std::vector<uint8_t> zone = {0x10, kTagZoneHalfSize, kTagZoneHalfSize, 0};
    zone.resize(16, 0);
    const auto [zx, zy] = kTagZone;
    bank.instances.push_back({zx, 0, zy, 0, bank.record(zone)});
}

void place_mode_only_objects(BankBuilder& bank) {
    using namespace cartridge;
    // The objects the carry's sides take home, free on the ground between the pickups and the
    // blocks; a mission's rule set would make them collectables of its own.
    for (const auto& [x, y] : kCarriedObjectPlaces) {
        std::vector<uint8_t> object = {0x14};
        object.resize(16, 0);
        bank.instances.push_back({x, 0, y, 0, bank.record(object)});
    }
}

void plant_modes(CartridgeWriter& w) {
    plant_rail_driving(w);
    plant_base_raids(w);
    plant_team_vehicles(w);
}

}  // namespace game::testing
