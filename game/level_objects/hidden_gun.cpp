/*
 * A pool record filled at spawn carries the gun's state between calls: position, area, a removal
 * byte and the frame number that holds back the next shot. The update checks removal first, then
 * the timer, then the target, and moves the timer on after a shot alone, so an attempt that finds
 * no target is repeated at the next update. The event routine just sets the removal byte, which
 * the update turns into a 1 at its result address.
 */
#include "level_objects/hidden_gun.hpp"

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace hidden_gun;

constexpr uint32_t kVehicleArea = 0x94;
constexpr uint32_t kEventRemove = 2;

}  // namespace

[[gnu::noinline, gnu::noipa]] void class33_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 2);
    // Read before the frame is opened, because stack arguments are addressed from the caller's
    // stack pointer.
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    copy_words(rdram, position, record + kX, 12);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kRemove, 0);
    kiln::write32(rdram, record + kNextShot, kFirstShot);
}

[[gnu::noinline, gnu::noipa]] void class33_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    if (kiln::read8(rdram, record + kRemove) != 0) return kiln::write32(rdram, result, 1);
    // The comparison is strict, so a stored 40 first lets frame 41 through. The first value is an
    // absolute frame count, not a delay from the spawn.
    if (kiln::reads32(rdram, kFrameCounter) <= kiln::reads32(rdram, record + kNextShot)) return;
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t aim = frame.base() + 0x30;
    const uint32_t direction = frame.base() + 0x40;
    uint32_t tank = 0;
    // A lone player costs no random draw; otherwise the low bit picks tank 0 or 1.
    if (kiln::read8(rdram, kPlayerCount) != 1) tank = random_word(rdram, ctx) & 1;
    const uint32_t vehicle = kiln::read32(rdram, kTankTable + kTankSize * tank + kTankVehicle);
    if (vehicle == 0) return;
    if (call_at_u32(rdram, ctx, kObjectRecentlyHit, {vehicle}) == 0) return;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    if (kiln::read8(rdram, vehicle + kVehicleArea) != area) return;
    const float s = kiln::readf32(rdram, kScatterScale) *
                    (kiln::readf32(rdram, vehicle + 0x30) / kiln::readf32(rdram, vehicle + 0x34));
    // With base 3, scale 2 and vehicle readings 2 and 4, reach is 3 + 2 x 0.5 = 4, so the offsets
    // start at -4 and span 8.
    const float reach = kiln::readf32(rdram, kScatterBase) + s;
    const float low = -reach;
    const float span = 2.0f * reach;
    kiln::writef32(rdram, aim, kiln::readf32(rdram, vehicle + 0x150) + low + random_float(rdram, ctx, span));
    kiln::writef32(rdram, aim + 4, kiln::readf32(rdram, vehicle + 0x154) + low + random_float(rdram, ctx, span));
    kiln::writef32(rdram, aim + 8, kiln::readf32(rdram, kAimHeight));
    for (uint32_t i = 0; i < 3; ++i)
        kiln::writef32(rdram, direction + 4 * i,
                       kiln::readf32(rdram, aim + 4 * i) - kiln::readf32(rdram, record + kX + 4 * i));
    const uint32_t heading = call_at_u32(rdram, ctx, kPointHeading, {record + kX, aim}) & 0xFFFF;
    call_at(rdram, ctx, kWeaponFire, {record + kX, area, direction, heading, 2, kShot, 30, 0, 0, 7});
    // A shot at frame 41 stores 81 to 85.
    kiln::write32(rdram, record + kNextShot, kiln::read32(rdram, kFrameCounter) + 40 + random_word(rdram, ctx) % 5);
}

[[gnu::noinline, gnu::noipa]] void class33_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    if (kiln::arg_u32(ctx, 2) == kEventRemove) kiln::write8(rdram, record + kRemove, 1);
}

}  // namespace game
