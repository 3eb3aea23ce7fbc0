// Class 44, the homing seeker: a slow shot that drifts towards the nearest vehicle of another team in
// its area, choosing its target again now and then, leaves a trail of small effects and destroys any
// vehicle of another team that it touches. It is not used up by a kill and flies until it is 1800
// frames old. Drawn as three pulsing, turning sprites. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/flash.hpp"

namespace game {

namespace seeker {
constexpr uint32_t kClass = 44;
constexpr uint32_t kSpawnSize = 56;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kVelocity = 0x18;  // 3 floats
constexpr uint32_t kArea = 0x24;      // byte
constexpr uint32_t kOwner = 0x28;     // the owner's tank record, 0 = none
constexpr uint32_t kBorn = 0x2C;
constexpr uint32_t kTarget = 0x30;  // a vehicle record, 0 = none
constexpr uint32_t kTargetSerial = 0x34;
constexpr int32_t kLifetime = 1800;
constexpr uint32_t kNoOwner = 127;
constexpr uint32_t kTankTeam = 0x10;
// Float constants of the game image, from the aim's height offset on (0x800774A0 .. 0x800774D0).
constexpr uint32_t kConstants = 0x800774A0;
constexpr uint32_t kTrailEffect = 0x801156F0;
constexpr uint32_t kModelWord = 0x803A56D4;
constexpr uint32_t kTypeSize = 208;
}  // namespace seeker

// a0 start point, a1 area byte, a2 owner index (127 = none).
void class44_spawn(uint8_t* rdram, RegisterContext* ctx);
void class44_update(uint8_t* rdram, RegisterContext* ctx);
void class44_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
