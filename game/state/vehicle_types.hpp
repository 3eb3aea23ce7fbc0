// The vehicle type records of the game image, as far as the tank queries and the vehicle wrecks read
// them.
#pragma once

#include <cstdint>

namespace game {

constexpr uint32_t kVehicleTypeTable = 0x80122E38;  // 0xD0-byte records of the image
constexpr uint32_t kVehicleTypeSize = 0xD0;
constexpr uint32_t kVehicleTypePrice = 0x90;  // s32

}  // namespace game
