// What the debugger's draw-call node decides beyond its texts, for its tests.
#pragma once

#include <cstdint>

#include "Lumo/replacement_database.hpp"

namespace Lumo {

// The shift a replacement made from the node's replacement panel is stored with: automatic for a
// filtered draw that does not copy, none otherwise (other mode high: filter bits 12-13, cycle type
// bits 20-21).
ReplacementShift replacementShiftOfDraw(uint32_t otherModeH);

}  // namespace Lumo
