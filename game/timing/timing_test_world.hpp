// What the frame timing reads of the image, planted for tests: the tables of the game's 64-bit
// division and conversion, the clock rate as the boot's scaling leaves it, and a step scale that
// makes a thirtieth of a second (33,333 whole microseconds) a step of 0.99999.
#pragma once

#include <bit>
#include <cstdint>

#include "kiln/testing/plant.hpp"
#include "kiln/testing/testing.hpp"
#include "system/compiler_rt.hpp"
#include "system/host_hooks.hpp"
#include "timing/frame_timing.hpp"

namespace game::testing {

constexpr uint64_t kTimingClockRate = 46875000;  // the console's clock after the boot's scaling
constexpr float kTimingStepScale = 3.0f, kTimingStepDivisor = 100000.0f;

inline void plant_timing_constants(uint8_t* rdram) {
    for (uint32_t v = 0; v < 256; ++v)
        kiln::write8(rdram, kBitLengthTable + v, static_cast<uint8_t>(std::bit_width(v)));
    kiln::testing::plant_doubles(rdram, kHighHalfCorrection, {4294967296.0, 65536.0, 4294967296.0});
    kiln::write64(rdram, kClockRate, kTimingClockRate);
    kiln::writef32(rdram, kStepScale, kTimingStepScale);
    kiln::writef32(rdram, kStepDivisor, kTimingStepDivisor);
}

}  // namespace game::testing
