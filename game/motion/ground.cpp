/*
 * Works out how high the ground is under a point or an entity's four corners, and how the entity
 * tilts on it. height_by_kind turns one surface entity into a height; CornerGround and
 * surface_height_at use it on the results of collision queries. ground_contact_update moves the
 * corner heights and speeds in a motion record each step, while ground_contact_snap sets them
 * straight to the ground. ground_pose_at_entity computes the same kind of pose without a motion
 * record, and footprint_side_segment gives one side of an entity's box in world coordinates.
 */
#include "motion/motion.hpp"
// Its part of that header: ground_contact_update, ground_contact_snap, surface_height_at and 3 more.

#include <array>
#include <cmath>
#include <cstdlib>

#include "game/routines.hpp"
#include "motion/motion_math.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/trig.hpp"
#include "world/collision.hpp"
#include "world/footprint.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace motion_detail;

// Constants of the game image.
constexpr uint32_t kFallingLanding = 0x8007317C;
// These are addresses, not values: the numbers are read from the image wherever they are used.
constexpr uint32_t kCornerMeanDivisor = 0x80073180;
constexpr uint32_t kPoseMeanDivisor = 0x8007318C;
constexpr uint32_t kRimShare = 0x80073150;
constexpr uint32_t kRimBound = 0x80073154;
constexpr uint32_t kSearchStart = 0x80073184;
constexpr uint32_t kNoSurface = 0x80073188;

constexpr uint32_t kKindFlat = 0x20;
constexpr uint32_t kKindSloped = 0x40;
constexpr uint32_t kKindRamp = 0x80;

// The bounds are offsets from x, y and z in the box's own frame, before the heading is applied.
struct Box {
    int32_t x, y, z, xmin, xmax, ymin, ymax, zmin, zmax;
    uint16_t heading;
};

Box box_of(const uint8_t* rdram, uint32_t index) {
    const uint32_t a = entity_at(index);
    auto s = [&](uint32_t off) { return static_cast<int32_t>(kiln::reads16(rdram, a + off)); };
    return {s(entity::kX),    s(entity::kY),
            s(entity::kZ),    s(entity::kXMin),
            s(entity::kXMax), s(entity::kYMin),
            s(entity::kYMax), s(entity::kZMin),
            s(entity::kZMax), kiln::read16(rdram, a + entity::kHeading)};
}

// The top of a flat box: z plus whichever of its vertical bounds reaches further.
float flat_top(const Box& b) {
    // The bound keeps its sign and a tie takes zmax. With z = 100, zmin = -10 and zmax = 40 the
    // top is 140.
    const int32_t t = std::abs(b.zmin) > std::abs(b.zmax) ? b.zmin : b.zmax;
    return static_cast<float>(b.z + t);
}

// The ground point in the box's own frame, through the routine that is exact at quarter turns.
Vec2 local_point(uint8_t* rdram, RegisterContext* ctx, const Box& b, uint32_t p) {
    const Vec2 w = read_vec2(rdram, p);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t in = frame.base() + 0x10, out = frame.base() + 0x18;
    // The input and output points fill the frame's upper 16 bytes; the lower 16 stay free for the
    // call's arguments.
    write_vec2(rdram, in, {w.x - static_cast<float>(b.x), w.y - static_cast<float>(b.y)});
    call_at(rdram, ctx, kVec2RotateExact, {in, b.heading, out});
    return read_vec2(rdram, out);
}

// When surface is false h is 0. CornerGround::ground looks at the flag, surface_height_at uses h
// alone.
struct Height {
    bool surface;
    float h;
};

// Height of a surface entity at a ground point (in RDRAM); no surface for other kinds.
Height height_by_kind(uint8_t* rdram, RegisterContext* ctx, uint32_t index, uint32_t p) {
    const uint32_t kind = kiln::read32(rdram, entity_at(index) + entity::kKind) & kSurfaceKindMask;
    const Box b = box_of(rdram, index);
    // Each case matches a single kind bit, so an entity with none of them, or with several, has no
    // surface.
    switch (kind) {
        case kKindFlat:
            return {true, flat_top(b)};
        case kKindSloped:
            return {true, call_at_f32(rdram, ctx, kSlopedBoxHeight, {index, p})};
        case kKindRamp: {
            const Vec2 l = local_point(rdram, ctx, b, p);
            // The height runs linearly along the box's own y, from zmin at ymin to zmax at ymax.
            // With z = 100, zmin = 0, zmax = 40, ymin = -50, ymax = 50 and a local y of 25 it is
            // 100 + 40 x 75 / 100 = 130.
            return {true, static_cast<float>(b.z + b.zmin) + static_cast<float>(b.zmax - b.zmin) *
                                                                 (l.y - static_cast<float>(b.ymin)) /
                                                                 static_cast<float>(b.ymax - b.ymin)};
        }
        default:
            return {false, 0.0f};
    }
}

// Half the slope over a base length, as a 16-bit angle; negative slopes are complemented.
uint16_t half_slope(uint8_t* rdram, RegisterContext* ctx, float a, uint32_t b) {
    // Besides saving the call, this keeps 0 / 0 out of the division below when the base length is
    // 0 too.
    if (a == 0.0f) return 0;
    const auto fb = static_cast<float>(b);
    const float r = std::sqrt(fb * fb + a * a);
    // The routine takes its argument in register f12: the sine of the slope, height difference
    // over hypotenuse.
    ctx->f12.fl = std::fabs(a) / r;
    const auto t = static_cast<uint16_t>(call_at_u32(rdram, ctx, kAsinAngle));
    uint16_t ang = static_cast<uint16_t>((t >> 1) & 0x7FFF);
    // The complement is one less than the negative: 0x1000 becomes 0xEFFF, which is -0x1001 as a
    // signed angle.
    if (a < 0.0f) ang ^= 0xFFFF;
    return ang;
}

struct Tilt {
    uint16_t pitch, roll;
};

// Each angle adds the half slopes of two opposite sides, which gives their average. Two sides of
// 0x1000 each make 0x2000; opposite slopes nearly cancel, 0x1000 + 0xEFFF = 0xFFFF. The pairs used
// imply that corners 0 and 1 are neighbours along y, and 0 and 3 along x.
Tilt tilt_of(uint8_t* rdram, RegisterContext* ctx, const std::array<float, 4>& h, const Box& b) {
    const auto dx = static_cast<uint16_t>(std::abs(b.xmax - b.xmin));
    const auto dy = static_cast<uint16_t>(std::abs(b.ymax - b.ymin));
    const auto pitch =
        static_cast<uint16_t>(half_slope(rdram, ctx, h[0] - h[1], dy) + half_slope(rdram, ctx, h[3] - h[2], dy));
    const auto roll =
        static_cast<uint16_t>(half_slope(rdram, ctx, h[3] - h[0], dx) + half_slope(rdram, ctx, h[2] - h[1], dx));
    return {pitch, roll};
}

// The surfaces under a footprint and its corners, for the corner routines.
struct CornerGround {
    // Both query and corners_of must run before ground, which reads the contacts and corner points
    // they leave in the caller's frame. The object must not outlive that frame.
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t hits, corners;
    uint32_t n = 0;

    // The contacts land in hits and their number in n; the height test flag is cleared before each
    // query.
    void query(uint32_t index) {
        kiln::write16(rdram, kCellHeightTestFlag, 0);
        n = call_at_u32(rdram, ctx, kCellCollideQuery, {index, kSurfaceKindMask, hits, 0, 0});
    }
    void corners_of(uint32_t index) { call_at(rdram, ctx, kShapeCornersRotate, {entity_at(index), corners}); }
    // The first surface in query order that holds the corner decides; a pit lies below the ground level.
    float ground(uint32_t k, float level) {
        const uint32_t c = corners + 8 * k;
        const Vec2 p = read_vec2(rdram, c);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t e = kiln::read16(rdram, hits + kContactSize * i + contact::kEntity);
            // The containment test gets whole coordinates cut toward zero, so -3.7 becomes -3,
            // while the height below is taken at the exact corner.
            const auto px = static_cast<uint32_t>(static_cast<int16_t>(kiln::trunc_w(p.x)));
            const auto py = static_cast<uint32_t>(static_cast<int16_t>(kiln::trunc_w(p.y)));
            if (call_at_u32(rdram, ctx, kEntityBoxContainsPoint, {px, py, e}) == 0) continue;
            const Height h = height_by_kind(rdram, ctx, e, c);
            // A hit of another kind that holds the corner also ends the search, so surfaces later
            // in the list are not tried.
            if (!h.surface) return level;
            // With level 10, a surface at 25 gives 25, one at 4 gives 10, and one at -6 gives 10 -
            // 6 = 4.
            if (h.h >= level) return h.h;
            return h.h < 0.0f ? level + h.h : level;
        }
        return level;
    }
};

// Frame of the corner routines: outgoing words, 4 corners, the contact buffer.
constexpr uint32_t kCornersAt = 0x18;
// Four corners of 8 bytes from 0x18 end at 0x38, where the contacts begin.
constexpr uint32_t kHitsAt = 0x38;
constexpr uint32_t kCornerFrame = kHitsAt + kContactRoom * kContactSize;

float corner_f(const uint8_t* rdram, uint32_t m, uint32_t base, uint32_t k) {
    return kiln::readf32(rdram, m + base + 4 * k);
}
void set_corner_f(uint8_t* rdram, uint32_t m, uint32_t base, uint32_t k, float v) {
    kiln::writef32(rdram, m + base + 4 * k, v);
}

}  // namespace

// Integrates each corner under gravity, stops it at the ground it meets, then derives pitch, roll
// and the height written to zp from the four results.
[[gnu::noinline, gnu::noipa]] void ground_contact_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t index = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t zp = kiln::arg_u32(ctx, 2);
    const uint16_t bits = kiln::read16(rdram, m + motion::kGroundBits);
    // On a rail all four contact bits are set and nothing else changes: heights, speeds, tilt and
    // the word at zp keep their values.
    if (kiln::read32(rdram, m + motion::kRail) != 0) {
        kiln::write16(rdram, m + motion::kGroundBits, bits | 0xF);
        return;
    }
    kiln::StackFrame frame(ctx, kCornerFrame);
    const float step = frame_step(rdram);
    const float gravity = kiln::readf32(rdram, m + motion::kGravity);
    std::array<float, 4> old{};
    for (uint32_t k = 0; k < 4; ++k) {
        // The speed is a distance per update: gravity is scaled by the step, but the speed is
        // added to the height unscaled.
        const float vs = corner_f(rdram, m, motion::kCornerVSpeed, k) - step * gravity;
        set_corner_f(rdram, m, motion::kCornerVSpeed, k, vs);
        old[k] = corner_f(rdram, m, motion::kCornerHeight, k);
        set_corner_f(rdram, m, motion::kCornerHeight, k, old[k] + vs);
    }
    // Cleared up front because the flat case below returns without writing the angles.
    kiln::write16(rdram, m + motion::kGroundPitch, 0);
    kiln::write16(rdram, m + motion::kGroundRoll, 0);
    CornerGround g{rdram, ctx, frame.base() + kHitsAt, frame.base() + kCornersAt};
    g.query(index);
    // Only the four corner bits are rebuilt; the others are carried over.
    uint16_t now = bits & static_cast<uint16_t>(~0xFu);
    g.corners_of(index);
    const float level = kiln::readf32(rdram, m + motion::kGroundLevel);
    const float landing = kiln::readf32(rdram, m + motion::kLandingFactor);
    bool flat = true;
    std::array<float, 4> h{};
    for (uint32_t k = 0; k < 4; ++k) {
        const float ground = g.ground(k, level);
        h[k] = corner_f(rdram, m, motion::kCornerHeight, k);
        // A corner exactly at ground height is not counted as touching; it has to have sunk below
        // it.
        if (h[k] < ground) {
            h[k] = ground;
            set_corner_f(rdram, m, motion::kCornerHeight, k, ground);
            // Measured from the height before this step. Ground at or above it pushes the corner:
            // a rise of 4 with landing factor 0.5 and step 2 gives speed 4 x 0.5 / 2 = 1.
            // Otherwise the corner fell onto the ground and its new speed is scaled by the image's
            // factor.
            const float dv = ground - old[k];
            const float vs = dv >= 0.0f
                                 ? dv * landing / step
                                 : corner_f(rdram, m, motion::kCornerVSpeed, k) * kiln::readf32(rdram, kFallingLanding);
            set_corner_f(rdram, m, motion::kCornerVSpeed, k, vs);
            now = static_cast<uint16_t>(now | (1u << k));
        }
        // An exact comparison works because a corner stopped at the level holds a copy of that
        // same value. A corner still in the air also counts as not flat.
        if (h[k] != level) flat = false;
    }
    kiln::write16(rdram, m + motion::kGroundBits, now);
    if (flat) {
        kiln::writef32(rdram, zp, level);
        return;
    }
    const Tilt t = tilt_of(rdram, ctx, h, box_of(rdram, index));
    kiln::write16(rdram, m + motion::kGroundPitch, t.pitch);
    kiln::write16(rdram, m + motion::kGroundRoll, t.roll);
    kiln::writef32(rdram, zp, (h[0] + h[1] + h[2] + h[3]) / kiln::readf32(rdram, kCornerMeanDivisor));
}

// Puts the corners on the ground at once, with no gravity and no landing speed. Pitch, roll and
// the entity's own height are left to the caller.
[[gnu::noinline, gnu::noipa]] void ground_contact_snap(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t index = kiln::arg_u32(ctx, 1) & 0xFFFF;
    kiln::StackFrame frame(ctx, kCornerFrame);
    CornerGround g{rdram, ctx, frame.base() + kHitsAt, frame.base() + kCornersAt};
    g.query(index);
    // The contact bits are cleared and not set again, although every corner now stands on the
    // ground.
    kiln::write16(rdram, m + motion::kGroundBits,
                  static_cast<uint16_t>(kiln::read16(rdram, m + motion::kGroundBits) & ~0xFu));
    g.corners_of(index);
    const float level = kiln::readf32(rdram, m + motion::kGroundLevel);
    for (uint32_t k = 0; k < 4; ++k) {
        set_corner_f(rdram, m, motion::kCornerHeight, k, g.ground(k, level));
        set_corner_f(rdram, m, motion::kCornerVSpeed, k, 0.0f);
    }
}

// Takes the highest surface of all hits at the point, unlike CornerGround::ground, where the first
// hit that holds the corner decides.
[[gnu::noinline, gnu::noipa]] void surface_height_at(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t cell = kiln::arg_u32(ctx, 1) & 0xFFFF;
    kiln::StackFrame frame(ctx, kCornerFrame);
    const uint32_t hits = frame.base() + kHitsAt;
    float best = kiln::readf32(rdram, kSearchStart);
    const uint32_t n = call_at_u32(rdram, ctx, kCellPointQuery, {p, kSurfaceKindMask, cell, hits, 0});
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t e = kiln::read16(rdram, hits + kContactSize * i + contact::kEntity);
        // An entity without a surface enters the comparison as height 0.
        const float h = height_by_kind(rdram, ctx, e, p).h;
        if (h > best) best = h;
    }
    // A result still equal to the image's marker for no surface is returned as 0.
    kiln::ret_f32(ctx, best == kiln::readf32(rdram, kNoSurface) ? 0.0f : best);
}

[[gnu::noinline, gnu::noipa]] void ground_pose_at_entity(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t index = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t pitch = kiln::arg_u32(ctx, 1);
    const uint32_t roll = kiln::arg_u32(ctx, 2);
    // The frame ends where the contacts would start, since the routine called for each corner
    // makes its own frame for them.
    kiln::StackFrame frame(ctx, kHitsAt);
    const uint32_t corners = frame.base() + kCornersAt;
    kiln::write16(rdram, pitch, 0);
    kiln::write16(rdram, roll, 0);
    call_at(rdram, ctx, kShapeCornersRotate, {entity_at(index), corners});
    const uint16_t cell = kiln::read16(rdram, entity_at(index) + entity::kCell);
    std::array<float, 4> h{};
    // Each corner is looked up in the entity's own cell, even when the corner lies beyond that
    // cell's edge.
    for (uint32_t k = 0; k < 4; ++k) h[k] = call_at_f32(rdram, ctx, kSurfaceHeightAt, {corners + 8 * k, cell});
    const Tilt t = tilt_of(rdram, ctx, h, box_of(rdram, index));
    kiln::write16(rdram, pitch, t.pitch);
    kiln::write16(rdram, roll, t.roll);
    kiln::ret_f32(ctx, (h[0] + h[1] + h[2] + h[3]) / kiln::readf32(rdram, kPoseMeanDivisor));
}

// Height of a box with a flat middle and a sloped rim: inside the rim it is the full top, and
// within it the height falls in proportion to the distance from the nearest edge.
[[gnu::noinline, gnu::noipa]] void sloped_box_height(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t index = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const Box b = box_of(rdram, index);
    const Vec2 l = local_point(rdram, ctx, b, p);
    const float top = flat_top(b);
    const auto wx = static_cast<uint16_t>(b.xmax - b.xmin);
    const auto wy = static_cast<uint16_t>(b.ymax - b.ymin);
    // The rim is a share of half the longer side and has the same width on all four sides.
    const uint16_t ext = wx > wy ? wx : wy;
    const uint32_t rim =
        float_to_unsigned_at(rdram, static_cast<float>(ext >> 1) * kiln::readf32(rdram, kRimShare), kRimBound);
    auto bound = [&](int32_t v) { return static_cast<float>(static_cast<int16_t>(v)); };
    const auto ri = static_cast<int32_t>(rim);
    // Bits 1 and 2 mark the low and high x rim, 4 and 8 the low and high y rim. The else branches
    // keep both bits of one axis from being set together; where the rims overlap, the low side
    // wins.
    uint32_t region = 0;
    if (l.x < bound(b.xmin + ri)) {
        region |= 1;
    } else if (l.x > bound(b.xmax - ri)) {
        region |= 2;
    }
    if (l.y < bound(b.ymin + ri)) {
        region |= 4;
    } else if (l.y > bound(b.ymax - ri)) {
        region |= 8;
    }
    const float to_low_x = l.x - static_cast<float>(b.xmin);
    const float to_high_x = static_cast<float>(b.xmax) - l.x;
    const float to_low_y = l.y - static_cast<float>(b.ymin);
    const float to_high_y = static_cast<float>(b.ymax) - l.y;
    // At a corner of the rim the nearer edge decides; equal distances give the y edge.
    switch (region) {
        case 5:
            // For example, 3 from the low x edge and 8 from the low y edge makes it region 1,
            // measured from x.
            region = to_low_x < to_low_y ? 1 : 4;
            break;
        case 6:
            region = to_high_x < to_low_y ? 2 : 4;
            break;
        case 9:
            region = to_low_x < to_high_y ? 1 : 8;
            break;
        case 10:
            region = to_high_x < to_high_y ? 2 : 8;
            break;
        default:
            break;
    }
    const auto width = static_cast<float>(rim);
    float h = top;
    switch (region) {
        case 1:
            // The top already includes the box's z, so the slope starts from height 0 at the edge,
            // not from z. With a top of 60 and a rim of 20, a point 5 inside the edge is at 60 x 5
            // / 20 = 15.
            h = top * to_low_x / width;
            break;
        case 2:
            h = top * to_high_x / width;
            break;
        case 4:
            h = top * to_low_y / width;
            break;
        case 8:
            h = top * to_high_y / width;
            break;
        default:
            break;
    }
    kiln::ret_f32(ctx, h);
}

// Writes the two ends of one side of the box, widened by the margin, to pa and pb.
[[gnu::noinline, gnu::noipa]] void footprint_side_segment(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t index = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t side = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const auto margin = static_cast<int32_t>(kiln::arg_u32(ctx, 2) & 0xFFFF);
    const uint32_t pa = kiln::arg_u32(ctx, 3);
    const uint32_t pb = kiln::stack_arg_u32(rdram, ctx, 4);
    // A bad entity index or side returns 1 and leaves both output points as they were.
    if (index >= kCellEntityCount || side < 1 || side > 4) return kiln::ret_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    const Box b = box_of(rdram, index);
    const int32_t x0 = b.xmin - margin, x1 = b.xmax + margin, y0 = b.ymin - margin, y1 = b.ymax + margin;
    struct Pair {
        int32_t ax, ay, bx, by;
    };
    // Sides 1 and 2 are the high and low y edges, 3 and 4 the high and low x edges. Taken in the
    // order 1, 3, 2, 4, each starts where the last one ended, so the directions go round the box
    // one way.
    const Pair sides[4] = {{x0, y1, x1, y1}, {x1, y0, x0, y0}, {x1, y1, x1, y0}, {x0, y0, x0, y1}};
    const Pair& s = sides[side - 1];
    auto world = [&](int32_t lx, int32_t ly) -> Vec2 {
        const auto fx = static_cast<float>(lx), fy = static_cast<float>(ly);
        // With heading 0 the offsets are only moved to the box's position, without the table
        // lookups.
        if (b.heading == 0) return {fx + static_cast<float>(b.x), fy + static_cast<float>(b.y)};
        const float sn = call_at_f32(rdram, ctx, kSinLookup, {b.heading});
        const float cs = call_at_f32(rdram, ctx, kCosLookup, {b.heading});
        // A positive heading turns from y toward x: with sine 1 and cosine 0 the offset (0, 1)
        // becomes (1, 0).
        return {cs * fx + sn * fy + static_cast<float>(b.x), -sn * fx + cs * fy + static_cast<float>(b.y)};
    };
    write_vec2(rdram, pa, world(s.ax, s.ay));
    write_vec2(rdram, pb, world(s.bx, s.by));
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
