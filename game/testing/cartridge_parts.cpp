// The parts (cartridge_writer.hpp): a vehicle type whose part lists hold, beside its plain part, a
// part drawn near the views with the hull's matrix and one with the turret's, both of the type's own
// model, and the tank type whose side fields it; the four set-up lists those parts are drawn with
// (each a colour of its own) and the squared ground distances within which a view still draws them;
// and the sequence of a password's code in which a vehicle of that type, coloured by its script,
// drives before the camera.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "kiln/rdram.hpp"
#include "level_objects/near_views.hpp"
#include "testing/cartridge_writer.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::testing {

namespace {

constexpr uint32_t kPipeSync = 0xE7000000, kSetPrimColour = 0xFA000000, kEndList = 0xDF000000;
// The colour combiner's both cycles giving the primitive colour, in colour and alpha.
constexpr uint32_t kCombinePrimitive[2] = {0xFCFFFFFF, 0xFFFDF6FB};
constexpr uint32_t kNearPartKind = 17, kTurretNearPartKind = 18;

// A view draws the parts within 5,000 of it, farther than a match's vehicles stray from one another.
constexpr float kNearRadiusSquared = 5000.0f * 5000.0f;

// The sequence's block: the level's code, the view's variant and the scripts' count, then the
// scripts, each a command stream as the decoder reads it. The camera stands off the middle looking
// at it, and its end ends the sequence; the vehicle is put down west of the middle facing along x,
// given its colour code and driven along x past the middle.
std::vector<uint8_t> parts_sequence() {
    using namespace cartridge;
    const auto u16 = [](std::vector<uint8_t>& s, int32_t v) {
        s.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8 & 0xFF));
        s.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF));
    };
    const auto op = [](std::vector<uint8_t>& s, std::initializer_list<int> bytes) {
        for (int b : bytes) s.push_back(static_cast<uint8_t>(b));
    };
    // Opcode 3 (a move by) or 4 (a place to look at), with the angle when one is given.
    const auto position = [&](std::vector<uint8_t>& s, int opcode, int x, int y, int z, int angle = -1) {
        op(s, {opcode, angle >= 0 ? 0x6A : 0x2A});
        for (int v : {x, y, z}) u16(s, v);
        if (angle >= 0) u16(s, angle);
    };
    constexpr int kCamera = 0, kVehicleScripts = 10, kFieldOfView = 6, kColourCode = 41, kNextFrame = 2;
    constexpr int kWait = 1, kEnd = 0, kOfType = 8;
    std::vector<uint8_t> camera, vehicle;
    op(camera, {kOfType, kCamera, kFieldOfView});
    u16(camera, 37);
    position(camera, 3, 0, -900, 400);
    position(camera, 4, 0, 0, 10);
    op(camera, {kWait});
    u16(camera, kPartsSequenceFrames);
    op(camera, {kEnd});
    op(vehicle, {kOfType, kVehicleScripts + static_cast<int>(kPartsVehicleType)});
    position(vehicle, 3, -300, 0, 10, 0);
    op(vehicle, {kColourCode, static_cast<int>(kPartsColourCode), kNextFrame});
    for (int k = 0; k < 30; ++k) {
        position(vehicle, 3, 20, 0, 0);
        op(vehicle, {kNextFrame});
    }
    op(vehicle, {kEnd});
    std::vector<uint8_t> block = {kSequenceLevelCode, 0, 0, 2};
    block.insert(block.end(), camera.begin(), camera.end());
    block.insert(block.end(), vehicle.begin(), vehicle.end());
    return block;
}

}  // namespace

void plant_vehicle_parts(CartridgeWriter& w) {
    using namespace cartridge;
    constexpr uint32_t kColours[4] = {0xC04030FF, 0x30A0C0FF, 0xD0C040FF, 0x60C050FF};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t list = w.constant(
            {kPipeSync, 0, kCombinePrimitive[0], kCombinePrimitive[1], kSetPrimColour, kColours[k], kEndList, 0});
        kiln::write32(w.data(), near_views::kSetupWords + 4 * k, list);
    }
    kiln::writef32(w.data(), near_views::kSubmitRadius, kNearRadiusSquared);
    kiln::writef32(w.data(), near_views::kTestRadius, kNearRadiusSquared);
    const uint32_t model = kFirstVehicleModel + kPartsVehicleType;
    const uint32_t parts = w.constant({0, model, kNearPartKind, model, kTurretNearPartKind, model});
    const uint32_t r = vehicle_type_at(kPartsVehicleType);
    w.overrides(r, 0x10, "the type's part lists add its two near parts to the one part every type draws");
    for (uint32_t list : {0x00u, 0x08u}) {
        kiln::write32(w.data(), r + list, 3);
        kiln::write32(w.data(), r + list + 4, parts);
    }
    kiln::write32(w.data(), kTankTypes + 36 * kPartsTankType, kPartsVehicleType);
    const std::vector<uint8_t> sequence = parts_sequence();
    if (sequence.size() > kPartsSequenceEnd - kPartsSequenceRom)
        throw std::length_error("A sequence outgrows its room");
    w.rom().put_bytes(kPartsSequenceRom, sequence);
}

}  // namespace game::testing
