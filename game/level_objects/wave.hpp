// Level geometry that moves like water: displaced copies of vertices and display lists under a
// travelling sine wave (the source geometry is never changed), and the match start's hand-over of the
// hit-mark model's animated command to the scrolling texture object. The per-view drawing calls the
// copy every frame; the copy lives in the frame's vertex pool. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/hit_marks.hpp"

namespace game {

namespace wave {
// Wave record.
constexpr uint32_t kDirection = 0x0;   // u16
constexpr uint32_t kWavelength = 0x4;  // f32
constexpr uint32_t kPhase = 0x8;       // f32
constexpr uint32_t kAmplitude = 0xC;   // f32
// Scale constants of the game image: the vertex array routine's and the display-list copy's.
constexpr uint32_t kVerticesScale = 0x80076F90;
constexpr uint32_t kListScale = 0x80076F98;
}  // namespace wave

// a0 display list (its vertices behind its commands), a1 wave record; v0 the displaced copy, or 0.
void wave_copy_display_list(uint8_t* rdram, RegisterContext* ctx);
// a0 source vertices, a1 destination, a2 count (nothing when not positive), a3 wave record.
void wave_displace_vertices(uint8_t* rdram, RegisterContext* ctx);
// Match start: hands the hit-mark model's command to the class-29 object when that model is loaded.
void class29_start(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
