// Collision queries over the spatial cells: which records overlap a record's box, which boxes hold a
// ground point, and where a moving point first enters a box. Candidates come from the query's grid
// squares and the large-object list, selected by cell and kind bits; a visited mark (bit 0x1000 of a
// record's cell index, listed in CellVisitedList) keeps a record from being tested twice, and every
// query clears its marks before it returns. Not reentrant; main thread only. A full contact array (32)
// or a full visited list (200) ends a query with what it found.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 record A, a1 record B, a2 push direction out, a3 side code out; v0 1 touching.
void cell_entity_pair_test(uint8_t* rdram, RegisterContext* ctx);
// a0 query record, a1 first record of a list, a2 link, a3 kind mask, sp+0x10 contacts, sp+0x14 already
// in the array, sp+0x18 first-only; v0 records appended.
void cell_list_collect(uint8_t* rdram, RegisterContext* ctx);
// a0 query record, a1 kind mask, a2 contacts (room for 32), a3 growth, sp+0x10 first-only; v0 count.
void cell_collide_query(uint8_t* rdram, RegisterContext* ctx);
// a0 P, a1 Q, a2 first record, a3 link, sp+0x10 mask, sp+0x14 cell, sp+0x18 growth, sp+0x1C owner to
// ignore, sp+0x20 contact, sp+0x24 best squared distance (u32); v0 1 when a record was entered.
void cell_list_segment(uint8_t* rdram, RegisterContext* ctx);
// a0 P, a1 Q (3 floats), a2 mask, a3 cell, sp+0x10 growth, sp+0x14 owner to ignore, sp+0x18 contact;
// v0 1 when a hit was recorded.
void cell_segment_query(uint8_t* rdram, RegisterContext* ctx);
// a0 point (2 floats), a1 mask, a2 cell, a3 contacts (room for 32), sp+0x10 first-only; v0 count.
void cell_point_query(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
