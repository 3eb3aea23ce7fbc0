// Class 33, the hidden gun: an invisible level gun that every 40 to 44 frames picks a human player's
// vehicle and, when that vehicle is in the gun's area and counts as active, fires one shot at a point
// scattered around it. Event 2 removes it at its next update. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/shared_effects.hpp"

namespace game {

namespace hidden_gun {
constexpr uint32_t kClass = 33;
constexpr uint32_t kSpawnSize = 32;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kArea = 0x18;    // byte
constexpr uint32_t kRemove = 0x19;  // byte
constexpr uint32_t kNextShot = 0x1C;
constexpr uint32_t kFirstShot = 40;
constexpr uint32_t kTankVehicle = 0x1B8;
// Scatter constants of the game image: K1 the ratio's scale, K2 the least spread, K3 the aim height.
constexpr uint32_t kScatterScale = 0x80077490;
constexpr uint32_t kScatterBase = 0x80077494;
constexpr uint32_t kAimHeight = 0x80077498;
}  // namespace hidden_gun

// a2 position, sp+0x10 area byte (the other placement arguments are not read).
void class33_spawn(uint8_t* rdram, RegisterContext* ctx);
void class33_update(uint8_t* rdram, RegisterContext* ctx);
// a2 code: 2 removes the gun.
void class33_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
