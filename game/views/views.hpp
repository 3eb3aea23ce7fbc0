// The split-screen views: each frame the camera of every player tank becomes a 40-byte view record
// (eye on the ground plane, viewing direction, lateral scale), and draw routines ask which views can
// see a point, a footprint or a rectangle of their level area; the answer is a mask with bit i for view
// i. A view that looks steeply up or down sees everything of its area. Views also project world points
// to their screens, and the objects' lights come from per-area lists of the frame. Game functions of
// the main thread; records are trusted, and a view number of 127 (no tank) projects nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"

namespace game {

constexpr uint32_t kViewRecordSize = 40;
constexpr uint32_t kAreaViewMasks = 0x8021957C;  // u8 per area
constexpr uint32_t kNoTank = 127;

namespace view {
constexpr uint32_t kEyeX = 0x00;
constexpr uint32_t kEyeY = 0x04;
constexpr uint32_t kDirY = 0x08;
constexpr uint32_t kDirX = 0x0C;
constexpr uint32_t kSideX = 0x10;
constexpr uint32_t kSideY = 0x14;
constexpr uint32_t kNegEyeX = 0x18;
constexpr uint32_t kNegEyeY = 0x1C;
constexpr uint32_t kIndex = 0x20;
constexpr uint32_t kAlwaysVisible = 0x24;  // u8
constexpr uint32_t kArea = 0x25;           // u8
constexpr uint32_t kEyeHigh = 0x26;        // u8
}  // namespace view

// Fields of a tank record that the views read.
namespace view_tank {
constexpr uint32_t kTarget = 0x9C;  // 3 x f32
constexpr uint32_t kEye = 0xA8;     // 3 x f32
constexpr uint32_t kArea = 0x104;   // u8
constexpr uint32_t kViewport = 0x11C;
constexpr uint32_t kViewportKind = 0x118;
constexpr uint32_t kLateralScale = 0x168;
constexpr uint32_t kViewMatrix = 0xC0;
constexpr uint32_t kProjectionMatrix = 0x124;
}  // namespace view_tank

inline uint32_t view_at(uint32_t i) { return game_sound::kViews + kViewRecordSize * i; }

// ---- Views and visibility --------------------------------------------------------------------------
// Builds AreaViewMasks and the records of the ViewCount views from their tanks' cameras.
void view_records_build(uint8_t* rdram, RegisterContext* ctx);
// f12 x, f14 y, a2 radius (f32 bits), a3 area, sp+0x10 view record; v0 1 visible.
void view_point_visible(uint8_t* rdram, RegisterContext* ctx);
// a0 four corners (2 f32 each), a1 area, a2 view record; v0 1 visible.
void view_quad_visible(uint8_t* rdram, RegisterContext* ctx);
// f12 x, f14 y, a2 area, a3 view record; v0 1 inside the wedge.
void view_point_in_wedge(uint8_t* rdram, RegisterContext* ctx);
// f12 x, f14 y, a2 radius (f32 bits), a3 area; v0 the mask of the views that see the sphere.
void views_visible_mask(uint8_t* rdram, RegisterContext* ctx);
// a0 cell entity, a1 area; v0 the mask of the views that see its footprint.
void views_visible_mask_shape(uint8_t* rdram, RegisterContext* ctx);
// a0 four corners, a1 area; v0 the mask.
void views_visible_mask_b(uint8_t* rdram, RegisterContext* ctx);
// f12 x0, f14 y0, a2 x1 (f32 bits), a3 y1 (f32 bits), sp+0x10 area; v0 the mask of an axis rectangle.
void views_visible_mask_rect(uint8_t* rdram, RegisterContext* ctx);

// ---- Projection --------------------------------------------------------------------------------------
// a0 world point, a1 three f32 out (screen x, depth, screen y), a2 area, a3 view; v0 1 when written.
void view_project_point(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
