// Object class 20, the team bases: a passive record that marks a tank's base, owns the class-12
// structure that shows it and heads the list of class-7 objects lying there; its helpers find a free
// spot at a base, unlink and count a base's objects and hand a vehicle's load to a base of its own
// team; two queries of the pending list run at level start, counting the placed class-7 objects and
// crediting each team with those at its bases. Main thread only. Unlinking an object that is not on
// the list, or crediting a base that has no owner, changes nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace base {
constexpr uint32_t kClass = 20;
constexpr uint32_t kSize = 36;
constexpr uint32_t kList = 0x0C;  // first class-7 object
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kZ = 0x18;
constexpr uint32_t kArea = 0x1C;   // u8
constexpr uint32_t kOwner = 0x1D;  // u8 tank index
constexpr uint32_t kStructure = 0x20;
constexpr uint32_t kSlots = 5;
constexpr uint32_t kStructureBaseIndex = 0x42;  // u16 of the class-12 record
}  // namespace base

// Standard placement arguments (placement type 0x1F).
void class20_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 slot; v0 1 when the slot's placements are used.
void placement_slot_active(uint8_t* rdram, RegisterContext* ctx);
// a0 base, a1 position out (3 f32), a2 area out (u8); the position is left alone when no slot is free.
void base_free_slot(uint8_t* rdram, RegisterContext* ctx);
// a0 base, a1 class-7 record.
void base_list_unlink(uint8_t* rdram, RegisterContext* ctx);
// a0 base; v0 the number of objects on its list.
void base_list_count(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 base.
void base_deliver_check(uint8_t* rdram, RegisterContext* ctx);
// v0 -1.
void bases_credit_placed(uint8_t* rdram, RegisterContext* ctx);
// v0 -1.
void placed_class7_count(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
