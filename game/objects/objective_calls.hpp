// What the bases, carried objects, goal zones, destination boxes, arcs, wrecks, pickups and the
// particle texture share: the addresses of the neighbours they call, the calls that take many stack
// words written once, and the tank and team look-ups with their guard for "no tank". Main thread only.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "timing/frame_timing.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game::objective {

inline uint32_t model_entry(const uint8_t* rdram, uint32_t n) { return kiln::read32(rdram, kModelTable + 4 * n); }
inline int32_t game_type(const uint8_t* rdram) { return static_cast<int32_t>(kiln::read32(rdram, kGameType)); }
inline uint32_t frame_counter(const uint8_t* rdram) { return kiln::read32(rdram, kFrameCounter); }

// The tank record of an index; 0 for "no tank", whose record the game would read past the table.
inline uint32_t tank_of(uint32_t index) { return (index & 0xFF) == kNoTank ? 0 : tank_at(index & 0xFF); }
inline void add_s16(uint8_t* rdram, uint32_t address, int32_t delta) {
    kiln::write16(rdram, address, static_cast<uint16_t>(kiln::read16(rdram, address) + delta));
}

// A footprint box in the cells; v0's low half, 0xFFFF when the table is full or the box misses the grid.
struct Box {
    int32_t x, y, z;
    int32_t xmin, xmax, ymin, ymax, zmin, zmax;
    uint32_t heading;
    uint32_t kind;
    uint32_t cell;
};
inline uint16_t place_box(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, uint32_t owner, const Box& b) {
    return static_cast<uint16_t>(call_at_u32(
        rdram, ctx, vram,
        {owner, s16_word(b.x), s16_word(b.y), s16_word(b.z), s16_word(b.xmin), s16_word(b.xmax), s16_word(b.ymin),
         s16_word(b.ymax), s16_word(b.zmin), s16_word(b.zmax), b.heading & 0xFFFF, b.kind, b.cell & 0xFF}));
}
inline uint16_t place_entity(uint8_t* rdram, RegisterContext* ctx, uint32_t owner, const Box& b) {
    return place_box(rdram, ctx, kCellEntityPlace, owner, b);
}
inline void free_entity(uint8_t* rdram, RegisterContext* ctx, uint32_t entity) {
    call_at(rdram, ctx, kCellEntityFree, {entity & 0xFFFF});
}
inline uint32_t game_type_in_7_14(uint8_t* rdram, RegisterContext* ctx) {
    return call_at_u32(rdram, ctx, kGameTypeIn714);
}
inline void post_message(uint8_t* rdram, RegisterContext* ctx, uint32_t tank, uint32_t message) {
    call_at(rdram, ctx, kPostMessageWithSfx, {tank, message});
}
inline uint32_t alloc(uint8_t* rdram, RegisterContext* ctx, uint32_t cls, uint32_t size) {
    return call_at_u32(rdram, ctx, kObjpoolAlloc, {cls, size});
}

}  // namespace game::objective
