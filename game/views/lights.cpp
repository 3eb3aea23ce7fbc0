/*
 * Turns a table of global, ambient and point lights in game memory into display lists that load
 * hardware light slots. The setters only fill the table; light_area_lists_build copies each area's
 * ambient colour into the pool, stores the addresses in the area's entry and then runs
 * light_global_dl. object_light_dl reuses those stored addresses, so it needs a build first. The
 * lists share one slot order: global lights from slot 1, then an object's point lights, then the
 * ambient light.
 */
#include "views/lights.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Constants of the game image.
constexpr uint32_t kDistanceOffset = 0x80072D80;
constexpr uint32_t kColourBound = 0x80072D84;
constexpr uint32_t kDirectionScale = 0x80072D88;
constexpr uint32_t kFalloffUnit = 0x80072D8C;
constexpr uint32_t kTakenAbove = 0x80072D90;  // f64

constexpr uint32_t kGlobalCount = kLightTable;       // u8
constexpr uint32_t kGlobalLights = kLightTable + 1;  // 2 x {u8 colour[3], s8 direction[3]}
constexpr uint32_t kGlobalLightSize = 6;
constexpr uint32_t kHardwareLights = 7;

constexpr uint32_t kMoveWordLights = 0xDB020000;
constexpr uint32_t kMoveMemLight = 0xDC08000A;
constexpr uint32_t kEndList = 0xDF000000;
constexpr uint32_t kLightBytes = 24;

// Zero while no level block is set, so the loops over areas do nothing then.
uint32_t area_count(const uint8_t* rdram) {
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    return block == 0 ? 0 : kiln::read8(rdram, block + level_block::kAreaCount);
}
uint32_t global_count(const uint8_t* rdram) { return kiln::read8(rdram, kGlobalCount); }

// An entry is 8 bytes, the size of one command: a 16-byte Light takes two, and an ambient colour
// with its copy takes one. Callers take a result of 0 as no room.
uint32_t pool_alloc(uint8_t* rdram, RegisterContext* ctx, uint32_t entries) {
    return call_at_u32(rdram, ctx, kVtxpoolAlloc, {entries});
}

// A hardware Light record: colour, its copy, direction; the pads are left as the pool held them.
void write_light(uint8_t* rdram, uint32_t at, const std::array<uint8_t, 3>& colour, const std::array<uint8_t, 3>& dir) {
    for (uint32_t i = 0; i < 3; ++i) {
        kiln::write8(rdram, at + i, colour[i]);
        kiln::write8(rdram, at + 4 + i, colour[i]);
        kiln::write8(rdram, at + 8 + i, dir[i]);
    }
}
void write_command(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
}
// Loads a 16-byte Light into hardware light slot n (from 1).
uint32_t move_light(uint32_t slot) { return kMoveMemLight | ((3 * slot + 3) << 8); }

}  // namespace

// Zeroes the global lights and six area entries, 16 + 6 x 268 = 1624 bytes. The stored list
// addresses go too, so light_entry_word gives 0 until the next build.
[[gnu::noinline, gnu::noipa]] void light_table_clear(uint8_t* rdram, RegisterContext*) {
    for (uint32_t a = kLightTable; a < kLightTable + kLightTableSize; a += 4) kiln::write32(rdram, a, 0);
}

[[gnu::noinline, gnu::noipa]] void light_set_directional(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t count = kiln::arg_u32(ctx, 0) & 0xFF;
    std::array<uint32_t, 12> bytes{};
    // Byte i is argument i + 1, as argument 0 is the count. The first four arguments are in
    // registers: i = 3 is argument 4 at sp+0x10, and i = 6 is argument 7 at sp+0x1C.
    for (int i = 0; i < 12; ++i) bytes[i] = i < 3 ? kiln::arg_u32(ctx, i + 1) : kiln::stack_arg_u32(rdram, ctx, i + 1);
    kiln::write8(rdram, kGlobalCount, static_cast<uint8_t>(count));
    // The table has two records, so a larger count is stored but writes no third one. A smaller
    // count leaves the old bytes of the unused records.
    for (uint32_t g = 0; g < 2 && g < count; ++g) {
        for (uint32_t i = 0; i < kGlobalLightSize; ++i)
            kiln::write8(rdram, kGlobalLights + kGlobalLightSize * g + i, static_cast<uint8_t>(bytes[6 * g + i]));
    }
}

[[gnu::noinline, gnu::noipa]] void light_area_set_ambient(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = light_area_at(kiln::arg_u32(ctx, 0) & 0xFF);
    for (uint32_t i = 0; i < 3; ++i)
        kiln::write8(rdram, e + light_area::kAmbient + i,
                     static_cast<uint8_t>(kiln::arg_u32(ctx, static_cast<int>(i) + 1)));
}

[[gnu::noinline, gnu::noipa]] void light_area_add_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = light_area_at(kiln::arg_u32(ctx, 0) & 0xFF);
    const uint32_t pos = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::read8(rdram, e + light_area::kCount);
    // A seventeenth light of an area in one frame is dropped.
    if (count >= kPointLightRoom) return;
    kiln::write8(rdram, e + light_area::kCount, static_cast<uint8_t>(count + 1));
    const uint32_t p = e + light_area::kPoints + light_area::kPointSize * count;
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, p + 4 * i, kiln::read32(rdram, pos + 4 * i));
    kiln::write8(rdram, p + 0xC, static_cast<uint8_t>(kiln::arg_u32(ctx, 2)));
    kiln::write8(rdram, p + 0xD, static_cast<uint8_t>(kiln::arg_u32(ctx, 3)));
    kiln::write8(rdram, p + 0xE, static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 4)));
    kiln::write8(rdram, p + 0xF, static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 5)));
}

// Clears the counts alone. The old point records stay in memory, but readers stop at the count.
[[gnu::noinline, gnu::noipa]] void light_area_reset_points(uint8_t* rdram, RegisterContext*) {
    for (uint32_t a = 0; a < area_count(rdram); ++a) kiln::write8(rdram, light_area_at(a) + light_area::kCount, 0);
}

[[gnu::noinline, gnu::noipa]] void light_area_lists_build(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t d = global_count(rdram);
    for (uint32_t a = 0; a < area_count(rdram); ++a) {
        const uint32_t e = light_area_at(a);
        const uint32_t ambient = pool_alloc(rdram, ctx, 1);
        // Leaving here keeps the addresses of an earlier build in this and the later areas, and
        // skips the global lights as well.
        if (ambient == 0) return;
        const uint32_t list = pool_alloc(rdram, ctx, 3);
        if (list == 0) return;
        const std::array<uint8_t, 3> colour = {kiln::read8(rdram, e), kiln::read8(rdram, e + 1),
                                               kiln::read8(rdram, e + 2)};
        for (uint32_t i = 0; i < 3; ++i) {
            kiln::write8(rdram, ambient + i, colour[i]);
            kiln::write8(rdram, ambient + 4 + i, colour[i]);
        }
        // The count covers directional lights only, so the ambient light goes one slot past them:
        // with d = 2 the count word is 48 and the ambient slot is 3, whose command is 0xDC080C0A.
        write_command(rdram, list, kMoveWordLights, d * kLightBytes);
        write_command(rdram, list + 8, move_light(d + 1), ambient);
        write_command(rdram, list + 16, kEndList, 0);
        // Both addresses are stored after both allocations have succeeded, so an entry never pairs
        // a new list with an old ambient light.
        kiln::write32(rdram, e + light_area::kBaseList, list);
        kiln::write32(rdram, e + light_area::kAmbientLight, ambient);
    }
    call_at(rdram, ctx, kLightGlobalDl);
}

[[gnu::noinline, gnu::noipa]] void light_global_dl(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = global_count(rdram);
    if (d == 0) return;
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t lights = pool_alloc(rdram, ctx, 2 * d);
    if (lights == 0) return;
    // The list needs d + 1 commands, and 2 x d entries cover that from d = 1 on: 2 of 2 for one
    // light, 3 of 4 for two.
    const uint32_t list = pool_alloc(rdram, ctx, 2 * d);
    if (list == 0) return;
    for (uint32_t g = 0; g < d; ++g) {
        // A count above two repeats the second record in the further slots.
        const uint32_t src = kGlobalLights + kGlobalLightSize * (g < 2 ? g : 1);
        const std::array<uint8_t, 3> colour = {kiln::read8(rdram, src), kiln::read8(rdram, src + 1),
                                               kiln::read8(rdram, src + 2)};
        const std::array<uint8_t, 3> dir = {kiln::read8(rdram, src + 3), kiln::read8(rdram, src + 4),
                                            kiln::read8(rdram, src + 5)};
        write_light(rdram, lights + 16 * g, colour, dir);
        write_command(rdram, list + 8 * g, move_light(g + 1), lights + 16 * g);
    }
    write_command(rdram, list + 8 * d, kEndList, 0);
    call_at(rdram, ctx, kDlAppendCallMain, {list});
}

// Takes point lights in the order they were added, not by strength, until the slots left by the
// global lights are full. A taken light becomes a directional light dimmed by its distance.
[[gnu::noinline, gnu::noipa]] void object_light_dl(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = light_area_at(kiln::arg_u32(ctx, 0) & 0xFF);
    const uint32_t pos = kiln::arg_u32(ctx, 1);
    const uint32_t d = global_count(rdram);
    // The test keeps the unsigned subtraction from wrapping; with seven or more global lights the
    // room is 0 and the base list is returned.
    const uint32_t room = d < kHardwareLights ? kHardwareLights - d : 0;
    const float px = kiln::readf32(rdram, pos), py = kiln::readf32(rdram, pos + 4), ph = kiln::readf32(rdram, pos + 8);
    const float offset = kiln::readf32(rdram, kDistanceOffset);
    const float unit = kiln::readf32(rdram, kFalloffUnit);
    const float scale = kiln::readf32(rdram, kDirectionScale);
    const double taken_above = kiln::readf64(rdram, kTakenAbove);
    struct Taken {
        std::array<uint8_t, 3> colour, dir;
    };
    std::array<Taken, kHardwareLights> taken{};
    uint32_t n = 0;
    const uint32_t count = kiln::read8(rdram, e + light_area::kCount);
    for (uint32_t j = 0; j < count && j < kPointLightRoom && n < room; ++j) {
        const uint32_t l = e + light_area::kPoints + light_area::kPointSize * j;
        const float dx = kiln::readf32(rdram, l) - px;
        const float dy = kiln::readf32(rdram, l + 4) - py;
        const float dh = kiln::readf32(rdram, l + 8) - ph;
        const float r2 = dx * dx + dy * dy + dh * dh;
        // Up to a squared distance of offset, q is 0 and the light keeps its full colour. Beyond
        // that att falls: offset 1, unit 0.001, falloff 100 and r2 = 11 give q = 10 and att = 1 /
        // (1 + 1) = 0.5.
        const float q = std::max(0.0f, r2 - offset);
        const float att = offset / (unit * static_cast<float>(kiln::read8(rdram, l + 0xF)) * q + offset);
        if (!(static_cast<double>(att) > taken_above)) continue;
        Taken& t = taken[n++];
        for (uint32_t i = 0; i < 3; ++i) {
            const float c = static_cast<float>(kiln::read8(rdram, l + 0xC + i)) * att;
            const float bound = kiln::readf32(rdram, kColourBound);
            // Converts to an unsigned word in two ranges, because trunc_w gives a signed result.
            // With a bound of 2147483648 a colour of 66.7 takes the plain path and becomes 66.
            const uint32_t v = c >= bound ? static_cast<uint32_t>(kiln::trunc_w(c - bound)) | 0x80000000u
                                          : static_cast<uint32_t>(kiln::trunc_w(c));
            t.colour[i] = static_cast<uint8_t>(v);
        }
        // The largest axis distance stands in for the length, and a positive offset keeps the
        // divisor above zero for a light at the object. With scale 100 and offset 1, dx = 4 and dy
        // = -2 give u = 20 and the bytes 80, 0, 0xD8.
        const float m = std::max({std::fabs(dx), std::fabs(dh), std::fabs(dy)});
        const float u = scale / (m + offset);
        // The height goes second and y third, unlike the x, y, height order of the positions.
        t.dir = {static_cast<uint8_t>(kiln::trunc_w(dx * u)), static_cast<uint8_t>(kiln::trunc_w(dh * u)),
                 static_cast<uint8_t>(kiln::trunc_w(dy * u))};
    }
    const uint32_t base = kiln::read32(rdram, e + light_area::kBaseList);
    if (n == 0) return kiln::ret_u32(ctx, base);
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t lights = pool_alloc(rdram, ctx, 2 * n);
    if (lights == 0) return kiln::ret_u32(ctx, base);
    const uint32_t list = pool_alloc(rdram, ctx, n + 3);
    if (list == 0) return kiln::ret_u32(ctx, base);
    write_command(rdram, list, kMoveWordLights, (d + n) * kLightBytes);
    for (uint32_t k = 0; k < n; ++k) {
        write_light(rdram, lights + 16 * k, taken[k].colour, taken[k].dir);
        // Slots 1 to d are left to the global lights from the main list, so loading starts at slot
        // d + 1.
        write_command(rdram, list + 8 * (k + 1), move_light(d + k + 1), lights + 16 * k);
    }
    // The ambient light has to follow the last directional one, so the area's existing record is
    // loaded again at the higher slot.
    write_command(rdram, list + 8 * (n + 1), move_light(d + n + 1), kiln::read32(rdram, e + light_area::kAmbientLight));
    write_command(rdram, list + 8 * (n + 2), kEndList, 0);
    kiln::ret_u32(ctx, list);
}

[[gnu::noinline, gnu::noipa]] void light_entry_word(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, light_area_at(kiln::arg_u32(ctx, 0) & 0xFF) + light_area::kBaseList));
}

}  // namespace game
