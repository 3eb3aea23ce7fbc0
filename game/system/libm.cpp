// The sine and cosine evaluate their polynomial in double precision and round once at the end;
// the coefficients belong to the game image and are read at every call.
#include "system/libm.hpp"

#include <bit>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/float_words.hpp"
#include "system/matrix.hpp"

namespace game {

namespace {

// Sine: polynomial, reduction factor, two-part half turn, result for huge arguments.
constexpr uint32_t kSinCoefficients = 0x80077A88;  // four f64
constexpr uint32_t kSinReduction = 0x80077AA8;
constexpr uint32_t kSinHalfTurnHigh = 0x80077AB0;
constexpr uint32_t kSinHalfTurnLow = 0x80077AB8;
constexpr uint32_t kSinHuge = 0x80077AC0;  // f32
// Cosine: the same set.
constexpr uint32_t kCosCoefficients = 0x800778E8;
constexpr uint32_t kCosReduction = 0x80077908;
constexpr uint32_t kCosHalfTurnHigh = 0x80077910;
constexpr uint32_t kCosHalfTurnLow = 0x80077918;
constexpr uint32_t kCosHuge = 0x80077920;  // f32
constexpr uint32_t kTrigNaN = 0x80077930;  // f32, both routines

constexpr uint32_t kRotateDegreesToRadians = 0x800779D0;       // f32
constexpr uint32_t kRotateDegreesStatic = 0x803B0460;          // f32 library static the rotation builder reloads
constexpr uint32_t kPerspectiveDegreesToRadians = 0x800778D0;  // f64

// Exponent and top mantissa bit of a single: selects the small, normal and huge ranges.
uint32_t range_key(float x) { return (std::bit_cast<uint32_t>(x) >> 22) & 0x1FFu; }

// Horner form of p1 + p2*x2 + p3*x2^2 + p4*x2^3, with the four coefficients 8 bytes apart. Callers
// multiply the result by the cube of the argument and add the argument itself, so the leading term
// of the series is not in the table.
double polynomial(const uint8_t* rdram, uint32_t coefficients, double x2) {
    const double p1 = kiln::readf64(rdram, coefficients);
    const double p2 = kiln::readf64(rdram, coefficients + 8);
    const double p3 = kiln::readf64(rdram, coefficients + 16);
    const double p4 = kiln::readf64(rdram, coefficients + 24);
    return p1 + x2 * (p2 + x2 * (p3 + x2 * p4));
}

int32_t round_half_away(double v) { return v >= 0.0 ? kiln::trunc_w(v + 0.5) : kiln::trunc_w(v - 0.5); }

}  // namespace

// noinline and noipa keep the compiler from inlining this or assuming anything about its body at a
// call, so a call stays a real one. A negative input gives NaN, and -0 gives -0.
[[gnu::noinline, gnu::noipa]] void lib_sqrtf(uint8_t*, RegisterContext* ctx) {
    kiln::ret_f32(ctx, std::sqrt(kiln::arg_f12(ctx)));
}

[[gnu::noinline, gnu::noipa]] void lib_float_poly(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    const uint32_t k = range_key(x);
    // Key 0xFF is exponent 127 with the top mantissa bit set, so this branch takes magnitudes
    // below 1.5, where the polynomial needs no reduction. The key leaves out the sign bit, so both
    // signs take the same path.
    if (k < 0xFFu) {
        // 0xE6 is exponent 115, which is 2^-12 or about 0.000244. Below that the argument is
        // returned as it came, which also keeps the sign of -0.
        if (k < 0xE6u) {
            kiln::ret_f32(ctx, x);
            return;
        }
        const double dx = x;
        const double x2 = dx * dx;
        kiln::ret_f32(ctx, static_cast<float>(dx + (x2 * dx) * polynomial(rdram, kSinCoefficients, x2)));
        return;
    }
    // Keys above 0x135 start at 2^28 = 268435456 and take in infinity and NaN. Returning here also
    // keeps those values away from the integer conversion below. Only a NaN differs from itself,
    // which picks the constant.
    if (k > 0x135u) {
        kiln::ret_f32(ctx, kiln::readf32(rdram, x != x ? kTrigNaN : kSinHuge));
        return;
    }
    const double dx = x;
    // n counts the half turns nearest to x, leaving a remainder r of about a quarter turn at most
    // on either side of zero.
    const int32_t n = round_half_away(dx * kiln::readf64(rdram, kSinReduction));
    const double dn = n;
    // The half turn is subtracted in two parts, the high one first, so that the remainder keeps
    // digits that a single rounded constant would lose when n is large. Merging or reordering the
    // two subtractions changes the result bits.
    const double r = (dx - dn * kiln::readf64(rdram, kSinHalfTurnHigh)) - dn * kiln::readf64(rdram, kSinHalfTurnLow);
    const double r2 = r * r;
    const float s = static_cast<float>(r + (r2 * r) * polynomial(rdram, kSinCoefficients, r2));
    // Each half turn flips the sign of the sine, so an odd n negates. The test on the low bit
    // holds for a negative n too, in two's complement.
    kiln::ret_f32(ctx, (n & 1) != 0 ? -s : s);
}

// Gets the cosine from a sine polynomial shifted by a quarter turn. It has no shortcut for small
// arguments: whatever is below 2^28 goes through the reduction.
[[gnu::noinline, gnu::noipa]] void lib_cosf(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    if (range_key(x) > 0x135u) {
        kiln::ret_f32(ctx, kiln::readf32(rdram, x != x ? kTrigNaN : kCosHuge));
        return;
    }
    // The cosine is even, so dropping the sign first makes x and -x give identical bits.
    const float y = std::signbit(x) ? -x : x;
    const double dy = y;
    // With y = (n - 0.5) half turns + r, cos(y) is sin(r), negated when n is odd. For y = 0 the
    // rounding gives n = 1 and dn = 0.5, so r is minus a quarter turn; its sine is -1 and the odd
    // n turns that into 1.
    const int32_t n = round_half_away(dy * kiln::readf64(rdram, kCosReduction) + 0.5);
    const double dn = static_cast<double>(n) - 0.5;
    const double r = (dy - dn * kiln::readf64(rdram, kCosHalfTurnHigh)) - dn * kiln::readf64(rdram, kCosHalfTurnLow);
    const double r2 = r * r;
    const float s = static_cast<float>(r + (r2 * r) * polynomial(rdram, kCosCoefficients, r2));
    kiln::ret_f32(ctx, (n & 1) != 0 ? -s : s);
}

// Takes three separate addresses, so the components need not be adjacent. All three are read
// before one is written. A zero vector becomes NaN, because 1/0 is infinite and 0 times infinity
// is NaN.
[[gnu::noinline, gnu::noipa]] void lib_vec3_normalize_f(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t px = kiln::arg_u32(ctx, 0);
    const uint32_t py = kiln::arg_u32(ctx, 1);
    const uint32_t pz = kiln::arg_u32(ctx, 2);
    const float x = kiln::readf32(rdram, px);
    const float y = kiln::readf32(rdram, py);
    const float z = kiln::readf32(rdram, pz);
    kiln::StackFrame frame(ctx, 0x28);
    ctx->f12.fl = (x * x + y * y) + z * z;
    // The root is taken through the routine's address with its argument in f12, then inverted
    // once. Multiplying by the rounded reciprocal can differ in the last bit from three divisions.
    const float q = 1.0f / call_at_f32(rdram, ctx, kLibSqrtf);
    kiln::writef32(rdram, px, x * q);
    kiln::writef32(rdram, py, y * q);
    kiln::writef32(rdram, pz, z * q);
}

// Builds the matrix for row vectors: with the axis along z and 90 degrees, row 0 becomes (0, 1,
// 0). The routine writes into its caller's frame, at sp+0x8 to sp+0x10, so a caller must keep
// nothing else in those words.
[[gnu::noinline, gnu::noipa]] void lib_mtx_rotate_f(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m_addr = kiln::arg_u32(ctx, 0);
    const float degrees = bits_to_float(kiln::arg_u32(ctx, 1));
    // The axis is normalised where it lies: in the argument words of the caller's frame.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // x and y arrive in registers while z already lies at sp+0x10. Storing the two beside it gives
    // all three an address to pass on. sp is read before the StackFrame below moves r29.
    kiln::write32(rdram, sp + 0x8, kiln::arg_u32(ctx, 2));
    kiln::write32(rdram, sp + 0xC, kiln::arg_u32(ctx, 3));

    // Copied as raw bits on each call, so whatever the static held before has no effect on the
    // angle computed from it further down.
    kiln::write32(rdram, kRotateDegreesStatic, kiln::read32(rdram, kRotateDegreesToRadians));
    kiln::StackFrame frame(ctx, 0x58);
    call_at(rdram, ctx, kLibVec3NormalizeF, {sp + 0x8, sp + 0xC, sp + 0x10});
    const float x = kiln::readf32(rdram, sp + 0x8);
    const float y = kiln::readf32(rdram, sp + 0xC);
    const float z = kiln::readf32(rdram, sp + 0x10);
    const float angle = degrees * kiln::readf32(rdram, kRotateDegreesStatic);

    ctx->f12.fl = angle;
    const float s = call_at_f32(rdram, ctx, kLibFloatPoly);
    // f12 is an argument register that a callee may change, so the angle is loaded again for the
    // second call.
    ctx->f12.fl = angle;
    const float c = call_at_f32(rdram, ctx, kLibCosf);
    const float t = 1.0f - c;
    const float ab = (y * x) * t;
    const float bc = (y * z) * t;
    const float ca = (z * x) * t;

    // The identity must come first: the nine elements set below cover only the upper 3x3, and row
    // 3 and column 3 keep what this call wrote.
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxIdentityF)), {m_addr});
    const MtxFView m{rdram, m_addr};
    m.set(0, 0, c * (1.0f - x * x) + x * x);
    m.set(2, 1, bc - x * s);
    m.set(1, 2, x * s + bc);
    m.set(1, 1, c * (1.0f - y * y) + y * y);
    m.set(2, 0, ca + y * s);
    m.set(0, 2, ca - y * s);
    m.set(2, 2, c * (1.0f - z * z) + z * z);
    m.set(1, 0, ab - z * s);
    m.set(0, 1, z * s + ab);
}

// The arguments are picked up before the frame is opened, because the fifth is found relative to
// r29. The float matrix is a temporary in this routine's own frame and is gone after the return.
[[gnu::noinline, gnu::noipa]] void lib_mtx_rotate(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t angle = kiln::arg_u32(ctx, 1);
    const uint32_t x = kiln::arg_u32(ctx, 2);
    const uint32_t y = kiln::arg_u32(ctx, 3);
    const uint32_t z = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x68);
    // The 64-byte matrix takes frame offsets 0x20 to 0x5F of 0x68. The words below it hold the
    // five outgoing arguments, three of which the callee overwrites with the normalised axis.
    const uint32_t mf = frame.base() + 0x20;
    call_at(rdram, ctx, kLibMtxRotateF, {mf, angle, x, y, z});
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxFloatToFixed)), {mf, out});
}

[[gnu::noinline, gnu::noipa]] void lib_mtx_identity(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t mf = frame.base() + 0x18;
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxIdentityF)), {mf});
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxFloatToFixed)), {mf, out});
}

// The output is written while later input words are still to be read, so the two matrices must not
// overlap.
[[gnu::noinline, gnu::noipa]] void lib_mtx_fixed_to_float(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView out{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t in = kiln::arg_u32(ctx, 1);
    for (int r = 0; r < 4; ++r) {
        for (int pair = 0; pair < 2; ++pair) {
            // Each row has two words in the integer block, and the matching fraction words lie 32
            // bytes further on. Row 1, pair 1 is word offset 12, holding elements 6 and 7.
            const uint32_t word = 8u * r + 4u * pair;
            const uint32_t whole = kiln::read32(rdram, in + word);
            const uint32_t frac = kiln::read32(rdram, in + 32 + word);
            // With whole 0x00010000 and frac 0x80000000, e0 is 0x00018000 = 98304 and gives 1.5,
            // while e1 is 0.
            const uint32_t e0 = (whole & 0xFFFF0000u) | (frac >> 16);
            const uint32_t e1 = (whole << 16) | (frac & 0xFFFFu);
            // The cast to signed must come before the float conversion, or negative elements would
            // turn out large and positive. Values of more than 24 significant bits are rounded
            // there; the division by 65536 is exact.
            out.set(r, 2 * pair, static_cast<float>(static_cast<int32_t>(e0)) / 65536.0f);
            out.set(r, 2 * pair + 1, static_cast<float>(static_cast<int32_t>(e1)) / 65536.0f);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void lib_mtx_identity_f(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView m{rdram, kiln::arg_u32(ctx, 0)};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m.set(r, c, r == c ? 1.0f : 0.0f);
    }
}

// The matrices must not overlap: the first pair already writes at offset 32, where float element 8
// is still unread.
[[gnu::noinline, gnu::noipa]] void lib_mtx_float_to_fixed(uint8_t* rdram, RegisterContext* ctx) {
    const MtxFView in{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t out = kiln::arg_u32(ctx, 1);
    for (int r = 0; r < 4; ++r) {
        for (int pair = 0; pair < 2; ++pair) {
            // The product is single precision; the conversion truncates toward zero.
            const auto a = static_cast<uint32_t>(kiln::trunc_w(in.at(r, 2 * pair) * 65536.0f));
            // The two's complement value is split as it stands, so a negative element's integer
            // half is its floor: -0.25 becomes -16384 = 0xFFFFC000, stored as 0xFFFF and 0xC000.
            const auto b = static_cast<uint32_t>(kiln::trunc_w(in.at(r, 2 * pair + 1) * 65536.0f));
            const uint32_t word = 8u * r + 4u * pair;
            kiln::write32(rdram, out + word, (a & 0xFFFF0000u) | (b >> 16));
            kiln::write32(rdram, out + 32 + word, (a << 16) | (b & 0xFFFFu));
        }
    }
}

namespace {

struct Vec3 {
    float x, y, z;
};

// The order of the additions is part of the result, since single-precision sums round differently
// when regrouped.
float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The square root is the library's single-precision one, the quotient double precision rounded once.
Vec3 scale_to_length(uint8_t* rdram, RegisterContext* ctx, const Vec3& v, double length) {
    // A negative length turns the vector round as well as scaling it. A zero vector gives NaN
    // components, because length / 0 is infinite.
    ctx->f12.fl = dot(v, v);
    const auto d = static_cast<float>(length / static_cast<double>(call_at_f32(rdram, ctx, kLibSqrtf)));
    return {v.x * d, v.y * d, v.z * d};
}

}  // namespace

// Builds three perpendicular unit axes from eye, target and up, and stores them as columns for use
// with row vectors. The up vector need be neither of unit length nor perpendicular to the line of
// sight.
[[gnu::noinline, gnu::noipa]] void lib_mtx_look_at_f(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m_addr = kiln::arg_u32(ctx, 0);
    const Vec3 eye{bits_to_float(kiln::arg_u32(ctx, 1)), bits_to_float(kiln::arg_u32(ctx, 2)),
                   bits_to_float(kiln::arg_u32(ctx, 3))};
    // Reads relative to r29, so it may be used only before the StackFrame is opened.
    auto stack_float = [&](int n) { return bits_to_float(kiln::stack_arg_u32(rdram, ctx, n)); };
    const Vec3 target{stack_float(4), stack_float(5), stack_float(6)};
    const Vec3 up{stack_float(7), stack_float(8), stack_float(9)};
    kiln::StackFrame frame(ctx, 0x48);

    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxIdentityF)), {m_addr});
    // The line of sight points from the target back to the eye: the camera looks down -z.
    const Vec3 look = scale_to_length(rdram, ctx, {target.x - eye.x, target.y - eye.y, target.z - eye.z}, -1.0);
    // up x look gives the right axis, and look x right the corrected up. With look (0, 0, 1) and
    // up (0, 1, 0) these come out as (1, 0, 0) and (0, 1, 0). Swapping the operands of either
    // product would mirror the view.
    const Vec3 right = scale_to_length(rdram, ctx, cross(up, look), 1.0);
    const Vec3 v = scale_to_length(rdram, ctx, cross(look, right), 1.0);

    const MtxFView m{rdram, m_addr};
    const Vec3 axes[3] = {right, v, look};
    for (int c = 0; c < 3; ++c) {
        m.set(0, c, axes[c].x);
        m.set(1, c, axes[c].y);
        m.set(2, c, axes[c].z);
        // Moves the eye to the origin, measured along each camera axis. An eye at the origin gives
        // -0 here, from the negation.
        m.set(3, c, -dot(eye, axes[c]));
    }
    m.set(0, 3, 0.0f);
    m.set(1, 3, 0.0f);
    m.set(2, 3, 0.0f);
    m.set(3, 3, 1.0f);
}

[[gnu::noinline, gnu::noipa]] void lib_mtx_look_at(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t eye_x = kiln::arg_u32(ctx, 1);
    const uint32_t eye_y = kiln::arg_u32(ctx, 2);
    const uint32_t eye_z = kiln::arg_u32(ctx, 3);
    uint32_t rest[6];
    // The six target and up words sit on the caller's stack and must be copied before r29 moves.
    // They stay raw bits, so they reach the float routine unchanged.
    for (int i = 0; i < 6; ++i) rest[i] = kiln::stack_arg_u32(rdram, ctx, 4 + i);
    kiln::StackFrame frame(ctx, 0x70);
    // Ten outgoing arguments fill 0x28 bytes, so the matrix starts right after them and ends at
    // 0x68 of 0x70.
    const uint32_t mf = frame.base() + 0x28;
    call_at(rdram, ctx, kLibMtxLookAtF,
            {mf, eye_x, eye_y, eye_z, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5]});
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxFloatToFixed)), {mf, out});
}

[[gnu::noinline, gnu::noipa]] void lib_mtx_perspective_f(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m_addr = kiln::arg_u32(ctx, 0);
    const uint32_t norm_addr = kiln::arg_u32(ctx, 1);
    const float fovy = bits_to_float(kiln::arg_u32(ctx, 2));
    const float aspect = bits_to_float(kiln::arg_u32(ctx, 3));
    const float z_near = bits_to_float(kiln::stack_arg_u32(rdram, ctx, 4));
    const float z_far = bits_to_float(kiln::stack_arg_u32(rdram, ctx, 5));
    const float scale = bits_to_float(kiln::stack_arg_u32(rdram, ctx, 6));
    kiln::StackFrame frame(ctx, 0x38);

    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxIdentityF)), {m_addr});
    // The degrees are converted in double precision, rounded to single and then halved; another
    // order could change the last bit.
    const float half =
        static_cast<float>(static_cast<double>(fovy) * kiln::readf64(rdram, kPerspectiveDegreesToRadians)) / 2.0f;
    ctx->f12.fl = half;
    const float cosine = call_at_f32(rdram, ctx, kLibCosf);
    ctx->f12.fl = half;
    const float cot = cosine / call_at_f32(rdram, ctx, kLibFloatPoly);

    const MtxFView m{rdram, m_addr};
    m.set(1, 1, cot);
    // The -1 here and the 0 at (3, 3) make the output w equal to -z, the distance in front of the
    // camera.
    m.set(2, 3, -1.0f);
    m.set(2, 2, (z_near + z_far) / (z_near - z_far));
    m.set(0, 0, cot / aspect);
    m.set(3, 3, 0.0f);
    // With near 10 and far 1000, (2, 2) is -1.0202 and this is -20.2020. A point at z = -10 then
    // gives -10 over w = 10, which is -1, and one at z = -1000 gives 1.
    m.set(3, 2, ((2.0f * z_near) * z_far) / (z_near - z_far));
    // Runs after all the elements are in place, so the -1 that yields w is scaled along with the
    // others.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m.set(r, c, m.at(r, c) * scale);
    }

    if (norm_addr != 0) {
        const float sum = z_near + z_far;
        uint32_t norm;
        // Up to a sum of 2 the quotient would be 65536 or more, or negative, and would not fit 16
        // bits. A NaN sum fails this comparison and is caught by v != v below.
        if (static_cast<double>(sum) <= 2.0) {
            norm = 0xFFFF;
        } else {
            // A conversion under round-toward-zero; truncation gives the same integer without
            // touching the rounding mode that the rest of the game's code runs under.
            const double v = 131072.0 / static_cast<double>(sum);
            const int32_t n = kiln::trunc_w(v);
            norm = (v != v || n < 0) ? 0xFFFFu : static_cast<uint32_t>(n) & 0xFFFFu;
            // A sum above 131072 truncates to 0 and is raised to 1. For comparison, near 10 and
            // far 190 give 655.36, stored as 655.
            if (norm == 0) norm = 1;
        }
        kiln::write16(rdram, norm_addr, static_cast<uint16_t>(norm));
    }
}

// The address for the normalisation value is handed through, so the float routine writes it and a
// 0 still means no write. Only the matrix goes by way of the temporary.
[[gnu::noinline, gnu::noipa]] void lib_mtx_perspective(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t norm = kiln::arg_u32(ctx, 1);
    const uint32_t fovy = kiln::arg_u32(ctx, 2);
    const uint32_t aspect = kiln::arg_u32(ctx, 3);
    const uint32_t z_near = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t z_far = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t scale = kiln::stack_arg_u32(rdram, ctx, 6);
    kiln::StackFrame frame(ctx, 0x68);
    const uint32_t mf = frame.base() + 0x20;
    call_at(rdram, ctx, kLibMtxPerspectiveF, {mf, norm, fovy, aspect, z_near, z_far, scale});
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kLibMtxFloatToFixed)), {mf, out});
}

}  // namespace game
