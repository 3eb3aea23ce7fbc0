/*
 * Turns the placement records of a level bank into drawn pieces, collision boxes, markers, area
 * settings and objects made by other routines. placement_spawn chooses the action by the record's
 * first byte, and Spawn carries the record with its position, heading, area and bank to the
 * helpers. Pieces go through level_piece_add, which takes the area's next free slot and has
 * piece_transform_build fill in its matrix and rectangle. Two forms of a model are used: the
 * bank's source model, which has the heights, and the run-time record, which a piece points at.
 * The bank descriptors and the run-time records must therefore exist before anything is placed.
 */
#include "world/placement.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/libm.hpp"
#include "system/matrix.hpp"
#include "system/trig.hpp"
#include "world/cells.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// This and the next two constants are addresses; the limits themselves are read from memory when a
// class is worked out.
constexpr uint32_t kPieceMarkedLimit01 = 0x80075A08;      // f64 of the image: types 0x01 and 0x0E
constexpr uint32_t kPieceMarkedLimit2B = 0x80075A10;      // f64: type 0x2B
constexpr uint32_t kPieceMarkedLimitHelper = 0x80075948;  // f64: piece_size_class
constexpr uint32_t kVehicleMaskWord = 0x58;
// Slot value for an object without a tank; type 0x2D turns it into a null owner.
constexpr uint8_t kNoTank = 0x7F;
constexpr uint8_t kPlacementViewMask = 0xF0;
// An absolute height that replaces the model's own top when Spawn::box is asked for a tall box.
constexpr int16_t kTallBoxTop = 5000;
constexpr uint32_t kLastType = 0x2D;
constexpr uint32_t kMarkers = 5;

// Create routines of the level-object classes, called with the standard placement arguments.
struct Creator {
    uint8_t type;
    uint32_t vram;
};
// The table is searched before the switch in placement_spawn, so a type listed here would not
// reach a case of its own there; no type stands in both.
constexpr Creator kStandardCreators[] = {
    {0x03, kClass12Spawn}, {0x04, kClass15Spawn}, {0x05, kClass14Spawn}, {0x08, kClass17Spawn}, {0x0A, kClass24Spawn},
    {0x0F, kClass22Spawn}, {0x10, kFunc800E9B50}, {0x14, kClass7Spawn},  {0x15, kClass21Spawn}, {0x17, kNopCallback},
    {0x18, kClass26Spawn}, {0x1A, kFunc800EF770}, {0x1C, kClass27Spawn}, {0x1D, kClass48Spawn}, {0x1F, kClass20Spawn},
    {0x20, kClass28Spawn}, {0x24, kClass30Spawn}, {0x28, kClass31Spawn}, {0x29, kClass33Spawn},
};

int32_t s16_at(const uint8_t* rdram, uint32_t a) { return kiln::reads16(rdram, a); }
uint32_t word(int32_t v) { return static_cast<uint32_t>(v); }
// Truncates toward zero, so -3.7 becomes -3.
int32_t whole(float v) { return kiln::trunc_w(v); }
// Keeps the low 16 bits of the truncated value: 70000.5 becomes 70000 and then 4464.
int32_t as_s16(float v) { return static_cast<int16_t>(kiln::trunc_w(v)); }

// The view takes a writable pointer, hence the const_cast; it is used here just to find the
// address of bank b's descriptor.
uint32_t descriptor(const uint8_t* rdram, uint32_t s, uint32_t b) {
    return LoadScratchView{{const_cast<uint8_t*>(rdram), s}}.bank(b);
}

// The bank's source model of a record's index, or 0 for 0xFFFF and indices outside the bank.
uint32_t source_model(const uint8_t* rdram, uint32_t s, uint32_t b, uint32_t index) {
    const uint32_t d = descriptor(rdram, s, b);
    if (index >= kiln::read32(rdram, d + bank::kModelCount)) return 0;
    return kiln::read32(rdram, d + bank::kModels) + source::kModelSize * index;
}

// Address of the run-time record, found by moving the index by the bank's model base: index 3 in a
// bank with base 12 is record 15. Gives 0 for 0xFFFF and for an index outside the bank, which
// level_piece_add takes as an empty piece.
uint32_t model_record(const uint8_t* rdram, uint32_t s, uint32_t b, uint32_t index) {
    if (index == 0xFFFF) return 0;
    const uint32_t d = descriptor(rdram, s, b);
    if (index >= kiln::read32(rdram, d + bank::kModelCount)) return 0;
    return kiln::read32(rdram, s + scratch::kModelRecords) +
           model::kSize * (index + kiln::read32(rdram, d + bank::kModelBase));
}

// The bounds are inclusive: 105 is class 1, 106 and 210 are class 2, and 211 is class 3.
uint32_t plain_class(int32_t top) { return top <= 105 ? 1 : top <= 210 ? 2 : 3; }

// With a nonzero mode, a top of 100 gives 0x81, and 140 gives 0x82 in area 1 but goes on to the
// later tests elsewhere. The bands come before the limit, so a top from 201 to 219 gives 0x82 even
// when it is above the limit. What matches nothing falls back to the plain class.
uint32_t marked_class(const uint8_t* rdram, int32_t top, uint32_t mode, uint32_t area, uint32_t limit) {
    if (mode == 0) return plain_class(top);
    if (top >= 96 && top <= 114) return 0x81;
    if (area == 1 && top >= 135 && top <= 153) return 0x82;
    if (top >= 201 && top <= 219) return 0x82;
    if (static_cast<double>(top) > kiln::readf64(rdram, limit)) return 0x83;
    return plain_class(top);
}

// The height is truncated before it is added: a model top of 95 placed at 10.9 makes 105, which is
// still plain class 1.
int32_t model_top(const uint8_t* rdram, uint32_t src, float z) { return s16_at(rdram, src + 0xC) + whole(z); }

}  // namespace

// The mask turns an index of -1 into 0xFFFF, for which the result is 0.
[[gnu::noinline, gnu::noipa]] void bank_model_record(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx,
                  model_record(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), kiln::arg_u32(ctx, 2) & 0xFFFF));
}

// Builds a piece's matrix and the axis-aligned rectangle round its turned footprint. Both src and
// out hold low x, low y, high x, high y as halfwords. At heading 0 and position (500, 300), a
// footprint from (0, 0) to (100, 50) gives 500, 300, 600, 350. The float matrix lives in the
// frame, and its fixed-point form goes to matrix.
[[gnu::noinline, gnu::noipa]] void piece_transform_build(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t x = kiln::arg_u32(ctx, 2);
    const uint32_t y = kiln::arg_u32(ctx, 3);
    const uint32_t z = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t heading = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t matrix = kiln::stack_arg_u32(rdram, ctx, 6);
    // 0x20 bytes for outgoing arguments, 0x40 for the float matrix, and 0x20 for the two points of
    // 0x10 bytes each.
    kiln::StackFrame frame(ctx, 0x20 + 0x40 + 0x20);
    const uint32_t m = frame.base() + 0x20;
    const uint32_t point = m + 0x40;
    const uint32_t moved = point + 0x10;
    call_at(rdram, ctx, kMtx4Identity, {m});
    // The matrix keeps the height as its second axis; points go in and come out as (x, y, height).
    call_at(rdram, ctx, kMtx4RotationAxisB, {m, x, z, y, heading});
    const int32_t x0 = s16_at(rdram, src), y0 = s16_at(rdram, src + 2);
    const int32_t x1 = s16_at(rdram, src + 4), y1 = s16_at(rdram, src + 6);
    const int32_t corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (uint32_t i = 0; i < 4; ++i) {
        kiln::writef32(rdram, point, static_cast<float>(corners[i][0]));
        kiln::writef32(rdram, point + 4, static_cast<float>(corners[i][1]));
        kiln::writef32(rdram, point + 8, 0.0f);
        call_at(rdram, ctx, kMtx4TransformPoint, {m, point, moved});
        const float wx = kiln::readf32(rdram, moved);
        const float wy = kiln::readf32(rdram, moved + 4);
        auto put = [&](uint32_t off, float v) { kiln::write16(rdram, out + off, static_cast<uint16_t>(whole(v))); };
        auto at = [&](uint32_t off) { return static_cast<float>(s16_at(rdram, out + off)); };
        // The first corner sets both ends of both axes. Without this the comparisons for the other
        // corners would read whatever out held before.
        if (i == 0) {
            put(0, wx), put(4, wx), put(2, wy), put(6, wy);
            continue;
        }
        // Low is not above high once the first corner is stored, so a corner cannot lie beyond
        // both ends and one else is enough. The comparison is with the stored value, which is
        // already truncated.
        if (wx < at(0)) {
            put(0, wx);
        } else if (wx > at(4)) {
            put(4, wx);
        }
        if (wy < at(2)) {
            put(2, wy);
        } else if (wy > at(6)) {
            put(6, wy);
        }
    }
    call_at(rdram, ctx, kLibMtxFloatToFixed, {m, matrix});
}

// Takes the next piece of an area and returns its address, or 0 when the area number is out of
// range or the area is full. The scratch counter of the area says how many pieces are taken; the
// level block says where they start and how many there are.
[[gnu::noinline, gnu::noipa]] void level_piece_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t m = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint8_t kind = static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 5));
    const uint8_t mask = static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 6));
    const uint8_t size_class = static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    kiln::StackFrame frame(ctx, 0x28);
    if (area >= kMaxAreas) return kiln::ret_u32(ctx, 0);
    const uint32_t a =
        kiln::read32(rdram, s + scratch::kLevelBlock) + level_block::kAreas + level_block::kAreaSize * area;
    const uint32_t counter = s + scratch::kAreaFilled + 4 * area;
    const uint32_t n = kiln::read32(rdram, counter);
    // Pieces beyond the area's count would overwrite the next area's pieces or the model records.
    if (n >= kiln::read32(rdram, a + area::kPieceCount)) return kiln::ret_u32(ctx, 0);
    // The slot is taken before the model is looked at. A model of 0 leaves a zeroed piece and
    // still returns its address, so a nonzero result does not mean that something is drawn.
    kiln::write32(rdram, counter, n + 1);
    const uint32_t p = kiln::read32(rdram, a + area::kFirstPiece) + piece::kSize * n;
    kiln::write32(rdram, p + piece::kModel, m);
    if (m == 0) {
        for (uint32_t i = 0; i < piece::kSize; i += 4) kiln::write32(rdram, p + i, 0);
        return kiln::ret_u32(ctx, p);
    }
    // The rectangle of the model record goes in, and the piece gets the turned one. The last
    // argument is the piece itself, so the fixed-point matrix lies at its start.
    call_at(rdram, ctx, kPieceTransformBuild,
            {m + model::kRect, p + piece::kRect, kiln::read32(rdram, position), kiln::read32(rdram, position + 4),
             kiln::read32(rdram, position + 8), heading, p});
    kiln::write8(rdram, p + piece::kSizeClass, size_class);
    kiln::write8(rdram, p + piece::kKind, kind);
    kiln::write8(rdram, p + piece::kViewMask, mask);
    kiln::ret_u32(ctx, p);
}

// Offers marked_class to callers that have a bank and a model index, with a limit of its own. An
// index without a source model is classed by the height z alone. The float arrives as raw bits in
// a stack word, so it is bit-cast and not converted.
[[gnu::noinline, gnu::noipa]] void piece_size_class(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1);
    const uint32_t index = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t mode = kiln::arg_u32(ctx, 3) & 0xFF;
    const float z = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 4));
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t src = source_model(rdram, s, b, index);
    const int32_t top = src == 0 ? whole(z) : model_top(rdram, src, z);
    kiln::ret_u32(ctx, marked_class(rdram, top, mode, area, kPieceMarkedLimitHelper));
}

// Places the collision box of a source model for the given owner and returns the entity's 16-bit
// number. Without a source model nothing is placed and kNoEntity comes back.
[[gnu::noinline, gnu::noipa]] void cell_entity_place_model(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t b = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t index = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t kind = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 7);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t src = source_model(rdram, s, b, index);
    if (src == 0) return kiln::ret_u32(ctx, kNoEntity);  // no model, no box
    // The heights are made absolute here, model height plus z, so the z argument of the call is 0.
    // The x and y extents stay relative to the position passed before them.
    const int32_t z = as_s16(kiln::readf32(rdram, position + 8));
    const uint32_t e =
        call_at_u32(rdram, ctx, kCellEntityPlace,
                    {owner, word(as_s16(kiln::readf32(rdram, position))),
                     word(as_s16(kiln::readf32(rdram, position + 4))), 0, word(s16_at(rdram, src + 0x4)),
                     word(s16_at(rdram, src + 0xA)), word(s16_at(rdram, src + 0x8)), word(s16_at(rdram, src + 0xE)),
                     word(z + s16_at(rdram, src + 0x6)), word(z + s16_at(rdram, src + 0xC)), heading, kind, area});
    kiln::ret_u32(ctx, e & 0xFFFF);
}

// Finds the places where one record is used, by walking the bank's areas and the run of instances
// of each. A match writes 12 bytes to out: x and y as floats, the heading at +8 and the area
// number at +0xA. Returns the number written, at most the given limit; a full result does not tell
// whether further matches follow.
[[gnu::noinline, gnu::noipa]] void placement_instances_find(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1);
    const uint32_t offset = kiln::arg_u32(ctx, 2);
    const uint32_t out = kiln::arg_u32(ctx, 3);
    const uint32_t most = kiln::stack_arg_u32(rdram, ctx, 4);
    const BankView d{{rdram, descriptor(rdram, s, b)}};
    uint32_t count = 0;
    // Narrowed to a byte, which matches the byte-sized area number written to the output.
    const auto areas = static_cast<uint8_t>(d.area_count());
    for (uint32_t i = 0; i < areas; ++i) {
        const uint32_t e = d.area_entry(i);
        for (uint32_t q = kiln::read16(rdram, e + 2), n = 0; n < kiln::read16(rdram, e); ++q, ++n) {
            if (count >= most) return kiln::ret_u32(ctx, count);
            const uint32_t inst = d.instance(q);
            if (kiln::read32(rdram, inst + 8) != offset) continue;
            const uint32_t entry = out + 12 * count;
            kiln::writef32(rdram, entry, static_cast<float>(s16_at(rdram, inst)));
            kiln::writef32(rdram, entry + 4, static_cast<float>(s16_at(rdram, inst + 4)));
            kiln::write16(rdram, entry + 8, kiln::read16(rdram, inst + 6));
            kiln::write8(rdram, entry + 0xA, static_cast<uint8_t>(i));
            ++count;
        }
    }
    kiln::ret_u32(ctx, count);
}

namespace {

// One placement in progress. The position is the address of three floats and not a value. A group
// record replaces the record field while the others keep their values, so the record it leads to
// appears at the group's place.
struct Spawn {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t record, s, position, heading, area, b;

    float x() const { return kiln::readf32(rdram, position); }
    float y() const { return kiln::readf32(rdram, position + 4); }
    float z() const { return kiln::readf32(rdram, position + 8); }
    uint8_t byte(uint32_t off) const { return kiln::read8(rdram, record + off); }
    uint16_t half(uint32_t off) const { return kiln::read16(rdram, record + off); }
    // The record's byte is an index into kSlotTable, and the entry found there is the tank number
    // or kNoTank.
    uint8_t slot(uint32_t off) const { return kiln::read8(rdram, kSlotTable + byte(off)); }

    void standard(uint32_t vram) const { call_at(rdram, ctx, vram, {record, s, position, heading, area, b}); }

    // Occupies the area's next piece with the model of `index` (an empty piece for none).
    uint32_t piece(uint32_t index, uint8_t size_class, uint8_t kind) const {
        return call_at_u32(
            rdram, ctx, kLevelPieceAdd,
            {s, model_record(rdram, s, b, index), position, heading, area, kind, kPlacementViewMask, size_class});
    }
    // A missing model is classed by the height of the placement alone, so the empty piece still
    // gets a defined class argument.
    uint8_t plain(uint32_t index) const {
        const uint32_t src = source_model(rdram, s, b, index);
        return static_cast<uint8_t>(plain_class(src == 0 ? whole(z()) : model_top(rdram, src, z())));
    }
    uint8_t marked(uint32_t index, uint32_t mode, uint32_t limit) const {
        const uint32_t src = source_model(rdram, s, b, index);
        return static_cast<uint8_t>(
            marked_class(rdram, src == 0 ? whole(z()) : model_top(rdram, src, z()), mode, area, limit));
    }
    // The collision box of the model of `index`; none for a missing model.
    void box(uint32_t index, uint32_t kind, bool tall = false) const {
        const uint32_t src = source_model(rdram, s, b, index);
        if (src == 0) return;
        // As in cell_entity_place_model, heights are passed as absolute values with a z of 0. A
        // tall box ends at 5000 wherever the model stands, while its bottom still follows z. The
        // owner is 0 and the entity number is not kept.
        const int32_t zt = as_s16(z());
        call_at(
            rdram, ctx, kCellEntityPlace,
            {0, word(as_s16(x())), word(as_s16(y())), 0, word(s16_at(rdram, src + 0x4)), word(s16_at(rdram, src + 0xA)),
             word(s16_at(rdram, src + 0x8)), word(s16_at(rdram, src + 0xE)), word(zt + s16_at(rdram, src + 0x6)),
             word(tall ? kTallBoxTop : zt + s16_at(rdram, src + 0xC)), heading, kind, area});
    }
};

}  // namespace

// Creates what one placement record describes. Byte 0 is the type, and the meaning of the other
// bytes depends on it. A type without an action, or a condition that is not met, creates nothing,
// and the caller gets no result that tells the cases apart.
[[gnu::noinline, gnu::noipa]] void placement_spawn(uint8_t* rdram, RegisterContext* ctx) {
    Spawn sp{rdram,
             ctx,
             kiln::arg_u32(ctx, 0),
             kiln::arg_u32(ctx, 1),
             kiln::arg_u32(ctx, 2),
             kiln::arg_u32(ctx, 3) & 0xFFFF,
             kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF,
             kiln::stack_arg_u32(rdram, ctx, 5)};
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t d = descriptor(rdram, sp.s, sp.b);
    // A second round happens for type 0x27, which puts another record in place of the current one.
    // The depth limit ends a chain of groups that refer to each other, and then nothing is
    // created.
    for (uint32_t depth = 0; depth < banks::kGroupDepth; ++depth) {
        const uint8_t t = sp.byte(0);
        // Tested inside the loop, so a record reached through a group is left out in the same way
        // as one placed directly.
        if (kiln::read8(rdram, kPlayerCount) >= 2) {
            if (t == 0x04 || t == 0x0A || t == 0x18) return;
            if (t == 0x0F && sp.byte(8) != 1 && sp.byte(8) != 6) return;
        }
        if (t > kLastType) return;
        for (const Creator& c : kStandardCreators) {
            if (c.type == t) return sp.standard(c.vram);
        }
        switch (t) {
            case 0x00:
                sp.piece(sp.half(2), sp.plain(sp.half(2)), 0);
                return;
            case 0x01:
            case 0x0E:
                // Byte 4 is the mode: 0 gives the plain class from 1 to 3, another value allows
                // the marked classes.
                sp.piece(sp.half(2), sp.marked(sp.half(2), sp.byte(4), kPieceMarkedLimit01), 0);
                sp.box(sp.half(2), t == 0x01 ? 0x1 : 0x4000);
                return;
            case 0x02: {
                sp.piece(sp.half(2), 1, 1);
                const uint32_t src = source_model(rdram, sp.s, sp.b, sp.half(2));
                // Compares the model's own top, before the placement height is added, so a model
                // with a top of 1 gets no box wherever it lies.
                if (src != 0 && s16_at(rdram, src + 0xC) >= 2) sp.box(sp.half(2), 0x20);
                return;
            }
            case 0x06:
                call_at(rdram, ctx, kStartEntrySet, {sp.record, sp.position, sp.heading, sp.area});
                return;
            case 0x07:
                call_at(rdram, ctx, kClass8Spawn, {sp.position, sp.area, sp.byte(1), 0, 0, sp.byte(2)});
                return;
            case 0x0B:
                sp.piece(sp.half(2), 1, 1), sp.box(sp.half(2), 0x40);
                return;
            case 0x16:
                sp.piece(sp.half(2), 1, 1), sp.box(sp.half(2), 0x80);
                return;
            case 0x0C: {
                const uint8_t owner = sp.slot(2);
                // An owner at or above the tank count means no tank for this slot, and then
                // neither the piece nor the object appears. That also covers kNoTank, 0x7F, for
                // tank counts up to that number.
                if (owner >= kiln::read8(rdram, kTankCount)) return;
                // The piece is optional: 0xFFFF skips it, whereas passing that index on would take
                // up an empty piece of the area.
                if (sp.half(4) != 0xFFFF) sp.piece(sp.half(4), 1, 0);
                call_at(rdram, ctx, kClass16Spawn, {sp.byte(1), sp.position, sp.heading, 0, sp.area, owner, 0});
                return;
            }
            case 0x0D:
                call_at(rdram, ctx, kClass13Spawn,
                        {sp.position, sp.heading, sp.area, sp.slot(3), sp.half(4), sp.half(6),
                         kiln::read32(rdram, sp.record + 8), sp.byte(1), sp.byte(2), sp.record,
                         model_record(rdram, sp.s, sp.b, sp.half(0xC)), 0, sp.byte(0xE), 0});
                return;
            case 0x11: {
                const uint32_t entry = sp.byte(1);
                if (entry >= kMarkers) return;  // five markers; others would land past the header
                // The marker lies in the level block, whose address is read from kNodeTable, so
                // that word must be set before records of this type are handled. It stores the
                // heading as sine and cosine.
                const uint32_t m =
                    kiln::read32(rdram, kNodeTable) + level_block::kMarkerTable + level_block::kMarkerSize * entry;
                kiln::writef32(rdram, m, sp.x());
                kiln::writef32(rdram, m + 4, sp.y());
                kiln::writef32(rdram, m + 8, call_at_f32(rdram, ctx, kSinLookup, {sp.heading}));
                kiln::writef32(rdram, m + 12, call_at_f32(rdram, ctx, kCosLookup, {sp.heading}));
                kiln::writef32(rdram, m + 16, static_cast<float>(sp.half(2)));
                kiln::write8(rdram, m + 20, static_cast<uint8_t>(sp.area));
                return;
            }
            case 0x1B:
                // Byte 1 is reduced to 0 or 1 before it is passed on.
                call_at(rdram, ctx, kClass34Spawn, {sp.position, sp.area, sp.byte(1) != 0 ? 1u : 0u, kNoTank});
                return;
            case 0x1E: {
                const uint8_t kind = sp.byte(1);
                // The corners are stored as x, height, y, the low corner first and then the high
                // one, which is why z0 is read before y0.
                const int32_t x0 = s16_at(rdram, sp.record + 2), z0 = s16_at(rdram, sp.record + 4);
                const int32_t y0 = s16_at(rdram, sp.record + 6), x1 = s16_at(rdram, sp.record + 8);
                const int32_t z1 = s16_at(rdram, sp.record + 0xA), y1 = s16_at(rdram, sp.record + 0xC);
                if (kind == 0) {
                    if (sp.area >= kMaxAreas) return;
                    const uint32_t a =
                        kiln::read32(rdram, kNodeTable) + level_block::kAreas + level_block::kAreaSize * sp.area;
                    // Kind 0 makes no object but sets the area's inner rectangle in the order low
                    // x, low y, high x, high y. The corners are offsets from the position: x 500
                    // with x0 of -40 stores 460. The heading and the heights are not used.
                    kiln::write16(rdram, a + area::kInner,
                                  static_cast<uint16_t>(whole(sp.x() + static_cast<float>(x0))));
                    kiln::write16(rdram, a + area::kInner + 2,
                                  static_cast<uint16_t>(whole(sp.y() + static_cast<float>(y0))));
                    kiln::write16(rdram, a + area::kInner + 4,
                                  static_cast<uint16_t>(whole(sp.x() + static_cast<float>(x1))));
                    kiln::write16(rdram, a + area::kInner + 6,
                                  static_cast<uint16_t>(whole(sp.y() + static_cast<float>(y1))));
                } else if (kind == 1 || kind == 2) {
                    // Unlike Spawn::box, this passes the height as an argument of its own and
                    // leaves z0 and z1 relative to it.
                    call_at(rdram, ctx, kCellEntityPlace,
                            {0, word(as_s16(sp.x())), word(as_s16(sp.y())), word(as_s16(sp.z())), word(x0), word(x1),
                             word(y0), word(y1), word(z0), word(z1), sp.heading, kind == 1 ? 0x1000000u : 0x80000u,
                             sp.area});
                } else if (kind == 3 || kind == 4) {
                    call_at(rdram, ctx, kFunc800E9990,
                            {word(as_s16(sp.x())), word(as_s16(sp.z())), word(as_s16(sp.y())), word(x0), word(x1),
                             word(z0), word(z1), word(y0), word(y1), sp.heading, sp.area, kind == 4 ? 1u : 0u});
                }
                return;
            }
            case 0x22: {
                const uint32_t m = model_record(rdram, sp.s, sp.b, sp.half(2));
                sp.piece(sp.half(2), 1, 1);
                // Without a model the piece above is still taken, but there is no subpart to hand
                // over. With one, the argument is the address of the first subpart of its first
                // part.
                if (m != 0)
                    call_at(rdram, ctx, kClass29Spawn,
                            {kiln::read32(rdram, kiln::read32(rdram, m + model::kFirstPart) + model::kPartSubparts)});
                return;
            }
            case 0x23: {
                const uint32_t m = model_record(rdram, sp.s, sp.b, sp.half(2));
                // The same count of two that makes model_tank_colour_apply replace the second
                // subpart; such a piece gets kind 3 in place of 0.
                const bool two = m != 0 && kiln::read8(rdram, kiln::read32(rdram, m + model::kFirstPart) +
                                                                  model::kPartSubpartCount) == 2;
                const uint32_t p = sp.piece(sp.half(2), sp.plain(sp.half(2)), two ? 3 : 0);
                sp.box(sp.half(2), sp.byte(6) != 0 ? 0x20 : 0x1);
                // The colour is written to the model's display list and not to the piece, so other
                // pieces with this model show it as well. When the area was full, p is 0 and the
                // model is coloured directly.
                if (m != 0)
                    call_at(rdram, ctx, kModelTankColourApply,
                            {p != 0 ? kiln::read32(rdram, p + piece::kModel) : m, sp.slot(5)});
                return;
            }
            case 0x25:
                call_at(rdram, ctx, kLevelEnvStore, {sp.record});
                return;
            case 0x26:
                call_at(rdram, ctx, kNodeColorSet, {sp.record, sp.area});
                return;
            case 0x27: {
                const uint8_t kind = sp.byte(1);
                if (kind > 1) return;
                // Kind 0 wants the slot active and kind 1 wants it inactive: an active slot with
                // kind 1 compares true with false and returns.
                const bool active = call_at_u32(rdram, ctx, kPlacementSlotActive, {sp.half(2)}) != 0;
                if (active != (kind == 0)) return;
                const uint32_t offset = kiln::read32(rdram, sp.record + 4);
                // The offset comes from the record itself and is about to be added to the bank's
                // record address, so it is first held against the size of the record region.
                if (!banks::record_in_bank(rdram, d, offset)) return;
                sp.record = kiln::read32(rdram, d + bank::kRecords) + offset;
                continue;  // the referenced record, with the group's position, heading, area and bank
            }
            case 0x2A:
                // A collision box without a piece: the model gives the extents but is not drawn
                // here.
                sp.box(sp.half(2), 0x1);
                return;
            case 0x2B:
                sp.piece(sp.half(2), sp.marked(sp.half(2), sp.byte(4), kPieceMarkedLimit2B), 0);
                // The tall box makes the model's own top irrelevant for collisions, while the
                // class above is still worked out from it.
                sp.box(sp.half(2), sp.byte(5) != 0 ? 0x4000 : 0x1, true);
                return;
            case 0x2C:
                sp.piece(sp.half(2), 1, 4);
                return;
            case 0x2D: {
                if (call_at_u32(rdram, ctx, kGameTypeIn714) != 0) {
                    // The same mask word that level_load_init reads when it picks vehicle types,
                    // so a type left out there is not placed here. The & 31 keeps the shift within
                    // the word.
                    const uint32_t mask =
                        kiln::read32(rdram, kiln::read32(rdram, kCurrentStepRecord) + kVehicleMaskWord);
                    if (((mask >> (sp.byte(1) & 31)) & 1) == 0) return;
                }
                // kNoTank becomes an owner of 0; another slot value becomes the address that
                // tank_at gives for it.
                const uint8_t owner = sp.slot(2);
                call_at(
                    rdram, ctx, kSpawnWithCellEntity,
                    {sp.byte(1), sp.position, sp.area, sp.heading, owner == kNoTank ? 0 : tank_at(owner), 0xFFFF, 0});
                return;
            }
            default:
                return;  // 0x09, 0x12, 0x13, 0x19, 0x21 create nothing
        }
    }
}

}  // namespace game
