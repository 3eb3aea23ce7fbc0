// The spatial cells: one cell per level area, each with a grid of 1024-unit squares in four layers
// whose list heads chain the cell-entity records standing there, plus a list of large records; and
// the cell-entity table (1400 footprints of touchable objects) with its free list. The level loader
// builds the cells once per level; objects place, move, reshape and free their records. Main thread
// only. A full table is a result (0xFFFF); positions that fall outside a grid touch no list, and a
// cell without a grid (the heap had no room) has none to touch.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Resets the entity table and builds the cells of the level block that NodeTable names.
void cell_grid_init(uint8_t* rdram, RegisterContext* ctx);
// a0 cell, a1 x0, a2 y0, a3 x1, sp+0x10 y1.
void cell_record_init(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 address of a list head, a2 link 0..3; v0 1 when it was unlinked.
void cell_list_remove(uint8_t* rdram, RegisterContext* ctx);
// a0 record: into the lists of its cell.
void cell_entity_link(uint8_t* rdram, RegisterContext* ctx);
// a0 record: out of the lists of its cell (nothing for a free record).
void cell_entity_unlink(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 x, a2 y, a3 z, sp+0x10.. xmin, xmax, ymin, ymax, zmin, zmax, heading, cell.
void cell_entity_set_shape(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 x, a2 y: a new position inside its grid.
void cell_entity_move_to(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 x, a2 y: clamped into the grid (the extents follow), then moved.
void cell_entity_move_clamped(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 cell.
void cell_entity_set_cell(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 x, a2 y, a3 cell.
void cell_entity_set_pos_cell(uint8_t* rdram, RegisterContext* ctx);
// a0 owner, a1 x, a2 y, a3 z, sp+0x10.. xmin, xmax, ymin, ymax, zmin, zmax, heading, kind (word),
// cell; v0 the record, 0xFFFF when the table is full or the box misses the grid.
void cell_entity_place(uint8_t* rdram, RegisterContext* ctx);
// As cell_entity_place, but fills the free list's head as a probe without taking it.
void cell_entity_probe(uint8_t* rdram, RegisterContext* ctx);
// a0 record: unlinked and given back (nothing for 0xFFFF or a record already free).
void cell_entity_free(uint8_t* rdram, RegisterContext* ctx);

// Host helpers shared with the collision queries.
namespace cells {
// Address of the list head of the square of (x, y) in `layer` of cell `c`, or 0 when the cell has no
// grid or the square lies outside it.
uint32_t square_head(const uint8_t* rdram, uint32_t c, int32_t x, int32_t y, uint32_t layer);
// Address of the list head of square (col, row) of `layer` in cell `c`, or 0 as above.
uint32_t square_list(const uint8_t* rdram, uint32_t c, int32_t col, int32_t row, uint32_t layer);
// Address of the large-object list head of cell `c`, or 0.
uint32_t large_head(const uint8_t* rdram, uint32_t c);
// Clears every visited mark of the running query and empties the visited list.
void clear_marks(uint8_t* rdram);
// Marks a record visited; false (and nothing marked) when the visited list is full.
bool mark(uint8_t* rdram, uint32_t e);
bool visited_full(const uint8_t* rdram);
}  // namespace cells

}  // namespace game
