// Some seventy call sites in the object and gameplay code depend on every rounding step, operand
// order and tie-break here, so each expression keeps the order of the game's own arithmetic.
#include "system/vector.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/float_words.hpp"
#include "system/libm.hpp"
#include "system/trig.hpp"

namespace game {

namespace {

// Factor pairs (K1, K2) of the approximate length: one pair when the smaller component is
// positive, the other when it is not.
struct ApproxFactors {
    // Each field is the RDRAM address of a pair of floats: K1 there, K2 four bytes on.
    uint32_t positive;
    uint32_t non_positive;
};
// The sets stay apart because each use reads its own addresses, even where two uses follow each
// other in one routine.
constexpr ApproxFactors kSetLengthFirst{0x800725DC, 0x800725E4};
constexpr ApproxFactors kSetLengthSecond{0x800725EC, 0x800725F4};
constexpr ApproxFactors kHeadingApprox{0x800725FC, 0x80072604};
constexpr uint32_t kNormalizeMinLength = 0x8007262C;       // f32, for a positive length
constexpr uint32_t kNormalizeMinNonPositive = 0x80072630;  // f32, for a length <= 0

// The console forms an absolute value by negating anything <= 0 (so +0 becomes -0).
float abs_by_negation(float v) { return v <= 0.0f ? -v : v; }

// Largest magnitude plus a share of the smaller one; on a tie both come from the second component.
float approx_length(const uint8_t* rdram, float x, float y, ApproxFactors factors) {
    // The magnitudes serve only to compare and to supply the larger part; the smaller component
    // keeps its sign until the factor pair is chosen.
    const float ax = abs_by_negation(x);
    const float ay = abs_by_negation(y);
    float larger;
    float smaller;
    // For (-3, 4) the larger is 4 and the smaller is -3, so the non-positive pair applies and the
    // result is 4 + 3 * K1 / K2. A NaN component fails both comparisons and lands in the tie
    // branch.
    if (ax > ay) {
        larger = ax;
        smaller = y;
    } else if (ay > ax) {
        larger = ay;
        smaller = x;
    } else {
        larger = ay;
        smaller = y;
    }
    const uint32_t pair = smaller > 0.0f ? factors.positive : factors.non_positive;
    // The product is formed before the division; folding K1 / K2 into one factor would round
    // differently.
    return larger + (abs_by_negation(smaller) * rf(rdram, pair)) / rf(rdram, pair + 4);
}

// Heading from the cosine y / length; the sign of x picks the half turn.
uint32_t heading_from(uint8_t* rdram, RegisterContext* ctx, float x, float y, float length) {
    // Callers rule out a zero length first and hold a stack frame open for this call. Heading 0
    // points along +y and grows towards +x: an arc cosine of 0x4000 stays 0x4000 for x >= 0 and
    // becomes 0xC000 for negative x.
    ctx->f12.fl = y / length;
    const uint32_t a = call_at_u32(rdram, ctx, kAcosAngle) & 0xFFFFu;
    return x >= 0.0f ? a : (0u - a) & 0xFFFFu;
}

}  // namespace

// Computes a2 minus a1, not the reverse: from (1, 2) to (4, 6) gives (3, 4). Each component is
// read before the same one is written, so out may be either input.
[[gnu::noinline, gnu::noipa]] void vec2_sub(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t from = kiln::arg_u32(ctx, 1);
    const uint32_t to = kiln::arg_u32(ctx, 2);
    wf(rdram, out, rf(rdram, to) - rf(rdram, from));
    wf(rdram, out + 4, rf(rdram, to + 4) - rf(rdram, from + 4));
}

[[gnu::noinline, gnu::noipa]] void vec2_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t acc = kiln::arg_u32(ctx, 0);
    const uint32_t v = kiln::arg_u32(ctx, 1);
    wf(rdram, acc, rf(rdram, v) + rf(rdram, acc));
    wf(rdram, acc + 4, rf(rdram, v + 4) + rf(rdram, acc + 4));
}

// The factor arrives in an integer register as the bit pattern of a float, so it is reinterpreted,
// not converted.
[[gnu::noinline, gnu::noipa]] void vec2_scale(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float factor = bits_to_float(kiln::arg_u32(ctx, 1));
    wf(rdram, v, rf(rdram, v) * factor);
    wf(rdram, v + 4, rf(rdram, v + 4) * factor);
}

// Sine goes to x and cosine to y, matching the headings computed below: angle 0 gives a vector
// along +y. The arguments are copied out of the registers first, because the lookup calls reuse
// them.
[[gnu::noinline, gnu::noipa]] void vec2_from_angle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const float length = bits_to_float(kiln::arg_u32(ctx, 1));
    const uint32_t angle = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const float s = call_at_f32(rdram, ctx, kSinLookup, {angle});
    wf(rdram, out, length * s);
    const float c = call_at_f32(rdram, ctx, kCosLookup, {angle});
    wf(rdram, out + 4, length * c);
}

// A positive angle adds to the vector's heading: (0, 1) turns into (sin, cos) of the angle.
[[gnu::noinline, gnu::noipa]] void vec2_rotate(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t in = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t angle = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    const float s = call_at_f32(rdram, ctx, kSinLookup, {angle});
    const float c = call_at_f32(rdram, ctx, kCosLookup, {angle});
    wf(rdram, out, rf(rdram, in + 4) * s + rf(rdram, in) * c);
    // in0 is read again after out0 is written: with in == out this is not a rotation.
    wf(rdram, out + 4, rf(rdram, in + 4) * c - rf(rdram, in) * s);
}

// Returns the length from before the division: (3, 4) becomes (0.6, 0.8) and 5 is returned. Only a
// length of exactly zero is refused, with the vector left as it was.
[[gnu::noinline, gnu::noipa]] void vec2_normalize(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float x = rf(rdram, v);
    const float y = rf(rdram, v + 4);
    kiln::StackFrame frame(ctx, 0x18);
    const float length = game_sqrtf(rdram, ctx, y * y + x * x);
    if (length == 0.0f) {
        kiln::ret_f32(ctx, 0.0f);
        return;
    }
    wf(rdram, v, x / length);
    wf(rdram, v + 4, y / length);
    kiln::ret_f32(ctx, length);
}

// Rescales without a square root, so the new length is only near the one asked for. Returns 1 when
// the vector was changed and 0 when it had no usable length and was left alone.
[[gnu::noinline, gnu::noipa]] void vec2_set_length_approx(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float length = bits_to_float(kiln::arg_u32(ctx, 1));
    const float x = rf(rdram, v);
    const float y = rf(rdram, v + 4);
    if (approx_length(rdram, x, y, kSetLengthFirst) <= 0.0f) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    // The length is estimated again with the second factor set; reusing the first estimate would
    // read other constants than this step does.
    const float f = length / approx_length(rdram, x, y, kSetLengthSecond);
    wf(rdram, v, x * f);
    wf(rdram, v + 4, y * f);
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void vec2_move_toward(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t target = kiln::arg_u32(ctx, 1);
    // The step stays a raw bit pattern, since the routine called below takes its length as float
    // bits in a1.
    const uint32_t step = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    // The last 8 bytes of the 0x20-byte frame hold the difference vector; it has to lie in RDRAM
    // because the callee receives its address and rescales it in place.
    const uint32_t d = frame.base() + 0x18;
    wf(rdram, d, rf(rdram, target) - rf(rdram, position));
    wf(rdram, d + 4, rf(rdram, target + 4) - rf(rdram, position + 4));
    // The whole step is taken even when the target is nearer: callers check arrival themselves.
    if (call_at_u32(rdram, ctx, kVec2SetLengthApprox, {d, step}) != 1) {
        // No direction to move in, as when position and target coincide: position has not been
        // written yet.
        kiln::ret_u32(ctx, 0);
        return;
    }
    wf(rdram, position, rf(rdram, d) + rf(rdram, position));
    wf(rdram, position + 4, rf(rdram, d + 4) + rf(rdram, position + 4));
    kiln::ret_u32(ctx, 1);
}

// A zero vector returns 0, which is also the heading of +y, so the result alone cannot tell them
// apart. A NaN length fails the comparison and gives 0 too.
[[gnu::noinline, gnu::noipa]] void vec2_heading(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float x = rf(rdram, v);
    const float y = rf(rdram, v + 4);
    kiln::StackFrame frame(ctx, 0x20);
    const float length = game_sqrtf(rdram, ctx, y * y + x * x);
    kiln::ret_u32(ctx, length > 0.0f ? heading_from(rdram, ctx, x, y, length) : 0);
}

// The approximate length shifts the cosine, so the result can differ from vec2_heading. Along an
// axis the smaller component adds nothing: (0, 5) has length 5 in both.
[[gnu::noinline, gnu::noipa]] void vec2_heading_approx(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float x = rf(rdram, v);
    const float y = rf(rdram, v + 4);
    kiln::StackFrame frame(ctx, 0x20);
    const float length = approx_length(rdram, x, y, kHeadingApprox);
    kiln::ret_u32(ctx, length > 0.0f ? heading_from(rdram, ctx, x, y, length) : 0);
}

// Heading of the line from the point in a0 to the point in a1. The test here is for equality with
// zero, so unlike in vec2_heading a NaN length goes on to the arc cosine.
[[gnu::noinline, gnu::noipa]] void point_heading(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = kiln::arg_u32(ctx, 0);
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const float x = rf(rdram, to) - rf(rdram, from);
    const float y = rf(rdram, to + 4) - rf(rdram, from + 4);
    kiln::StackFrame frame(ctx, 0x20);
    const float length = game_sqrtf(rdram, ctx, y * y + x * x);
    kiln::ret_u32(ctx, length == 0.0f ? 0 : heading_from(rdram, ctx, x, y, length));
}

[[gnu::noinline, gnu::noipa]] void vec3_normalize(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float c0 = rf(rdram, v);
    const float c1 = rf(rdram, v + 4);
    const float c2 = rf(rdram, v + 8);
    kiln::StackFrame frame(ctx, 0x18);
    // The sum runs third, first, second component; another order can change the last bit of the
    // length.
    const float length = game_sqrtf(rdram, ctx, (c2 * c2 + c0 * c0) + c1 * c1);
    // The limit comes from one of two addresses by the sign of the length. A length below it
    // returns 0 and leaves the vector unchanged; one equal to it is still normalized.
    const float threshold = rf(rdram, length <= 0.0f ? kNormalizeMinNonPositive : kNormalizeMinLength);
    if (length < threshold) {
        kiln::ret_f32(ctx, 0.0f);
        return;
    }
    wf(rdram, v, c0 / length);
    wf(rdram, v + 4, c1 / length);
    wf(rdram, v + 8, c2 / length);
    kiln::ret_f32(ctx, length);
}

// Puts both ends into the plane equation a*x + b*y + c*z + d and interpolates to where it is zero.
// The normal need not have unit length, because its scale cancels in t.
[[gnu::noinline, gnu::noipa]] void segment_plane_intersect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t plane = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const uint32_t q = kiln::arg_u32(ctx, 2);
    const uint32_t out = kiln::arg_u32(ctx, 3);
    const float a = rf(rdram, plane);
    const float b = rf(rdram, plane + 4);
    const float c = rf(rdram, plane + 8);
    const float d = rf(rdram, plane + 12);
    const float dp = ((c * rf(rdram, p + 8) + a * rf(rdram, p)) + b * rf(rdram, p + 4)) + d;
    const float dq = ((c * rf(rdram, q + 8) + a * rf(rdram, q)) + b * rf(rdram, q + 4)) + d;
    // With dp = 1 and dq = -3, t is 0.25, a quarter of the way from P to Q. It is not clamped: dp
    // = 3 and dq = 1 give 1.5, a point beyond Q. The ends must give different values, or the
    // divisor is zero.
    const float t = dp / (dp - dq);
    // Out may be P or Q: each component reads both ends just before it is written.
    for (const uint32_t off : {0u, 8u, 4u}) {
        const float from = rf(rdram, p + off);
        wf(rdram, out + off, (rf(rdram, q + off) - from) * t + from);
    }
}

}  // namespace game
