// Small questions about a tank record and its vehicles: whether it is still in a mission, whether it
// may add a unit, what its vehicles cost, walks over its four slot lists (plain or filtered), and the
// rotation of its order list. Called by the per-frame play routines, the mission check, the class-4
// update and the computer driving, on the main thread. The walks always end: a vehicle that is not in
// use ends its slot's chain, and the rotation looks no further than the order list.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "state/vehicle_types.hpp"

namespace game {

// a0 tank record: participant status in game types 7..14.
void tank_flag_check(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record -> v0 1 when its unit count is below its unit limit.
void tank_can_add_unit(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record -> v0 the prices of its slot-3 and slot-0 vehicles.
void tank_vehicle_price_sum(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 vehicle or 0 -> v0 the next vehicle in slot order, or 0.
void tank_vehicles_walk(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 vehicle or 0, a2 required flag bits, a3 refused bits, sp+0x10 vehicle whose area
// must match or 0 -> v0 the next matching vehicle, or 0.
void tank_vehicles_walk_filtered(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 position: the order list's 11 moves there.
void tank_slot_rotate(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
