/*
 * Spawns the barrage object and moves it one grid point per update. The spawn copies the base
 * point, both steps and the owner into a pool record, so later updates need nothing from the
 * caller's memory. An update turns the record's row and column into a point, finds the ground
 * height there, drops a mine or an impact depending on the mode, and then stores the next grid
 * position. Random draws come from a shared sequence, so their number and order are part of the
 * behaviour.
 */
#include "level_objects/barrage.hpp"

#include "game/routines.hpp"
#include "level_objects/mines.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace barrage;

constexpr uint32_t kMineSound = 19;
constexpr uint32_t kImpactSound = 23;
// Indexed by a two-bit draw. A draw of 3 gives kind 4, so kind 3 is not picked.
constexpr uint32_t kImpactKinds[4] = {0, 1, 2, 4};

// One coordinate of a grid point; axis is a byte offset, 0 or 4, into the record's vectors. Row 0
// already lies one row step ahead of the base. With base 1000, row step 100, no column step, no
// spread and an offset of 1, row 0 gives 1000 + 100 - 1 = 1099.
float coordinate(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t axis, uint32_t row, uint32_t column) {
    const float spread = random_float(rdram, ctx, kiln::readf32(rdram, kSpread));
    const float ahead = kiln::readf32(rdram, record + kRowStep + axis) * static_cast<float>(row + 1) +
                        kiln::readf32(rdram, record + kBase + axis);
    const float across = kiln::readf32(rdram, record + kColumnStep + axis) *
                         (static_cast<float>(column) - kiln::readf32(rdram, kColumnCentre));
    return ahead + across + spread - kiln::readf32(rdram, kSpreadOffset);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class40_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t base = kiln::arg_u32(ctx, 0);
    const uint32_t row_step = kiln::arg_u32(ctx, 1);
    const uint32_t column_step = kiln::arg_u32(ctx, 2);
    const uint32_t owner = kiln::arg_u32(ctx, 3);
    const uint32_t heading = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t mode = kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // With no free record the barrage is dropped silently.
    if (record == 0) return;
    kiln::write32(rdram, record + kColumn, 0);
    kiln::write32(rdram, record + kRow, 0);
    copy_words(rdram, base, record + kBase, 12);
    copy_words(rdram, row_step, record + kRowStep, 8);
    copy_words(rdram, column_step, record + kColumnStep, 8);
    kiln::write32(rdram, record + kOwner, owner);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kMode, static_cast<uint8_t>(mode));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
}

[[gnu::noinline, gnu::noipa]] void class40_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t point = frame.base() + 0x28;
    const uint32_t column = kiln::read32(rdram, record + kColumn);
    const uint32_t row = kiln::read32(rdram, record + kRow);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The two coordinates are computed in separate statements to fix the order of their random
    // draws. Both must be stored before the height lookup, which takes the point by address and
    // returns the height in f0.
    kiln::writef32(rdram, point, coordinate(rdram, ctx, record, 0, row, column));
    kiln::writef32(rdram, point + 4, coordinate(rdram, ctx, record, 4, row, column));
    call_at(rdram, ctx, kSurfaceHeightAt, {point, area});
    kiln::writef32(rdram, point + 8, ctx->f0.fl);
    if (kiln::read8(rdram, record + kMode) == 0) {
        sfx_at(rdram, ctx, kMineSound, point, area);
        // The low four bits are 0 for one value in sixteen.
        const uint32_t mode = (random_word(rdram, ctx) & 0xF) == 0 ? mine::kJumping : mine::kPlain;
        // Row 0 hits columns 0 and 3, row 1 column 2, row 2 columns 1 and 4, then the pattern
        // repeats: 15 impacts in 45 steps. The kind is drawn at those points alone, so skipped
        // points use two draws instead of three.
        call_at(rdram, ctx, kClass34Spawn, {point, area, mode, kiln::read32(rdram, record + kOwner)});
    } else if ((column + row) % 3 == 0) {
        const uint32_t kind = kImpactKinds[random_word(rdram, ctx) & 3];
        sfx_at(rdram, ctx, kImpactSound, point, area);
        // The owner word is stored high byte first, so offset 3 is its low byte: 0x1234 passes
        // 0x34.
        call_at(rdram, ctx, kClass41Spawn,
                {kind, point, kiln::read16(rdram, record + kHeading), area, kiln::read8(rdram, record + kOwner + 3)});
    }
    uint32_t next_column = column + 1;
    uint32_t next_row = row;
    if (next_column == kColumns) {
        next_column = 0;
        next_row = row + 1;
    }
    kiln::write32(rdram, record + kColumn, next_column);
    kiln::write32(rdram, record + kRow, next_row);
    // The result word is written just on the final step, when row 8, column 4 wraps to row 9. The
    // caller has to clear it beforehand.
    if (next_row == kRows) kiln::write32(rdram, result, 1);
}

}  // namespace game
