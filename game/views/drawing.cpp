/*
 * Turns a request to draw a model, or one part of it, into queue items: one for each part in each
 * view that is in the caller's mask and below the current view count. The plain paths choose a
 * detail level per view from the ground distance, while the paths that share a prefixed copy
 * across the whole mask use level 0, so that one copy fits all views. object_draw_views_b does
 * both by grouping the views by level first. The beam and facing routines build a matrix for each
 * view in their own stack frame and queue the parts with that. A null model or part, or an empty
 * mask, ends each routine before it calls anything.
 */
#include "views/drawing.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/matrix.hpp"
#include "views/views.hpp"

namespace game {

namespace {

// Level-of-detail thresholds of each routine (squared ground distances) and fixed-point scales.
struct Thresholds {
    // The fields are addresses of floats in game memory, not the thresholds themselves;
    // choose_level reads the values at each call.
    uint32_t kind2, kind3_far, kind3_mid;
};
constexpr Thresholds kTexturedLevels{0x80072EB8, 0x80072EBC, 0x80072EC0};
constexpr Thresholds kBuildLevels{0x80072EC8, 0x80072ECC, 0x80072ED0};
constexpr Thresholds kPrefixFirstLevels{0x80072ED8, 0x80072EDC, 0x80072EE0};
constexpr Thresholds kViewsBLevels{0x80072EE8, 0x80072EEC, 0x80072EF0};
constexpr Thresholds kInViewsLevels{0x80072EF8, 0x80072EFC, 0x80072F00};
constexpr Thresholds kBeamLevels{0x80072F54, 0x80072F58, 0x80072F5C};
constexpr uint32_t kInViewsScale = 0x80072EF4;
constexpr uint32_t kViewsBMasks = 0x80072EE4;
constexpr uint32_t kBeamTemplate = 0x80072F04;
constexpr uint32_t kFacingLookAt = 0x80072F60;

constexpr uint32_t kSubpartSize = 12;
// Differs from kPartsFromStack so that build_lists does not read a count from the stack. A part
// count is one byte, so every index is below this value.
constexpr uint32_t kEveryPart = UINT32_MAX - 1;   // the prefix goes before every part
constexpr uint32_t kPartsFromStack = UINT32_MAX;  // before as many as the word at sp+0x20 says
constexpr uint32_t kMatrixCache = 0x40;           // the queue's fixed-point copy of a float matrix record

// A 12-byte record in game memory, read in this order. The geometry address is the one that a
// prefixed or deformed copy replaces; material and state go to the queue as they are unless a
// group override applies.
struct Part {
    uint32_t material, state, geometry;
};
Part part_at(const uint8_t* rdram, uint32_t p) {
    return {kiln::read32(rdram, p), kiln::read32(rdram, p + 4), kiln::read32(rdram, p + 8)};
}

// The parts of detail level l of a model: the address of the first and their number.
struct Level {
    uint32_t parts, count;
};
// The model's first word points to 8-byte entries: the address of the parts, then a one-byte count
// at +4. The level is not checked against the table, so a model needs an entry for each level that
// its kind can select.
Level level_of(const uint8_t* rdram, uint32_t model, uint32_t l) {
    const uint32_t entry = kiln::read32(rdram, model) + 8 * l;
    return {kiln::read32(rdram, entry), kiln::read8(rdram, entry + 4)};
}

// Compares squared distances, which avoids a square root, and leaves height out. The byte at +0xC
// of the model sets how many levels can be chosen: two for kind 2, three for kind 3, otherwise
// one. For kind 3 the far bound has to be tested first, because a distance beyond it is normally
// beyond the middle one too. A distance equal to a bound keeps the nearer level: with a bound of
// 10000, 100 units away is still level 0.
uint32_t choose_level(const uint8_t* rdram, uint32_t model, uint32_t view, float px, float py, const Thresholds& t) {
    const uint32_t v = view_at(view);
    const float dx = kiln::readf32(rdram, v + view::kEyeX) - px;
    const float dy = kiln::readf32(rdram, v + view::kEyeY) - py;
    const float d2 = dx * dx + dy * dy;
    switch (kiln::read8(rdram, model + 0xC)) {
        case 2:
            return d2 > kiln::readf32(rdram, t.kind2) ? 1 : 0;
        case 3:
            if (d2 > kiln::readf32(rdram, t.kind3_far)) return 2;
            return d2 > kiln::readf32(rdram, t.kind3_mid) ? 1 : 0;
        default:
            return 0;
    }
}

uint32_t view_count(const uint8_t* rdram) { return kiln::read8(rdram, game_sound::kViewCount); }
// Bit i stands for view i. The loops also stop at the view count, so a mask of 0xFF with three
// views reaches views 0 to 2.
bool in_mask(uint32_t mask, uint32_t i) { return ((mask & 0xFF) >> i & 1u) != 0; }

// The fields are in the argument order of the queue routine. record is a float matrix and fixed a
// fixed-point one; a caller that has only one of them passes 0 for the other.
struct Item {
    uint32_t material, list, state, lights, value, record, fixed, view, table, flag;
};
// Only the low 16 bits of value are passed on, so 0x10007 arrives as 7.
void queue(uint8_t* rdram, RegisterContext* ctx, const Item& it) {
    call_at(rdram, ctx, kModelQueueAdd,
            {it.material, it.list, it.state, it.lights, it.value & 0xFFFF, it.record, it.fixed, it.view, it.table,
             it.flag});
}

// Returns the address to queue in place of the geometry. Callers use the result without a check
// and may give it to several views, so it should be called once per part and not once per view.
uint32_t prefixed(uint8_t* rdram, RegisterContext* ctx, uint32_t prefix, uint32_t length, uint32_t geometry) {
    return call_at_u32(rdram, ctx, kVtxpoolAllocCopy, {prefix, length, geometry});
}

// The common loop of model_build_view_lists and model_draw_views_prefix_first: with a prefix, level 0
// for every view, the first `prefixed_parts` parts behind one shared copy of the prefix each.
void build_lists(uint8_t* rdram, RegisterContext* ctx, const Thresholds& t, uint32_t prefixed_parts) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t lights = kiln::arg_u32(ctx, 1);
    const uint32_t record = kiln::arg_u32(ctx, 2);
    const uint32_t table = kiln::arg_u32(ctx, 3);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t length = kiln::stack_arg_u32(rdram, ctx, 7);
    // Only the prefix-first variant has this argument. For model_build_view_lists the word at that
    // place is not an argument, so it must not be read there.
    if (prefixed_parts == kPartsFromStack) prefixed_parts = kiln::stack_arg_u32(rdram, ctx, 8);
    if (model == 0 || mask == 0) return;
    // Opened after the last stack argument has been read, because those are found relative to the
    // caller's stack pointer. The 0x30 bytes leave room for the ten argument words of a queue
    // call, which take 0x28.
    kiln::StackFrame frame(ctx, 0x30);
    if (prefix != 0) {
        const Level lv = level_of(rdram, model, 0);
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            // A count larger than the level's number of parts simply gives the prefix to all of
            // them. Parts beyond the count are queued with their own geometry and flag 0.
            const bool with = k < prefixed_parts;
            const uint32_t list = with ? prefixed(rdram, ctx, prefix, length, p.geometry) : p.geometry;
            for (uint32_t i = 0; i < view_count(rdram); ++i) {
                if (!in_mask(mask, i)) continue;
                queue(rdram, ctx, {p.material, list, p.state, lights, value, record, 0, i, table, with ? 1u : 0u});
            }
        }
        return;
    }
    // The ground position is at +0x30 and +0x38, with the height between them at +0x34. There is
    // no fixed-point alternative here as in object_draw_in_views, so record must point to a float
    // matrix whenever no prefix is given.
    const float px = kiln::readf32(rdram, record + 0x30), py = kiln::readf32(rdram, record + 0x38);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (!in_mask(mask, i)) continue;
        const Level lv = level_of(rdram, model, choose_level(rdram, model, i, px, py, t));
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            queue(rdram, ctx, {p.material, p.geometry, p.state, lights, value, record, 0, i, table, 0});
        }
    }
}

// Rows are 16 bytes apart. The fourth float of the row is not written and keeps what the template
// put there.
void set_row(uint8_t* rdram, uint32_t m, uint32_t row, float a, float b, float c) {
    kiln::writef32(rdram, m + 16 * row, a);
    kiln::writef32(rdram, m + 16 * row + 4, b);
    kiln::writef32(rdram, m + 16 * row + 8, c);
}

}  // namespace

// Accepts either kind of matrix. Both addresses are passed on to the queue, but the float record
// takes precedence for the distance when it is present.
[[gnu::noinline, gnu::noipa]] void object_draw_in_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t lights = kiln::arg_u32(ctx, 1);
    const uint32_t record = kiln::arg_u32(ctx, 2);
    const uint32_t fixed = kiln::arg_u32(ctx, 3);
    const uint32_t table = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF;
    if (model == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (!in_mask(mask, i)) continue;
        float px = 0.0f, py = 0.0f;
        if (record != 0) {
            px = kiln::readf32(rdram, record + 0x30);
            py = kiln::readf32(rdram, record + 0x38);
        } else {
            const float scale = kiln::readf32(rdram, kInViewsScale);
            // The words are read as signed so that negative coordinates survive the division. With
            // a scale of 65536, the word 150 * 65536 gives 150.
            px = static_cast<float>(kiln::reads32(rdram, fixed + 0x18)) / scale;
            py = static_cast<float>(kiln::reads32(rdram, fixed + 0x1C)) / scale;
        }
        const Level lv = level_of(rdram, model, choose_level(rdram, model, i, px, py, kInViewsLevels));
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            queue(rdram, ctx, {p.material, p.geometry, p.state, lights, value, record, fixed, i, table, 0});
        }
    }
}

[[gnu::noinline, gnu::noipa]] void model_build_view_lists(uint8_t* rdram, RegisterContext* ctx) {
    build_lists(rdram, ctx, kBuildLevels, kEveryPart);
}

[[gnu::noinline, gnu::noipa]] void model_draw_views_prefix_first(uint8_t* rdram, RegisterContext* ctx) {
    build_lists(rdram, ctx, kPrefixFirstLevels, kPartsFromStack);
}

// Sorts the views into one mask per detail level first, then prepares each part once for a level
// and queues it for all views of that level. Two views at a level with two parts need two copies
// and give four items.
[[gnu::noinline, gnu::noipa]] void object_draw_views_b(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t lights = kiln::arg_u32(ctx, 1);
    const uint32_t record = kiln::arg_u32(ctx, 2);
    const uint32_t table = kiln::arg_u32(ctx, 3);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t length = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t group = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t deform = kiln::stack_arg_u32(rdram, ctx, 9);
    if (model == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    std::array<uint32_t, 4> masks{};
    // The masks start from four bytes in game memory, and the chosen views are added to them. A
    // bit set there queues that level for the view whatever the caller's mask says. choose_level
    // never returns more than 2, so level 3 is drawn only through its byte here.
    for (uint32_t l = 0; l < 4; ++l) masks[l] = kiln::read8(rdram, kViewsBMasks + l);
    const float px = kiln::readf32(rdram, record + 0x30), py = kiln::readf32(rdram, record + 0x38);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (in_mask(mask, i)) masks[choose_level(rdram, model, i, px, py, kViewsBLevels)] |= 1u << i;
    }
    // Each part is prepared once per level and shared by the views of that level.
    for (uint32_t l = 0; l < 4; ++l) {
        if (masks[l] == 0) continue;
        const Level lv = level_of(rdram, model, l);
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            uint32_t geometry = p.geometry;
            // The deformation comes before the prefix, so it works on the part's own display list
            // and the prefix then goes in front of the deformed copy.
            if (deform != 0) geometry = call_at_u32(rdram, ctx, kWaveCopyDisplayList, {geometry, deform});
            const uint32_t list = prefixed(rdram, ctx, prefix, length, geometry);
            for (uint32_t i = 0; i < view_count(rdram); ++i) {
                if (!in_mask(masks[l], i)) continue;
                // A group override replaces the material and also drops the part's state list. The
                // prefixed copy is made in every case here, so the flag is a constant 1.
                queue(rdram, ctx,
                      {group != 0 ? group : p.material, list, group != 0 ? 0 : p.state, lights, value, record, 0, i,
                       table, 1});
            }
        }
    }
}

// Takes the address of a part record directly, so there is neither a level table nor a distance
// test, and each view gets the same geometry.
[[gnu::noinline, gnu::noipa]] void part_draw_in_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t part = kiln::arg_u32(ctx, 0);
    const uint32_t lights = kiln::arg_u32(ctx, 1);
    const uint32_t record = kiln::arg_u32(ctx, 2);
    const uint32_t table = kiln::arg_u32(ctx, 3);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    if (part == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    const Part p = part_at(rdram, part);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (in_mask(mask, i))
            queue(rdram, ctx, {p.material, p.geometry, p.state, lights, value, record, 0, i, table, 0});
    }
}

[[gnu::noinline, gnu::noipa]] void part_draw_in_views_prefixed(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t part = kiln::arg_u32(ctx, 0);
    const uint32_t lights = kiln::arg_u32(ctx, 1);
    const uint32_t record = kiln::arg_u32(ctx, 2);
    const uint32_t table = kiln::arg_u32(ctx, 3);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t length = kiln::stack_arg_u32(rdram, ctx, 7);
    if (part == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    const Part p = part_at(rdram, part);
    // Copied before the loop, so all views of the mask share one list.
    const uint32_t list = prefixed(rdram, ctx, prefix, length, p.geometry);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (in_mask(mask, i)) queue(rdram, ctx, {p.material, list, p.state, lights, value, record, 0, i, table, 1});
    }
}

// Fills the sprite queue, which takes the position and three floats in place of a matrix. Unlike
// the model routines, it takes the flag from the caller, with or without a prefix.
[[gnu::noinline, gnu::noipa]] void object_draw_textured_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t fa = kiln::arg_u32(ctx, 2);
    const uint32_t fb = kiln::arg_u32(ctx, 3);
    uint32_t args[8];
    for (int i = 0; i < 8; ++i) args[i] = kiln::stack_arg_u32(rdram, ctx, 4 + i);
    const uint32_t fc = args[0], value = args[1], table = args[2], third = args[3], mask = args[4] & 0xFF;
    const uint32_t prefix = args[5], length = args[6], flag = args[7] & 0xFF;
    if (model == 0 || mask == 0) return;
    // This queue call has twelve argument words, exactly 0x30 bytes, so the frame is larger than
    // the one used for the model queue.
    kiln::StackFrame frame(ctx, 0x38);
    auto add = [&](const Part& p, uint32_t list, uint32_t view) {
        call_at(rdram, ctx, kSpriteQueueAdd,
                {p.material, list, p.state, third, position, fa, fb, fc, value & 0xFFFF, view, table, flag});
    };
    if (prefix != 0) {
        const Level lv = level_of(rdram, model, 0);
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            const uint32_t list = prefixed(rdram, ctx, prefix, length, p.geometry);
            for (uint32_t i = 0; i < view_count(rdram); ++i) {
                if (in_mask(mask, i)) add(p, list, i);
            }
        }
        return;
    }
    // Here the two ground coordinates are adjacent; in a matrix record the height lies between
    // them.
    const float px = kiln::readf32(rdram, position), py = kiln::readf32(rdram, position + 4);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (!in_mask(mask, i)) continue;
        const Level lv = level_of(rdram, model, choose_level(rdram, model, i, px, py, kTexturedLevels));
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            add(p, p.geometry, i);
        }
    }
}

// Builds a matrix that stretches the model along the axis and turns its width towards each eye.
// World vectors are x, y, height, but matrix rows are x, height, y, so the last two components
// change places whenever a row is written.
[[gnu::noinline, gnu::noipa]] void beam_draw_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t pos = kiln::arg_u32(ctx, 2);
    const uint32_t axis = kiln::arg_u32(ctx, 3);
    const uint32_t table = kiln::stack_arg_u32(rdram, ctx, 4);
    const float width = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 5));
    const float length = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 6));
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t plen = kiln::stack_arg_u32(rdram, ctx, 9);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 10) & 0xFF;
    if (model == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30 + kMatrixRecordSize + 4);
    // The matrix lies above the space for outgoing arguments, so the stacked words of a queue call
    // do not overwrite it. One record serves all views in turn and is rebuilt for each.
    const uint32_t m = frame.base() + 0x30;
    const float px = kiln::readf32(rdram, pos), py = kiln::readf32(rdram, pos + 4), pz = kiln::readf32(rdram, pos + 8);
    const float ax = kiln::readf32(rdram, axis), ay = kiln::readf32(rdram, axis + 4),
                az = kiln::readf32(rdram, axis + 8);
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (!in_mask(mask, i)) continue;
        const uint32_t t = tank_at(i);
        for (uint32_t w = 0; w < 16; ++w) kiln::write32(rdram, m + 4 * w, kiln::read32(rdram, kBeamTemplate + 4 * w));
        // A new matrix for every view: the queue must make its own fixed-point copy of it.
        kiln::write32(rdram, m + kMatrixCache, 0);
        const float ex = kiln::readf32(rdram, t + view_tank::kEye) - px;
        const float ey = kiln::readf32(rdram, t + view_tank::kEye + 4) - py;
        const float ez = kiln::readf32(rdram, t + view_tank::kEye + 8) - pz;
        // The cross product of the direction to the eye and the axis is perpendicular to both,
        // which is what makes the width face the viewer. With e = (0, 0, 50) and axis (1, 0, 0) it
        // is (0, 50, 0); a width of 4 then gives row 0 = (0, 0, 4).
        const float cx = ey * az - ez * ay, cy = ez * ax - ex * az, cz = ex * ay - ey * ax;
        const float len = std::sqrt(cx * cx + cy * cy + cz * cz);
        // The product is zero when the eye lies on the beam's line or the axis is zero. No facing
        // direction exists then, and the division below would fail, so this view is skipped and
        // the others go on.
        if (len == 0.0f) continue;
        set_row(rdram, m, 0, cx / len * width, cz / len * width, cy / len * width);
        // The axis is not normalised, so its own length multiplies the requested one.
        set_row(rdram, m, 1, ax * length, az * length, ay * length);
        set_row(rdram, m, 3, px, pz, py);
        if (prefix != 0) {
            const Level lv = level_of(rdram, model, 0);
            for (uint32_t k = 0; k < lv.count; ++k) {
                const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
                const uint32_t list = prefixed(rdram, ctx, prefix, plen, p.geometry);
                queue(rdram, ctx, {p.material, list, p.state, 0, value, m, 0, i, table, 1});
            }
            continue;
        }
        const Level lv = level_of(rdram, model, choose_level(rdram, model, i, px, py, kBeamLevels));
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            queue(rdram, ctx, {p.material, p.geometry, p.state, 0, value, m, 0, i, table, 0});
        }
    }
}

// Always draws level 0, with a matrix that the strip routine builds from each view's eye and the
// two given points.
[[gnu::noinline, gnu::noipa]] void model_draw_facing_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t a = kiln::arg_u32(ctx, 1);
    const uint32_t b = kiln::arg_u32(ctx, 2);
    const uint32_t f = kiln::arg_u32(ctx, 3);
    const uint32_t roll = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t table = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t value = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t prefix = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t length = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 9) & 0xFF;
    if (model == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x30 + kMatrixRecordSize + 4);
    const uint32_t m = frame.base() + 0x30;
    const Level lv = level_of(rdram, model, 0);
    std::vector<uint32_t> lists;
    for (uint32_t i = 0; i < view_count(rdram); ++i) {
        if (!in_mask(mask, i)) continue;
        // The same record is used for each view, so a copy cached for the previous view must not
        // remain in it.
        kiln::write32(rdram, m + kMatrixCache, 0);
        const uint32_t built =
            call_at_u32(rdram, ctx, kMtx4SegmentStrip,
                        {tank_at(i) + view_tank::kEye, a, b, roll, f, kiln::read32(rdram, kFacingLookAt), m});
        // Zero means that no matrix was made for this view; m must not be queued then.
        if (built == 0) continue;
        // The lists are prepared at the first view that really draws, so no pool space is used
        // when all views are skipped. Later views reuse them by part index. The length, not the
        // prefix address, decides whether a copy is made.
        if (lists.empty()) {
            for (uint32_t k = 0; k < lv.count; ++k) {
                const uint32_t geometry = part_at(rdram, lv.parts + kSubpartSize * k).geometry;
                lists.push_back(length != 0 ? prefixed(rdram, ctx, prefix, length, geometry) : geometry);
            }
        }
        for (uint32_t k = 0; k < lv.count; ++k) {
            const Part p = part_at(rdram, lv.parts + kSubpartSize * k);
            // The flag is 1 even when the list is the part's own geometry.
            queue(rdram, ctx, {p.material, lists[k], p.state, 0, value, m, 0, i, table, 1});
        }
    }
}

}  // namespace game
