// The 2D microcodes' background and object-texture commands, replayed as the RDP commands the
// microcode would have sent: texture images, tiles, TMEM loads and texture rectangles, with the
// microcode's own integer arithmetic. Handlers of the S2DEX and S2DEX2 tables; Gfx Thread only.
//
// Records are read from RDRAM through the bounded view (outside reads as 0). A background whose
// visible area is empty, whose strip height is 0 or whose rows per load come out below one draws
// nothing; nothing is reported.
#pragma once

#include "lumo/interpreter/gbi.hpp"

namespace Lumo {

void bgRectCopy(State& state, CommandCursor& cursor);
void bgRect1Cycle(State& state, CommandCursor& cursor);
void loadObjectTexture(State& state, CommandCursor& cursor);

}  // namespace Lumo
