/*
 * Tests points, boxes and line segments against an entity's turned ground rectangle, working on
 * records in emulated memory. Offsets are turned into a box's own frame and compared there with
 * its unturned extents, while directions are written in world coordinates. entity_box_contact
 * builds on entity_box_separated, which uses shape_corners_rotate; segment_box_entry_3d builds on
 * segment_box_entry, which leaves segments without length to entity_box_contains_point. These
 * inner calls go through call_at and its variants. The side codes are shared: 1 high y, 2 low y, 3
 * high x, 4 low x, 5 top, 6 bottom, 7 start inside.
 */
#include "world/footprint.hpp"

#include <algorithm>
#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/trig.hpp"
#include "system/vec.hpp"
#include "system/vector.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Constants of the game image.
constexpr uint32_t kPushUnitCos = 0x80073074;      // cosine for heading 0 in the push direction
constexpr uint32_t kPointInsideDirY = 0x80073078;  // direction y of a zero-length segment inside
constexpr uint32_t kEntryUnitCos = 0x8007307C;     // cosine for heading 0 in the segment entry
constexpr uint32_t kStartInsideDirY = 0x80073080;  // direction y of a segment that starts inside
constexpr uint32_t kPointInsideDirZ = 0x80073084;  // direction z of a zero-length segment inside, with heights
constexpr uint32_t kTopDirZ = 0x80073088;
constexpr uint32_t kBottomDirZ = 0x8007308C;

// The corners computed by entity_box_separated follow directly after this room, so the entity
// fields used in the temporary record must lie below 0x28.
constexpr uint32_t kRecordRoom = 0x28;  // a temporary record on the stack

// A copy of a record's 16-bit fields, widened so that sums such as z + zmax cannot wrap. The
// extents are relative to the position and unturned; a heading of 0x4000 is a quarter turn.
struct Box {
    int32_t x, y, z, xmin, xmax, ymin, ymax, zmin, zmax;
    uint16_t heading;
};

// Takes an address rather than an index so that it can also read the temporary record of
// entity_box_separated. The list below must follow the member order of Box.
Box box_at(const uint8_t* rdram, uint32_t a) {
    auto s = [&](uint32_t off) { return static_cast<int32_t>(kiln::reads16(rdram, a + off)); };
    return {s(entity::kX),    s(entity::kY),
            s(entity::kZ),    s(entity::kXMin),
            s(entity::kXMax), s(entity::kYMin),
            s(entity::kYMax), s(entity::kZMin),
            s(entity::kZMax), kiln::read16(rdram, a + entity::kHeading)};
}

// The sine comes first, and the brace initialisers below rely on that order.
struct SinCos {
    float s, c;
};

SinCos sin_cos(uint8_t* rdram, RegisterContext* ctx, uint16_t heading) {
    const float s = call_at_f32(rdram, ctx, kSinLookup, {heading});
    const float c = call_at_f32(rdram, ctx, kCosLookup, {heading});
    return {s, c};
}

// Outward directions of the faces in world coordinates.
Vec2 low_x(SinCos t) { return {-t.c, t.s}; }
// A local direction (u, w) becomes (c*u + s*w, c*w - s*u) in the world, the inverse of local_of.
// At 0x4000, with s = 1 and c = 0, the high-x face looks along (0, -1).
Vec2 high_x(SinCos t) { return {t.c, -t.s}; }
Vec2 low_y(SinCos t) { return {-t.s, -t.c}; }
Vec2 high_y(SinCos t) { return {t.s, t.c}; }

// Local coordinates of a world offset, exact at the quarter turns.
Vec2 local_of(uint8_t* rdram, RegisterContext* ctx, float dx, float dy, uint16_t heading) {
    // The quarter cases only swap and negate, so a whole offset stays whole and a point on an edge
    // stays exactly on it. At 0x4000 the offset (0, -100) becomes (100, 0).
    switch (heading) {
        case 0:
            return {dx, dy};
        case 0x4000:
            return {-dy, dx};
        case 0x8000:
            return {-dx, -dy};
        case 0xC000:
            return {dy, -dx};
        default: {
            const SinCos t = sin_cos(rdram, ctx, heading);
            return {t.c * dx - t.s * dy, t.s * dx + t.c * dy};
        }
    }
}

// Adds a face direction; n counts them so that a corner's sum can be normalised.
struct Push {
    Vec2 v{0.0f, 0.0f};
    int n = 0;
    // Keeps the code added last. Callers add x faces before y faces, so at a corner the y face's
    // code is the one reported; 0 means that no face was added.
    uint16_t side = 0;
    void add(Vec2 d, uint16_t code) {
        v.x += d.x;
        v.y += d.y;
        ++n;
        side = code;
    }
};

// A single face direction already has unit length. Two perpendicular ones sum to a length of about
// 1.41, so only a corner is normalised, in place at out. With no face added, (0, 0) is written.
void finish_push(uint8_t* rdram, RegisterContext* ctx, uint32_t out, const Push& p) {
    write_vec2(rdram, out, p.v);
    if (p.n > 1) call_at(rdram, ctx, kVec2Normalize, {out});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void vec2_rotate_exact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = kiln::arg_u32(ctx, 0);
    const auto a = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t dst = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const Vec2 v = read_vec2(rdram, src);
    // Both components have been read before these writes, so dst may be the same address as src
    // here. Negation can produce -0.0: (1, 0) turned by 0x4000 gives (-0, 1).
    switch (a) {
        case 0:
            return write_vec2(rdram, dst, v);
        case 0x4000:
            return write_vec2(rdram, dst, {-v.y, v.x});
        case 0x8000:
            return write_vec2(rdram, dst, {-v.x, -v.y});
        case 0xC000:
            return write_vec2(rdram, dst, {v.y, -v.x});
        default:
            break;
    }
    const SinCos t = sin_cos(rdram, ctx, a);
    kiln::writef32(rdram, dst, t.c * v.x - t.s * v.y);
    // The second component reads the source after the first is written, as the console did.
    const Vec2 again = read_vec2(rdram, src);
    kiln::writef32(rdram, dst + 4, t.s * again.x + t.c * again.y);
}

[[gnu::noinline, gnu::noipa]] void entity_box_contains_point(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low 16 bits count, read as signed, so callers can pass a negative coordinate
    // through uint16_t: 0xFFFF means -1.
    const int32_t px = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    const int32_t py = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t e = kiln::arg_u32(ctx, 2) & 0xFFFF;
    kiln::StackFrame frame(ctx, 0x20);
    const Box b = box_at(rdram, entity_at(e));
    const Vec2 l = local_of(rdram, ctx, static_cast<float>(px - b.x), static_cast<float>(py - b.y), b.heading);
    // Both bounds are included. With xmax = 100, a local x of 100 is inside and 101 is not.
    const bool inside = static_cast<float>(b.xmin) <= l.x && l.x <= static_cast<float>(b.xmax) &&
                        static_cast<float>(b.ymin) <= l.y && l.y <= static_cast<float>(b.ymax);
    kiln::ret_u32(ctx, inside ? 1 : 0);
}

// Sums the directions of the faces the point lies on or beyond. Unlike entity_box_contact it
// reports no side code and counts a point exactly on an edge as beyond that face.
[[gnu::noinline, gnu::noipa]] void entity_box_push_dir(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t px = static_cast<int16_t>(kiln::arg_u32(ctx, 0));
    const int32_t py = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t e = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t out = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x28);
    const Box b = box_at(rdram, entity_at(e));
    const Vec2 l = local_of(rdram, ctx, static_cast<float>(px - b.x), static_cast<float>(py - b.y), b.heading);
    // Heading 0 needs no lookup: the sine is 0 and the cosine is read from the game image.
    const SinCos t = b.heading == 0 ? SinCos{0.0f, kiln::readf32(rdram, kPushUnitCos)} : sin_cos(rdram, ctx, b.heading);
    int32_t wx = static_cast<int16_t>(b.xmax - b.xmin);
    int32_t wy = static_cast<int16_t>(b.ymax - b.ymin);
    // A face takes part only if it is at least 2 long; wy is the length of the x faces and wx that
    // of the y faces. A box of 1 by 1000 therefore gets no y face in the tests that follow. If
    // both were too short no face could take part, so both are raised to the limit.
    if (wx < 2 && wy < 2) wx = wy = 2;
    Push p;
    if (wy >= 2) {
        if (l.x <= static_cast<float>(b.xmin)) {
            p.add(low_x(t), 4);
        } else if (l.x >= static_cast<float>(b.xmax)) {
            p.add(high_x(t), 3);
        }
    }
    if (wx >= 2) {
        if (l.y <= static_cast<float>(b.ymin)) {
            p.add(low_y(t), 2);
        } else if (l.y >= static_cast<float>(b.ymax)) {
            p.add(high_y(t), 1);
        }
    }
    // Reached when the point lies strictly between the extents, or beyond nothing but a face that
    // is too short to count.
    if (p.v.x == 0.0f && p.v.y == 0.0f) {
        const auto hx = static_cast<float>((b.xmax - b.xmin) >> 1);
        const auto hy = static_cast<float>((b.ymax - b.ymin) >> 1);
        if (l.x < hx) {
            p.add(low_x(t), 4);
        } else if (l.x > hx) {
            p.add(high_x(t), 3);
        }
        if (l.y < hy) {
            p.add(low_y(t), 2);
        } else if (l.y > hy) {
            p.add(high_y(t), 1);
        }
    }
    finish_push(rdram, ctx, out, p);
}

// Takes the address of a record and writes four corners, 32 bytes, in order round the outline
// starting at (xmin, ymin).
[[gnu::noinline, gnu::noipa]] void shape_corners_rotate(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const Box b = box_at(rdram, r);
    const SinCos t = sin_cos(rdram, ctx, b.heading);
    const std::array<std::array<int32_t, 2>, 4> corners = {
        {{b.xmin, b.ymin}, {b.xmin, b.ymax}, {b.xmax, b.ymax}, {b.xmax, b.ymin}}};
    for (uint32_t i = 0; i < 4; ++i) {
        const auto u = static_cast<float>(corners[i][0]);
        const auto w = static_cast<float>(corners[i][1]);
        // This turns from local to world and adds the position. With s = 1 and c = 0 the local
        // point (100, 0) lands at (x, y - 100).
        kiln::writef32(rdram, out + 8 * i, static_cast<float>(b.x) + t.c * u + t.s * w);
        kiln::writef32(rdram, out + 8 * i + 4, static_cast<float>(b.y) - t.s * u + t.c * w);
    }
}

// Looks for a gap along the two axes of the first box only, by comparing the bounds of the second
// box's corners with the first one's extents. A result of 0 does not yet prove contact; the call
// with the boxes swapped must give 0 too.
[[gnu::noinline, gnu::noipa]] void entity_box_separated(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a_addr = kiln::arg_u32(ctx, 0);
    const uint32_t b_addr = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18 + kRecordRoom + 0x20);
    const uint32_t temp = frame.base() + 0x18;
    const uint32_t corners = temp + kRecordRoom;
    const Box a = box_at(rdram, a_addr);
    const Box b = box_at(rdram, b_addr);
    const SinCos t = sin_cos(rdram, ctx, a.heading);
    const auto dx = static_cast<float>(b.x - a.x);
    const auto dy = static_cast<float>(b.y - a.y);
    // This record is b as seen from a. The height fields stay unset: box_at loads them, but
    // shape_corners_rotate does not use them.
    const EntityView tv{{rdram, temp}};
    tv.set_s16(entity::kX, static_cast<int16_t>(kiln::trunc_w(t.c * dx - t.s * dy)));
    tv.set_s16(entity::kY, static_cast<int16_t>(kiln::trunc_w(t.s * dx + t.c * dy)));
    // The difference wraps in 16 bits as an angle should: 0x1000 - 0xF000 gives 0x2000.
    tv.set_u16(entity::kHeading, static_cast<uint16_t>(b.heading - a.heading));
    tv.set_s16(entity::kXMin, b.xmin);
    tv.set_s16(entity::kXMax, b.xmax);
    tv.set_s16(entity::kYMin, b.ymin);
    tv.set_s16(entity::kYMax, b.ymax);
    call_at(rdram, ctx, kShapeCornersRotate, {temp, corners});
    float umin = kiln::readf32(rdram, corners), umax = umin;
    float wmin = kiln::readf32(rdram, corners + 4), wmax = wmin;
    for (uint32_t i = 1; i < 4; ++i) {
        const Vec2 p = read_vec2(rdram, corners + 8 * i);
        umin = std::min(umin, p.x), umax = std::max(umax, p.x);
        wmin = std::min(wmin, p.y), wmax = std::max(wmax, p.y);
    }
    // The comparisons are strict, so ranges sharing an end point are not apart. Two unturned boxes
    // with half width 100 at x 1000 and 1200 give umin = 100 against xmax = 100 and count as
    // touching.
    const bool apart = umin > static_cast<float>(a.xmax) || umax < static_cast<float>(a.xmin) ||
                       wmin > static_cast<float>(a.ymax) || wmax < static_cast<float>(a.ymin);
    kiln::ret_u32(ctx, apart ? 1 : 0);
}

// Returns 1 for boxes that touch or overlap, with the direction that moves a away from b and the
// side of b that a is on. When it returns 0, neither output is written.
[[gnu::noinline, gnu::noipa]] void entity_box_contact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a_index = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t b_index = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t dir = kiln::arg_u32(ctx, 2);
    const uint32_t side = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t a_addr = entity_at(a_index);
    const uint32_t b_addr = entity_at(b_index);
    // Both orders are asked because one call covers only the axes of its first box; a gap found by
    // either is enough.
    if (call_at_u32(rdram, ctx, kEntityBoxSeparated, {a_addr, b_addr}) != 0 ||
        call_at_u32(rdram, ctx, kEntityBoxSeparated, {b_addr, a_addr}) != 0) {
        return kiln::ret_u32(ctx, 0);
    }
    const Box a = box_at(rdram, a_addr);
    const Box b = box_at(rdram, b_addr);
    const SinCos t = sin_cos(rdram, ctx, b.heading);
    const auto dx = static_cast<float>(a.x - b.x);
    const auto dy = static_cast<float>(a.y - b.y);
    // Only a's position in b's frame chooses the face, not a's extents. A position of (-200, -200)
    // against extents of 100 each way adds low x and low y, giving side 2 and a diagonal
    // direction.
    const int32_t u = static_cast<int16_t>(kiln::trunc_w(t.c * dx - t.s * dy));
    const int32_t w = static_cast<int16_t>(kiln::trunc_w(t.s * dx + t.c * dy));
    Push p;
    if (u < b.xmin) {
        p.add(low_x(t), 4);
    } else if (u > b.xmax) {
        p.add(high_x(t), 3);
    }
    if (w < b.ymin) {
        p.add(low_y(t), 2);
    } else if (w > b.ymax) {
        p.add(high_y(t), 1);
    }
    if (p.v.x == 0.0f && p.v.y == 0.0f) {
        // The half-sizes, not the box centre: boxes whose extents are not centred push as the console did.
        const int32_t hx = (b.xmax - b.xmin) >> 1;
        const int32_t hy = (b.ymax - b.ymin) >> 1;
        if (u < hx) {
            p.add(low_x(t), 4);
        } else if (u > hx) {
            p.add(high_x(t), 3);
        }
        if (w < hy) {
            p.add(low_y(t), 2);
        } else if (w > hy) {
            p.add(high_y(t), 1);
        }
    }
    // A position equal to both half-sizes adds no face: the side is then 0 and the direction (0,
    // 0), but the result is still 1.
    kiln::write16(rdram, side, p.side);
    finish_push(rdram, ctx, dir, p);
    kiln::ret_u32(ctx, 1);
}

// Finds where the ground path from P to Q enters the box and through which face. The point and
// direction are written only when the result is not 0.
[[gnu::noinline, gnu::noipa]] void segment_box_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p_addr = kiln::arg_u32(ctx, 0);
    const uint32_t q_addr = kiln::arg_u32(ctx, 1);
    const uint32_t e = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t point = kiln::arg_u32(ctx, 3);
    const uint32_t dir = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    const Vec2 P = read_vec2(rdram, p_addr);
    const Vec2 Q = read_vec2(rdram, q_addr);
    const Vec2 d{Q.x - P.x, Q.y - P.y};
    const Box b = box_at(rdram, entity_at(e));
    // Without length there is no crossing to solve, so containment decides. It is tested on
    // coordinates cut to whole units, while the point written keeps its fractions.
    if (d.x == 0.0f && d.y == 0.0f) {
        const uint32_t px = static_cast<uint16_t>(kiln::trunc_w(P.x));
        const uint32_t py = static_cast<uint16_t>(kiln::trunc_w(P.y));
        if (call_at_u32(rdram, ctx, kEntityBoxContainsPoint, {px, py, e}) == 0) return kiln::ret_u32(ctx, 0);
        write_vec2(rdram, point, P);
        write_vec2(rdram, dir, {0.0f, kiln::readf32(rdram, kPointInsideDirY)});
        return kiln::ret_u32(ctx, 7);
    }
    SinCos t{0.0f, 0.0f};
    // S, D and E are the start, the step and the end in the box's frame. Turning does not change
    // how far along the segment a crossing lies, so a fraction found here also holds for the world
    // segment.
    Vec2 S{P.x - static_cast<float>(b.x), P.y - static_cast<float>(b.y)};
    Vec2 D = d;
    if (b.heading == 0) {
        t = {0.0f, kiln::readf32(rdram, kEntryUnitCos)};
    } else {
        t = sin_cos(rdram, ctx, b.heading);
        S = {t.c * S.x - t.s * S.y, t.s * S.x + t.c * S.y};
        D = {t.c * d.x - t.s * d.y, t.s * d.x + t.c * d.y};
    }
    const Vec2 E{S.x + D.x, S.y + D.y};
    const auto xmin = static_cast<float>(b.xmin), xmax = static_cast<float>(b.xmax);
    const auto ymin = static_cast<float>(b.ymin), ymax = static_cast<float>(b.ymax);
    // Returns true so that the face tests can chain it after their range check. The point comes
    // from the world values P and d, so nothing has to be turned back.
    auto hit = [&](float tt, Vec2 face, uint32_t code) {
        write_vec2(rdram, point, {P.x + tt * d.x, P.y + tt * d.y});
        write_vec2(rdram, dir, face);
        kiln::ret_u32(ctx, code);
        return true;
    };
    // A face across the w axis at `at`: entered when u there lies within the x extents.
    auto w_face = [&](float at, Vec2 face, uint32_t code) {
        // D.y is not 0 here: the callers have made sure that the start is beyond this face and the
        // end is not.
        const float tt = (at - S.y) / D.y;
        const float u = S.x + tt * D.x;
        return xmin <= u && u <= xmax && hit(tt, face, code);
    };
    auto u_face = [&](float at, Vec2 face, uint32_t code) {
        const float tt = (at - S.x) / D.x;
        const float w = S.y + tt * D.y;
        return ymin <= w && w <= ymax && hit(tt, face, code);
    };
    auto miss = [&] { kiln::ret_u32(ctx, 0); };
    // An end still beyond the same face is rejected first, which also keeps the divisors from
    // being 0. Beyond a corner the y face is tried before the x face. With extents of 100 each
    // way, a start of (-200, 200) and a step of (400, -200), y = 100 is reached at 0.5, where x is
    // 0: code 1.
    if (S.x < xmin || S.x > xmax) {
        const bool low = S.x < xmin;
        if (low ? E.x < xmin : E.x > xmax) return miss();
        if (S.y > ymax) {
            if (E.y > ymax) return miss();
            if (w_face(ymax, high_y(t), 1)) return;
        }
        if (S.y < ymin) {
            if (E.y < ymin) return miss();
            if (w_face(ymin, low_y(t), 2)) return;
        }
        if (low ? u_face(xmin, low_x(t), 4) : u_face(xmax, high_x(t), 3)) return;
        return miss();
    }
    // x starts within the extents, so only a y face can be the entry. A straight path that leaves
    // the x range before reaching that face cannot come back.
    if (S.y < ymin) {
        if (E.y < ymin || !w_face(ymin, low_y(t), 2)) miss();
        return;
    }
    if (S.y > ymax) {
        if (E.y > ymax || !w_face(ymax, high_y(t), 1)) miss();
        return;
    }
    // The start is inside or on an edge, wherever the segment ends.
    write_vec2(rdram, point, P);
    write_vec2(rdram, dir, {0.0f, kiln::readf32(rdram, kStartInsideDirY)});
    kiln::ret_u32(ctx, 7);
}

// Adds the height range to segment_box_entry. A result of 0 does not mean that the outputs are
// untouched: the flat routine may have filled them before the heights ruled the hit out.
[[gnu::noinline, gnu::noipa]] void segment_box_entry_3d(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p_addr = kiln::arg_u32(ctx, 0);
    const uint32_t q_addr = kiln::arg_u32(ctx, 1);
    const uint32_t e = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t point = kiln::arg_u32(ctx, 3);
    const uint32_t dir = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    // The flat routine writes only x and y of the direction, so z is cleared here for hits on the
    // side faces.
    kiln::writef32(rdram, dir + 8, 0.0f);
    const float px = kiln::readf32(rdram, p_addr), py = kiln::readf32(rdram, p_addr + 4);
    const float pz = kiln::readf32(rdram, p_addr + 8);
    const float qx = kiln::readf32(rdram, q_addr), qy = kiln::readf32(rdram, q_addr + 4);
    const float qz = kiln::readf32(rdram, q_addr + 8);
    const Box b = box_at(rdram, entity_at(e));
    const int32_t bottom = b.z + b.zmin;
    const int32_t top = b.z + b.zmax;
    if (px == qx && py == qy && pz == qz) {
        const int32_t z = static_cast<int16_t>(kiln::trunc_w(pz));
        const uint32_t ix = static_cast<uint16_t>(kiln::trunc_w(px));
        const uint32_t iy = static_cast<uint16_t>(kiln::trunc_w(py));
        if (bottom <= z && z <= top && call_at_u32(rdram, ctx, kEntityBoxContainsPoint, {ix, iy, e}) != 0) {
            kiln::writef32(rdram, point, px);
            kiln::writef32(rdram, point + 4, py);
            kiln::writef32(rdram, point + 8, pz);
            write_vec2(rdram, dir, {0.0f, 0.0f});
            kiln::writef32(rdram, dir + 8, kiln::readf32(rdram, kPointInsideDirZ));
            return kiln::ret_u32(ctx, 7);
        }
        return kiln::ret_u32(ctx, 0);
    }
    const auto ftop = static_cast<float>(top), fbottom = static_cast<float>(bottom);
    // Both ends above the top or both below the bottom cannot meet the box; an end exactly level
    // with either goes on.
    if ((ftop < pz && ftop < qz) || (pz < fbottom && qz < fbottom)) return kiln::ret_u32(ctx, 0);
    const uint32_t code = call_at_u32(rdram, ctx, kSegmentBoxEntry, {p_addr, q_addr, e, point, dir});
    if (code == 0) return kiln::ret_u32(ctx, 0);
    const float hx0 = kiln::readf32(rdram, point);
    // The height at the flat entry, from the share of x covered. Both differences are start minus
    // end, so their signs cancel. From x 800, height 80 to x 1200, height 20 with the entry at
    // 900: 80 + 100 / -400 * 60 = 65.
    const float hz = px != qx ? pz + (hx0 - px) / (px - qx) * (pz - qz) : pz;
    if (fbottom <= hz && hz <= ftop) {
        kiln::writef32(rdram, point + 8, hz);
        return kiln::ret_u32(ctx, code);
    }
    // The path crosses the side above or below the box, so only the top or bottom can still be the
    // entry. Here k is the negated fraction: with the top at 50 the same segment gives -30 / 60 =
    // -0.5, and 800 + -0.5 * -400 = 1000.
    const bool through_top = hz > ftop;
    const float plane = through_top ? ftop : fbottom;
    float hx = px, hy = py;
    if (pz != qz) {
        const float k = (plane - pz) / (pz - qz);
        hx = px + k * (px - qx);
        hy = py + k * (py - qy);
    }
    // The unturned extents, bounds excluded, as the console tested the cap.
    if (static_cast<float>(b.x + b.xmin) < hx && hx < static_cast<float>(b.x + b.xmax) &&
        static_cast<float>(b.y + b.ymin) < hy && hy < static_cast<float>(b.y + b.ymax)) {
        kiln::writef32(rdram, point, hx);
        kiln::writef32(rdram, point + 4, hy);
        kiln::writef32(rdram, point + 8, hz);
        write_vec2(rdram, dir, {0.0f, 0.0f});
        kiln::writef32(rdram, dir + 8, kiln::readf32(rdram, through_top ? kTopDirZ : kBottomDirZ));
        return kiln::ret_u32(ctx, through_top ? 5 : 6);
    }
    // The plane was crossed outside the extents, for instance by a path that climbs past the top
    // before it reaches the box. With the box from x 900 to 1100 and its top at 50, going from x
    // 800, height 40 to x 1200, height 120 passes the top at x 850.
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
