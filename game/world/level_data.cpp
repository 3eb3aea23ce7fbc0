/*
 * Turns a level's data banks into one heap block and spawns the level's placements from it.
 * level_load_data decodes the banks into a shared buffer, has level_requirements_scan add up what
 * they need, allocates a block of that size, lays out areas, pieces, models, parts, subparts and
 * blobs in it, and then spawns. The scan asks placement_needs_piece about each placement to learn
 * how many piece records to reserve. The steps share the scratch record s, whose totals must start
 * at zero because the scan adds to them.
 */
#include "world/level_load.hpp"
// Its part of that header: placement_needs_piece, level_requirements_scan and level_load_data.

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "world/bump_heap.hpp"
#include "world/cells.hpp"
#include "world/placement.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

constexpr uint32_t kDefaultHalfSize = 9000;  // an area without width spans the whole field

int32_t s16_at(const uint8_t* rdram, uint32_t a) { return kiln::reads16(rdram, a); }

// The record types that take a piece whatever their other fields say. Types 0x0C, 0x1F and 0x27
// depend on their fields and are decided in placement_needs_piece.
bool piece_type(uint8_t t) {
    switch (t) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x0A:
        case 0x0B:
        case 0x0E:
        case 0x0F:
        case 0x15:
        case 0x16:
        case 0x18:
        case 0x1C:
        case 0x22:
        case 0x23:
        case 0x2B:
        case 0x2C:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns 0 or 1 for a placement. A type 0x27 record is a conditional link to another record of
// the same bank, so the loop follows links until a record gives the answer.
[[gnu::noinline, gnu::noipa]] void placement_needs_piece(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t s = kiln::arg_u32(ctx, 1);
    const uint32_t b = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t d = LoadScratchView{{rdram, s}}.bank(b);
    // The depth limit also ends a chain that links back to itself; running out of depth counts as
    // no piece.
    for (uint32_t depth = 0; depth < banks::kGroupDepth; ++depth) {
        const uint8_t t = kiln::read8(rdram, r);
        // Has to precede piece_type, which would accept these types. With two or more players
        // 0x0A, 0x04 and 0x18 need no piece, and 0x0F needs one only when its byte at +8 is 1 or
        // 6. Being inside the loop, the rule also holds for records reached through a link.
        if (kiln::read8(rdram, kPlayerCount) >= 2) {
            if (t == 0x0A || t == 0x04 || t == 0x18) return kiln::ret_u32(ctx, 0);
            if (t == 0x0F && kiln::read8(rdram, r + 8) != 1 && kiln::read8(rdram, r + 8) != 6) {
                return kiln::ret_u32(ctx, 0);
            }
        }
        if (piece_type(t)) return kiln::ret_u32(ctx, 1);
        if (t == 0x0C) {
            // The byte at +2 picks an entry in the slot table, and that entry must be below the
            // tank count. With two tanks, entries 0 and 1 pass and 2 does not.
            const bool owned =
                kiln::read8(rdram, kSlotTable + kiln::read8(rdram, r + 2)) < kiln::read8(rdram, kTankCount);
            return kiln::ret_u32(ctx, owned && s16_at(rdram, r + 4) != -1 ? 1 : 0);
        }
        if (t == 0x1F) {
            return kiln::ret_u32(ctx, call_at_u32(rdram, ctx, kPlacementSlotActive, {kiln::read8(rdram, r + 1)}) != 0);
        }
        if (t != 0x27) return kiln::ret_u32(ctx, 0);
        const uint8_t k = kiln::read8(rdram, r + 1);
        if (k > 1) return kiln::ret_u32(ctx, 0);
        const bool active = call_at_u32(rdram, ctx, kPlacementSlotActive, {kiln::read16(rdram, r + 2)}) != 0;
        // Kind 0 follows the link when the slot is active, kind 1 when it is not. With kind 1 and
        // an active slot, true != false holds and the result is 0.
        if (active != (k == 0)) return kiln::ret_u32(ctx, 0);
        const uint32_t offset = kiln::read32(rdram, r + 4);
        // The offset comes from the bank's data, so it is checked before r moves to it and the
        // next turn reads there.
        if (!banks::record_in_bank(rdram, d, offset)) return kiln::ret_u32(ctx, 0);
        r = kiln::read32(rdram, d + bank::kRecords) + offset;
    }
    kiln::ret_u32(ctx, 0);
}

// Adds to the totals in s, so a second run without clearing s would count everything twice.
// Returns -1 when a subpart requirement or the assignment of offsets fails.
[[gnu::noinline, gnu::noipa]] void level_requirements_scan(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const LoadScratchView sv{{rdram, s}};
    for (uint32_t b = 0; b < kiln::read32(rdram, s + scratch::kBankCount); ++b) {
        const BankView d{{rdram, sv.bank(b)}};
        const uint32_t areas = d.area_count();
        // Banks describe the same areas, so the level has as many as its largest bank, not the
        // sum: banks with 2 and 3 areas give 3.
        kiln::write32(rdram, s + scratch::kAreaCount, std::max(kiln::read32(rdram, s + scratch::kAreaCount), areas));
        for (uint32_t i = 0; i < areas && i < kMaxAreas; ++i) {
            const uint32_t e = d.area_entry(i);
            const uint32_t count = kiln::read16(rdram, e);
            // An area entry names a run of instances by count and first index: count 3 and first
            // 10 visit 10, 11 and 12.
            for (uint32_t q = kiln::read16(rdram, e + 2), n = 0; n < count; ++q, ++n) {
                const uint32_t record = d.u32(bank::kRecords) + kiln::read32(rdram, d.instance(q) + 8);
                const uint32_t c = call_at_u32(rdram, ctx, kPlacementNeedsPiece, {record, s, b});
                const uint32_t pieces = s + scratch::kAreaPieces + 4 * i;
                // The same amount goes to the area's counter and to the total, so the areas' piece
                // runs together fit the space reserved for pieces.
                kiln::write32(rdram, pieces, kiln::read32(rdram, pieces) + c);
                kiln::write32(rdram, s + scratch::kPieceTotal, kiln::read32(rdram, s + scratch::kPieceTotal) + c);
            }
        }
        for (uint32_t k = 0; k < d.u32(bank::kModelCount); ++k) {
            const uint32_t m = d.source_model(k);
            // Models name their parts, and parts their subparts, by a count byte at +0 and a first
            // index at +2.
            for (uint32_t j = kiln::read16(rdram, m + 2), pn = 0; pn < kiln::read8(rdram, m); ++j, ++pn) {
                const uint32_t p = d.source_part(j);
                for (uint32_t sub = kiln::read16(rdram, p + 2), sn = 0; sn < kiln::read8(rdram, p); ++sub, ++sn) {
                    if (call_at_s32(rdram, ctx, kSubpartRequire, {s, d.addr, sub}) < 0) return kiln::ret_s32(ctx, -1);
                }
            }
        }
        for (auto [total, count] :
             {std::pair{scratch::kModelTotal, bank::kModelCount}, std::pair{scratch::kPartTotal, bank::kPartCount},
              std::pair{scratch::kSubpartTotal, bank::kSubpartCount}}) {
            kiln::write32(rdram, s + total, kiln::read32(rdram, s + total) + d.u32(count));
        }
    }
    // The offsets are assigned last, after the subparts of all the banks have been registered.
    kiln::ret_s32(ctx, banks::assign_offsets(rdram, s) ? 0 : -1);
}

// Returns the size of the block in bytes, or -1 when a bank, the scan or the allocation fails.
[[gnu::noinline, gnu::noipa]] void level_load_data(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t starts = kiln::arg_u32(ctx, 0);
    const uint32_t ends = kiln::arg_u32(ctx, 1);
    const uint32_t bank_count = kiln::arg_u32(ctx, 2);
    const uint32_t p = kiln::arg_u32(ctx, 3);
    const uint32_t heap_left = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t buffer = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t s = kiln::stack_arg_u32(rdram, ctx, 7);
    kiln::StackFrame frame(ctx, 0x40);
    // Room for three floats, just past the 0x18 bytes that the six argument words of the spawn
    // call take.
    const uint32_t position = frame.base() + 0x18;
    // The loader's arrays have room for two banks; more could only come from a damaged caller.
    if (bank_count > 2) return kiln::ret_s32(ctx, -1);
    call_at(rdram, ctx, kLibBlockClear, {s, scratch::kDescriptors});
    kiln::write32(rdram, s + scratch::kBankCount, bank_count);
    kiln::write32(rdram, s + scratch::kBanks, s + scratch::kDescriptors);
    call_at(rdram, ctx, kLibBlockClear, {s + scratch::kDescriptors, bank::kSize * bank_count});
    const LoadScratchView sv{{rdram, s}};
    uint32_t cursor = buffer;
    for (uint32_t i = 0; i < bank_count; ++i) {
        const uint32_t d = sv.bank(i);
        const uint32_t start = kiln::read32(rdram, starts + 4 * i);
        // The banks share one decode buffer, and each gets what the earlier ones left.
        const uint32_t room = buffer + kDecodeBufferSize - cursor;
        const int32_t size = banks::load_bank(rdram, ctx, start, kiln::read32(rdram, ends + 4 * i) - start, p,
                                              heap_left, cursor, room, d, true);
        if (size < 0) return kiln::ret_s32(ctx, -1);
        if (i > 0) {
            const uint32_t prev = sv.bank(i - 1);
            for (auto [base, count] :
                 {std::pair{bank::kModelBase, bank::kModelCount}, std::pair{bank::kPartBase, bank::kPartCount},
                  std::pair{bank::kSubpartBase, bank::kSubpartCount}}) {
                // Gives the records of both banks one continuous numbering: if the first bank has
                // base 0 and 12 models, the second bank's models start at 12.
                kiln::write32(rdram, d + base, kiln::read32(rdram, prev + base) + kiln::read32(rdram, prev + count));
            }
        }
        // Rounds the size up to a multiple of 8, so 13 bytes advance the cursor by 16.
        cursor += (static_cast<uint32_t>(size) + 7) & ~7u;
    }
    if (call_at_s32(rdram, ctx, kLevelRequirementsScan, {s}) < 0) return kiln::ret_s32(ctx, -1);
    auto total = [&](uint32_t at) { return kiln::read32(rdram, s + at); };
    const uint32_t pieces = total(scratch::kPieceTotal), models = total(scratch::kModelTotal);
    const uint32_t parts = total(scratch::kPartTotal), subparts = total(scratch::kSubpartTotal);
    // The fixed record sizes must match the layout below. The final 0x80 covers its six roundings
    // to 8 bytes, which lose at most 7 bytes each, 42 in all.
    const uint32_t size = 0x50 * pieces + 16 * models + level_block::kHeaderEnd + 12 * subparts + 8 * parts +
                          total(scratch::kMaterialTotal) + total(scratch::kGeometryTotal) +
                          total(scratch::kStateTotal) + 0x80;
    if (heap_left < size) return kiln::ret_s32(ctx, -1);
    const uint32_t block = call_at_u32(rdram, ctx, kBumpAlloc8, {size});
    if (block == 0) return kiln::ret_s32(ctx, -1);
    // Fields that nothing fills later stay zero, among them the environment bytes when no
    // environment is stored.
    call_at(rdram, ctx, kLibBlockClear, {block, size});
    // The returns of -1 lie above this line, so a load that fails does not reach this write. The
    // area routines and the spawns below find the block through this word.
    kiln::write32(rdram, kNodeTable, block);
    kiln::write32(rdram, block, 0);
    const uint32_t areas = total(scratch::kAreaCount);
    kiln::write8(rdram, block + level_block::kAreaCount, static_cast<uint8_t>(areas));

    const uint32_t first_piece = (block + level_block::kHeaderEnd + 7) & ~7u;
    for (uint32_t i = 0; i < kiln::read8(rdram, block + level_block::kAreaCount) && i < kMaxAreas; ++i) {
        const uint32_t a = block + level_block::kAreas + level_block::kAreaSize * i;
        auto set = [&](uint32_t off, int32_t v) { kiln::write16(rdram, a + off, static_cast<uint16_t>(v)); };
        auto get = [&](uint32_t off) { return s16_at(rdram, a + off); };
        if (bank_count > 0) {
            // An entry holds its corners as x, height, y in s16, from +4 and from +0xA, so the
            // height is the difference of the two middle values.
            const uint32_t e = BankView{{rdram, sv.bank(0)}}.area_entry(i);
            set(area::kX0, s16_at(rdram, e + 0x4));
            set(area::kY0, s16_at(rdram, e + 0x8));
            set(area::kX1, s16_at(rdram, e + 0xA));
            set(area::kY1, s16_at(rdram, e + 0xE));
            kiln::write32(rdram, a + area::kHeight,
                          static_cast<uint32_t>(s16_at(rdram, e + 0xC) - s16_at(rdram, e + 0x6)));
        }
        // A second bank widens the rectangle to enclose both. The height becomes the larger of the
        // two, not the span of both: 0 to 100 and 50 to 200 give 150.
        for (uint32_t b = 1; b < bank_count; ++b) {
            const BankView d{{rdram, sv.bank(b)}};
            if (d.area_count() <= i) continue;
            const uint32_t e = d.area_entry(i);
            const int32_t height = s16_at(rdram, e + 0xC) - s16_at(rdram, e + 0x6);
            kiln::write32(rdram, a + area::kHeight,
                          static_cast<uint32_t>(std::max(kiln::reads32(rdram, a + area::kHeight), height)));
            set(area::kX0, std::min(get(area::kX0), s16_at(rdram, e + 0x4)));
            set(area::kY0, std::min(get(area::kY0), s16_at(rdram, e + 0x8)));
            set(area::kX1, std::max(get(area::kX1), s16_at(rdram, e + 0xA)));
            set(area::kY1, std::max(get(area::kY1), s16_at(rdram, e + 0xE)));
        }
        // Tested after the merge, so width from either bank prevents the default. The height is
        // left as computed.
        if (get(area::kX1) == get(area::kX0)) {
            set(area::kX0, -static_cast<int32_t>(kDefaultHalfSize));
            set(area::kY0, -static_cast<int32_t>(kDefaultHalfSize));
            set(area::kX1, kDefaultHalfSize);
            set(area::kY1, kDefaultHalfSize);
        }
        // The inner rectangle starts equal to the outer one, so both area queries give the same
        // answer until it is changed.
        for (uint32_t off = 0; off < 8; off += 2) set(area::kInner + off, get(off));
        kiln::write32(rdram, a + area::kPieceCount, kiln::read32(rdram, s + scratch::kAreaPieces + 4 * i));
        const uint32_t previous = a - level_block::kAreaSize;
        // Areas own consecutive runs of pieces. With 3 pieces in area 0 and 5 in area 1, area 1
        // starts 3 records after first_piece and area 2 starts 8 after it. For area 0 the previous
        // record is not read.
        kiln::write32(rdram, a + area::kFirstPiece,
                      i == 0 ? first_piece
                             : kiln::read32(rdram, previous + area::kFirstPiece) +
                                   piece::kSize * kiln::read32(rdram, previous + area::kPieceCount));
    }

    // Follows the sections counted in the size, each starting where the one before ends, rounded
    // up to 8.
    const uint32_t model_area = first_piece + piece::kSize * pieces;
    const uint32_t part_area = (model_area + 16 * models + 7) & ~7u;
    const uint32_t subpart_area = (part_area + 8 * parts + 7) & ~7u;
    const uint32_t materials = (subpart_area + 12 * subparts + 7) & ~7u;
    const uint32_t geometry = (materials + total(scratch::kMaterialTotal) + 7) & ~7u;
    const uint32_t states = (geometry + total(scratch::kGeometryTotal) + 7) & ~7u;
    for (uint32_t b = 0; b < bank_count; ++b) {
        banks::build_bank_records(rdram, s, sv.bank(b), model_area, part_area, subpart_area, materials, geometry,
                                  states, true);
    }
    banks::read_blobs(rdram, ctx, s, materials, geometry, states);
    // Stored before the spawns, which receive s.
    kiln::write32(rdram, s + scratch::kLevelBlock, block);
    kiln::write32(rdram, s + scratch::kModelRecords, model_area);
    call_at(rdram, ctx, kCellGridInit);

    for (uint32_t b = 0; b < bank_count; ++b) {
        const BankView d{{rdram, sv.bank(b)}};
        const auto count = static_cast<uint8_t>(d.area_count());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t e = d.area_entry(i);
            const uint32_t n = kiln::read16(rdram, e);
            for (uint32_t q = kiln::read16(rdram, e + 2), k = 0; k < n; ++q, ++k) {
                const uint32_t inst = d.instance(q);
                // The middle value of an instance becomes the third float: 10, 20, 30 gives the
                // position (10, 30, 20).
                kiln::writef32(rdram, position, static_cast<float>(s16_at(rdram, inst)));
                kiln::writef32(rdram, position + 4, static_cast<float>(s16_at(rdram, inst + 4)));
                kiln::writef32(rdram, position + 8, static_cast<float>(s16_at(rdram, inst + 2)));
                call_at(rdram, ctx, kPlacementSpawn,
                        {d.u32(bank::kRecords) + kiln::read32(rdram, inst + 8), s, position,
                         kiln::read16(rdram, inst + 6), i, b});
            }
        }
    }
    kiln::ret_u32(ctx, size);
}

}  // namespace game
