/*
 * Keeps the footprints of touchable objects on linked lists by position, so that a search can walk
 * the list of one square instead of the whole table. A record in use hangs either on its cell's
 * single list of large records, through link 0, or on a square list in each of four layers,
 * through that layer's link. The lists are found again from the stored position and cell, so
 * changing these means unlink, store, link, or the move routine that relinks layer by layer.
 * cell_grid_init must run first, since it builds the free list and the grids.
 */
#include "world/cells.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "world/bump_heap.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

constexpr uint32_t kSnapKinds = 0x039BEF67;   // kinds whose boxes snap to quarter turns
constexpr uint32_t kHeadingFreeKind = 0x800;  // this kind alone always stands unturned
constexpr uint16_t kSnapReach = 0x1000;       // a heading this far below a quarter turn snaps to it
constexpr uint32_t kUnchanged = 1;            // map table: the level keeps cell 0's map record

// Cell 0's map record per level: game types 7..14, then the others.
constexpr std::array<std::array<uint32_t, 2>, 27> kMapRecords = {{
    {0x80117C9C, 0x80117C9C}, {0x80117D98, 0x80117D98},
    {0x80117CB8, 0x80117CD4}, {0x80117B84, 0x80117B84},
    {0x80117B4C, 0x80117B68}, {0x80117DB4, 0x80117DB4},
    {0x80117C10, 0x80117C2C}, {0x80117D7C, 0x80117D7C},
    {0x80117D44, 0x80117D60}, {0x80117AA4, 0x80117AC0},
    {0x80117B14, 0x80117B30}, {0x80117BA0, 0x80117BBC},
    {0x80117A6C, 0x80117A88}, {0x80117ADC, 0x80117AF8},
    {0x80117BD8, 0x80117BF4}, {0x80117C64, 0x80117C80},
    {0x801179FC, 0x801179FC}, {kUnchanged, 0x80117A18},
    {kUnchanged, 0x80117A34}, {kUnchanged, 0x80117A50},
    {kUnchanged, 0x80117CF0}, {kUnchanged, 0x80117D0C},
    {kUnchanged, 0x80117D28}, {kUnchanged, 0x80117D28},
    {0x80117C9C, 0x80117C9C}, {0, 0},
    {0x80117C48, 0x80117CF0},
}};

uint16_t free_head(const uint8_t* rdram) { return kiln::read16(rdram, kCellFreeHead); }
void set_free_head(uint8_t* rdram, uint16_t e) { kiln::write16(rdram, kCellFreeHead, e); }
int32_t s16_arg(uint32_t word) { return static_cast<int16_t>(word); }

struct Square {
    int32_t col, row;
};

// Each layer adds its own corner offset first, so one position can fall in different columns in
// different layers. The right shift rounds down: an offset of -1 gives column -1, which head_of
// refuses, where a division would give column 0.
Square square_of(const uint8_t* rdram, const CellView& c, int32_t x, int32_t y, uint32_t layer) {
    const int32_t dx = x - c.x0() + kiln::read16(rdram, kCellCornerOffsetX + 2 * layer);
    const int32_t dy = y - c.y0() + kiln::read16(rdram, kCellCornerOffsetY + 2 * layer);
    return {dx >> kSquareShift, dy >> kSquareShift};
}

uint32_t head_of(const CellView& c, Square s, uint32_t layer) {
    if (c.grid() == 0) return 0;
    // A column or row past the grid's edge would land, flattened, in a neighbouring square's list.
    if (s.col < 0 || s.row < 0 || s.col >= static_cast<int32_t>(c.cols()) || s.row >= static_cast<int32_t>(c.rows()))
        return 0;
    // Entry 0 of the grid is the list of large records, so the squares start at entry 1, row by
    // row and layer by layer. With 7 columns and 5 rows, layer 1, row 2, column 3 is slot (5 + 2)
    // * 7 + 3 = 52, and its head lies at grid + 106.
    const auto slot = static_cast<uint16_t>((static_cast<int32_t>(layer * c.rows()) + s.row) * c.cols() + s.col);
    // A square outside the grid (a position not yet clamped, or one its caller let stray) names no list.
    if (1u + slot >= c.heads()) return 0;
    return c.grid() + 2u * (1u + slot);
}

// Approximates the distance to the farthest corner without a square root: the longer reach plus
// three eighths of the shorter. Reaches of 400 and 200 give 400 + 75 = 475 against a true 447; 400
// and 400 give 550 against 566, so the result can also fall a little short.
uint16_t radius_of(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    const int32_t a = std::max(std::abs(xmin), std::abs(xmax));
    const int32_t b = std::max(std::abs(ymin), std::abs(ymax));
    return static_cast<uint16_t>(std::max(a, b) + ((3 * std::min(a, b)) >> 3));
}

// The extents are offsets from the position, not level coordinates. A heading of 0x4000 is a
// quarter turn, so a full turn wraps to 0 in 16 bits.
struct Shape {
    int32_t x, y, z, xmin, xmax, ymin, ymax, zmin, zmax;
    uint16_t heading;
};

// The arguments from a1 on that place, probe and reshape share: x, y, z, then the stack words.
Shape read_shape(const uint8_t* rdram, const RegisterContext* ctx) {
    // s16_arg keeps the low half of a word with its sign, so 0x0000FFFF reads as -1. The callers
    // read the shape before they open their own frame, because stack arguments count from the
    // stack pointer at entry.
    return {s16_arg(kiln::arg_u32(ctx, 1)),
            s16_arg(kiln::arg_u32(ctx, 2)),
            s16_arg(kiln::arg_u32(ctx, 3)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 4)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 5)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 6)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 7)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 8)),
            s16_arg(kiln::stack_arg_u32(rdram, ctx, 9)),
            static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 10))};
}

void store_shape(const EntityView& r, const Shape& s) {
    r.set_s16(entity::kX, s.x);
    r.set_s16(entity::kY, s.y);
    r.set_s16(entity::kZ, s.z);
    r.set_s16(entity::kXMin, s.xmin);
    r.set_s16(entity::kXMax, s.xmax);
    r.set_s16(entity::kYMin, s.ymin);
    r.set_s16(entity::kYMax, s.ymax);
    r.set_s16(entity::kZMin, s.zmin);
    r.set_s16(entity::kZMax, s.zmax);
    r.set_u16(entity::kHeading, s.heading);
    // The radius is worked out from the extents read back, so it matches what the record holds. No
    // list is touched here; linking chooses between the large and the square lists by this radius.
    r.set_u16(entity::kRadius,
              radius_of(r.s16(entity::kXMin), r.s16(entity::kXMax), r.s16(entity::kYMin), r.s16(entity::kYMax)));
}

// Turns the extents by a quarter turn q (0x4000, 0x8000 or 0xC000).
void turn_extents(Shape& s, uint16_t q) {
    // The copy is needed because the assignments overwrite values that later ones still read.
    // Negating an axis swaps its ends, so a new minimum comes from an old maximum: at 0x4000 a box
    // of x -10..20, y -5..30 becomes x -5..30, y -20..10.
    const Shape o = s;
    if (q == 0x4000) {
        s.xmin = o.ymin, s.xmax = o.ymax, s.ymin = -o.xmax, s.ymax = -o.xmin;
    } else if (q == 0x8000) {
        s.xmin = -o.xmax, s.xmax = -o.xmin, s.ymin = -o.ymax, s.ymax = -o.ymin;
    } else if (q == 0xC000) {
        s.xmin = -o.ymax, s.xmax = -o.ymin, s.ymin = o.xmin, s.ymax = o.xmax;
    }
}

void snap_to_quarter(Shape& s, uint32_t kind) {
    if ((kind & kSnapKinds) == 0) return;
    // This kind's bit is in kSnapKinds too, so the test above lets it through. Its heading is
    // dropped without turning the extents.
    if (kind == kHeadingFreeKind) {
        s.heading = 0;
        return;
    }
    if (s.heading == 0) return;
    for (uint16_t q : {uint16_t{0}, uint16_t{0x4000}, uint16_t{0x8000}, uint16_t{0xC000}}) {
        // The difference wraps at 16 bits. Heading 0x3800 is 0x800 below 0x4000, so the box turns
        // a quarter and the heading becomes 0; 0xF800 is 0x800 below a full turn, so the heading
        // is reset and the box stays as it was. 0x2000 is too far from each and keeps its heading.
        if (static_cast<uint16_t>(q - s.heading) <= kSnapReach) {
            turn_extents(s, q);
            s.heading = 0;
            return;
        }
    }
}

// The bounds are those of the grid, not of the level area: cell_record_init adds three squares on
// each axis, so an area 5000 wide has 7 columns and accepts offsets 0 to 7167.
bool inside_grid(const CellView& c, int32_t lx, int32_t ly) {
    return lx >= 0 && ly >= 0 && lx < c.cols() * 1024 && ly < c.rows() * 1024;
}

// Takes the free list's head, asking another object to give one up when the table is full.
uint16_t free_record(uint8_t* rdram, RegisterContext* ctx) {
    if (free_head(rdram) == kNoEntity) call_at(rdram, ctx, kObjectPairNotify);
    // Read again because the call may have freed a record; 0xFFFF now means the table is still
    // full. The record is not taken off the list here: place does that itself, and probe leaves it
    // there.
    return free_head(rdram);
}

bool on_free_list(const uint8_t* rdram, uint32_t e) {
    uint16_t at = free_head(rdram);
    // The free list runs through link 0. An index past the table ends the walk, and the step limit
    // ends it even if the links form a loop.
    for (uint32_t steps = 0; at != kNoEntity && at < kCellEntityCount && steps < kCellEntityCount; ++steps) {
        if (at == e) return true;
        at = kiln::read16(rdram, entity_at(at) + entity::kLink);
    }
    return false;
}

}  // namespace

namespace cells {

uint32_t square_head(const uint8_t* rdram, uint32_t c, int32_t x, int32_t y, uint32_t layer) {
    // A free record carries cell 0xFFFF, so this bound also keeps it from indexing past the cell
    // table.
    if (c >= kCellCount) return 0;
    const CellView cv{{const_cast<uint8_t*>(rdram), cell_at(c)}};
    return head_of(cv, square_of(rdram, cv, x, y, layer), layer);
}

uint32_t square_list(const uint8_t* rdram, uint32_t c, int32_t col, int32_t row, uint32_t layer) {
    if (c >= kCellCount) return 0;
    return head_of(CellView{{const_cast<uint8_t*>(rdram), cell_at(c)}}, {col, row}, layer);
}

uint32_t large_head(const uint8_t* rdram, uint32_t c) {
    if (c >= kCellCount) return 0;
    // The large list's head is entry 0, so its address is the grid's own, and a cell without a
    // grid gives 0 with no further test.
    return kiln::read32(rdram, cell_at(c) + cell::kGrid);
}

void clear_marks(uint8_t* rdram) {
    // The mark is a bit in the record's cell field. Clearing goes through the visited list, so its
    // cost follows the records visited and not the table size.
    const uint32_t count = std::min<uint32_t>(kiln::read16(rdram, kCellVisitedCount), kCellVisitedRoom);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t e = kiln::read16(rdram, kCellVisitedList + 2 * i);
        if (e >= kCellEntityCount) continue;
        const uint32_t at = entity_at(e) + entity::kCell;
        kiln::write16(rdram, at, kiln::read16(rdram, at) & static_cast<uint16_t>(~kVisitedMark));
    }
    kiln::write16(rdram, kCellVisitedCount, 0);
}

bool visited_full(const uint8_t* rdram) { return kiln::read16(rdram, kCellVisitedCount) >= kCellVisitedRoom; }

// The bit and the list entry are written together, because clear_marks finds marked records only
// through the list. An earlier mark is not looked for, so marking a record twice takes two
// entries.
bool mark(uint8_t* rdram, uint32_t e) {
    const uint16_t count = kiln::read16(rdram, kCellVisitedCount);
    if (count >= kCellVisitedRoom) return false;
    const uint32_t at = entity_at(e) + entity::kCell;
    kiln::write16(rdram, at, kiln::read16(rdram, at) | kVisitedMark);
    kiln::write16(rdram, kCellVisitedList + 2u * count, static_cast<uint16_t>(e));
    kiln::write16(rdram, kCellVisitedCount, count + 1);
    return true;
}

}  // namespace cells

[[gnu::noinline, gnu::noipa]] void cell_grid_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kLibBlockClear, {kCellEntityTable, kCellEntitySize * kCellEntityCount});
    for (uint32_t i = 0; i < kCellEntityCount; ++i) {
        const EntityView r = entity_view(rdram, i);
        // Chains all records into the free list, 0 to 1, 1 to 2 and so on, with 0xFFFF after the
        // last.
        r.set_link(0, i + 1 < kCellEntityCount ? static_cast<uint16_t>(i + 1) : kNoEntity);
        // 0xFFFF marks the record as free; the zero left by the clear would name cell 0.
        r.set_u16(entity::kCell, kNoEntity);
    }
    set_free_head(rdram, 0);
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    // The count is read again after every cell, as the console did; the cell table has room for ten.
    for (uint32_t g = 0; g < kCellCount && g < kiln::read8(rdram, block + level_block::kAreaCount); ++g) {
        const uint32_t a = block + level_block::kAreas + level_block::kAreaSize * g;
        auto s16_word = [&](uint32_t off) { return static_cast<uint32_t>(kiln::reads16(rdram, a + off)); };
        // Each cell takes its grid from the bump heap, which takes no single block back, so
        // building the cells again without emptying that heap uses the room a second time.
        call_at(rdram, ctx, kCellRecordInit,
                {g, s16_word(area::kX0), s16_word(area::kY0), s16_word(area::kX1), s16_word(area::kY1)});
    }
    kiln::write16(rdram, kCellVisitedCount, 0);
}

[[gnu::noinline, gnu::noipa]] void cell_record_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t i = kiln::arg_u32(ctx, 0);
    const int32_t x0 = s16_arg(kiln::arg_u32(ctx, 1));
    const int32_t y0 = s16_arg(kiln::arg_u32(ctx, 2));
    const int32_t x1 = s16_arg(kiln::arg_u32(ctx, 3));
    const int32_t y1 = s16_arg(kiln::stack_arg_u32(rdram, ctx, 4));
    kiln::StackFrame frame(ctx, 0x20);
    if (i >= kCellCount) return;  // the table has room for ten cells
    const CellView c = cell_view(rdram, i);
    // Kept unsigned so that a span above 32767 survives: -30000 to 30000 gives 60000.
    const auto width = static_cast<uint16_t>(x1 - x0);
    const auto depth = static_cast<uint16_t>(y1 - y0);
    c.set_u16(cell::kX0, static_cast<uint16_t>(x0));
    c.set_u16(cell::kY0, static_cast<uint16_t>(y0));
    c.set_u16(cell::kWidth, width);
    c.set_u16(cell::kDepth, depth);
    c.set_u16(cell::kCols, static_cast<uint16_t>((width >> kSquareShift) + 3));
    c.set_u16(cell::kRows, static_cast<uint16_t>((depth >> kSquareShift) + 3));
    const uint32_t n = c.heads();
    const uint32_t grid = call_at_u32(rdram, ctx, kBumpAlloc8, {2 * n});
    // Stored even when it is 0, so that no earlier grid address stays behind and the helpers find
    // no list.
    c.set_u32(cell::kGrid, grid);
    // Without room in the heap the cell stays without a grid; nothing is written at address 0.
    if (grid != 0) {
        // 0xFFFF is an empty list; a head of 0 would name record 0.
        for (uint32_t h = 0; h < n; ++h) kiln::write16(rdram, grid + 2 * h, kNoEntity);
    }
    if (i != 0) return;
    const float k = kiln::readf32(rdram, kCellMapScaleK);
    // The smaller quotient wins, so the longer side decides: 4000 by 8000 gives k / 8000.
    float scale = k / static_cast<float>(width);
    if (k / static_cast<float>(depth) < scale) scale = k / static_cast<float>(depth);
    c.set_f32(cell::kMapScale, scale);
    const bool mission = call_at_u32(rdram, ctx, kGameTypeIn714) != 0;
    // A negative level turns into a large unsigned number, so the single bound below catches both
    // ends.
    const auto level = static_cast<uint32_t>(kiln::reads32(rdram, kLevelIndex));
    if (level >= kMapRecords.size()) return;
    const uint32_t map = kMapRecords[level][mission ? 0 : 1];
    if (map != kUnchanged) c.set_u32(cell::kMapRecord, map);
}

[[gnu::noinline, gnu::noipa]] void cell_list_remove(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const uint32_t head = kiln::arg_u32(ctx, 1);
    const uint32_t k = kiln::arg_u32(ctx, 2) & 3;
    uint16_t p = kiln::read16(rdram, head);
    if (p == kNoEntity) return kiln::ret_u32(ctx, 0);
    if (p == e) {
        // The removed record keeps its own old link, here and below, so that value means nothing
        // until the record is linked again.
        kiln::write16(rdram, head, entity_view(rdram, e).link(k));
        return kiln::ret_u32(ctx, 1);
    }
    // The link to change lies in the predecessor, so p trails one record behind the one compared.
    // Removing 9 from 5, 9, 12 stops at p = 5 and points it to 12. The end marker 0xFFFF is past
    // the table and ends the loop.
    for (uint32_t steps = 0; p < kCellEntityCount && steps < kCellEntityCount; ++steps) {
        const EntityView pv = entity_view(rdram, p);
        const uint16_t q = pv.link(k);
        if (q == e) {
            pv.set_link(k, entity_view(rdram, e).link(k));
            return kiln::ret_u32(ctx, 1);
        }
        p = q;
    }
    kiln::ret_u32(ctx, 0);
}

// Pushes the record at the front of its lists. It must not be on them already, since a second push
// would close a list into a loop.
[[gnu::noinline, gnu::noipa]] void cell_entity_link(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    if (e >= kCellEntityCount) return;
    const EntityView r = entity_view(rdram, e);
    const uint32_t c = r.cell();
    // A large record uses link 0, the same link as layer 0, so it can hang on the large list or on
    // squares but not on both. A radius equal to the limit counts as small, as in
    // cell_entity_move_to.
    if (r.radius() > kLargeRadius) {
        const uint32_t head = cells::large_head(rdram, c);
        if (head == 0) return;
        r.set_link(0, kiln::read16(rdram, head));
        kiln::write16(rdram, head, static_cast<uint16_t>(e));
        return;
    }
    for (uint32_t layer = 0; layer < 4; ++layer) {
        const uint32_t head = cells::square_head(rdram, c, r.x(), r.y(), layer);
        // A layer whose offset puts the square off the grid is left out; the other layers still
        // take the record.
        if (head == 0) continue;
        r.set_link(layer, kiln::read16(rdram, head));
        kiln::write16(rdram, head, static_cast<uint16_t>(e));
    }
}

[[gnu::noinline, gnu::noipa]] void cell_entity_unlink(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    if (e >= kCellEntityCount) return;
    const EntityView r = entity_view(rdram, e);
    const uint32_t c = r.cell();
    if (c == kNoEntity) return;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t large = cells::large_head(rdram, c);
    // The large list is tried whatever the radius says, and a hit ends the work. Otherwise the
    // squares are worked out from the stored position, which must still be the one the record was
    // linked with.
    if (large != 0 && call_at_u32(rdram, ctx, kCellListRemove, {e, large, 0}) != 0) return;
    for (uint32_t layer = 0; layer < 4; ++layer) {
        const uint32_t head = cells::square_head(rdram, c, r.x(), r.y(), layer);
        if (head != 0) call_at(rdram, ctx, kCellListRemove, {e, head, layer});
    }
}

[[gnu::noinline, gnu::noipa]] void cell_entity_set_shape(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const Shape s = read_shape(rdram, ctx);
    const auto c = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 11));
    kiln::StackFrame frame(ctx, 0x20);
    if (e >= kCellEntityCount) return;
    // Unlink reads the old position and cell from the record and link reads the new ones, so the
    // store must stand between them. A new radius can move the record between the large list and
    // the squares. The heading is stored as given, without the snapping that place does.
    call_at(rdram, ctx, kCellEntityUnlink, {e});
    const EntityView r = entity_view(rdram, e);
    store_shape(r, s);
    r.set_u16(entity::kCell, c);
    call_at(rdram, ctx, kCellEntityLink, {e});
}

[[gnu::noinline, gnu::noipa]] void cell_entity_move_to(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const int32_t x = s16_arg(kiln::arg_u32(ctx, 1));
    const int32_t y = s16_arg(kiln::arg_u32(ctx, 2));
    if (e >= kCellEntityCount) return;
    kiln::StackFrame frame(ctx, 0x20);
    const EntityView r = entity_view(rdram, e);
    const uint32_t c = r.cell();
    // The large list does not depend on position, so for a large record only the coordinates
    // change.
    if (r.radius() <= kLargeRadius && c < kCellCount) {
        const CellView cv = cell_view(rdram, c);
        for (uint32_t layer = 0; layer < 4; ++layer) {
            const Square from = square_of(rdram, cv, r.x(), r.y(), layer);
            const Square to = square_of(rdram, cv, x, y, layer);
            // Moving from offset 1000 to 1030 goes from column 0 to 1 in a layer with corner
            // offset 0, but stays in column 1 in a layer with offset 512, whose list is then left
            // alone.
            if (from.col == to.col && from.row == to.row) continue;
            const uint32_t old_head = head_of(cv, from, layer);
            if (old_head != 0) call_at(rdram, ctx, kCellListRemove, {e, old_head, layer});
            const uint32_t new_head = head_of(cv, to, layer);
            // The record is now on no list in this layer; a later unlink works out the same
            // missing head and skips it.
            if (new_head == 0) continue;
            r.set_link(layer, kiln::read16(rdram, new_head));
            kiln::write16(rdram, new_head, static_cast<uint16_t>(e));
        }
    }
    // Written after the loop because each pass needs the old position to find the square being
    // left.
    r.set_s16(entity::kX, x);
    r.set_s16(entity::kY, y);
}

[[gnu::noinline, gnu::noipa]] void cell_entity_move_clamped(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const int32_t x = s16_arg(kiln::arg_u32(ctx, 1));
    const int32_t y = s16_arg(kiln::arg_u32(ctx, 2));
    if (e >= kCellEntityCount) return;
    const EntityView r = entity_view(rdram, e);
    if (r.cell() >= kCellCount) return;
    kiln::StackFrame frame(ctx, 0x20);
    const CellView c = cell_view(rdram, r.cell());
    auto clamp = [&](int32_t d, int32_t squares, uint32_t lo, uint32_t hi) {
        // The limit is exclusive: 7 columns give 7168, and a position at or past it ends at 7167.
        const int32_t limit = squares * 1024;
        int32_t shift = 0;
        if (d < 0) {
            shift = d;
            d = 0;
        } else if (d >= limit) {
            shift = -(d - limit);
            d = limit - 1;
        }
        // The box keeps where it reached: its extents move by what the position was pulled in.
        r.set_s16(lo, r.s16(lo) + shift);
        r.set_s16(hi, r.s16(hi) + shift);
        return d;
    };
    const int32_t dx = clamp(static_cast<int16_t>(x - c.x0()), c.cols(), entity::kXMin, entity::kXMax);
    const int32_t dy = clamp(static_cast<int16_t>(y - c.y0()), c.rows(), entity::kYMin, entity::kYMax);
    call_at(rdram, ctx, kCellEntityMoveTo,
            {e, static_cast<uint32_t>(static_cast<int16_t>(c.x0() + dx)),
             static_cast<uint32_t>(static_cast<int16_t>(c.y0() + dy))});
}

[[gnu::noinline, gnu::noipa]] void cell_entity_set_cell(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const auto c = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    if (e >= kCellEntityCount) return;
    kiln::StackFrame frame(ctx, 0x18);
    // The record must leave its lists while the cell field still names the old cell. With a new
    // cell number past the table, link finds no head and the record stays on no list.
    call_at(rdram, ctx, kCellEntityUnlink, {e});
    entity_view(rdram, e).set_u16(entity::kCell, c);
    call_at(rdram, ctx, kCellEntityLink, {e});
}

[[gnu::noinline, gnu::noipa]] void cell_entity_set_pos_cell(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    const int32_t x = s16_arg(kiln::arg_u32(ctx, 1));
    const int32_t y = s16_arg(kiln::arg_u32(ctx, 2));
    const auto c = static_cast<uint16_t>(kiln::arg_u32(ctx, 3));
    if (e >= kCellEntityCount) return;
    kiln::StackFrame frame(ctx, 0x18);
    // Storing the position or the cell before this call would make it search the wrong square and
    // leave the record on its old list.
    call_at(rdram, ctx, kCellEntityUnlink, {e});
    const EntityView r = entity_view(rdram, e);
    r.set_s16(entity::kX, x);
    r.set_s16(entity::kY, y);
    r.set_u16(entity::kCell, c);
    call_at(rdram, ctx, kCellEntityLink, {e});
}

[[gnu::noinline, gnu::noipa]] void cell_entity_place(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t owner = kiln::arg_u32(ctx, 0);
    Shape s = read_shape(rdram, ctx);
    const uint32_t kind = kiln::stack_arg_u32(rdram, ctx, 11);
    const auto c = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 12));
    kiln::StackFrame frame(ctx, 0x20);
    const uint16_t e = free_record(rdram, ctx);
    if (e == kNoEntity || e >= kCellEntityCount) return kiln::ret_u32(ctx, kNoEntity);
    const EntityView r = entity_view(rdram, e);
    // Link 0 names the next free record, so it is read before the loop below resets it.
    set_free_head(rdram, r.link(0));
    for (uint32_t k = 0; k < 4; ++k) r.set_link(k, kNoEntity);
    r.set_u32(entity::kKind, kind);
    r.set_u32(entity::kOwner, owner);
    // Snapping comes before storing, so that the record gets the extents of the turned box.
    snap_to_quarter(s, kind);
    store_shape(r, s);
    r.set_u16(entity::kCell, c);
    if (c < kCellCount) {
        const CellView cv = cell_view(rdram, c);
        const int32_t lx = s.x - cv.x0();
        const int32_t ly = s.y - cv.y0();
        if (inside_grid(cv, lx, ly)) {
            call_at(rdram, ctx, kCellEntityLink, {e});
            return kiln::ret_u32(ctx, e);
        }
        const int32_t xmin = r.s16(entity::kXMin), xmax = r.s16(entity::kXMax);
        const int32_t ymin = r.s16(entity::kYMin), ymax = r.s16(entity::kYMax);
        // The position is outside the grid, but a box that reaches in is accepted: at lx = -50
        // with xmax = 100 it reaches 50, so the position is clamped. A box wholly outside falls
        // through to the refusal.
        if (lx + xmax >= 0 && ly + ymax >= 0 && lx + xmin < cv.cols() * 1024 && ly + ymin < cv.rows() * 1024) {
            call_at(rdram, ctx, kCellEntityMoveClamped, {e, static_cast<uint32_t>(s.x), static_cast<uint32_t>(s.y)});
            return kiln::ret_u32(ctx, e);
        }
    }
    // The record is on no cell list yet, so it goes back without an unlink. It becomes the head
    // again with the same successor, which leaves the free list as it was found.
    r.set_u32(entity::kOwner, 0);
    r.set_u16(entity::kCell, kNoEntity);
    r.set_link(0, free_head(rdram));
    set_free_head(rdram, e);
    kiln::ret_u32(ctx, kNoEntity);
}

[[gnu::noinline, gnu::noipa]] void cell_entity_probe(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t owner = kiln::arg_u32(ctx, 0);
    const Shape s = read_shape(rdram, ctx);
    const uint32_t kind = kiln::stack_arg_u32(rdram, ctx, 11);
    const auto c = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 12));
    kiln::StackFrame frame(ctx, 0x20);
    const uint16_t e = free_record(rdram, ctx);
    if (e == kNoEntity || e >= kCellEntityCount) return kiln::ret_u32(ctx, kNoEntity);
    const EntityView r = entity_view(rdram, e);
    // The links are left alone because the record is still on the free list and link 0 holds its
    // successor. The next place or probe writes over it, so the result holds only until then.
    store_shape(r, s);
    r.set_u16(entity::kCell, c);
    r.set_u32(entity::kKind, kind);
    r.set_u32(entity::kOwner, owner);
    if (c >= kCellCount) return kiln::ret_u32(ctx, kNoEntity);
    const CellView cv = cell_view(rdram, c);
    // Only the position counts here: a box that merely reaches into the grid gives 0xFFFF, where
    // place would clamp it.
    kiln::ret_u32(ctx, inside_grid(cv, s.x - cv.x0(), s.y - cv.y0()) ? e : kNoEntity);
}

[[gnu::noinline, gnu::noipa]] void cell_entity_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = kiln::arg_u32(ctx, 0) & 0xFFFF;
    // 0xFFFF (a failed placement) lies past the table, and a record pushed twice would make the free
    // list a loop that hands the same record to two objects.
    if (e >= kCellEntityCount || on_free_list(rdram, e)) return;
    kiln::StackFrame frame(ctx, 0x18);
    // Must come before the push, because link 0 serves both the cell lists and the free list;
    // pushed first, the removal would splice free records into a cell list. The cell is reset
    // afterwards because unlink needs it.
    call_at(rdram, ctx, kCellEntityUnlink, {e});
    const EntityView r = entity_view(rdram, e);
    r.set_link(0, free_head(rdram));
    set_free_head(rdram, static_cast<uint16_t>(e));
    r.set_u32(entity::kOwner, 0);
    r.set_u16(entity::kCell, kNoEntity);
}

}  // namespace game
