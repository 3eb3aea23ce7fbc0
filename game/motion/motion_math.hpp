// Small helpers shared by the motion routines: 2-float vectors in RDRAM, the game's float-to-unsigned
// conversion through a bound of the image, and the globals and switches the routines read.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "system/conversions.hpp"
#include "system/vec.hpp"
#include "timing/frame_timing.hpp"
#include "views/cameras.hpp"

namespace game::motion_detail {

constexpr uint32_t kClassEntrySize = 12;
constexpr uint32_t kClassEventSlot = 4;

inline float frame_step(const uint8_t* rdram) { return kiln::readf32(rdram, kFrameStep); }

}  // namespace game::motion_detail
