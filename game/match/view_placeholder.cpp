/*
 * One 36-byte record, steered by its state byte, ties the three entry points together.
 * class3_spawn fills it, class3_update counts its calls in it and goes on only in states 1 and 2,
 * and class3_event reads position, heading and area from it whatever the state. Update signals the
 * end by writing 1 to the caller's result word and otherwise leaves that word untouched, so a
 * caller that polls it has to clear it first.
 */
#include "match/view_placeholder.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/tank_views.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kClass = 3;
constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kMatrixRequest = 1;
constexpr uint32_t kNoTank = 127;

// Class record fields.
constexpr uint32_t kState = 0x0A;    // u8
constexpr uint32_t kHeading = 0x0C;  // u16
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kTank = 0x18;  // u8
constexpr uint32_t kArea = 0x19;  // u8
constexpr uint32_t kCount = 0x20;

constexpr uint32_t kNewChoice = 1;
constexpr uint32_t kNextVehicle = 2;

// Tank number 127 gives address 0, which class3_update passes on as it is.
uint32_t tank_record(const uint8_t* rdram, uint32_t record) {
    const uint32_t n = kiln::read8(rdram, record + kTank);
    return n == kNoTank ? 0 : tank_at(n);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class3_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const float x = ctx->f12.fl;
    const float y = ctx->f14.fl;
    const uint32_t heading = kiln::arg_u32(ctx, 2);
    const uint32_t area = kiln::arg_u32(ctx, 3);
    // Stack arguments are found relative to the caller's stack pointer, so they are read before
    // the frame opens.
    const uint32_t state = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t tank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kRecordSize});
    if (record != 0) {
        kiln::write8(rdram, record + kState, static_cast<uint8_t>(state));
        // From state 3 up only the state byte is written; the other fields, the count included,
        // keep what the allocation left there.
        if (state < 3) {
            kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
            kiln::writef32(rdram, record + kX, x);
            kiln::writef32(rdram, record + kY, y);
            kiln::write8(rdram, record + kTank, static_cast<uint8_t>(tank));
            kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
            kiln::write32(rdram, record + kCount, 0);
        }
    }
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void class3_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t state = kiln::read8(rdram, record + kState);
    if (state != kNewChoice && state != kNextVehicle) return;
    const uint32_t count = kiln::read32(rdram, record + kCount) + 1;
    kiln::write32(rdram, record + kCount, count);
    // Calls 1 to 45 end here and the 46th goes on. The count is not reset, so every later call
    // passes too, which makes the retry in state 2 work.
    if (count < kClass3Updates) return;
    const uint32_t t = tank_record(rdram, record);
    if (state == kNewChoice) {
        const uint32_t choice = call_at_u32(rdram, ctx, kClass6Spawn, {t});
        call_at(rdram, ctx, kTankFollowObject, {t, choice});
        kiln::write32(rdram, result, 1);
        return;
    }
    // With nothing to follow yet the object stays and asks again next update.
    if (call_at_s32(rdram, ctx, kTankFollowVehicle, {t}) >= 0) kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class3_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t matrix = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    if (code != kMatrixRequest) return;
    call_at(rdram, ctx, kMtx4Identity, {matrix});
    // The ground position at height 0, the height passed second.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), 0, kiln::read32(rdram, record + kY),
             kiln::read16(rdram, record + kHeading)});
    // The area goes right behind the 64 matrix bytes, so the caller's block needs at least 0x41
    // bytes.
    kiln::write8(rdram, matrix + 0x40, kiln::read8(rdram, record + kArea));
}

}  // namespace game
