// Per-view object drawing: a class draw routine hands a model (or one part) and the mask of the views
// that see it, and each part is queued in the render queue of every such view, with a level of detail
// chosen by the squared ground distance from that view's eye. Optional command prefixes (colours built
// by the caller) are copied in front of a part's display list once per call and shared by all views.
// Game functions of the main thread; a queue that refuses an item leaves that part out of that view
// for the frame, and a full command pool draws the part without its prefix.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 model, a1 lights, a2 float matrix record or 0, a3 fixed matrix, sp+0x10 table, sp+0x14 value,
// sp+0x18 mask.
void object_draw_in_views(uint8_t* rdram, RegisterContext* ctx);
// a0 model, a1 lights, a2 float matrix record, a3 table, sp+0x10 value, sp+0x14 mask, sp+0x18 prefix,
// sp+0x1C length.
void model_build_view_lists(uint8_t* rdram, RegisterContext* ctx);
// As model_build_view_lists, plus sp+0x20 the number of parts that take the prefix.
void model_draw_views_prefix_first(uint8_t* rdram, RegisterContext* ctx);
// As model_build_view_lists, plus sp+0x20 group override, sp+0x24 deform parameter.
void object_draw_views_b(uint8_t* rdram, RegisterContext* ctx);
// a0 part, a1 lights, a2 float matrix record, a3 table, sp+0x10 value, sp+0x14 mask.
void part_draw_in_views(uint8_t* rdram, RegisterContext* ctx);
// As part_draw_in_views, plus sp+0x18 prefix, sp+0x1C length.
void part_draw_in_views_prefixed(uint8_t* rdram, RegisterContext* ctx);
// a0 model, a1 position, a2, a3, sp+0x10 three f32, sp+0x14 value, sp+0x18 table, sp+0x1C third list,
// sp+0x20 mask, sp+0x24 prefix, sp+0x28 length, sp+0x2C flag: into the second queue.
void object_draw_textured_views(uint8_t* rdram, RegisterContext* ctx);
// a0 model, a2 position, a3 axis, sp+0x10 table, sp+0x14 width, sp+0x18 length, sp+0x1C value,
// sp+0x20 prefix, sp+0x24 prefix length, sp+0x28 mask.
void beam_draw_views(uint8_t* rdram, RegisterContext* ctx);
// a0 model, a1 and a2 points and a3 an f32 for the look-at, sp+0x10 roll, sp+0x14 table, sp+0x18 value,
// sp+0x1C prefix, sp+0x20 length, sp+0x24 mask.
void model_draw_facing_views(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
