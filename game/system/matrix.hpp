// 4x4 single-precision matrices in RDRAM (MtxF): row-major, element (r, c) at +16r + 4c, points as
// row vectors multiplied on the left, translation in row 3. A Vec3f (c0, c1, c2) maps to the matrix
// axes as x = c0, y = c2, z = c1.
#pragma once

#include <cstdint>

#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"

namespace game {

// A matrix record of the objects and effects: the 4 x 4 floats and the cache word of its fixed-point
// copy after them.
constexpr uint32_t kMatrixRecordSize = 68;

// Typed view of an MtxF.
struct MtxFView {
    uint8_t* rdram;
    uint32_t addr;
    float at(int r, int c) const { return kiln::readf32(rdram, addr + 16u * r + 4u * c); }
    void set(int r, int c, float v) const { kiln::writef32(rdram, addr + 16u * r + 4u * c, v); }
};

// Offset in a Vec3f of matrix axis x, y, z.
constexpr uint32_t kVec3AxisOffset[3] = {0, 8, 4};

// a0 m: identity.
void mtx4_identity(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 p: row 3 = (p.c0, p.c2, p.c1).
void mtx4_set_translation(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 tx, a2 tz (float bits), a3 angle: heading rotation about y; +0x30 = tx, +0x38 = tz.
void mtx4_rotation_axis_a(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 tx, a2 ty, a3 tz (float bits), angle at sp+0x10: heading rotation; row 3 = (tx, ty, tz).
void mtx4_rotation_axis_b(uint8_t* rdram, RegisterContext* ctx);
// Second entry inside mtx4_rotation_axis_b (matrix in s0, value in f0); nothing calls it.
void mtx4_rotation_axis_b_tail(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 A, a2 B, a3 C: the 3x3 rotation of three angles.
void mtx3_from_angles(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 offset, a2 position, a3 A, sp+0x10 B, sp+0x14 C: object matrix with a pivot offset.
void mtx4_from_object(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 v, a2 out: out = v x rotation part of m.
void mtx4_rotate_vec3(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 v, a2 out: out = v x m.
void mtx4_transform_point(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 v, a2 out: out = (v x m) scaled by K / w.
void mtx4_transform_point_div(uint8_t* rdram, RegisterContext* ctx);
// a0 A, a1 B, a2 out: out = A x B.
void mtx4_multiply(uint8_t* rdram, RegisterContext* ctx);
// a0 A, a1 B, a2 out: 3x3 parts only.
void mtx3_multiply(uint8_t* rdram, RegisterContext* ctx);
// a0 src, a1 dst: dst 3x3 = transpose of src 3x3.
void mtx3_transpose_copy(uint8_t* rdram, RegisterContext* ctx);
// a0 src, a1 dst, a2 s (float bits): dst = src with the 3x3 part times s.
void mtx4_copy_rows(uint8_t* rdram, RegisterContext* ctx);
// a0 m, a1 sx, a2 sy, a3 sz (float bits): columns 0..2 of the 3x3 part scaled.
void mtx4_scale(uint8_t* rdram, RegisterContext* ctx);
// a0 src, a1 dst, a2 angle: the 3x3 part post-multiplied by a turn about the matrix z axis.
void mtx4_rotate_xy(uint8_t* rdram, RegisterContext* ctx);
// The same about the matrix y axis.
void mtx4_rotate_xz(uint8_t* rdram, RegisterContext* ctx);
// The same about the matrix x axis.
void mtx4_rotate_yz(uint8_t* rdram, RegisterContext* ctx);
// a0 eye, a1 P1, a2 P2, a3 roll; sp+0x10 width, sp+0x14 unit (float bits), sp+0x18 out:
// camera-facing strip along P1-P2; v0 = 1 when out was written.
void mtx4_segment_strip(uint8_t* rdram, RegisterContext* ctx);

// Points of the strip's last clipping stage: the near plane's point R and the eye (c0, c1, c2).
constexpr uint32_t kStripNearPoint = 0x8021C4C0;
constexpr uint32_t kStripEyePoint = 0x8021C4F0;

}  // namespace game
