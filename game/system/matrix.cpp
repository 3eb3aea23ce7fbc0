// About 140 call sites depend on the element layout, the operand order of every product and sum,
// and on which elements each routine leaves alone; routines write each element as soon as it is
// computed, so an output that is also an input sees the values already written.
#include "system/matrix.hpp"

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/float_words.hpp"
#include "system/libm.hpp"
#include "system/trig.hpp"
#include "system/vector.hpp"

namespace game {

namespace {

// The 1.0 that each routine loads from its own constant.
constexpr uint32_t kIdentityOne = 0x80072640;
constexpr uint32_t kAxisAOne = 0x80072644;
constexpr uint32_t kAxisBOne = 0x80072648;
constexpr uint32_t kDivideNumerator = 0x8007264C;
constexpr uint32_t kRotateXyOne = 0x80072654;
constexpr uint32_t kRotateXzOne = 0x80072658;
constexpr uint32_t kRotateYzOne = 0x8007265C;
// The strip's constants.
constexpr uint32_t kStripMinLength = 0x80072660;   // f64: a shorter segment is degenerate
constexpr uint32_t kStripEndDivisor = 0x80072668;  // f32: Q = P1 - d / H
constexpr uint32_t kStripUpright = 0x8007266C;     // f32: axis of a degenerate strip
constexpr uint32_t kStripNear = 0x80072670;        // f32: nearest eye distance, offset of the near plane
constexpr uint32_t kStripMidDivisor = 0x80072674;  // f32: Q = (A + B) / M
constexpr uint32_t kStripRollScale = 0x80072678;   // f32: angle units to degrees
constexpr uint32_t kStripUnit = 0x8007267C;        // f32: the 1 of the basis and of the roll axis

// Frame of mtx4_rotation_axis_b as its second entry finds it.
constexpr uint32_t kAxisBFrameSize = 0x28;
// Only mtx4_rotation_axis_b_tail reads these save slots; mtx4_rotation_axis_b shares just the
// frame size.
constexpr uint32_t kAxisBSavedF20 = 0x10;
constexpr uint32_t kAxisBSavedS0 = 0x1C;
constexpr uint32_t kAxisBSavedS1 = 0x20;
constexpr uint32_t kAxisBSavedRa = 0x24;

using Vec3 = std::array<float, 3>;  // c0, c1, c2

// The components keep their memory order, which is not the matrix-axis order; a Vec3 that goes
// into a matrix row has to pass through kVec3AxisOffset.
Vec3 load3(const uint8_t* rdram, uint32_t addr) { return {rf(rdram, addr), rf(rdram, addr + 4), rf(rdram, addr + 8)}; }
void store3(uint8_t* rdram, uint32_t addr, const Vec3& v) {
    wf(rdram, addr, v[0]);
    wf(rdram, addr + 4, v[1]);
    wf(rdram, addr + 8, v[2]);
}

// A 16-bit angle passed in a stack word sits in the word's second halfword.
uint32_t stack_angle(const uint8_t* rdram, const RegisterContext* ctx, int n) {
    // Arguments 0 to 3 travel in registers, so n starts at 4: n = 5 reads at sp + 0x10 + 4 + 2 =
    // sp + 0x16. The offset counts from the stack pointer at entry, so this must run before the
    // routine opens its own StackFrame.
    return kiln::read16(rdram, static_cast<uint32_t>(ctx->r29) + 0x10 + 4 * static_cast<uint32_t>(n - 4) + 2);
}

// The angle word is passed on whole; nothing is cut to 16 bits here.
float sin_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    return call_at_f32(rdram, ctx, kSinLookup, {angle});
}
float cos_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    return call_at_f32(rdram, ctx, kCosLookup, {angle});
}

// Heading rotation shared by both axis routines, after their translation is written.
void heading_rotation(uint8_t* rdram, RegisterContext* ctx, const MtxFView& m, uint32_t angle, uint32_t one) {
    // Angle zero makes no table call and stores exact values. The general path would store -s, a
    // negative zero for s = 0, where this one stores a positive zero.
    if ((angle & 0xFFFFu) == 0) {
        m.set(0, 2, 0.0f);
        m.set(2, 0, 0.0f);
        m.set(0, 0, rf(rdram, one));
        m.set(2, 2, rf(rdram, one));
        return;
    }
    // Just four elements are written, so row 1, column 1 and column 3 must already hold what the
    // caller wants. For 0x4000, a quarter turn, c = 0 and s = 1: elements (0,0) and (2,2) become
    // 0, (2,0) becomes 1 and (0,2) becomes -1.
    const float c = cos_of(rdram, ctx, angle);
    const float s = sin_of(rdram, ctx, angle);
    m.set(2, 0, s);
    m.set(0, 0, c);
    m.set(2, 2, c);
    m.set(0, 2, -s);
}

// Rotation by C about x, then B about y, then A about z (row vectors); only the 3x3 part.
void three_angle_rotation(uint8_t* rdram, RegisterContext* ctx, const MtxFView& m, uint32_t a, uint32_t b, uint32_t c) {
    // All six lookups are done before the first element is written. With a = 0x4000 and b = c = 0,
    // p and q are 0 and the rows come out as (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    const float sa = sin_of(rdram, ctx, a);
    const float ca = cos_of(rdram, ctx, a);
    const float sb = sin_of(rdram, ctx, b);
    const float cb = cos_of(rdram, ctx, b);
    const float sc = sin_of(rdram, ctx, c);
    const float cc = cos_of(rdram, ctx, c);
    const float p = sb * sc;
    const float q = sb * cc;
    m.set(0, 0, cb * ca);
    m.set(0, 1, cb * sa);
    m.set(0, 2, -sb);
    m.set(1, 0, ca * p - sa * cc);
    m.set(1, 1, sa * p + ca * cc);
    m.set(1, 2, cb * sc);
    m.set(2, 0, ca * q + sa * sc);
    m.set(2, 1, sa * q - ca * sc);
    m.set(2, 2, cb * cc);
}

// One matrix-axis component of v x m, reading v at this moment.
float transformed(const uint8_t* rdram, const MtxFView& m, uint32_t v, int j, bool translate) {
    // The second and third words swap roles: a vector stored as {1, 2, 3} is read as x = 1, y = 3,
    // z = 2.
    const float x = rf(rdram, v);
    const float y = rf(rdram, v + 8);
    const float z = rf(rdram, v + 4);
    // Float addition is not associative, so the grouping is part of the result; regrouping the
    // terms can change the last bits.
    const float sum = (x * m.at(0, j) + y * m.at(1, j)) + z * m.at(2, j);
    return translate ? sum + m.at(3, j) : sum;
}

void transform_into(uint8_t* rdram, RegisterContext* ctx, bool translate) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t v = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    // Each component is stored before the next is computed, so v == out gives another result than
    // separate buffers. With rows (1, 0, 0) -> (0, 1, 0) and input x = 1, a separate output gets x
    // = 0, y = 1; in place, x is already 0 when y is computed, so y is 0 too.
    for (int j = 0; j < 3; ++j) wf(rdram, out + kVec3AxisOffset[j], transformed(rdram, m, v, j, translate));
}

// out(i, j) = ((A(i,1) B(1,j) + A(i,0) B(0,j)) + A(i,2) B(2,j)) [+ A(i,3) B(3,j)], columns outermost.
void multiply(const MtxFView& a, const MtxFView& b, const MtxFView& out, int size) {
    // Output that shares memory with either operand changes the result: with out == a, column 0 is
    // overwritten before column 1 reads it, and with out == b, element (0, j) is replaced before
    // row 1 of the same column needs it. Size 3 neither reads nor writes row 3 and column 3.
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            float sum = (a.at(i, 1) * b.at(1, j) + a.at(i, 0) * b.at(0, j)) + a.at(i, 2) * b.at(2, j);
            if (size == 4) sum = sum + a.at(i, 3) * b.at(3, j);
            out.set(i, j, sum);
        }
    }
}

// Post-multiplies src's 3x3 part by an identity R with the turn written into four elements.
struct AxisTurn {
    // Address of the diagonal's constant, which is read from game memory on every call.
    uint32_t one;
    int sin_row, sin_col;  // R(sin_row, sin_col) = s and R(sin_col, sin_row) = -s
    int cos_a, cos_b;      // R(cos_a, cos_a) = R(cos_b, cos_b) = c
};

void rotate_about_axis(uint8_t* rdram, RegisterContext* ctx, const AxisTurn& turn) {
    const MtxFView src{rdram, kiln::arg_u32(ctx, 0)};
    const MtxFView dst{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t angle = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x60);
    // R takes 64 bytes from +0x18 to +0x58, inside the 0x60-byte frame, so it outlives the two
    // lookup calls below.
    const MtxFView r{rdram, frame.base() + 0x18};
    const float one = rf(rdram, turn.one);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.set(i, j, i == j ? one : 0.0f);
    }
    const float c = cos_of(rdram, ctx, angle);
    const float s = sin_of(rdram, ctx, angle);
    r.set(turn.sin_row, turn.sin_col, s);
    r.set(turn.cos_a, turn.cos_a, c);
    r.set(turn.cos_b, turn.cos_b, c);
    r.set(turn.sin_col, turn.sin_row, -s);
    // The same grouping as multiply with size 3. src is read while dst is being written, so a
    // shared matrix feeds finished columns back into the later ones.
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            dst.set(i, j, (src.at(i, 1) * r.at(1, j) + src.at(i, 0) * r.at(0, j)) + src.at(i, 2) * r.at(2, j));
        }
    }
    // Row 3 and column 3 are carried over unturned. A full 4x4 product with R would turn the
    // translation as well; here the object turns and its position stays.
    dst.set(0, 3, src.at(0, 3));
    dst.set(1, 3, src.at(1, 3));
    dst.set(2, 3, src.at(2, 3));
    dst.set(3, 3, src.at(3, 3));
    dst.set(3, 2, src.at(3, 2));
    dst.set(3, 1, src.at(3, 1));
    dst.set(3, 0, src.at(3, 0));
}

}  // namespace

// The attributes on this and the other entry points keep the compiler from inlining, cloning or
// merging them, so that each stays a function of its own with a distinct address for the function
// table.
[[gnu::noinline, gnu::noipa]] void mtx4_identity(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const float one = rf(rdram, kIdentityOne);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m.set(r, c, r == c ? one : 0.0f);
    }
}

// Replaces elements (3,0) to (3,2) and nothing else; (3,3) and the rotation part stay as they
// were.
[[gnu::noinline, gnu::noipa]] void mtx4_set_translation(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t p = kiln::arg_u32(ctx, 1);
    for (int j = 0; j < 3; ++j) m.set(3, j, rf(rdram, p + kVec3AxisOffset[j]));
}

// Writes the translation for columns 0 and 2 and leaves (3,1) alone. The two floats arrive as raw
// bits in integer argument registers, hence bits_to_float.
[[gnu::noinline, gnu::noipa]] void mtx4_rotation_axis_a(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const float tx = bits_to_float(kiln::arg_u32(ctx, 1));
    const float tz = bits_to_float(kiln::arg_u32(ctx, 2));
    const uint32_t angle = kiln::arg_u32(ctx, 3) & 0xFFFFu;
    kiln::StackFrame frame(ctx, 0x20);
    m.set(3, 0, tx);
    m.set(3, 2, tz);
    heading_rotation(rdram, ctx, m, angle, kAxisAOne);
}

[[gnu::noinline, gnu::noipa]] void mtx4_rotation_axis_b(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const float tx = bits_to_float(kiln::arg_u32(ctx, 1));
    const float ty = bits_to_float(kiln::arg_u32(ctx, 2));
    const float tz = bits_to_float(kiln::arg_u32(ctx, 3));
    // The angle is the fifth argument and therefore lies on the stack; it is fetched before the
    // frame below moves the stack pointer.
    const uint32_t angle = stack_angle(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, kAxisBFrameSize);
    m.set(3, 0, tx);
    m.set(3, 1, ty);
    m.set(3, 2, tz);
    heading_rotation(rdram, ctx, m, angle, kAxisBOne);
}

[[gnu::noinline, gnu::noipa]] void mtx4_rotation_axis_b_tail(uint8_t* rdram, RegisterContext* ctx) {
    // Entered in the middle of mtx4_rotation_axis_b, whose frame (0x28 bytes: f20 at +0x10, s0 at
    // +0x1C, s1 at +0x20, ra at +0x24) is already on the stack and whose matrix is in s0.
    const MtxFView m{rdram, static_cast<uint32_t>(ctx->r16)};
    // The value left in f0 is overwritten by the next store, so (0,2) ends as 0. Together these
    // writes are the zero-angle case of heading_rotation; no angle is read here.
    m.set(0, 2, ctx->f0.fl);
    m.set(0, 2, 0.0f);
    m.set(2, 0, 0.0f);
    m.set(0, 0, rf(rdram, kAxisBOne));
    m.set(2, 2, rf(rdram, kAxisBOne));
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // This entry closes a frame that it did not open: it reloads the saved registers and releases
    // the 0x28 bytes. Reached without that frame on the stack, it would load unrelated words into
    // ra, s0, s1 and f20. The 32-bit values are sign-extended because the context's registers are
    // wider.
    ctx->r31 = kiln::sext32(kiln::read32(rdram, sp + kAxisBSavedRa));
    ctx->r16 = kiln::sext32(kiln::read32(rdram, sp + kAxisBSavedS0));
    ctx->r17 = kiln::sext32(kiln::read32(rdram, sp + kAxisBSavedS1));
    ctx->f20.u64 = kiln::read64(rdram, sp + kAxisBSavedF20);
    ctx->r29 = kiln::sext32(sp + kAxisBFrameSize);
}

// Writes the nine elements of the 3x3 part; row 3 and column 3 keep their contents.
[[gnu::noinline, gnu::noipa]] void mtx3_from_angles(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t a = kiln::arg_u32(ctx, 1) & 0xFFFFu;
    const uint32_t b = kiln::arg_u32(ctx, 2) & 0xFFFFu;
    const uint32_t c = kiln::arg_u32(ctx, 3) & 0xFFFFu;
    kiln::StackFrame frame(ctx, 0x40);
    three_angle_rotation(rdram, ctx, m, a, b, c);
}

[[gnu::noinline, gnu::noipa]] void mtx4_from_object(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t offset = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t a = kiln::arg_u32(ctx, 3) & 0xFFFFu;
    const uint32_t b = stack_angle(rdram, ctx, 4);
    const uint32_t c = stack_angle(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x50);
    // Column 3 is cleared for rows 0 to 2 only; (3,3) keeps the value that the caller left there.
    m.set(0, 3, 0.0f);
    m.set(1, 3, 0.0f);
    m.set(2, 3, 0.0f);
    for (int j = 0; j < 3; ++j) m.set(3, j, rf(rdram, position + kVec3AxisOffset[j]));
    three_angle_rotation(rdram, ctx, m, a, b, c);
    // The pivot: translation = position + offset turned by the rotation.
    float t[3];
    // Row 3 already holds the position, so translate = true adds it to the turned offset. With a =
    // 0x4000, b = c = 0, an offset of x = 1 and a position of x = 10, t is (10 + 0, 0 + 1, 0) =
    // (10, 1, 0). Row 3 is replaced only after all three sums are done.
    for (int j = 0; j < 3; ++j) t[j] = transformed(rdram, m, offset, j, true);
    for (int j = 0; j < 3; ++j) m.set(3, j, t[j]);
}

// Leaves out row 3, as suits a direction: moving the matrix does not change the result.
[[gnu::noinline, gnu::noipa]] void mtx4_rotate_vec3(uint8_t* rdram, RegisterContext* ctx) {
    transform_into(rdram, ctx, false);
}

[[gnu::noinline, gnu::noipa]] void mtx4_transform_point(uint8_t* rdram, RegisterContext* ctx) {
    transform_into(rdram, ctx, true);
}

[[gnu::noinline, gnu::noipa]] void mtx4_transform_point_div(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t v = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    // The point is stored before w is computed, and w reads v again. If v and out are the same
    // vector, w therefore comes from the transformed values.
    transform_into(rdram, ctx, true);
    // No test for w = 0: the console gives infinities or NaNs there, and so does this.
    const float w = transformed(rdram, m, v, 3, true);
    // One division and three multiplications, which can round differently from three divisions.
    // With a numerator of 1 and w = 2, q is 0.5 and (4, 6, 8) becomes (2, 3, 4).
    const float q = rf(rdram, kDivideNumerator) / w;
    for (const uint32_t off : kVec3AxisOffset) wf(rdram, out + off, rf(rdram, out + off) * q);
}

// Third argument = first x second. Vectors are rows, so the first matrix takes effect before the
// second.
[[gnu::noinline, gnu::noipa]] void mtx4_multiply(uint8_t* rdram, RegisterContext* ctx) {
    multiply({rdram, kiln::arg_u32(ctx, 0)}, {rdram, kiln::arg_u32(ctx, 1)}, {rdram, kiln::arg_u32(ctx, 2)}, 4);
}

[[gnu::noinline, gnu::noipa]] void mtx3_multiply(uint8_t* rdram, RegisterContext* ctx) {
    multiply({rdram, kiln::arg_u32(ctx, 0)}, {rdram, kiln::arg_u32(ctx, 1)}, {rdram, kiln::arg_u32(ctx, 2)}, 3);
}

[[gnu::noinline, gnu::noipa]] void mtx3_transpose_copy(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView src{rdram, kiln::arg_u32(ctx, 0)};
    const MtxFView dst{rdram, kiln::arg_u32(ctx, 1)};
    // With src == dst the upper elements are copied over the lower ones before those are read,
    // which leaves a symmetric matrix, not the transpose. Row 3 and column 3 of dst are not
    // written.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) dst.set(j, i, src.at(i, j));
    }
}

[[gnu::noinline, gnu::noipa]] void mtx4_copy_rows(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView src{rdram, kiln::arg_u32(ctx, 0)};
    const MtxFView dst{rdram, kiln::arg_u32(ctx, 1)};
    const float s = bits_to_float(kiln::arg_u32(ctx, 2));
    for (int r = 0; r < 4; ++r) {
        // Only the 3x3 part is multiplied by s; the translation row and column 3 are copied as
        // they are, so the matrix grows or shrinks about its own origin.
        for (int c = 0; c < 4; ++c) dst.set(r, c, r < 3 && c < 3 ? src.at(r, c) * s : src.at(r, c));
    }
}

[[gnu::noinline, gnu::noipa]] void mtx4_scale(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    const float factor[3] = {bits_to_float(kiln::arg_u32(ctx, 1)), bits_to_float(kiln::arg_u32(ctx, 2)),
                             bits_to_float(kiln::arg_u32(ctx, 3))};
    for (int r = 0; r < 3; ++r) {
        // The factor goes by column, which equals a product with a diagonal matrix on the right:
        // factors (2, 1, 1) turn the row (1, 1, 0) into (2, 1, 0). The translation in row 3 is not
        // scaled.
        for (int c = 0; c < 3; ++c) m.set(r, c, m.at(r, c) * factor[c]);
    }
}

// Despite their names, _xy turns about the matrix z axis, _xz about y and _yz about x.
[[gnu::noinline, gnu::noipa]] void mtx4_rotate_xy(uint8_t* rdram, RegisterContext* ctx) {
    // Gives R(0,1) = s and R(1,0) = -s, the same sense as angle a of three_angle_rotation.
    rotate_about_axis(rdram, ctx, {kRotateXyOne, 0, 1, 0, 1});
}

[[gnu::noinline, gnu::noipa]] void mtx4_rotate_xz(uint8_t* rdram, RegisterContext* ctx) {
    // Gives R(2,0) = s and R(0,2) = -s, the signs that heading_rotation uses.
    rotate_about_axis(rdram, ctx, {kRotateXzOne, 2, 0, 0, 2});
}

[[gnu::noinline, gnu::noipa]] void mtx4_rotate_yz(uint8_t* rdram, RegisterContext* ctx) {
    // Gives R(1,2) = s and R(2,1) = -s, matching angle c of three_angle_rotation.
    rotate_about_axis(rdram, ctx, {kRotateYzOne, 1, 2, 1, 2});
}

[[gnu::noinline, gnu::noipa]] void mtx4_segment_strip(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t eye_addr = kiln::arg_u32(ctx, 0);
    const Vec3 eye = load3(rdram, eye_addr);
    const Vec3 p1 = load3(rdram, kiln::arg_u32(ctx, 1));
    const Vec3 p2 = load3(rdram, kiln::arg_u32(ctx, 2));
    const uint32_t roll = kiln::arg_u32(ctx, 3) & 0xFFFFu;
    // The three stack arguments are read before the frame opens, since their offsets count from
    // the caller's stack pointer.
    const float width = bits_to_float(kiln::stack_arg_u32(rdram, ctx, 4));
    const float unit = bits_to_float(kiln::stack_arg_u32(rdram, ctx, 5));
    const MtxFView out{rdram, kiln::stack_arg_u32(rdram, ctx, 6)};

    // Records passed by address to the helpers live in this frame; 0x00..0x1F is the outgoing
    // argument area.
    kiln::StackFrame frame(ctx, 0x120);
    const uint32_t e_addr = frame.base() + 0x20;
    const uint32_t g_addr = frame.base() + 0x30;
    const uint32_t near_plane = frame.base() + 0x40;
    const uint32_t view_plane = frame.base() + 0x50;
    const uint32_t a_addr = frame.base() + 0x60;
    const uint32_t b_addr = frame.base() + 0x70;
    const MtxFView basis{rdram, frame.base() + 0x80};
    const MtxFView rot{rdram, frame.base() + 0xC0};

    const Vec3 d{p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const float length = game_sqrtf(rdram, ctx, (d[2] * d[2] + d[0] * d[0]) + d[1] * d[1]);

    Vec3 u;
    Vec3 q;
    // A short segment has no usable direction, and this branch also avoids dividing by its length.
    // With unit = 2 and width = 3, any length up to and including 6 counts as degenerate.
    const bool degenerate =
        length <= unit * width || static_cast<double>(length) <= kiln::readf64(rdram, kStripMinLength);
    if (degenerate) {
        u = {0.0f, 0.0f, rf(rdram, kStripUpright)};
        q = p1;
    } else {
        const float h = rf(rdram, kStripEndDivisor);
        for (int i = 0; i < 3; ++i) {
            u[i] = d[i] / length;
            q[i] = p1[i] - d[i] / h;
        }
    }

    // e points from Q to the eye. The call normalizes it in place, and its float result is
    // compared with the nearest distance allowed. Too close returns 0 with out untouched, so the
    // caller must test the result before using the matrix.
    store3(rdram, e_addr, {eye[0] - q[0], eye[1] - q[1], eye[2] - q[2]});
    const float near_distance = rf(rdram, kStripNear);
    if (call_at_f32(rdram, ctx, kVec3Normalize, {e_addr}) < near_distance) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const Vec3 e = load3(rdram, e_addr);

    // Until a longer extent is found below, the strip is as long as it is wide, centred on q.
    float length_scale = width;
    if (!degenerate) {
        // n looks from the eye towards Q, and r lies near_distance along it. The plane's fourth
        // word is -(n . r), so height is positive beyond the near plane and negative on the eye's
        // side.
        const Vec3 n{-e[0], -e[1], -e[2]};
        Vec3 r;
        for (int i = 0; i < 3; ++i) r[i] = near_distance * n[i] + eye[i];
        store3(rdram, near_plane, n);
        wf(rdram, near_plane + 12, -((r[2] * n[2] + r[0] * n[0]) + n[1] * r[1]));
        store3(rdram, kStripNearPoint, r);
        store3(rdram, kStripEyePoint, eye);

        auto height = [&](const Vec3& p) {
            return ((p[0] - r[0]) * n[0] + (p[2] - r[2]) * n[2]) + (p[1] - r[1]) * n[1];
        };
        const float h1 = height(p1);
        const float h2 = height(p2);
        const float hq = height(q);
        // With Q or both ends behind the near plane, no extent is measured, and the strip keeps
        // width as its length and q as its centre.
        if (hq >= 0.0f && !(h1 < 0.0f && h2 < 0.0f)) {
            store3(rdram, a_addr, p1);
            store3(rdram, b_addr, p2);
            bool a_clipped = false;
            bool b_clipped = false;
            // The outer test rules out two negative heights, so at most one end is clipped. The
            // intersection replaces that end's record.
            if (h1 >= 0.0f && h2 < 0.0f) {
                call_at(rdram, ctx, kSegmentPlaneIntersect, {near_plane, a_addr, b_addr, b_addr});
                b_clipped = true;
            }
            if (h1 < 0.0f) {
                call_at(rdram, ctx, kSegmentPlaneIntersect, {near_plane, a_addr, b_addr, a_addr});
                a_clipped = true;
            }
            // Ends in front of the near plane are projected from the eye onto the plane through Q.
            store3(rdram, view_plane, e);
            wf(rdram, view_plane + 12, -((e[2] * q[2] + e[0] * q[0]) + e[1] * q[1]));
            // A clipped end stays on the near plane; only an end that was not clipped is moved
            // along its line from the eye.
            if (!a_clipped) call_at(rdram, ctx, kSegmentPlaneIntersect, {view_plane, eye_addr, a_addr, a_addr});
            if (!b_clipped) call_at(rdram, ctx, kSegmentPlaneIntersect, {view_plane, eye_addr, b_addr, b_addr});
            const Vec3 a = load3(rdram, a_addr);
            const Vec3 b = load3(rdram, b_addr);
            const Vec3 j{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            const float dist = game_sqrtf(rdram, ctx, (j[2] * j[2] + j[0] * j[0]) + j[1] * j[1]);
            const float f = dist / unit;
            // The measured extent counts only if it reaches the width: with unit = 2, width = 3
            // and dist = 10, f is 5 and the strip is lengthened and centred anew from A and B.
            // With dist = 4, f is 2 and the earlier centre and length stay.
            if (width <= f) {
                length_scale = f;
                const float m = rf(rdram, kStripMidDivisor);
                for (int i = 0; i < 3; ++i) q[i] = (b[i] + a[i]) / m;
            }
        }
    }

    // g = u x e lies across the strip and is normalized because u and e need not be perpendicular.
    // t = g x e then has unit length by itself and runs against u, from P1 towards P2: u = (0, 0,
    // 1) and e = (1, 0, 0) give g = (0, 1, 0) and t = (0, 0, -1).
    store3(rdram, g_addr, {e[2] * u[1] - u[2] * e[1], e[0] * u[2] - e[2] * u[0], e[1] * u[0] - u[1] * e[0]});
    call_at(rdram, ctx, kVec3Normalize, {g_addr});
    const Vec3 g = load3(rdram, g_addr);
    const Vec3 t{e[2] * g[1] - g[2] * e[1], g[2] * e[0] - e[2] * g[0], e[1] * g[0] - e[0] * g[1]};

    const float one = rf(rdram, kStripUnit);
    auto set_row = [&](int row, float scale, const Vec3& v) {
        // The division by 4 turns a byte offset into an index, which reorders the components from
        // memory order to matrix axes.
        for (int j = 0; j < 3; ++j) basis.set(row, j, scale * v[kVec3AxisOffset[j] / 4]);
        basis.set(row, 3, 0.0f);
    };
    set_row(0, width, g);
    set_row(1, length_scale, t);
    set_row(2, width, e);
    for (int j = 0; j < 3; ++j) basis.set(3, j, q[kVec3AxisOffset[j] / 4]);
    basis.set(3, 3, one);

    // The roll turns about the strip's local third axis, whose basis row is e, the line to the
    // eye.
    const float degrees = rf(rdram, kStripRollScale) * static_cast<float>(roll);
    call_at(rdram, ctx, kLibMtxRotateF,
            {rot.addr, kiln::f32_bits(degrees), kiln::f32_bits(0.0f), kiln::f32_bits(0.0f), kiln::f32_bits(one)});
    // rot stands on the left, so the roll acts before the scaling and placing by basis. This is
    // the first write to out, and it fills all sixteen elements.
    multiply(rot, basis, out, 4);
    kiln::ret_u32(ctx, 1);
}

}  // namespace game
