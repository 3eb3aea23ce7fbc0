// Handlers that several dialect tables share: list control, RDP halves, the RSP's image and
// other-mode commands, the display-list texture rectangle and the F3DEX2 family's commands that the
// 2D microcode reuses. Defined with the RDP table; the other dialects' tables pick from them.
#pragma once

#include <cstdint>

#include "lumo/interpreter/gbi.hpp"

namespace Lumo::gbi_handlers {

uint32_t lo16(uint32_t word);
uint32_t hi16(uint32_t word);

void rdpNoOp(State& state, CommandCursor& cursor);
void dlTexRect(State& state, CommandCursor& cursor);
void displayList(State& state, CommandCursor& cursor);
void endDisplayList(State& state, CommandCursor& cursor);
void loadMicrocode(State& state, CommandCursor& cursor);
void rdpHalf1(State& state, CommandCursor& cursor);
void rdpHalf2(State& state, CommandCursor& cursor);
void rspSetOtherMode(State& state, CommandCursor& cursor);
void rspSetColorImage(State& state, CommandCursor& cursor);
void rspSetDepthImage(State& state, CommandCursor& cursor);
void rspSetTextureImage(State& state, CommandCursor& cursor);
void f3dex2OtherModeL(State& state, CommandCursor& cursor);
void f3dex2OtherModeH(State& state, CommandCursor& cursor);
void f3dex2MoveWord(State& state, CommandCursor& cursor);
void f3dex2TaskStart(State& state);

}  // namespace Lumo::gbi_handlers
