// Float routines of the N64 library that were built into the game image: square root, sine and
// cosine in radians, axis normalisation, the rotation, identity, perspective and viewing builders in
// the float and the microcode's fixed-point matrix layouts, and the conversions between the two.
// Fixed-point matrix: 16 signed 16.16 elements, words 0-7 the integer halves and words 8-15 the
// fraction halves, two elements per word in row order (the earlier element in the high half).
#pragma once

#include <cmath>
#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"
#include "system/calls.hpp"

namespace game {

// f12 x -> f0 IEEE single square root.
void lib_sqrtf(uint8_t* rdram, RegisterContext* ctx);
// f12 x (radians) -> f0 sine.
void lib_float_poly(uint8_t* rdram, RegisterContext* ctx);
// f12 x (radians) -> f0 cosine.
void lib_cosf(uint8_t* rdram, RegisterContext* ctx);
// a0, a1, a2 addresses of x, y, z: scales them to unit length.
void lib_vec3_normalize_f(uint8_t* rdram, RegisterContext* ctx);
// a0 MtxF, a1 angle in degrees (float bits), a2 x, a3 y, sp+0x10 z: rotation about the axis.
void lib_mtx_rotate_f(uint8_t* rdram, RegisterContext* ctx);
// a0 fixed-point matrix, then as lib_mtx_rotate_f.
void lib_mtx_rotate(uint8_t* rdram, RegisterContext* ctx);
// a0 fixed-point matrix: identity.
void lib_mtx_identity(uint8_t* rdram, RegisterContext* ctx);
// a0 MtxF out, a1 fixed-point matrix in.
void lib_mtx_fixed_to_float(uint8_t* rdram, RegisterContext* ctx);
// a0 MtxF, a1 address of a u16 or 0, a2 fovy degrees, a3 aspect, sp+0x10 near, sp+0x14 far,
// sp+0x18 scale (all float bits): perspective projection and its normalisation value.
void lib_mtx_perspective_f(uint8_t* rdram, RegisterContext* ctx);
// a0 fixed-point matrix, then as lib_mtx_perspective_f.
void lib_mtx_perspective(uint8_t* rdram, RegisterContext* ctx);

// a0 MtxF: identity.
void lib_mtx_identity_f(uint8_t* rdram, RegisterContext* ctx);
// a0 MtxF in, a1 fixed-point matrix out. Elements of magnitude 32768 or more, and NaN, convert as the
// console's float-to-integer conversion saturates them.
void lib_mtx_float_to_fixed(uint8_t* rdram, RegisterContext* ctx);
// a0 MtxF; a1, a2, a3 eye x, y, z; sp+0x10..0x24 target x, y, z and up x, y, z (all float bits): the
// viewing matrix. An eye on the target or an up vector along the line of sight gives NaN or infinite
// elements, as on the console.
void lib_mtx_look_at_f(uint8_t* rdram, RegisterContext* ctx);
// a0 fixed-point matrix, then as lib_mtx_look_at_f.
void lib_mtx_look_at(uint8_t* rdram, RegisterContext* ctx);

// The game's code takes square roots with the FPU instruction and calls lib_sqrtf only when that
// gave a NaN, which yields the same NaN; kept so that a hook on lib_sqrtf sees the same calls.
inline float game_sqrtf(uint8_t* rdram, RegisterContext* ctx, float x) {
    const float root = std::sqrt(x);
    if (root == root) return root;
    ctx->f12.fl = x;
    return call_at_f32(rdram, ctx, kLibSqrtf);
}

}  // namespace game
