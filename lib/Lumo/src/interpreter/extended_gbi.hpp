// The renderer's own display-list commands: the magic command on a dialect's no-op opcode, and the
// dispatcher of the 52 extended operations. Gfx Thread only.
#pragma once

#include "lumo/interpreter/gbi.hpp"

namespace Lumo {

constexpr uint32_t kExtendedMagic = 0x4C4D64;  // "LMd"
constexpr uint32_t kExtendedOperationCount = 52;

void extendedMagicHandler(State& state, CommandCursor& cursor);
void extendedDispatcher(State& state, CommandCursor& cursor);

}  // namespace Lumo
