// Markers and 2D sprites the renderer can interpolate. The heads-up display projects marked objects to
// the screen while its marker screen runs and draws the markers later as texture rectangles, which the
// renderer cannot interpolate. These hooks re-run each captured projection with the game's current
// state when the element list is drawn, and turn the texture rectangles drawn after that into small 3D
// quads, each in a matrix group with an id kept from frame to frame, written into a ring of eight 16 KB
// display-list blocks at the top of the console's 8 MB.
//
// Threads: the game's main thread while it builds display lists; no lock. Failure: none; markers that
// moved since capture, far-away projections, rectangles that do not match a recorded one or are larger
// than 64 pixels, and a full block are left as the game drew them.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/recomp.hpp"

namespace hmcf::sprites {

constexpr uint32_t kMarkerTable = 0x803A5990;
constexpr uint32_t kHudListPointer = 0x803A5944;
constexpr uint32_t kQuadRing = 0x807E0000;
constexpr uint32_t kQuadSlotSize = 0x4000;
constexpr uint32_t kQuadBlockSize = 416;
constexpr uint32_t kMaxRects = 64;
constexpr uint32_t kViewProjectPoint = 0x800ACCB4;

void rerun_position_routine(uint8_t* rdram, RegisterContext* ctx);
void record_sprite_rect(uint8_t* rdram, RegisterContext* ctx);
void build_sprite_quads(uint8_t* rdram);
// Once a frame: this frame's sprite matches become the previous frame's.
void swap_sprite_match_lists();

namespace sprite_quads_testing {
void reset();
uint32_t recorded_rects();
}  // namespace sprite_quads_testing

}  // namespace hmcf::sprites

void hook_capture_begin(uint8_t* rdram, RegisterContext* ctx);
void hook_capture_record(uint8_t* rdram, RegisterContext* ctx);
