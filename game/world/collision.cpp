/*
 * Finds candidates in the cell lists and runs the exact box tests on them. A query picks the
 * lists, one square in each of four layers plus the cell's large records, and hands the first
 * record of each to a walker that follows link k. Box and point queries append contacts to the
 * caller's array; the segment query keeps only the nearest entry, which its walks share through a
 * distance word on its stack. Walking leaves marks on records and growth is written into them, so
 * both have to be undone before a query returns.
 */
#include "world/collision.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "world/cells.hpp"
#include "world/footprint.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Sample spacing of the sweep by the sign of each component, and the fraction of a step before the
// first sample: constants of the game image.
constexpr uint32_t kSweepSpacingXPos = 0x800730A0;
constexpr uint32_t kSweepSpacingXNeg = 0x800730A8;
constexpr uint32_t kSweepSpacingYPos = 0x800730B0;
constexpr uint32_t kSweepSpacingYNeg = 0x800730B8;
constexpr uint32_t kSweepFirstFraction = 0x800730C0;
constexpr uint32_t kUnmarkedLayer = 3;  // records met in layer 3 are the last look at them

// A head address of 0 stands for no list, as in a cell without a grid or a square off the grid.
// kNoEntity is no table index, so the walking loops end before their first step.
uint16_t first_of(const uint8_t* rdram, uint32_t head) { return head == 0 ? kNoEntity : kiln::read16(rdram, head); }

bool already_listed(const uint8_t* rdram, uint32_t array, uint32_t count, uint32_t r) {
    for (uint32_t i = 0; i < count && i < kContactRoom; ++i) {
        if (kiln::read16(rdram, array + kContactSize * i + contact::kEntity) == r) return true;
    }
    return false;
}

// Changes the record in game memory, not a copy, so a caller has to undo it with the opposite sign
// before anything else reads the box. Growing -10..40 by 5 gives -15..45, and growing that by -5
// restores it.
void grow_box(const EntityView& r, int32_t grow) {
    r.set_s16(entity::kXMin, r.s16(entity::kXMin) - grow);
    r.set_s16(entity::kXMax, r.s16(entity::kXMax) + grow);
    r.set_s16(entity::kYMin, r.s16(entity::kYMin) - grow);
    r.set_s16(entity::kYMax, r.s16(entity::kYMax) + grow);
}

float readf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

}  // namespace

// Goes from cheap to costly: first the bounding circles, then the heights if the flag asks for
// them, and only the pairs that are left reach the exact box test.
[[gnu::noinline, gnu::noipa]] void cell_entity_pair_test(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t b = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t dir = kiln::arg_u32(ctx, 2);
    const uint32_t side = kiln::arg_u32(ctx, 3);
    const EntityView av = entity_view(rdram, a);
    const EntityView bv = entity_view(rdram, b);
    const int32_t dx = static_cast<int16_t>(av.x() - bv.x());
    const int32_t dy = static_cast<int16_t>(av.y() - bv.y());
    const int32_t reach = av.radius() + bv.radius();
    const auto reach_sq = static_cast<uint32_t>(reach) * static_cast<uint32_t>(reach);
    // The differences are 16-bit, so each square can reach 2^30 and the sum 2^31, which fits only
    // unsigned. Radii 637 and 20 reach 657, squared 431649; an offset of (600, 300) gives 450000
    // and is rejected. Equal values go on to the box test.
    const auto dist_sq = static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy);
    if (reach_sq < dist_sq) return kiln::ret_u32(ctx, 0);
    if (kiln::read16(rdram, kCellHeightTestFlag) != 0) {
        const bool overlap = bv.z() + bv.s16(entity::kZMax) >= av.z() + av.s16(entity::kZMin) &&
                             av.z() + av.s16(entity::kZMax) >= bv.z() + bv.s16(entity::kZMin);
        if (!overlap) return kiln::ret_u32(ctx, 0);
    }
    kiln::StackFrame frame(ctx, 0x18);
    // No result is set after this call, so the return value of the box test, and the direction and
    // side it writes, become the result of the pair test.
    call_at(rdram, ctx, kEntityBoxContact, {a, b, dir, side});
}

// Walks one list and appends the records that touch e behind the base contacts already in the
// array. It marks what it tests but clears nothing; that is left to the query that calls it.
[[gnu::noinline, gnu::noipa]] void cell_list_collect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    uint32_t r = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t k = kiln::arg_u32(ctx, 2) & 3;
    const uint32_t mask = kiln::arg_u32(ctx, 3);
    const uint32_t array = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t base = kiln::stack_arg_u32(rdram, ctx, 5);
    const bool first_only = (kiln::stack_arg_u32(rdram, ctx, 6) & 0xFFFF) != 0;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t dir = frame.base() + 0x18;
    const uint32_t side = dir + 8;
    const EntityView ev = entity_view(rdram, e);
    uint32_t count = 0;
    // The step limit ends the walk even if the links form a loop.
    for (uint32_t steps = 0; r < kCellEntityCount && steps < kCellEntityCount; ++steps) {
        const EntityView rv = entity_view(rdram, r);
        const uint16_t next = rv.link(k);
        // A mark changes the cell index, so a record tested earlier fails the cell comparison and
        // is skipped. Leaving out e also keeps its own index unmarked, which the comparison relies
        // on. A mask of 0 matches no record.
        if (r == e || rv.cell() != ev.cell() || (rv.u32(entity::kKind) & mask) == 0) {
            r = next;
            continue;
        }
        if (call_at_u32(rdram, ctx, kCellEntityPairTest, {e, r, dir, side}) == 1) {
            // A full array takes nothing more, whichever list was being walked.
            if (base + count >= kContactRoom) break;
            if (!already_listed(rdram, array, base + count, r)) {
                const uint32_t out = array + kContactSize * (base + count);
                kiln::write32(rdram, out + contact::kOwner, rv.u32(entity::kOwner));
                kiln::write16(rdram, out + contact::kEntity, static_cast<uint16_t>(r));
                kiln::writef32(rdram, out + contact::kX, static_cast<float>(rv.x()));
                kiln::writef32(rdram, out + contact::kX + 4, static_cast<float>(rv.y()));
                kiln::writef32(rdram, out + contact::kX + 8, static_cast<float>(rv.z()));
                kiln::write32(rdram, out + contact::kDirection, kiln::read32(rdram, dir));
                kiln::write32(rdram, out + contact::kDirection + 4, kiln::read32(rdram, dir + 4));
                kiln::writef32(rdram, out + contact::kDirection + 8, 0.0f);
                kiln::write16(rdram, out + contact::kSide, kiln::read16(rdram, side));
                ++count;
                if (first_only || base + count >= kContactRoom) break;
            }
        }
        // Records that failed the test are marked too, as the same box would fail again in another
        // layer. The large list is walked with k 0, so its records are marked as well.
        if (k != kUnmarkedLayer && !cells::mark(rdram, r)) break;
        r = next;
    }
    kiln::ret_u32(ctx, count);
}

[[gnu::noinline, gnu::noipa]] void cell_collide_query(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t array = kiln::arg_u32(ctx, 2);
    const int32_t grow = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    const uint32_t first_only = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    if (e >= kCellEntityCount) return kiln::ret_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const EntityView ev = entity_view(rdram, e);
    const uint32_t c = ev.cell();
    // From here to the opposite grow_box below there must be no return, or the record would keep
    // its grown extents.
    if (grow != 0) grow_box(ev, grow);
    // The running total goes in as base, so each walk appends behind the last one and the room for
    // 32 contacts counts for the whole query.
    auto collect = [&](uint32_t head, uint32_t k, uint32_t base) {
        return call_at_u32(rdram, ctx, kCellListCollect, {e, first_of(rdram, head), k, mask, array, base, first_only});
    };
    uint32_t total = collect(cells::large_head(rdram, c), 0, 0);
    if (!(first_only != 0 && total > 0)) {
        for (uint32_t layer = 0; layer < 4; ++layer) {
            if (total >= kContactRoom || cells::visited_full(rdram)) break;
            const uint32_t n = collect(cells::square_head(rdram, c, ev.x(), ev.y(), layer), layer, total);
            total += n;
            if (n > 0 && (total >= kContactRoom || first_only != 0)) break;
        }
    }
    if (grow != 0) grow_box(ev, -grow);
    // Marked records match no cell, so without this the next query would pass over them.
    cells::clear_marks(rdram);
    kiln::ret_u32(ctx, total);
}

[[gnu::noinline, gnu::noipa]] void cell_point_query(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t c = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t array = kiln::arg_u32(ctx, 3);
    const bool first_only = (kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF) != 0;
    kiln::StackFrame frame(ctx, 0x20);
    const float fx = readf(rdram, p);
    const float fy = readf(rdram, p + 4);
    const uint32_t px = static_cast<uint16_t>(kiln::trunc_w(fx));
    const uint32_t py = static_cast<uint16_t>(kiln::trunc_w(fy));
    uint32_t count = 0;
    // Walks one list; true when the query is finished.
    auto walk = [&](uint32_t head, uint32_t k) {
        uint32_t r = first_of(rdram, head);
        for (uint32_t steps = 0; r < kCellEntityCount && steps < kCellEntityCount; ++steps) {
            const EntityView rv = entity_view(rdram, r);
            const uint16_t next = rv.link(k);
            if (rv.cell() != c || (rv.u32(entity::kKind) & mask) == 0) {
                r = next;
                continue;
            }
            if (call_at_u32(rdram, ctx, kEntityBoxContainsPoint, {px, py, r}) != 0 &&
                !already_listed(rdram, array, count, r)) {
                if (count >= kContactRoom) return true;
                const uint32_t out = array + kContactSize * count;
                // Only owner and entity are written; position, direction and side keep whatever
                // the array held.
                kiln::write32(rdram, out + contact::kOwner, rv.u32(entity::kOwner));
                kiln::write16(rdram, out + contact::kEntity, static_cast<uint16_t>(r));
                ++count;
                if (first_only || count >= kContactRoom) return true;
            }
            if (k != kUnmarkedLayer && !cells::mark(rdram, r)) return true;
            r = next;
        }
        return false;
    };
    bool done = walk(cells::large_head(rdram, c), 0) || (first_only && count > 0);
    if (!done && c < kCellCount) {
        const CellView cv = cell_view(rdram, c);
        const float lx = fx - static_cast<float>(cv.x0());
        const float ly = fy - static_cast<float>(cv.y0());
        for (uint32_t layer = 0; layer < 4 && !done; ++layer) {
            // Each layer shifts its squares by its own corner offset. At local x 8100, offset 0
            // gives column 7 (8100 >> 10) and offset 512 gives column 8 (8612 >> 10). Off the
            // grid, square_list returns 0 and the walk is empty.
            const auto offx = static_cast<float>(kiln::read16(rdram, kCellCornerOffsetX + 2 * layer));
            const auto offy = static_cast<float>(kiln::read16(rdram, kCellCornerOffsetY + 2 * layer));
            const int32_t col = static_cast<int16_t>(kiln::trunc_w(lx + offx)) >> kSquareShift;
            const int32_t row = static_cast<int16_t>(kiln::trunc_w(ly + offy)) >> kSquareShift;
            const uint32_t before = count;
            done = walk(cells::square_list(rdram, c, col, row, layer), layer);
            if (count > before && (count >= kContactRoom || first_only)) done = true;
        }
    }
    cells::clear_marks(rdram);
    kiln::ret_u32(ctx, count);
}

// Tests the way from p to q against the records of one list. The contact at rec and the word at
// bestp change only for an entry nearer than the one held, so the caller must set that word before
// the first walk.
[[gnu::noinline, gnu::noipa]] void cell_list_segment(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t q = kiln::arg_u32(ctx, 1);
    uint32_t r = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t k = kiln::arg_u32(ctx, 3) & 3;
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t c = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const int32_t grow = static_cast<int16_t>(kiln::stack_arg_u32(rdram, ctx, 6));
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t rec = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t bestp = kiln::stack_arg_u32(rdram, ctx, 9);
    kiln::StackFrame frame(ctx, 0x18 + 0x18);
    const uint32_t point = frame.base() + 0x18;
    const uint32_t dir = point + 12;
    const bool heights = kiln::read16(rdram, kCellHeightTestFlag) != 0;
    uint32_t hit = 0;
    for (uint32_t steps = 0; r < kCellEntityCount && steps < kCellEntityCount; ++steps) {
        const EntityView rv = entity_view(rdram, r);
        const uint16_t next = rv.link(k);
        if ((ignore != 0 && rv.u32(entity::kOwner) == ignore) || rv.cell() != c ||
            (rv.u32(entity::kKind) & mask) == 0) {
            r = next;
            continue;
        }
        // The growth surrounds the box test alone, so the record is back to its own size before
        // the next one is visited.
        if (grow != 0) grow_box(rv, grow);
        uint32_t code = 0;
        if (heights) {
            code = call_at_u32(rdram, ctx, kSegmentBoxEntry3d, {p, q, r, point, dir});
        } else {
            kiln::writef32(rdram, point + 8, 0.0f);
            kiln::writef32(rdram, dir + 8, 0.0f);
            code = call_at_u32(rdram, ctx, kSegmentBoxEntry, {p, q, r, point, dir});
        }
        if (grow != 0) grow_box(rv, -grow);
        // The record is marked before its hit is stored, but the break waits until afterwards, so
        // a hit on the record that ends the walk still counts.
        const bool full = k != kUnmarkedLayer && !cells::mark(rdram, r);
        if (code != 0) {
            // The result is 1 for an entry of any kind, even if an earlier one is nearer and stays
            // in rec.
            hit = 1;
            const float ex = readf(rdram, p) - readf(rdram, point);
            const float ey = readf(rdram, p + 4) - readf(rdram, point + 4);
            float d = ex * ex + ey * ey;
            if (heights) {
                const float ez = readf(rdram, p + 8) - readf(rdram, point + 8);
                d += ez * ez;
            }
            // The held distance is a whole number, so between two entries less than one squared
            // unit apart the one met first can win. On a tie the first one stays.
            if (d < static_cast<float>(kiln::read32(rdram, bestp))) {
                kiln::write32(rdram, bestp, float_to_unsigned(d));
                kiln::write32(rdram, rec + contact::kOwner, rv.u32(entity::kOwner));
                kiln::write16(rdram, rec + contact::kEntity, static_cast<uint16_t>(r));
                for (uint32_t i = 0; i < 3; ++i) {
                    kiln::write32(rdram, rec + contact::kX + 4 * i, kiln::read32(rdram, point + 4 * i));
                    kiln::write32(rdram, rec + contact::kDirection + 4 * i, kiln::read32(rdram, dir + 4 * i));
                }
                kiln::write16(rdram, rec + contact::kSide, static_cast<uint16_t>(code));
            }
        }
        if (full) break;
        r = next;
    }
    kiln::ret_u32(ctx, hit);
}

[[gnu::noinline, gnu::noipa]] void cell_segment_query(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t q = kiln::arg_u32(ctx, 1);
    const uint32_t mask = kiln::arg_u32(ctx, 2);
    const uint32_t c = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t grow = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t rec = kiln::stack_arg_u32(rdram, ctx, 6);
    kiln::StackFrame frame(ctx, 0x30 + 8);
    const uint32_t bestp = frame.base() + 0x30;
    kiln::write32(rdram, bestp, 0xFFFFFFFF);
    uint32_t found = 0;
    auto segment = [&](uint32_t head, uint32_t k) {
        found |= call_at_u32(rdram, ctx, kCellListSegment,
                             {p, q, first_of(rdram, head), k, mask, c, grow, ignore, rec, bestp});
    };
    if (c >= kCellCount) return kiln::ret_u32(ctx, 0);
    const CellView cv = cell_view(rdram, c);
    const float dx = readf(rdram, q) - readf(rdram, p);
    const float dy = readf(rdram, q + 4) - readf(rdram, p + 4);
    // Counts the steps along one axis, at least 1 so that the divisions by n below are defined.
    // With a spacing of 400 both ways, a dx of -800 gives 2 and a dy of 1200 gives 3; the larger
    // count, 3, then serves both axes.
    auto steps_along = [&](float d, uint32_t pos, uint32_t neg) {
        const float spacing = readf(rdram, d > 0.0f ? pos : neg);
        const auto n = static_cast<uint16_t>(float_to_unsigned((d < 0.0f ? -d : d) / spacing));
        return n == 0 ? uint16_t{1} : n;
    };
    const uint16_t n = std::max(steps_along(dx, kSweepSpacingXPos, kSweepSpacingXNeg),
                                steps_along(dy, kSweepSpacingYPos, kSweepSpacingYNeg));
    const float sx = dx / static_cast<float>(n);
    const float sy = dy / static_cast<float>(n);
    const float f = readf(rdram, kSweepFirstFraction);
    // Samples are kept relative to the cell's corner. The first one lies 1/f of a step past p.
    auto px = static_cast<int16_t>(kiln::trunc_w(readf(rdram, p) + sx / f - static_cast<float>(cv.x0())));
    auto py = static_cast<int16_t>(kiln::trunc_w(readf(rdram, p + 4) + sy / f - static_cast<float>(cv.y0())));
    const int32_t xlimit = cv.cols() * 1024;
    const int32_t ylimit = cv.rows() * 1024;
    auto outside = [&] { return px < 0 || py < 0 || px >= xlimit || py >= ylimit; };
    if (outside()) {
        cells::clear_marks(rdram);
        return kiln::ret_u32(ctx, 0);
    }
    const auto step_x = static_cast<int16_t>(kiln::trunc_w(sx));
    const auto step_y = static_cast<int16_t>(kiln::trunc_w(sy));
    bool full = false;
    for (uint32_t step = 0; step <= n && !outside(); ++step) {
        for (uint32_t layer = 0; layer < 4 && !full; ++layer) {
            segment(cells::square_head(rdram, c, cv.x0() + px, cv.y0() + py, layer), layer);
            full = cells::visited_full(rdram);
        }
        // All four layers of a sample are walked before a hit ends the sweep, as a later layer may
        // hold a nearer entry.
        if (found != 0 || full) break;
        px = static_cast<int16_t>(px + step_x);
        py = static_cast<int16_t>(py + step_y);
    }
    // The large list comes last but shares the distance word, so a large record replaces a hit
    // from the squares if it is entered sooner.
    if (!full) segment(cells::large_head(rdram, c), 0);
    cells::clear_marks(rdram);
    kiln::ret_u32(ctx, found);
}

}  // namespace game
