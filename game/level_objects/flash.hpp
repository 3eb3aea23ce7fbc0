// Class 60, the spinning flash: the level's flash model scaled to a size, turning about three axes at
// random speeds and coloured blue, fading in over 6 frames and out over the next 45, gone after 50.
// It is fixed at a point or carried by a vehicle, which it follows and vanishes with. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace flash {
constexpr uint32_t kClass = 60;
constexpr uint32_t kSpawnSize = 56;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kArea = 0x18;     // byte
constexpr uint32_t kVehicle = 0x1C;  // the carrying vehicle's data record, 0 = fixed
constexpr uint32_t kSerial = 0x20;
constexpr uint32_t kAngles = 0x24;  // 3 x u16
constexpr uint32_t kSpins = 0x2A;   // 3 x s16
constexpr uint32_t kBorn = 0x30;
constexpr uint32_t kSize = 0x34;  // f32
constexpr int32_t kLifetime = 50;
constexpr uint32_t kModelWord = 0x803A561C;
constexpr uint32_t kMatrixTemplate = 0x800772A0;
constexpr uint32_t kTypeHeights = 0x80122E46;  // s16 per vehicle type, 208 bytes apart
constexpr uint32_t kTypeSize = 208;
}  // namespace flash

// a0 carrying vehicle's data record or 0, a1 size (float bits), a2 position, a3 area byte.
void class60_spawn(uint8_t* rdram, RegisterContext* ctx);
void class60_update(uint8_t* rdram, RegisterContext* ctx);
void class60_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
