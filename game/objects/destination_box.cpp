/*
 * Links a level placement to an entity that answers contacts. The spawn routine takes a pool
 * record, resolves the placement's two instance ids into entries inside that record, and places
 * the entity around the given position. The event routine later relies only on the flag and entry
 * left there, so spawning must come first. The line routine stands apart: it is plain arithmetic
 * on guest memory and touches no record.
 */
#include "objects/destination_box.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace destination_box;

constexpr uint32_t kVehicleClass = 4;

}  // namespace

// The fill flag comes from the first lookup alone; the result of the second, for three entries, is
// dropped. The box is 120 deep and 300 high, and any nonzero area widens it from 180 to 280.
[[gnu::noinline, gnu::noipa]] void class17_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t box = alloc(rdram, ctx, kClass, kSize);
    if (box == 0) return;
    const uint32_t found = call_at_u32(rdram, ctx, kPlacementInstancesFind,
                                       {scratch, bank, kiln::read32(rdram, placement + 4), box + kDestination, 1});
    kiln::write8(rdram, box + kFilled, found != 0 ? 1 : 0);
    call_at(rdram, ctx, kPlacementInstancesFind,
            {scratch, bank, kiln::read32(rdram, placement + 8), box + kFurther, 3});
    const int32_t w = area != 0 ? 140 : 90;
    place_entity(rdram, ctx, box,
                 {kiln::trunc_w(kiln::readf32(rdram, position)), kiln::trunc_w(kiln::readf32(rdram, position + 4)), 0,
                  -w, w, -60, 60, 0, 300, heading, kKind, area});
}

// A nonzero code or a null reply address leaves without writing. The travel reply carries the
// address of the entry inside the box's record, not a copy of it.
[[gnu::noinline, gnu::noipa]] void class17_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t box = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t reply = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code != 0 || reply == 0) return;
    bool travels = false;
    if (sender != 0 && kiln::read32(rdram, sender + obj::kClass) == kVehicleClass) {
        const uint32_t state = kiln::read32(rdram, kiln::read32(rdram, sender + 0x0C) + veh::kKind);
        travels = (state == 0 || state == 3) && kiln::read8(rdram, box + kFilled) != 0;
    }
    if (travels) {
        kiln::write32(rdram, reply, kReplyTravel);
        kiln::write32(rdram, reply + 8, box + kDestination);
    } else {
        kiln::write32(rdram, reply, kReplyPass);
    }
}

// Extends both outer segments inwards and combines the two estimates per axis. With equal ratios,
// both constants at 2 and points 0, 1, 2, 3 on one axis, a = 1.5, b = 1.5 and the output is 1.5.
[[gnu::noinline, gnu::noipa]] void lines_extrapolate_mean(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t r = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    const float c1 = kiln::readf32(rdram, kLineC1);
    const float c2 = kiln::readf32(rdram, kLineC2);
    const float r0 = kiln::readf32(rdram, r);
    const float r1 = kiln::readf32(rdram, r + 4);
    const float r2 = kiln::readf32(rdram, r + 8);
    const float t1 = (r1 / r0) / c1;
    const float t3 = (r1 / r2) / c1;
    for (uint32_t i = 0; i < 3; ++i) {
        const float p0 = kiln::readf32(rdram, p + 4 * i);
        const float p1 = kiln::readf32(rdram, p + 12 + 4 * i);
        const float p2 = kiln::readf32(rdram, p + 24 + 4 * i);
        const float p3 = kiln::readf32(rdram, p + 36 + 4 * i);
        const float a = p1 + (p1 - p0) * t1;
        const float b = p2 + (p2 - p3) * t3;
        kiln::writef32(rdram, out + 4 * i, (a + b) / c2);
    }
}

}  // namespace game
