// A second, deliberately plain model of how the RDP's loads fill TMEM, for checking the renderer's
// TMEM writes: every row and word is written (no skipping of overwritten rows), addresses come from
// closed forms instead of running counters, and RDRAM is read one console byte at a time.
#pragma once

#include <array>
#include <cstdint>

#include "lumo/common/rdram_view.hpp"
#include "lumo/textures/load_operation.hpp"

namespace Lumo::testing {

using ReferenceTMEM = std::array<uint8_t, 4096>;

// Applies one load as the tile (its size holding the load's coordinates) and texture image describe.
void referenceLoad(ReferenceTMEM& tmem, const RDRAMView& rdram, const LoadOperation& load);

}  // namespace Lumo::testing
