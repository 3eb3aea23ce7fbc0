/*
 * Decides which rectangles of the level a view can see past its occluders. Each view has a row of
 * 100 columns at three levels, and an entry holds the nearest depth stored so far with the id of
 * the occluder that gave it. A rectangle is reduced to the one or two edges facing the eye, and an
 * edge to a span of columns with a depth at both ends. That span is then either written into the
 * columns or compared with them. The columns must be cleared, then filled with occluders, before
 * visibility is asked.
 */
#include "views/occlusion.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "views/views.hpp"

namespace game {

namespace {

constexpr uint32_t kClearDepth = 0x80072DC0;
constexpr uint32_t kEmptyDepth = 0x80072E7C;
constexpr uint32_t kMidpointDivisor = 0x80072E80;

// Columns of an end inside the wedge: col = add + (B x mul / div) / A.
struct ColumnRule {
    // These are addresses of floats in the game image, not the values; column_of reads them.
    uint32_t mul, div, add;
};
constexpr ColumnRule kBothInside{0x80072E08, 0x80072E0C, 0x80072E10};
constexpr ColumnRule kFirstLeavesLeft{0x80072E14, 0x80072E18, 0x80072E1C};
constexpr ColumnRule kFirstFromMirrorLeft{0x80072E20, 0x80072E24, 0x80072E28};
constexpr ColumnRule kFirstFromMirrorRight{0x80072E2C, 0x80072E30, 0x80072E5C};
constexpr ColumnRule kFirstLeavesRight{0x80072E34, 0x80072E38, 0x80072E5C};
constexpr ColumnRule kSecondEntersLeft{0x80072E3C, 0x80072E40, 0x80072E44};
constexpr ColumnRule kSecondFromMirrorLeft{0x80072E48, 0x80072E4C, 0x80072E50};
constexpr ColumnRule kSecondFromMirrorRight{0x80072E54, 0x80072E58, 0x80072E5C};
constexpr ColumnRule kSecondEntersRight{0x80072E64, 0x80072E68, 0x80072E6C};
constexpr uint32_t kLastColumnFirstInside = 0x80072E60;
constexpr uint32_t kLastColumnSecondInside = 0x80072E70;
constexpr uint32_t kLastColumnAcross = 0x80072E74;
constexpr uint32_t kLastColumnFromBehind = 0x80072E78;

constexpr uint32_t kBlockSize = 2400;
constexpr uint32_t kLevelSize = 800;
constexpr int32_t kColumns = 100;
constexpr uint32_t kLevels = 3;
constexpr int32_t kSampleAllFrom = 10;

float rf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

// An entry is an f32 depth followed by a u32 id. View 1, level 2, column 5 is at 2400 + 1600 + 40
// = 4040 bytes. Nothing is checked here, so callers must pass a valid level and a clamped column.
uint32_t entry(uint32_t view, uint32_t level, int32_t column) {
    return kOcclusionColumns + kBlockSize * view + kLevelSize * level + 8 * static_cast<uint32_t>(column);
}
float depth(const uint8_t* rdram, uint32_t view, uint32_t level, int32_t column) {
    return rf(rdram, entry(view, level, column));
}
uint32_t id_at(const uint8_t* rdram, uint32_t view, uint32_t level, int32_t column) {
    return kiln::read32(rdram, entry(view, level, column) + 4);
}
void store(uint8_t* rdram, uint32_t view, uint32_t level, int32_t column, float d, uint32_t id) {
    kiln::writef32(rdram, entry(view, level, column), d);
    kiln::write32(rdram, entry(view, level, column) + 4, id);
}
// Columns come from the image's constants; one outside the block's hundred is kept at its edge.
int32_t clamp_column(int32_t c) { return std::clamp(c, 0, kColumns - 1); }
// Checked before levels - 1 is used as an index, because 0 would wrap.
bool valid_levels(uint32_t levels) { return levels >= 1 && levels <= kLevels; }

// a is measured from the eye along the view direction and serves as the depth; b is the sideways
// offset.
struct End {
    float a, b;
    uint32_t code;
};
End end_of(const uint8_t* rdram, uint32_t v, int16_t x, int16_t y) {
    const float px = static_cast<float>(x) + rf(rdram, v + view::kNegEyeX);
    const float py = static_cast<float>(y) + rf(rdram, v + view::kNegEyeY);
    const float a = rf(rdram, v + view::kDirX) * px + rf(rdram, v + view::kDirY) * py;
    const float b = rf(rdram, v + view::kSideX) * px - rf(rdram, v + view::kSideY) * py;
    // 1 means in front, 2 inside the left edge b = -a, 4 inside the right edge b = a. With a = 10,
    // b = 3 gives 7, inside the wedge; b = 12 gives 3, off the right; b = -12 gives 5, off the
    // left. a = -20, b = 5 gives 0, in the mirrored wedge behind the eye.
    uint32_t code = 0;
    if (a > 0.0f) code |= 1;
    if (a > -b) code |= 2;
    if (a > b) code |= 4;
    return {a, b, code};
}

// Divides by a, so it is used only for an end of code 7, where a is positive.
float column_of(const uint8_t* rdram, const End& e, const ColumnRule& r) {
    return rf(rdram, r.add) + (e.b * rf(rdram, r.mul) / rf(rdram, r.div)) / e.a;
}
int32_t last_column(const uint8_t* rdram, uint32_t addr) { return kiln::trunc_w(rf(rdram, addr)); }

struct Span {
    int32_t c0;
    float d0;
    int32_t c1;
    float d1;
};

bool project(uint8_t* rdram, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t view, Span& s) {
    const uint32_t v = view_at(view);
    const End p1 = end_of(rdram, v, x1, y1), p2 = end_of(rdram, v, x2, y2);
    const uint32_t any = p1.code | p2.code;
    // A bit that neither end has puts the whole segment on the outer side of that line: codes 3
    // and 2 give 3 and are rejected, 3 and 5 give 7 and go on.
    if ((any & 7) != 7) return false;
    // The depths where the segment's line crosses the left edge and the right edge. From (a, b) =
    // (10, -20) to (20, 0), dl = -400 / -30 = 13.3. A case below reads one of them only when its
    // ends lie on different sides of that edge.
    const float dl = (p2.a * p1.b - p1.a * p2.b) / ((p1.a - p2.a) + (p1.b - p2.b));
    const float dr = (p1.a * p2.b - p2.a * p1.b) / ((p1.a - p2.a) + (p2.b - p1.b));
    auto col = [&](const End& e, const ColumnRule& r) { return kiln::trunc_w(column_of(rdram, e, r)); };
    const uint32_t pair = p1.code * 8 + p2.code;
    switch (pair) {
        case 7 * 8 + 7: {
            // Either end may be the left one, so the columns are compared before they are cut to
            // integers.
            const float c1 = column_of(rdram, p1, kBothInside), c2 = column_of(rdram, p2, kBothInside);
            s = c1 < c2 ? Span{kiln::trunc_w(c1), p1.a, kiln::trunc_w(c2), p2.a}
                        : Span{kiln::trunc_w(c2), p2.a, kiln::trunc_w(c1), p1.a};
            return true;
        }
        case 2 * 8 + 5:
        case 5 * 8 + 2:
        case 3 * 8 + 4:
        case 4 * 8 + 3:
            // One end is behind the eye, so the line may cross both edges behind it; a negative dl
            // shows that, and nothing is in view.
            if (dl < 0.0f) return false;
            s = {0, dl, last_column(rdram, kLastColumnFromBehind), dr};
            return true;
        case 3 * 8 + 5:
        case 5 * 8 + 3:
            s = {0, dl, last_column(rdram, kLastColumnAcross), dr};
            return true;
        case 2 * 8 + 7:
        case 3 * 8 + 7:
            // The first end is past the right edge, so the span runs from the second end's column
            // to the last one, with the crossing depth there.
            s = {col(p2, kSecondEntersRight), p2.a, last_column(rdram, kLastColumnSecondInside), dr};
            return true;
        case 4 * 8 + 7:
        case 5 * 8 + 7:
            s = {0, dl, col(p2, kSecondEntersLeft), p2.a};
            return true;
        case 7 * 8 + 2:
        case 7 * 8 + 3:
            s = {col(p1, kFirstLeavesRight), p1.a, last_column(rdram, kLastColumnFirstInside), dr};
            return true;
        case 7 * 8 + 4:
        case 7 * 8 + 5:
            s = {0, dl, col(p1, kFirstLeavesLeft), p1.a};
            return true;
        case 7 * 8 + 0:
            // The other end is in the mirrored wedge, so the line crosses one edge in front of the
            // eye and the other behind it. A positive dl picks the left one.
            s = dl > 0.0f ? Span{0, dl, col(p1, kFirstFromMirrorLeft), p1.a}
                          : Span{col(p1, kFirstFromMirrorRight), p1.a, last_column(rdram, kLastColumnFirstInside), dr};
            return true;
        case 0 * 8 + 7:
            s = dl > 0.0f ? Span{0, dl, col(p2, kSecondFromMirrorLeft), p2.a}
                          : Span{col(p2, kSecondFromMirrorRight), p2.a, last_column(rdram, kLastColumnFirstInside), dr};
            return true;
        default:
            return false;
    }
}

// Writes the span where it is nearer into levels 0 to levels - 1. As an insertion into a level
// also covers the levels below it, the depth in a cleared column never falls from one level to the
// next.
void insert(uint8_t* rdram, Span s, uint32_t levels, uint32_t id, uint32_t view) {
    if (!valid_levels(levels)) return;
    const int32_t c0 = clamp_column(s.c0), c1 = clamp_column(s.c1);
    if (c0 == c1) {
        // Goes from the top level down and stops at the first depth that is not farther, as lower
        // levels are no farther. With depths 20, 60, 90 and d0 = 50, levels 2 and 1 are stored and
        // level 0 is kept.
        for (int32_t j = static_cast<int32_t>(levels) - 1; j >= 0; --j) {
            if (!(s.d0 < depth(rdram, view, j, c0))) break;
            store(rdram, view, j, c0, s.d0, id);
        }
        return;
    }
    bool stored = false;
    uint32_t e0[kLevels] = {}, e1[kLevels] = {};
    for (uint32_t j = 0; j < levels; ++j) {
        if (s.d0 < depth(rdram, view, j, c0)) {
            store(rdram, view, j, c0, s.d0, id);
            stored = true;
        } else {
            e0[j] = id_at(rdram, view, j, c0);
        }
    }
    for (uint32_t j = 0; j < levels; ++j) {
        if (s.d1 < depth(rdram, view, j, c1)) {
            store(rdram, view, j, c1, s.d1, id);
            stored = true;
        } else {
            e1[j] = id_at(rdram, view, j, c1);
        }
    }
    // When neither end was nearer and both ends carry the same id at each level, that occluder is
    // taken to cover the columns between them and the span is dropped.
    if (!stored && std::equal(e0, e0 + levels, e1)) return;
    // Clamped columns that differ come from unclamped ones that differ, so the divisor is not
    // zero. Depth 10 at column 20 and 30 at column 24 give a step of 5 and depths 15, 20 and 25
    // between.
    const float step = (s.d1 - s.d0) / static_cast<float>(s.c1 - s.c0);
    float d = s.d0;
    for (int32_t c = c0 + 1; c < c1; ++c) {
        d = d + step;
        for (int32_t j = static_cast<int32_t>(levels) - 1; j >= 0; --j) {
            if (!(d < depth(rdram, view, j, c))) break;
            store(rdram, view, j, c, d, id);
        }
    }
}

bool visible(const uint8_t* rdram, Span s, uint32_t levels, uint32_t view) {
    // A level count the block does not have neither hides nor is hidden.
    if (!valid_levels(levels)) return true;
    // Only the top requested level is compared, so occluders inserted with fewer levels do not
    // hide this span.
    const uint32_t j = levels - 1;
    const int32_t c0 = clamp_column(s.c0), c1 = clamp_column(s.c1);
    if (c0 == c1) return s.d0 < depth(rdram, view, j, c0);
    // One end nearer than the stored depth is enough to show the span; an equal depth counts as
    // hidden.
    if (s.d0 < depth(rdram, view, j, c0) || s.d1 < depth(rdram, view, j, c1)) return true;
    // One occluder over both ends is taken to cover the middle too, as in insert.
    if (id_at(rdram, view, j, c0) == id_at(rdram, view, j, c1)) return false;
    // From ten columns on, each column between the ends is tested; a shorter span is judged by its
    // middle column, such as 23 for columns 20 to 27.
    if (c1 - c0 >= kSampleAllFrom) {
        const float step = (s.d1 - s.d0) / static_cast<float>(s.c1 - s.c0);
        for (int32_t c = c0 + 1; c < c1; ++c) {
            if (s.d0 + step * static_cast<float>(c - c0) < depth(rdram, view, j, c)) return true;
        }
        return false;
    }
    const int32_t m = c0 + (c1 - c0) / 2;
    return (s.d0 + s.d1) / rf(rdram, kMidpointDivisor) < depth(rdram, view, j, m);
}

struct Edge {
    int16_t x1, y1, x2, y2;
};

// The edges of a rectangle that face the view's eye, or none when the eye is inside or too far.
struct Facing {
    bool inside = false;
    bool near = false;
    Edge edges[2]{};
    uint32_t count = 0;
};
// d limits the straight distance to a side and d2 the squared distance to a corner: an eye 3 west
// and 4 south of the corner gives 25. The comparisons expect x0 <= x1 and y0 <= y1.
Facing facing_edges(const uint8_t* rdram, uint32_t view, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t d,
                    int32_t d2) {
    const uint32_t v = view_at(view);
    const int32_t ex = kiln::trunc_w(rf(rdram, v + view::kEyeX));
    const int32_t ey = kiln::trunc_w(rf(rdram, v + view::kEyeY));
    // An eye past the integer range converts to 0x7FFFFFFF; its distances wrap, as the console's
    // 32-bit arithmetic does.
    auto sub = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    auto sq = [](int32_t a, int32_t b) {
        const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        return static_cast<int32_t>(ua * ua + ub * ub);
    };
    const Edge left{x0, y0, x0, y1}, right{x1, y0, x1, y1}, bottom{x0, y0, x1, y0}, top{x0, y1, x1, y1};
    // The top edge with its ends swapped, so that for a north-east eye it starts where right ends.
    const Edge top_back{x1, y1, x0, y1};
    Facing f;
    const bool west = ex<x0, east = ex> x1, south = ey<y0, north = ey> y1;
    auto set = [&](bool ok, std::initializer_list<Edge> edges) {
        f.near = ok;
        for (const Edge& e : edges) f.edges[f.count++] = e;
    };
    // Corners are tested before plain sides, because west alone is also true for an eye at a west
    // corner.
    if (west && south) {
        set(sq(sub(ex, x0), sub(ey, y0)) <= d2, {bottom, left});
    } else if (west && north) {
        set(sq(sub(ex, x0), sub(ey, y1)) <= d2, {left, top});
    } else if (west) {
        set(sub(x0, ex) <= d, {left});
    } else if (east && south) {
        set(sq(sub(ex, x1), sub(ey, y0)) <= d2, {bottom, right});
    } else if (east && north) {
        set(sq(sub(ex, x1), sub(ey, y1)) <= d2, {right, top_back});
    } else if (east) {
        set(sub(ex, x1) <= d, {right});
    } else if (south) {
        set(sub(y0, ey) <= d, {bottom});
    } else if (north) {
        set(sub(ey, y1) <= d, {top});
    } else {
        // near stays false here too, so a caller that gives different answers for inside and too
        // far must test inside first.
        f.inside = true;
    }
    return f;
}

// Sign-extends, so that a 16-bit coordinate fills the whole argument word: -1 becomes 0xFFFFFFFF.
uint32_t word16(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// The rectangles' edges go through the table's projection, insertion and test, as the console's
// calls did, so that a replacement of one of them answers for every edge.
constexpr uint32_t kSpanOut = 0x28, kEdgeFrame = kSpanOut + 16;
// The caller must hold a frame of kEdgeFrame bytes: nine arguments take 0x24 bytes, and the four
// results land above them from 0x28. They are read only when the call returns nonzero; otherwise s
// is left as it was.
bool project_edge(uint8_t* rdram, RegisterContext* ctx, const Edge& e, uint32_t view, Span& s) {
    const uint32_t out = ctx->r29 + kSpanOut;
    if (call_at_u32(rdram, ctx, kOcclusionSegmentProject,
                    {word16(e.x1), word16(e.y1), word16(e.x2), word16(e.y2), view, out, out + 4, out + 8, out + 12}) ==
        0)
        return false;
    s = {kiln::reads32(rdram, out), rf(rdram, out + 4), kiln::reads32(rdram, out + 8), rf(rdram, out + 12)};
    return true;
}
uint32_t span_words(float d) { return std::bit_cast<uint32_t>(d); }

struct RectArgs {
    int16_t x0, y0, x1, y1;
};
// The casts keep the low 16 bits with their sign, whatever stands above them in the register.
RectArgs rect_args(const RegisterContext* ctx) {
    return {static_cast<int16_t>(kiln::arg_u32(ctx, 0)), static_cast<int16_t>(kiln::arg_u32(ctx, 1)),
            static_cast<int16_t>(kiln::arg_u32(ctx, 2)), static_cast<int16_t>(kiln::arg_u32(ctx, 3))};
}

}  // namespace

// Resets the depths of the views in use and leaves the ids, so an id means nothing until its depth
// has been checked.
[[gnu::noinline, gnu::noipa]] void occlusion_columns_clear(uint8_t* rdram, RegisterContext*) {
    const uint32_t far = kiln::read32(rdram, kClearDepth);
    const uint32_t views = std::min<uint32_t>(kiln::read8(rdram, game_sound::kViewCount), kOcclusionViews);
    for (uint32_t v = 0; v < views; ++v) {
        for (uint32_t j = 0; j < kLevels; ++j) {
            for (int32_t c = 0; c < kColumns; ++c) kiln::write32(rdram, entry(v, j, c), far);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void occlusion_span_insert(uint8_t* rdram, RegisterContext* ctx) {
    const Span s{kiln::arg_s32(ctx, 0), std::bit_cast<float>(kiln::arg_u32(ctx, 1)), kiln::arg_s32(ctx, 2),
                 std::bit_cast<float>(kiln::arg_u32(ctx, 3))};
    insert(rdram, s, kiln::stack_arg_u32(rdram, ctx, 4), kiln::stack_arg_u32(rdram, ctx, 5),
           kiln::stack_arg_u32(rdram, ctx, 6));
}

// The four result addresses are written only when the segment is in view; a result of 0 leaves
// them unchanged.
[[gnu::noinline, gnu::noipa]] void occlusion_segment_project(uint8_t* rdram, RegisterContext* ctx) {
    const RectArgs a = rect_args(ctx);
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 4);
    Span s{};
    if (!project(rdram, a.x0, a.y0, a.x1, a.y1, view, s)) return kiln::ret_u32(ctx, 0);
    kiln::write32(rdram, kiln::stack_arg_u32(rdram, ctx, 5), static_cast<uint32_t>(s.c0));
    kiln::writef32(rdram, kiln::stack_arg_u32(rdram, ctx, 6), s.d0);
    kiln::write32(rdram, kiln::stack_arg_u32(rdram, ctx, 7), static_cast<uint32_t>(s.c1));
    kiln::writef32(rdram, kiln::stack_arg_u32(rdram, ctx, 8), s.d1);
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void occluder_rect_insert(uint8_t* rdram, RegisterContext* ctx) {
    const RectArgs a = rect_args(ctx);
    const uint32_t levels = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t id = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 6);
    const auto d = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    const auto d2 = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 8));
    const Facing f = facing_edges(rdram, view, a.x0, a.y0, a.x1, a.y1, d, d2);
    if (f.inside || !f.near) return;
    kiln::StackFrame frame(ctx, kEdgeFrame);
    for (uint32_t k = 0; k < f.count; ++k) {
        Span s{};
        // An edge out of view is skipped, but the other one can still be inserted.
        if (!project_edge(rdram, ctx, f.edges[k], view, s)) continue;
        call_at(rdram, ctx, kOcclusionSpanInsert,
                {static_cast<uint32_t>(s.c0), span_words(s.d0), static_cast<uint32_t>(s.c1), span_words(s.d1), levels,
                 id, view});
    }
}

// Lists each id once, in order of first appearance from level 0 up, and returns how many. out
// needs one word per distinct id, at most 300.
[[gnu::noinline, gnu::noipa]] void occlusion_collect_ids(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t view = kiln::arg_u32(ctx, 1);
    const float empty = rf(rdram, kEmptyDepth);
    std::vector<uint32_t> ids;
    for (uint32_t j = 0; j < kLevels; ++j) {
        for (int32_t c = 0; c < kColumns; ++c) {
            // Cleared entries can still carry old ids, so emptiness is read from the depth.
            if (depth(rdram, view, j, c) == empty) continue;
            const uint32_t id = id_at(rdram, view, j, c);
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
            kiln::write32(rdram, out + 4 * static_cast<uint32_t>(ids.size()), id);
            ids.push_back(id);
        }
    }
    kiln::ret_u32(ctx, static_cast<uint32_t>(ids.size()));
}

[[gnu::noinline, gnu::noipa]] void occlusion_span_visible(uint8_t* rdram, RegisterContext* ctx) {
    const Span s{kiln::arg_s32(ctx, 0), std::bit_cast<float>(kiln::arg_u32(ctx, 1)), kiln::arg_s32(ctx, 2),
                 std::bit_cast<float>(kiln::arg_u32(ctx, 3))};
    kiln::ret_u32(ctx,
                  visible(rdram, s, kiln::stack_arg_u32(rdram, ctx, 4), kiln::stack_arg_u32(rdram, ctx, 5)) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void occlusion_rect_visible(uint8_t* rdram, RegisterContext* ctx) {
    const RectArgs a = rect_args(ctx);
    const uint32_t levels = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 5);
    const auto d = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 6));
    const auto d2 = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    if (!valid_levels(levels)) return kiln::ret_u32(ctx, 1);
    const Facing f = facing_edges(rdram, view, a.x0, a.y0, a.x1, a.y1, d, d2);
    if (f.inside) return kiln::ret_u32(ctx, 1);
    if (!f.near) return kiln::ret_u32(ctx, 0);
    bool seen = false;
    {
        kiln::StackFrame frame(ctx, kEdgeFrame);
        // One visible edge is enough, so the loop stops there. If no edge projects into the view,
        // seen stays false and the rectangle is reported as hidden.
        for (uint32_t k = 0; k < f.count && !seen; ++k) {
            Span s{};
            if (!project_edge(rdram, ctx, f.edges[k], view, s)) continue;
            seen = call_at_u32(rdram, ctx, kOcclusionSpanVisible,
                               {static_cast<uint32_t>(s.c0), span_words(s.d0), static_cast<uint32_t>(s.c1),
                                span_words(s.d1), levels, view}) != 0;
        }
    }
    kiln::ret_u32(ctx, seen ? 1 : 0);
}

}  // namespace game
