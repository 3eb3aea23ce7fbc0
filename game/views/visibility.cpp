/*
 * Decides which views can see a point, a sphere or a ground footprint. view_records_build turns
 * the tanks' cameras into view records, and the tests read only those, so it has to run after a
 * camera moves and before the next test. Each test passes the area gate first and then works on
 * the pair from view_pair: a point is inside the wedge when its depth exceeds the size of its
 * sideways value. The views_visible_mask routines run one test per view and gather the answers as
 * bits.
 */
#include "views/views.hpp"
// Its part of that header: view_records_build, view_point_visible, view_quad_visible and 5 more.

#include <bit>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/footprint.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Constants of the game image.
constexpr uint32_t kMinorDxPositive = 0x80072DA0;
constexpr uint32_t kMinorDxNegative = 0x80072DA4;
constexpr uint32_t kMinorDyPositive = 0x80072DA8;
constexpr uint32_t kPositiveDivisor = 0x80072DAC;
constexpr uint32_t kMinorDyNegative = 0x80072DB0;
constexpr uint32_t kNegativeDivisor = 0x80072DB4;
constexpr uint32_t kRadiusMargin = 0x80072DB8;  // f64
constexpr uint32_t kTargetNudge = 0x80072E84;
constexpr uint32_t kEyeHighAbove = 0x80072E88;

// One byte of view bits per area. A tank's area indexes these bytes directly, so it has to be 0 to
// 5.
constexpr uint32_t kAreaCount = 6;

float rf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

// View-space pair of a ground point: depth along the viewing direction, sideways offset times the scale.
struct ViewPair {
    float a, b;
};
// The side vector is the direction turned by a right angle and scaled. With the eye at (10, 20),
// direction (0, 1) and scale 2, the point (13, 24) is (3, 4) from the eye and gives depth 4 and
// sideways 6, which is outside the wedge. A larger scale means a narrower view.
ViewPair view_pair(const uint8_t* rdram, uint32_t v, float x, float y) {
    const float px = x + rf(rdram, v + view::kNegEyeX);
    const float py = y + rf(rdram, v + view::kNegEyeY);
    return {rf(rdram, v + view::kDirX) * px + rf(rdram, v + view::kDirY) * py,
            rf(rdram, v + view::kSideX) * px - rf(rdram, v + view::kSideY) * py};
}

// The area gate that every test starts with: 0 for another area, 1 for a view that sees all of its own.
enum class Gate { Hidden, Shown, Test };
// The area comes first, so even a view that sees everything hides what lies in another area. The
// flag has to be read before any wedge arithmetic, because the direction of such a view may be
// left from an earlier build.
Gate gate(const uint8_t* rdram, uint32_t v, uint32_t area) {
    if (kiln::read8(rdram, v + view::kArea) != (area & 0xFF)) return Gate::Hidden;
    if (kiln::read8(rdram, v + view::kAlwaysVisible) != 0) return Gate::Shown;
    return Gate::Test;
}

uint32_t view_count(const uint8_t* rdram) { return kiln::read8(rdram, game_sound::kViewCount); }

// The mask of the views whose quad test passes for the corners at `corners`.
uint32_t quad_mask(uint8_t* rdram, RegisterContext* ctx, uint32_t corners, uint32_t area) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        // Bit i stands for view i, so views 0 and 2 together give 5.
        if (call_at_u32(rdram, ctx, kViewQuadVisible, {corners, area & 0xFF, view_at(i)}) != 0) mask |= 1u << i;
    }
    return mask & 0xFF;
}

// The widescreen hook as the game calls it: f0 = the scale, s0 = the tank; s0 is the caller's again after.
float widened_scale(uint8_t* rdram, RegisterContext* ctx, uint32_t tank) {
    // The hook may change s0, which belongs to the caller of view_records_build, so it is saved
    // here and put back after the call.
    const gpr saved = ctx->r16;
    ctx->f0.fl = rf(rdram, tank + view_tank::kLateralScale);
    // A 32-bit address is held sign-extended in the 64-bit register.
    ctx->r16 = kiln::sext32(tank);
    hook_widescreen_fov(rdram, ctx);
    const float s = ctx->f0.fl;
    ctx->r16 = saved;
    return s;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void view_records_build(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    // The area bytes must be cleared first, because the loop only adds bits to them.
    call_at(rdram, ctx, kLibBlockClear, {kAreaViewMasks, kAreaCount});
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        const uint32_t t = tank_at(i);
        const uint32_t v = view_at(i);
        const uint8_t area = kiln::read8(rdram, t + view_tank::kArea);
        const uint32_t masks = kAreaViewMasks + area;
        // Set before the steepness check, so a steep view is also entered in its tank's area.
        // Views 0 and 1 in the same area leave 3 in its byte.
        kiln::write8(rdram, masks, static_cast<uint8_t>(kiln::read8(rdram, masks) | (1u << i)));
        const float eye_x = rf(rdram, t + view_tank::kEye), eye_y = rf(rdram, t + view_tank::kEye + 4);
        const float eye_z = rf(rdram, t + view_tank::kEye + 8);
        kiln::writef32(rdram, v + view::kEyeX, eye_x);
        kiln::writef32(rdram, v + view::kEyeY, eye_y);
        float dx = rf(rdram, t + view_tank::kTarget) - eye_x;
        const float dy = rf(rdram, t + view_tank::kTarget + 4) - eye_y;
        const float dz = rf(rdram, t + view_tank::kTarget + 8) - eye_z;
        // A target on the eye would give no direction: it moves aside for good.
        if (dx == 0.0f && dz == 0.0f && dy == 0.0f) {
            // The new target is written to the tank itself, so the next build starts from it. With
            // a nudge of 1 and both points at x = 5, the target moves to 6 and the view looks
            // along +x.
            kiln::writef32(rdram, t + view_tank::kTarget, rf(rdram, t + view_tank::kTarget) + rf(rdram, kTargetNudge));
            dx = rf(rdram, t + view_tank::kTarget) - eye_x;
        }
        const float h = std::sqrt(dx * dx + dy * dy);
        kiln::write8(rdram, v + view::kEyeHigh, eye_z > rf(rdram, kEyeHighAbove) ? 1 : 0);
        // Steeper than 45 degrees. A camera looking straight up or down has h = 0 and leaves here,
        // before the divisions by h. The direction, side, index and area fields keep their earlier
        // values, while the eye position and kEyeHigh are already new.
        if (std::fabs(dz) > h) {
            kiln::write8(rdram, v + view::kAlwaysVisible, 1);
            continue;
        }
        kiln::writef32(rdram, v + view::kDirY, dy / h);
        kiln::writef32(rdram, v + view::kDirX, dx / h);
        // The hook runs once for each side component. Both calls start from the tank's own scale,
        // so its change is not applied twice over.
        kiln::writef32(rdram, v + view::kSideX, (dy / h) * widened_scale(rdram, ctx, t));
        kiln::writef32(rdram, v + view::kSideY, (dx / h) * widened_scale(rdram, ctx, t));
        kiln::writef32(rdram, v + view::kNegEyeX, -eye_x);
        kiln::writef32(rdram, v + view::kNegEyeY, -eye_y);
        kiln::write32(rdram, v + view::kIndex, i);
        kiln::write8(rdram, v + view::kArea, area);
        kiln::write8(rdram, v + view::kAlwaysVisible, 0);
    }
}

// Tests a sphere on the ground plane: x and y come in float registers, the radius as raw float
// bits, and the view record as the fifth argument on the stack.
[[gnu::noinline, gnu::noipa]] void view_point_visible(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    const float y = kiln::arg_f14(ctx);
    const float r = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t area = kiln::arg_u32(ctx, 3);
    const uint32_t v = kiln::stack_arg_u32(rdram, ctx, 4);
    const Gate g = gate(rdram, v, area);
    if (g != Gate::Test) return kiln::ret_u32(ctx, g == Gate::Shown ? 1 : 0);

    // A cheap distance: the larger component plus a share of the smaller one.
    const float dx = rf(rdram, v + view::kEyeX) - x;
    const float dy = rf(rdram, v + view::kEyeY) - y;
    // The factor for the smaller component depends on which axis it is and on its sign. With the
    // test world's constants, dx = 400 and dy = -900 give 900 + 400 x 2 / 8 = 1000, and dx = -400
    // gives 900 + 400 x 1 / 4 = 1000.
    const bool minor_dx = std::fabs(dy) > std::fabs(dx);
    const float major = minor_dx ? std::fabs(dy) : std::fabs(dx);
    const float c = minor_dx ? dx : dy;
    const float term =
        c > 0.0f ? c * rf(rdram, minor_dx ? kMinorDxPositive : kMinorDyPositive) / rf(rdram, kPositiveDivisor)
                 : (-c) * rf(rdram, minor_dx ? kMinorDxNegative : kMinorDyNegative) / rf(rdram, kNegativeDivisor);
    const float dist = major + term;
    // The radius extends the draw distance, and a sphere exactly at the limit still passes.
    const float limit = static_cast<float>(kiln::reads32(rdram, kDrawDistance)) + r;
    if (dist > limit) return kiln::ret_u32(ctx, 0);

    const ViewPair p = view_pair(rdram, v, x, y);
    const double m = kiln::readf64(rdram, kRadiusMargin) * static_cast<double>(r);
    const double a = p.a;
    if (a + m <= 0.0) return kiln::ret_u32(ctx, 0);
    // The margin widens the wedge on both sides. At depth 100 and sideways 100 a radius of 0
    // fails, while a margin of 10 passes, since 100 > 90.
    kiln::ret_u32(ctx, a > std::fabs(static_cast<double>(p.b)) - m ? 1 : 0);
}

// The corners must go round the footprint, because corner k and corner k + 1 are taken as an edge.
[[gnu::noinline, gnu::noipa]] void view_quad_visible(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t corners = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    const uint32_t v = kiln::arg_u32(ctx, 2);
    const Gate g = gate(rdram, v, area);
    if (g != Gate::Test) return kiln::ret_u32(ctx, g == Gate::Shown ? 1 : 0);
    ViewPair p[4];
    uint32_t code[4];
    for (uint32_t k = 0; k < 4; ++k) {
        p[k] = view_pair(rdram, v, rf(rdram, corners + 8 * k), rf(rdram, corners + 8 * k + 4));
        const float a = p[k].a, b = p[k].b;
        // The code has bit 1 for a positive sideways value, bit 2 for zero or negative, and bit 4
        // for behind the eye. A corner strictly inside the wedge settles the answer at once.
        if (b > 0.0f) {
            if (a < 0.0f) {
                code[k] = 5;
            } else if (a <= b) {
                code[k] = 1;
            } else {
                return kiln::ret_u32(ctx, 1);
            }
        } else {
            if (a < 0.0f) {
                code[k] = 6;
            } else if (a <= -b) {
                code[k] = 2;
            } else {
                return kiln::ret_u32(ctx, 1);
            }
        }
    }
    // A bit shared by the four codes means that the footprint lies wholly behind the eye or wholly
    // on one side.
    if ((code[0] & code[1] & code[2] & code[3]) != 0) return kiln::ret_u32(ctx, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        // Codes 1 and 2: both ends are not behind and lie on opposite sides, so the edge spans the
        // view.
        if ((code[k] | code[(k + 1) & 3]) == 3) return kiln::ret_u32(ctx, 1);
    }
    // An edge from behind on one side to the front beyond the other crosses the centre line: in front
    // of the eye there, the footprint is seen.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t j = (k + 1) & 3;
        // Only the pairs 5 and 2 or 6 and 1 differ in all three bits. Their sideways values differ
        // in sign, so the division below cannot be by zero.
        if ((code[k] ^ code[j]) != 7) continue;
        // t is where the sideways value reaches 0. From depth -10, sideways -100 to depth 100,
        // sideways 300, t is 0.25 and the depth there is 17.5, so the edge is seen.
        const float t = -p[k].b / (p[j].b - p[k].b);
        if (p[k].a + (p[j].a - p[k].a) * t > 0.0f) return kiln::ret_u32(ctx, 1);
    }
    kiln::ret_u32(ctx, 0);
}

// The wedge alone, with neither draw distance nor radius; a point on the boundary is outside.
[[gnu::noinline, gnu::noipa]] void view_point_in_wedge(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    const float y = kiln::arg_f14(ctx);
    const uint32_t area = kiln::arg_u32(ctx, 2);
    const uint32_t v = kiln::arg_u32(ctx, 3);
    const Gate g = gate(rdram, v, area);
    if (g != Gate::Test) return kiln::ret_u32(ctx, g == Gate::Shown ? 1 : 0);
    const ViewPair p = view_pair(rdram, v, x, y);
    if (p.a <= 0.0f) return kiln::ret_u32(ctx, 0);
    kiln::ret_u32(ctx, std::fabs(p.b) < p.a ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void views_visible_mask(uint8_t* rdram, RegisterContext* ctx) {
    const float x = kiln::arg_f12(ctx);
    const float y = kiln::arg_f14(ctx);
    const uint32_t r = kiln::arg_u32(ctx, 2);
    const uint32_t area = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x18);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        // Loaded again for every view, since the called routine may change these registers.
        ctx->f12.fl = x;
        ctx->f14.fl = y;
        if (call_at_u32(rdram, ctx, kViewPointVisible, {0, 0, r, area, view_at(i)}) != 0) mask |= 1u << i;
    }
    kiln::ret_u32(ctx, mask & 0xFF);
}

[[gnu::noinline, gnu::noipa]] void views_visible_mask_shape(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18 + 32);
    // The 32 bytes above the first 0x18 of the frame hold four x, y pairs.
    const uint32_t corners = frame.base() + 0x18;
    call_at(rdram, ctx, kShapeCornersRotate, {entity_at(e), corners});
    kiln::ret_u32(ctx, quad_mask(rdram, ctx, corners, area));
}

[[gnu::noinline, gnu::noipa]] void views_visible_mask_b(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t corners = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    kiln::ret_u32(ctx, quad_mask(rdram, ctx, corners, area));
}

[[gnu::noinline, gnu::noipa]] void views_visible_mask_rect(uint8_t* rdram, RegisterContext* ctx) {
    const float x0 = kiln::arg_f12(ctx);
    const float y0 = kiln::arg_f14(ctx);
    const float x1 = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const float y1 = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x18 + 32);
    const uint32_t corners = frame.base() + 0x18;
    // Neighbours in this list share a side of the rectangle. Another order would make
    // view_quad_visible test diagonals as edges.
    const float xy[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    for (uint32_t k = 0; k < 8; ++k) kiln::writef32(rdram, corners + 4 * k, xy[k]);
    kiln::ret_u32(ctx, quad_mask(rdram, ctx, corners, area));
}

}  // namespace game
