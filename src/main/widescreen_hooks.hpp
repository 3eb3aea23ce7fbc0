// Widescreen alignment of the game's 2D elements. The game draws its heads-up display and menus for a
// 320 x 240 screen; in a window wider than 4:3 these hooks tell the renderer, through extended
// display-list commands, to anchor rectangles at the window's left or right edge instead of leaving
// them in the centred 4:3 area, stretch bars that touch a screen edge to the window's edge, and fill
// the area outside letterbox bars with black. They also drive the marker and sprite-quad conversion and
// the once-a-frame roll-over of the interpolation ids.
// Threads: the game's main thread; no lock. Failure: none; lists outside RDRAM, unknown kinds and fills
// that are not the expected commands are left as the game drew them.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace hmcf::widescreen {

struct RectAlignment {
    uint16_t left_origin = 0x800;
    uint16_t right_origin = 0x800;
    int16_t left_offset = 0;
    int16_t right_offset = 0;
    uint8_t flag = 0;
    bool operator==(const RectAlignment&) const = default;
};

constexpr RectAlignment kAlignNone{0x800, 0x800, 0, 0, 0};
constexpr RectAlignment kAlignLeftEdge{0, 0, -64, -64, 0};
constexpr RectAlignment kAlignRightEdge{1024, 1024, -1216, -1216, 0};
constexpr RectAlignment kAlignSpecial{0x800, 0x800, 0, 0, 1};
constexpr RectAlignment kStretchLeft{0, 0x800, 0, 0, 0};
constexpr RectAlignment kStretchRight{0x800, 1024, 0, -1280, 0};

constexpr uint32_t kViewCount = 0x802194A5;

void emit_rect_alignment(uint8_t* rdram, uint32_t pointer_address, uint32_t reset_address, const RectAlignment& a);

namespace widescreen_testing {
void reset();
}  // namespace widescreen_testing

}  // namespace hmcf::widescreen

void hook_scan_hud_list(uint8_t* rdram, RegisterContext* ctx);
void hook_align_hud_element(uint8_t* rdram, RegisterContext* ctx);
void hook_reset_hud_alignment(uint8_t* rdram, RegisterContext* ctx);
void hook_restore_alignment(uint8_t* rdram, RegisterContext* ctx);
void hook_align_by_position(uint8_t* rdram, RegisterContext* ctx);
void hook_begin_hud_screen(uint8_t* rdram, RegisterContext* ctx);
void hook_end_hud_screen(uint8_t* rdram, RegisterContext* ctx);
void hook_align_texture_rect(uint8_t* rdram, RegisterContext* ctx);
void hook_record_edge_rect(uint8_t* rdram, RegisterContext* ctx);
// End of frame, after the game wrote its full-screen fill.
void hook_widen_fill_rect(uint8_t* rdram, RegisterContext* ctx);
