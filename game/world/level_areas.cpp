/*
 * Answers whether a point lies in a level area, and keeps the start, light and colour data of the
 * level block, whose address is read from kNodeTable. Storing and applying are separate steps:
 * level_env_store and node_color_set change bytes in the block, and node_color_apply later sends
 * them to the light and colour routines. env_record_apply sends a record's bytes straight on
 * without touching the block; the other routines need the block in place first.
 */
#include "world/level_load.hpp"
// Its part of that header: area_contains_point, area_inner_contains_point, start_entry_set and 4 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

constexpr uint32_t kDirectionalLights = 2;
constexpr uint32_t kStartRows = 5;
constexpr uint32_t kEnvLightBytes = 12;

// Only the low byte of the number counts, so 0x102 selects area 2. The number is not compared with
// the area count here; node_color_set does its own check before it writes.
uint32_t area_record(const uint8_t* rdram, uint32_t area) {
    return kiln::read32(rdram, kNodeTable) + level_block::kAreas + level_block::kAreaSize * (area & 0xFF);
}

// Reads four s16 in the order x0, y0, x1, y1 and includes the edges: 0, 0, 100, 50 contains (100,
// 50) but not (100.5, 50).
bool in_rect(const uint8_t* rdram, uint32_t r, float x, float y) {
    auto f = [&](uint32_t off) { return static_cast<float>(kiln::reads16(rdram, r + off)); };
    return f(0) <= x && x <= f(4) && f(2) <= y && y <= f(6);
}

// light_set_directional with two lights whose 12 bytes start at `bytes`, then the colour bytes.
void apply_lights(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes) {
    auto b = [&](uint32_t i) { return uint32_t{kiln::read8(rdram, bytes + i)}; };
    // The light count and twelve bytes make 13 argument words, 0x34 bytes in the o32 convention,
    // which the callers' 0x38-byte frames cover.
    call_at(rdram, ctx, kLightSetDirectional,
            {kDirectionalLights, b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8), b(9), b(10), b(11)});
    call_at(rdram, ctx, kGfxSetColorBytes, {b(12), b(13), b(14)});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void area_contains_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = area_record(rdram, kiln::arg_u32(ctx, 2));
    kiln::ret_u32(ctx, in_rect(rdram, r + area::kX0, kiln::arg_f12(ctx), kiln::arg_f14(ctx)) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void area_inner_contains_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = area_record(rdram, kiln::arg_u32(ctx, 2));
    kiln::ret_u32(ctx, in_rect(rdram, r + area::kInner, kiln::arg_f12(ctx), kiln::arg_f14(ctx)) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void start_entry_set(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const auto heading = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    const auto area = static_cast<uint8_t>(kiln::arg_u32(ctx, 3));
    const uint32_t row = kiln::read8(rdram, record + 1);
    const uint32_t column = kiln::read8(rdram, record + 2);
    // The table has five rows of five; other numbers from damaged data would land past the header.
    if (row >= kStartRows || column >= kStartRows) return;
    const uint32_t e = kiln::read32(rdram, kNodeTable) + level_block::kStartTable + level_block::kStartRowSize * row +
                       level_block::kStartSize * column;
    // The position words are copied as raw bits, without a float conversion.
    kiln::write32(rdram, e, kiln::read32(rdram, position));
    kiln::write32(rdram, e + 4, kiln::read32(rdram, position + 4));
    kiln::write16(rdram, e + 8, heading);
    kiln::write8(rdram, e + 0xA, area);
}

[[gnu::noinline, gnu::noipa]] void env_record_apply(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x38);
    apply_lights(rdram, ctx, record);
}

[[gnu::noinline, gnu::noipa]] void node_color_apply(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    const uint32_t env = block + level_block::kEnvBlock;
    apply_lights(rdram, ctx, env);
    auto b = [&](uint32_t i) { return uint32_t{kiln::read8(rdram, env + i)}; };
    // The two triples go out in the reverse of their stored order: 0x12 to 0x14 first, then 0x0F
    // to 0x11.
    call_at(rdram, ctx, kClass29SetColors, {b(0x12), b(0x13), b(0x14), b(0x0F), b(0x10), b(0x11)});
    for (uint32_t i = 0; i < kiln::read8(rdram, block + level_block::kAreaCount); ++i) {
        const uint32_t colour = block + level_block::kAreas + level_block::kAreaSize * i + area::kColour;
        call_at(rdram, ctx, kLightAreaSetAmbient,
                {i, kiln::read8(rdram, colour), kiln::read8(rdram, colour + 1), kiln::read8(rdram, colour + 2)});
    }
}

[[gnu::noinline, gnu::noipa]] void level_env_store(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t env = kiln::read32(rdram, kNodeTable) + level_block::kEnvBlock;
    auto copy = [&](uint32_t to, uint32_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) kiln::write8(rdram, env + to + i, kiln::read8(rdram, record + from + i));
    };
    // The record and the block order their bytes differently: the lights, at +4 in the record,
    // come first in the block, and the last two triples change places. env_record_apply therefore
    // expects the block's order, not this record's.
    copy(0x00, 0x04, kEnvLightBytes);
    copy(0x0C, 0x01, 3);
    copy(0x0F, 0x13, 3);
    copy(0x12, 0x10, 3);
}

[[gnu::noinline, gnu::noipa]] void node_color_set(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    if (area >= kMaxAreas) return;  // six area records; a larger number would write past them
    const uint32_t colour = area_record(rdram, area) + area::kColour;
    for (uint32_t i = 0; i < 3; ++i) kiln::write8(rdram, colour + i, kiln::read8(rdram, record + 1 + i));
}

}  // namespace game
