// The move target of a computer-driven vehicle as a point: where the planner and the steering head.
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

void move_target_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint8_t kind = kiln::read8(rdram, v + av::kTargetKind);
    const uint32_t target = kiln::read32(rdram, v + av::kTargetObject);
    uint32_t point = 0;
    if (kind == kTargetPoint) {
        point = v + av::kTargetObject;
    } else if (kind == kTargetVehicle) {
        if (call_at_u32(rdram, ctx, vfn::kObjectFlagTest, {target}) != 0 &&
            (kiln::read32(rdram, target + veh::kFlags) & kExcludedFromEnemies) == 0) {
            point = target + veh::kLookX;
        }
    } else if (kind == kTargetObject) {
        if (kiln::read32(rdram, target + 4) == 28 && kiln::reads16(rdram, target + 0x1C) > 0) point = target + 0xC;
    }
    kiln::ret_u32(ctx, point);
}

}  // namespace game::ai
