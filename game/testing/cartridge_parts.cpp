// The parts (cartridge_writer.hpp): a vehicle type whose part lists hold, beside its plain part, a
// part drawn near the views with the hull's matrix and one with the turret's, both of the type's own
// model, and the tank type whose side fields it; the four set-up lists those parts are drawn with
// (each a colour of its own) and the squared ground distances within which a view still draws them.
#include <cstdint>

#include "kiln/rdram.hpp"
#include "level_objects/near_views.hpp"
#include "testing/cartridge_writer.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::testing {

namespace {

constexpr uint32_t kPipeSync = 0xE7000000, kSetPrimColour = 0xFA000000, kEndList = 0xDF000000;
constexpr uint32_t kNearPartKind = 17, kTurretNearPartKind = 18;

// A view draws the parts within 5,000 of it, farther than a match's vehicles stray from one another.
constexpr float kNearRadiusSquared = 5000.0f * 5000.0f;

}  // namespace

void plant_vehicle_parts(CartridgeWriter& w) {
    using namespace cartridge;
    constexpr uint32_t kColours[4] = {0xC04030FF, 0x30A0C0FF, 0xD0C040FF, 0x60C050FF};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t list = w.constant({kPipeSync, 0, kSetPrimColour, kColours[k], kEndList, 0});
        kiln::write32(w.data(), near_views::kSetupWords + 4 * k, list);
    }
    kiln::writef32(w.data(), near_views::kSubmitRadius, kNearRadiusSquared);
    kiln::writef32(w.data(), near_views::kTestRadius, kNearRadiusSquared);
    const uint32_t model = kFirstVehicleModel + kPartsVehicleType;
    const uint32_t parts = w.constant({0, model, kNearPartKind, model, kTurretNearPartKind, model});
    const uint32_t r = vehicle_type_at(kPartsVehicleType);
    for (uint32_t list : {0x00u, 0x08u}) {
        kiln::write32(w.data(), r + list, 3);
        kiln::write32(w.data(), r + list + 4, parts);
    }
    kiln::write32(w.data(), kTankTypes + 36 * kPartsTankType, kPartsVehicleType);
}

}  // namespace game::testing
