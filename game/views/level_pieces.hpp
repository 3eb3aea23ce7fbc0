// Level piece drawing: every frame, for each view, the static pieces of the area its camera stands in
// are queued with their lights and a level of detail by distance. Large pieces are occluders: they go
// through the view's occlusion columns, and the other pieces are drawn only where those do not hide
// them. Pieces of kind 2 are never drawn; their view bit records whether the view saw them. Game
// functions of the main thread.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

void level_draw_views(uint8_t* rdram, RegisterContext* ctx);
// a0 area, a1 view.
void level_pieces_draw_view(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
