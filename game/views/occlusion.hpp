// Occlusion columns: per view, 100 screen columns in three levels hold the depth and id of the nearest
// large level piece; pieces hidden behind them in every column they span are not drawn. Rectangles
// enter by the edges that face the view's eye, projected to column spans in view space. Game functions
// of the main thread, used by the level piece drawing once per frame and view. A level count outside
// 1 .. 3 neither inserts nor hides, and columns are kept within the hundred of a view's block.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kOcclusionColumns = 0x80237180;  // 2400 bytes per view
constexpr uint32_t kOcclusionViews = 4;

void occlusion_columns_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 c0, a1 d0 (f32 bits), a2 c1, a3 d1, sp+0x10 level count, sp+0x14 id, sp+0x18 view.
void occlusion_span_insert(uint8_t* rdram, RegisterContext* ctx);
// a0 x1, a1 y1, a2 x2, a3 y2 (s16), sp+0x10 view, sp+0x14 .. sp+0x20 c0, d0, c1, d1 out; v0 1 written.
void occlusion_segment_project(uint8_t* rdram, RegisterContext* ctx);
// a0 x0, a1 y0, a2 x1, a3 y1 (s16), sp+0x10 level count, sp+0x14 id, sp+0x18 view, sp+0x1C D, sp+0x20 D x D.
void occluder_rect_insert(uint8_t* rdram, RegisterContext* ctx);
// a0 array of 300 words, a1 view; v0 the number of ids written.
void occlusion_collect_ids(uint8_t* rdram, RegisterContext* ctx);
// a0 c0, a1 d0, a2 c1, a3 d1, sp+0x10 level count, sp+0x14 view; v0 1 visible.
void occlusion_span_visible(uint8_t* rdram, RegisterContext* ctx);
// a0 x0, a1 y0, a2 x1, a3 y1 (s16), sp+0x10 level count, sp+0x14 view, sp+0x18 D, sp+0x1C D x D; v0 1 visible.
void occlusion_rect_visible(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
