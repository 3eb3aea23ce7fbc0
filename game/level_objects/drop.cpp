/*
 * Runs class 48, an object that stays at a start height until a broadcast hit, waits for a partly
 * random time, falls and stops at height 0. Spawn fills the record, the event routine moves it
 * from waiting to triggered and sets its timer, and update carries it on to falling and landed.
 * Draw reads the same record and derives the rotation from the height, so the object turns as it
 * falls.
 */
#include "level_objects/drop.hpp"

#include "game/routines.hpp"
#include "level_objects/broadcast.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace drop;

// The timer is set back by 0 to 59, so the real wait is 62 to 121 counts: a hit at 1000 with a
// draw of 45 stores 955, and the fall starts at 1076.
constexpr int32_t kFallDelay = 121;

}  // namespace

[[gnu::noinline, gnu::noipa]] void class48_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    // The stack arguments are read first, because opening the frame moves the stack pointer they
    // are found from.
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    kiln::write32(rdram, record + kModel,
                  call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + 2)}));
    const float r = random_float(rdram, ctx, kiln::readf32(rdram, kSpeedRange));
    kiln::writef32(rdram, record + kSpeed, (r + kiln::readf32(rdram, kSpeedBase)) * kiln::readf32(rdram, kSpeedScale));
    kiln::write32(rdram, record + kState, kWaiting);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    copy_words(rdram, position, record + kX, 12);
    // Must follow the copy, which also writes the position's own z.
    kiln::write32(rdram, record + kZ, kiln::read32(rdram, kStartHeight));
    kiln::write16(rdram, record + kRadius, 30);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, record + kTimer, 0);
    // Gives 182 to 363; a draw of 1000 leaves 90 and makes 272.
    kiln::write16(rdram, record + kSpinA, static_cast<uint16_t>(random_word(rdram, ctx) % 182 + 182));
    kiln::write16(rdram, record + kSpinB, static_cast<uint16_t>(random_word(rdram, ctx) % 182 + 182));
}

[[gnu::noinline, gnu::noipa]] void class48_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code == radial::kEventQuery) {
        if (kiln::read32(rdram, data + radial::kQueryParamC) != 0) return;
        if (kiln::read8(rdram, data + radial::kQueryArea) != kiln::read8(rdram, record + kArea)) return;
        // The reply does not depend on the state, so a fallen object still answers.
        kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
        kiln::write32(rdram, answer + radial::kAnswerX, kiln::read32(rdram, record + kX));
        kiln::write32(rdram, answer + radial::kAnswerY, kiln::read32(rdram, record + kY));
    } else if (code == radial::kEventHit && kiln::read32(rdram, record + kState) == kWaiting) {
        kiln::StackFrame frame(ctx, 0x20);
        // A hit counts just while waiting, so a second one cannot restart the delay.
        kiln::write32(rdram, record + kState, kTriggered);
        kiln::write32(rdram, record + kTimer, kiln::read32(rdram, kFrameCounter) - random_word(rdram, ctx) % 60);
    }
}

[[gnu::noinline, gnu::noipa]] void class48_update(uint8_t* rdram, RegisterContext* ctx) {
    (void)ctx;
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t state = kiln::read32(rdram, record + kState);
    if (state == kTriggered) {
        // Unsigned subtraction keeps the difference right even when setting the timer back took it
        // below 0.
        const int32_t waited =
            static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kTimer));
        if (waited >= kFallDelay) kiln::write32(rdram, record + kState, kFalling);
    } else if (state == kFalling) {
        const float speed = kiln::readf32(rdram, record + kSpeed) + kiln::readf32(rdram, kPull);
        kiln::writef32(rdram, record + kSpeed, speed);
        const float height = kiln::readf32(rdram, record + kZ) + speed;
        kiln::writef32(rdram, record + kZ, height);
        // The overshoot is cut off: height 3 with a speed of -5 gives -2, stored as 0. No branch
        // handles the landed state, so the object stays there.
        if (height < 0.0f) {
            kiln::writef32(rdram, record + kZ, 0.0f);
            kiln::write32(rdram, record + kState, kLanded);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void class48_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    // Relies on the numeric order of the states: those below kFalling are not drawn.
    if (kiln::read32(rdram, record + kState) < kFalling) return;
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t matrix = frame.base() + 0x28;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const float radius = static_cast<float>(kiln::reads16(rdram, record + kRadius));
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX), kiln::readf32(rdram, record + kY), radius, area);
    if (views == 0) return;
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4SetTranslation, {matrix, record + kX});
    const float height = kiln::readf32(rdram, record + kZ);
    const float heading = static_cast<float>(kiln::reads16(rdram, record + kHeading));
    // Both angles follow the height: spins of 200 and 300 at height 10.5 give 2100, and 3150 plus
    // the heading. At height 0 just the heading is left, so a landed object lies in its placed
    // direction.
    const uint32_t a =
        static_cast<uint32_t>(kiln::trunc_w(static_cast<float>(kiln::reads16(rdram, record + kSpinA)) * height));
    const uint32_t b = static_cast<uint32_t>(
        kiln::trunc_w(static_cast<float>(kiln::reads16(rdram, record + kSpinB)) * height + heading));
    // The mask brings a heading that was read as negative back to its 16-bit angle.
    call_at(rdram, ctx, kMtx3FromAngles, {matrix, a & 0xFFFF, b & 0xFFFF, 0});
    const uint32_t lights = call_at_u32(rdram, ctx, kLightEntryWord, {area});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, record + kModel), lights, matrix, 0, 0, 0, views});
}

}  // namespace game
