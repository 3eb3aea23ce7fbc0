/*
 * Allocates the sequence record with a zero counter, then lets each update count up and post a
 * text on every sixteenth call, raising the result word with the last one.
 */
#include "match/message_sequence.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kCounter = 0x0C;
constexpr uint32_t kMessageFrames = 45;

}  // namespace

[[gnu::noinline, gnu::noipa]] void class0_spawn(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {0, kRecordSize});
    // A failed allocation returns 0, and writing through it would hit address 0x0C.
    if (record != 0) kiln::write32(rdram, record + kCounter, 0);
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void class0_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t counter = kiln::read32(rdram, record + kCounter) + 1;
    kiln::write32(rdram, record + kCounter, counter);
    // The counter is raised before this test, so the first post comes at update 16 with k = 1, and
    // table entry 0 is not read.
    if (counter % kMessageSequenceGap != 0) return;
    const uint32_t k = counter / kMessageSequenceGap;
    call_at(rdram, ctx, kPlayerMessagePost, {0, kiln::read32(rdram, kMessageSequenceTexts + 4 * k), kMessageFrames});
    if (k == kMessageSequenceLength) kiln::write32(rdram, result, 1);
}

}  // namespace game
