// Helpers of the control-kind changes: dropping a vehicle from every relation mask, collecting the
// vehicles of a slot mask by team, the first slot of a mask, and the resets of the steering and the
// stuck detector.
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::write16;
using kiln::write32;
using kiln::writef32;

// The team record of a vehicle's tank, 0 for a vehicle without tank record: it belongs to no team.
uint32_t team_of(uint8_t* rdram, uint32_t v) {
    const uint32_t tank = read32(rdram, v + veh::kTank);
    return tank == 0 ? 0 : read32(rdram, tank + kTankTeam);
}

constexpr uint32_t kListSize = 4 + 4 * kVehicleSlots;

}  // namespace

void vehicles_collect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t team = kiln::arg_u32(ctx, 2);
    const bool same = kiln::arg_u32(ctx, 3) != 0;
    const bool other = kiln::stack_arg_u32(rdram, ctx, 4) != 0;
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < kVehicleSlots; ++slot) {
        const uint32_t v = vehicle_at(slot);
        if ((mask & (1u << slot)) == 0 || (read32(rdram, v + veh::kFlags) & vflag::kInUse) == 0) continue;
        const uint32_t t = team_of(rdram, v);
        if (t == 0) continue;  // no team: neither of the own nor of another
        if ((t == team && same) || (t != team && other)) write32(rdram, list + 4 + 4 * count++, v);
    }
    write32(rdram, list, count);
    kiln::ret_u32(ctx, count & 0xFFFFu);
}

void vehicle_relations_drop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + kListSize);
    const uint32_t list = frame.base() + kOutgoingArgs;
    const uint32_t team = team_of(rdram, v);
    const uint32_t bit = read32(rdram, v + veh::kSlotBit);
    struct Drop {
        uint32_t mask;
        uint32_t same, other;
    };
    for (const Drop& d : {Drop{av::kAllies, 1, 0}, Drop{av::kEnemies, 0, 1}}) {
        const uint32_t n =
            call_at_u32(rdram, ctx, afn::kVehiclesCollect, {list, read32(rdram, v + d.mask), team, d.same, d.other}) &
            0xFFFFu;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t o = read32(rdram, list + 4 + 4 * k);
            write32(rdram, o + d.mask, read32(rdram, o + d.mask) & ~bit);
        }
    }
    write32(rdram, v + av::kAllies, 0);
    write32(rdram, v + av::kEnemies, 0);
}

void mask_lowest_slot(uint8_t*, RegisterContext* ctx) {
    uint32_t mask = kiln::arg_u32(ctx, 0);
    uint32_t index = 0;
    // Callers test the mask first; an empty one would never end on the console and ends at 32 here.
    while ((mask & 1u) == 0 && index < 32) {
        mask >>= 1;
        ++index;
    }
    kiln::ret_u32(ctx, index);
}

void mask_first_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t mask = kiln::arg_u32(ctx, 0);
    if (mask == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::ret_u32(ctx, vehicle_at(call_at_u32(rdram, ctx, afn::kMaskLowestSlot, {mask})));
}

void word_clear(uint8_t* rdram, RegisterContext* ctx) { write32(rdram, kiln::arg_u32(ctx, 0), 0); }

void nav_steer_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write16(rdram, v + nav::kSteer130, 0);
    write16(rdram, v + av::kPathChanged, 0);
    writef32(rdram, v + nav::kSteer12C, 0.0f);
    writef32(rdram, v + nav::kSteer128, 0.0f);
    call_at(rdram, ctx, afn::kNavStuckReset, {v + nav::kStuck});
    write32(rdram, v + nav::kBackOffEnd, 0);
}

void nav_stuck_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    write32(rdram, s + 0x0C, 0);
    write16(rdram, s + 0x00, 0xFFFF);
    write16(rdram, s + 0x08, 0);
    write32(rdram, s + 0x04, read32(rdram, kVehicleFrameCounter));
    writef32(rdram, s + 0x14, 0.0f);
    writef32(rdram, s + 0x10, 0.0f);
}

}  // namespace game::ai
