// The game's small geometry kit on 2- and 3-float vectors in RDRAM. A Vec2f is (c0, c1); a Vec3f
// adds c2, the component that matrices place on their y axis. A heading a stands for the direction
// (sin a, cos a).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 out, a1 from, a2 to: out = to - from.
void vec2_sub(uint8_t* rdram, RegisterContext* ctx);
// a0 acc, a1 v: acc = v + acc.
void vec2_add(uint8_t* rdram, RegisterContext* ctx);
// a0 v, a1 factor (float bits): v = v x factor.
void vec2_scale(uint8_t* rdram, RegisterContext* ctx);
// a0 out, a1 length (float bits), a2 angle: out = (length sin a, length cos a).
void vec2_from_angle(uint8_t* rdram, RegisterContext* ctx);
// a0 in, a1 out, a2 angle: out = in rotated by the angle (in and out must differ).
void vec2_rotate(uint8_t* rdram, RegisterContext* ctx);
// a0 v: divides v by its length unless 0; f0 = the length.
void vec2_normalize(uint8_t* rdram, RegisterContext* ctx);
// a0 v, a1 length (float bits): rescales v to about that length; v0 = 1, or 0 with v unchanged.
void vec2_set_length_approx(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 target, a2 step (float bits): steps toward the target; v0 = 1, or 0 with no move.
void vec2_move_toward(uint8_t* rdram, RegisterContext* ctx);
// a0 v -> v0 heading of v; 0 unless its length is positive.
void vec2_heading(uint8_t* rdram, RegisterContext* ctx);
// a0 v -> v0 heading of v through the approximate length.
void vec2_heading_approx(uint8_t* rdram, RegisterContext* ctx);
// a0 from, a1 to -> v0 heading of to - from; 0 when the points coincide.
void point_heading(uint8_t* rdram, RegisterContext* ctx);
// a0 Vec3f: normalises it; f0 = its length, or 0 with the vector unchanged when too short.
void vec3_normalize(uint8_t* rdram, RegisterContext* ctx);
// a0 plane (a, b, c, d), a1 P, a2 Q, a3 out: where the line through P and Q meets the plane.
void segment_plane_intersect(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
