// Object class 3: what a tank's view looks at for a moment after the vehicle the player drove is lost.
// It stands where the vehicle stood, answers the camera's matrix requests with its ground position and
// heading, and after 46 updates hands the view to a new vehicle-choice object or to the tank's next
// vehicle, then frees itself. Main thread; a full pool creates nothing (v0 = 0).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kClass3Updates = 46;

// f12 x, f14 y, a2 heading, a3 area, sp+0x10 state (1 new choice object, 2 next vehicle), sp+0x14 tank
// number -> v0 the record or 0.
void class3_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 result word: 1 once the view has been handed on.
void class3_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 event code, a3 block, sp+0x10 matrix: event 1 fills the matrix.
void class3_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
