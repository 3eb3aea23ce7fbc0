// Level start and level loading: the bank table of the 27 levels, the common model bank and the
// level's own banks (decompressed from the cartridge, their display-list blobs read once and rebased),
// the level block with its areas and pieces, the spatial cells and the spawning of every placement;
// and the small routines over the level header (area tests, start table, environment). Main thread,
// during a level start; the area routines also during play.
//
// Bank data comes from the user's ROM and is checked before use: a bank whose header, sections,
// counts or indices do not fit inside its decoded bytes, whose compressed range does not fit the heap,
// or that does not decode within the buffer makes the loader return -1, and nothing is written outside
// the heap block and the decompression buffer.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// The level start: heap, wanted models, common bank, shuffle cheat, level banks.
void level_load_init(uint8_t* rdram, RegisterContext* ctx);
// a0 level, a1 game-type flag, a2 starts out, a3 ends out; v0 bank count (0 from level 27 on).
void level_bank_ranges(uint8_t* rdram, RegisterContext* ctx);

// a0 destination, a1 bytes available, a2 decompression buffer, sp+0x10 LoadScratch; v0 bytes used or -1.
void level_load_graphics(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch; v0 0, or -1 when a blob list is full.
void common_requirements_scan(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch, a1 bank descriptor, a2 source subpart; v0 0 or -1 (list full).
void subpart_require(uint8_t* rdram, RegisterContext* ctx);
// a0 display list, a1 command count: geometry-mode and pattern patches.
void dl_patch_modes(uint8_t* rdram, RegisterContext* ctx);
// a0 model record, a1 tank: the tank's colour and its own second subpart.
void model_tank_colour_apply(uint8_t* rdram, RegisterContext* ctx);
// a0 material list; v0 its G_SETTIMG count minus one, at least 0.
void material_texture_count(uint8_t* rdram, RegisterContext* ctx);
void shared_materials_reset(uint8_t* rdram, RegisterContext* ctx);
// v0 = 1.
void return_one(uint8_t* rdram, RegisterContext* ctx);

// a0 starts, a1 ends, a2 bank count, a3 heap address, sp+0x10 heap bytes left, sp+0x14 buffer,
// sp+0x1C LoadScratch; v0 the level block's size, or -1.
void level_load_data(uint8_t* rdram, RegisterContext* ctx);
// a0 LoadScratch; v0 0 or -1.
void level_requirements_scan(uint8_t* rdram, RegisterContext* ctx);
// a0 placement record, a1 LoadScratch, a2 bank; v0 1 when it occupies a level piece.
void placement_needs_piece(uint8_t* rdram, RegisterContext* ctx);

// a2 area, f12 x, f14 y; v0 1 inside the area's ground (or inner) rectangle, edges included.
void area_contains_point(uint8_t* rdram, RegisterContext* ctx);
void area_inner_contains_point(uint8_t* rdram, RegisterContext* ctx);
// a0 record (+1 row, +2 column), a1 position, a2 heading, a3 area.
void start_entry_set(uint8_t* rdram, RegisterContext* ctx);
// a0 a 15-byte environment record: lights and colour.
void env_record_apply(uint8_t* rdram, RegisterContext* ctx);
// The level's environment block and area colours into the renderer state.
void node_color_apply(uint8_t* rdram, RegisterContext* ctx);
// a0 placement record: into the environment block.
void level_env_store(uint8_t* rdram, RegisterContext* ctx);
// a0 placement record, a1 area: the area's colour.
void node_color_set(uint8_t* rdram, RegisterContext* ctx);

// Host helpers shared by the two loaders and the placement code.
namespace banks {
// Size of a bank's section 3 (its placement records), from its descriptor.
uint32_t records_size(const uint8_t* rdram, uint32_t descriptor);
// Whether a record offset read from bank data names a record inside section 3.
bool record_in_bank(const uint8_t* rdram, uint32_t descriptor, uint32_t offset);
// Reads the compressed bank at cartridge address `cart` (`span` = end - start) to `staging`, decodes it
// at `cursor` with `room` bytes of buffer left, checks its header, sections and indices, and fills the
// descriptor (sections, counts; bases untouched). The decoded size (h7), or -1.
int32_t load_bank(uint8_t* rdram, RegisterContext* ctx, uint32_t cart, uint32_t span, uint32_t staging,
                  uint32_t staging_room, uint32_t cursor, uint32_t room, uint32_t descriptor, bool level_bank);
// Area offset of a blob in a requirement list (0 when the ROM offset is not listed, as the console took it).
uint32_t list_offset(const uint8_t* rdram, uint32_t list, uint32_t rom);
// Offsets of the material, geometry and state blobs in list order; false when the totals overflow.
bool assign_offsets(uint8_t* rdram, uint32_t scratch);
// Reads, relocates and patches every blob of the three lists into their areas.
void read_blobs(uint8_t* rdram, RegisterContext* ctx, uint32_t scratch, uint32_t materials, uint32_t geometry,
                uint32_t states);
// Model, part and subpart records of every source model of a bank at the run-time indices of its bases,
// in the given areas of a loaded block; `shared` lets registered shared materials stand for their copies.
void build_bank_records(uint8_t* rdram, uint32_t scratch, uint32_t descriptor, uint32_t models, uint32_t parts,
                        uint32_t subparts, uint32_t materials, uint32_t geometry, uint32_t states, bool shared);
// Groups nest; a record that names itself would loop, so nesting stops here.
constexpr uint32_t kGroupDepth = 16;
}  // namespace banks

}  // namespace game
