// A moving frame for the interpolation tests: a shaded quad that turns and moves right beside a
// textured strip whose tile scrolls, seen by a camera that pans left; the transforms are tagged for
// interpolation of position, rotation and tiles. Test code only.
#pragma once

#include <cstdint>

namespace Lumo::testing {

class FakeRDRAM;

constexpr uint32_t kMovingQuadColorImage = 0x100000;

// Writes the frame at game time k (0, 1, 2, ... for the game's frames; fractions for the moments
// between them) with its data at `base`; returns its display list's address. The list branches to
// `next` after its full sync, or ends when `next` is 0.
uint32_t writeMovingQuadFrame(FakeRDRAM& ram, float k, uint32_t base = 0, uint32_t next = 0);

}  // namespace Lumo::testing
