// Object lights: up to two global directional lights, an ambient colour per level area, and the short
// lived point lights that objects add to their area each frame. Each frame every area gets a base light
// list (its ambient light) in the frame's command pool, the global lights go into the main display
// list, and a lit object asks for a list that adds the nearest strong point lights of its area as extra
// directional lights. Game functions of the main thread; a full command pool falls back to the area's
// base list (or, while the area lists are built, to last frame's lists).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kLightTable = 0x80236B20;
constexpr uint32_t kLightTableSize = 1624;
constexpr uint32_t kLightAreas = 0x80236B30;
constexpr uint32_t kLightAreaSize = 268;
constexpr uint32_t kPointLightRoom = 16;

namespace light_area {
constexpr uint32_t kAmbient = 0x000;  // u8 x 3
constexpr uint32_t kCount = 0x003;    // u8
constexpr uint32_t kPoints = 0x004;   // 16 x 16 bytes: 3 f32 position, u8 x 3 colour, u8 falloff
constexpr uint32_t kPointSize = 16;
constexpr uint32_t kBaseList = 0x104;
constexpr uint32_t kAmbientLight = 0x108;
}  // namespace light_area

inline uint32_t light_area_at(uint32_t a) { return kLightAreas + kLightAreaSize * a; }

void light_table_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 count; a1-a3 colour 1; sp+0x10.. direction 1; sp+0x1C.. colour 2; sp+0x28.. direction 2.
void light_set_directional(uint8_t* rdram, RegisterContext* ctx);
// a0 area, a1-a3 colour.
void light_area_set_ambient(uint8_t* rdram, RegisterContext* ctx);
// a0 area, a1 position (3 f32), a2 r, a3 g, sp+0x10 b, sp+0x14 falloff.
void light_area_add_point(uint8_t* rdram, RegisterContext* ctx);
void light_area_reset_points(uint8_t* rdram, RegisterContext* ctx);
void light_area_lists_build(uint8_t* rdram, RegisterContext* ctx);
void light_global_dl(uint8_t* rdram, RegisterContext* ctx);
// a0 area, a1 position (3 f32); v0 the light display list for an object there.
void object_light_dl(uint8_t* rdram, RegisterContext* ctx);
// a0 area; v0 its base light list.
void light_entry_word(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
