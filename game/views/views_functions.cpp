// The views' entries of the game's function table.
#include <array>

#include "function_table.hpp"
#include "views/views.hpp"

namespace game {

namespace {

constexpr std::array kViewFunctions = {
    FunctionListEntry{kViewPointInWedge, view_point_in_wedge, 0x94},
    FunctionListEntry{kViewPointVisible, view_point_visible, 0x244},
    FunctionListEntry{kViewQuadVisible, view_quad_visible, 0x238},
    FunctionListEntry{kViewRecordsBuild, view_records_build, 0x2CC},
    FunctionListEntry{kViewProjectPoint, view_project_point, 0x1BC},
    FunctionListEntry{kViewsVisibleMaskShape, views_visible_mask_shape, 0xC0},
    FunctionListEntry{kViewsVisibleMaskB, views_visible_mask_b, 0xA8},
    FunctionListEntry{kViewsVisibleMaskRect, views_visible_mask_rect, 0xC4},
    FunctionListEntry{kViewsVisibleMask, views_visible_mask, 0x55C},
};

}  // namespace

std::span<const FunctionListEntry> view_functions() { return kViewFunctions; }

}  // namespace game
