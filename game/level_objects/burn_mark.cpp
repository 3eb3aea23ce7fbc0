/*
 * Spawns, ages and draws a short-lived mark whose only clock is the frame it was born on. The
 * spawn fills a pool record once and later calls only read it: the update compares the age with
 * the lifetime and requests removal, while the draw turns the same age into an alpha.
 */
#include "level_objects/burn_mark.hpp"

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace burn_mark;

// Subtracting unsigned keeps the age right when the frame counter wraps: born at 0xFFFFFFFE and
// read at 3 gives 5.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kBorn));
}

// Holds for ages 0 to 119: age 6 gives 128, age 90 gives 255 - 128 = 127 and age 119 gives 4. At
// 120 the result would be -1, which masks to full alpha, so callers must stop before that.
uint32_t alpha_at(int32_t a) {
    if (a < 12) return static_cast<uint32_t>(a * 256 / 12);
    if (a < 60) return 255;
    return static_cast<uint32_t>(255 - (a - 60) * 256 / 60);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class63_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record != 0) {
        kiln::write32(rdram, record + kWord, word);
        // The 12 bytes fill x, y and z, which lie next to each other just before the area byte.
        copy_words(rdram, position, record + kX, 12);
        kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
        kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
        kiln::write32(rdram, record + kBorn, kiln::read32(rdram, kFrameCounter));
        // The table holds addresses of model pointers, so the pointer is fetched at spawn time and
        // kept.
        kiln::write32(rdram, record + kModel, kiln::read32(rdram, kModelWords[random_word(rdram, ctx) & 3]));
    }
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void class63_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // The result word is left untouched while the mark lives.
    if (age(rdram, record) >= kLifetime) kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class63_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x88);
    const uint32_t matrix = frame.base() + 0x28;
    const uint32_t colours = frame.base() + 0x70;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX), kiln::readf32(rdram, record + kY), 20.0f, area);
    if (views == 0) return;
    // The rotation is written into a copy on the frame, so the shared template stays as it is.
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
             kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
    const int32_t a = age(rdram, record);
    // Draw may run at an age the update has yet to act on; this keeps alpha_at within its range.
    if (a >= kLifetime) return;
    kiln::write32(rdram, colours, 0xFA000000);
    kiln::write32(rdram, colours + 4, 0xFF000000 | (alpha_at(a) & 0xFF));
    kiln::write32(rdram, colours + 8, 0xFB000000);
    kiln::write32(rdram, colours + 12, 0xFFFF0000);
    call_at(rdram, ctx, kModelBuildViewLists,
            {kiln::read32(rdram, record + kModel), 0, matrix, 1, 0, views, colours, 2});
}

}  // namespace game
