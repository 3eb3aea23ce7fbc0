/*
 * Keeps up to ten display-list commands pointed at a small texture list whose tile offsets move
 * with the frame counter. Spawn collects the commands in the single record held at kObject, update
 * fills the next copy of the list and only then redirects the commands, and the colour routine
 * writes every copy before it runs an update itself. The pointer must be cleared before a level's
 * first spawn, since spawn takes a nonzero value for a live record.
 */
#include "level_objects/class29.hpp"

#include <bit>

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace class29;

uint32_t list_at(uint32_t copy) { return kLists + kListSize * copy; }

void put(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
}

double f64_at(const uint8_t* rdram, uint32_t a) {
    return std::bit_cast<double>(static_cast<uint64_t>(kiln::read32(rdram, a)) << 32 | kiln::read32(rdram, a + 4));
}

// One layer's scroll: the steady part plus a wobble whose angle follows the steady part's whole value.
float scroll(uint8_t* rdram, RegisterContext* ctx, float frame, uint32_t speed, uint32_t wobble, uint32_t angle) {
    const float steady = kiln::readf32(rdram, speed) * frame;
    const int32_t whole = kiln::trunc_w(steady);
    const double a = static_cast<double>(whole) * 180.0 / f64_at(rdram, angle) * f64_at(rdram, angle + 8) /
                     f64_at(rdram, angle + 16);
    // Works as an unsigned conversion: trunc_w is signed, so values from 2^31 up are lowered first
    // and get the top bit back, then 16 bits are kept. 2147483653 becomes 5, then 0x80000005, then
    // angle 5.
    const uint32_t turn = (a >= 2147483648.0 ? static_cast<uint32_t>(kiln::trunc_w(a - 2147483648.0)) ^ 0x80000000u
                                             : static_cast<uint32_t>(kiln::trunc_w(a))) &
                          0xFFFF;
    return steady + kiln::readf32(rdram, wobble) * sin_of(rdram, ctx, turn);
}

// The tile offset in the tile size's 10.2 fixed point, wrapped to the 32 texels of a layer.
uint32_t tile_offset(float value) {
    const int32_t a = kiln::trunc_w(value);
    // Adding 127 makes negative values wrap toward zero: 200 loses 128 and gives 72, while -130
    // ends as -2, which is 0xFFE in 12 bits.
    const int32_t rounded = a >= 0 ? a : a + 127;
    return static_cast<uint32_t>(a - (rounded & 0xF80)) & 0xFFF;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void clear_word_80125AC0(uint8_t* rdram, RegisterContext* ctx) {
    (void)ctx;
    // The record itself is not freed here.
    kiln::write32(rdram, kObject, 0);
}

[[gnu::noinline, gnu::noipa]] void class29_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t command = kiln::arg_u32(ctx, 0);
    if (kiln::read32(rdram, kObject) == 0) {
        const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
        if (record != 0) {
            kiln::write8(rdram, record + kCurrent, 0);
            kiln::write8(rdram, record + kCount, 0);
        }
        // Stored even when 0, so that after a failed allocation the next spawn tries again.
        kiln::write32(rdram, kObject, record);
    }
    const uint32_t record = kiln::read32(rdram, kObject);
    if (record == 0) return;
    const uint32_t count = kiln::read8(rdram, record + kCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (kiln::read32(rdram, record + kCommands + 4 * i) == command) return;
    }
    // A full table leaves the command's own target untouched.
    if (count >= kMaxCommands) return;
    kiln::write32(rdram, record + kCommands + 4 * count, command);
    kiln::write8(rdram, record + kCount, static_cast<uint8_t>(count + 1));
    // Copy 0 is just a start; the next update moves the command to the copy in use.
    kiln::write32(rdram, command + 4, list_at(0));
}

[[gnu::noinline, gnu::noipa]] void class29_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t copy = (kiln::read8(rdram, record + kCurrent) + 1u) % kCopies;
    kiln::write8(rdram, record + kCurrent, static_cast<uint8_t>(copy));
    const uint32_t list = list_at(copy);
    const float frame = static_cast<float>(kiln::reads32(rdram, kFrameCounter));
    const float s = scroll(rdram, ctx, frame, kSpeedS, kWobbleS, kAngleS);
    const float t = scroll(rdram, ctx, frame, kSpeedT, kWobbleT, kAngleT);
    const uint32_t u = tile_offset(s);
    const uint32_t v = tile_offset(t);
    put(rdram, list + 0x08, 0xF5880880, 0x01014050);
    put(rdram, list + 0x10, 0xF5880800, 0x00014050);
    // u sits in the upper 12-bit field for tile 1 and v in the lower one for tile 0, so each layer
    // moves along one axis.
    put(rdram, list + 0x18, 0xF2000000 | u << 12, 0x0107C07C);
    put(rdram, list + 0x20, 0xF2000000 | v, 0x0007C07C);
    put(rdram, list + 0x50, 0xFC6164A0, 0xF3FCF2FE);
    const uint32_t count = kiln::read8(rdram, record + kCount);
    for (uint32_t i = 0; i < count && i < kMaxCommands; ++i)
        kiln::write32(rdram, kiln::read32(rdram, record + kCommands + 4 * i) + 4, list);
}

[[gnu::noinline, gnu::noipa]] void class29_set_colors(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t colour = (kiln::arg_u32(ctx, 0) & 0xFF) << 24 | (kiln::arg_u32(ctx, 1) & 0xFF) << 16 |
                            (kiln::arg_u32(ctx, 2) & 0xFF) << 8;
    const uint32_t environment = (kiln::arg_u32(ctx, 3) & 0xFF) << 24 |
                                 (kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF) << 16 |
                                 (kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF) << 8;
    // All copies are coloured because the updates take them in turn; one left out would bring back
    // the old colour every third update.
    for (uint32_t k = 0; k < kCopies; ++k) {
        put(rdram, list_at(k) + 0x60, 0xFA000000, colour | 0xFF);
        put(rdram, list_at(k) + 0x68, 0xFB000000, environment);
    }
    const uint32_t record = kiln::read32(rdram, kObject);
    if (record == 0) return;
    // The frame lends the update a word for its second argument.
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kClass29Update, {record, frame.base() + 0x18});
}

}  // namespace game
