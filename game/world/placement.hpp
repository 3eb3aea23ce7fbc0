// Placement spawning and the level's placement helpers: every placement instance of a level bank
// becomes a static level piece (often with a collision box), an object of a level class (through the
// class's create routine), an entry of the level header's tables, or a group that stands for another
// record. Valid only during the spawn pass of the level loader, while LoadScratch holds the load
// state; main thread. Records come from bank data: model indices outside their bank name no model,
// nested groups stop after a few levels, and an area's pieces never exceed the count the loader gave it.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 record, a1 LoadScratch, a2 position (x, y, height), a3 heading, sp+0x10 area, sp+0x14 bank.
void placement_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 bank, a2 model index; v0 the run-time model record, 0 for none.
void bank_model_record(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 model record or 0, a2 position, a3 heading, sp+0x10 area, sp+0x14 kind,
// sp+0x18 view mask, sp+0x1C size class; v0 the piece, 0 when the area has no piece left.
void level_piece_add(uint8_t* rdram, RegisterContext* ctx);
// a0 source rectangle, a1 output rectangle, a2 x, a3 y, sp+0x10 height (f32 bits), sp+0x14 heading,
// sp+0x18 output matrix (16.16).
void piece_transform_build(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 bank, a2 model index, a3 mode, sp+0x10 height (f32 bits), sp+0x14 area; v0 class.
void piece_size_class(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 position, a2 heading, a3 area, sp+0x10 bank, sp+0x14 model index, sp+0x18 kind,
// sp+0x1C owner; v0 the cell entity, 0xFFFF for none.
void cell_entity_place_model(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 bank, a2 record offset, a3 output entries, sp+0x10 maximum; v0 entries written.
void placement_instances_find(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
