// The flash of an explosion, four effect classes that live for their descriptor's duration: layered
// sprites whose size and transparency follow key times (class 51), a point light in the effect's area
// that fades at the end (class 54), a flash of the level's lights and of an area's ambient colour that
// fades back to the level's own values (class 45), and a tint over every view (class 46). Created by
// `effect_spawn` (kinds 4, 3, 6, 7). Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/world_records.hpp"

namespace game {

namespace flash_fx {
constexpr uint32_t kX = 0x14;
constexpr uint32_t kArea = 0x20;
constexpr uint32_t kReverse = 0x21;
constexpr uint32_t kScale = 0x24;
constexpr uint32_t kEnvArea = 0x14;
constexpr uint32_t kKeyedLayerSize = 40;
constexpr uint32_t kFadeLayerSize = 28;
constexpr uint32_t kEnvRecordSize = 15;
constexpr uint32_t kEnvBlock = 0x26C;
constexpr uint32_t kAreaColour = 0x18;
constexpr uint32_t kReverseOne = 0x80072A10;
constexpr uint32_t kShrinkOne = 0x80072A18;
constexpr uint32_t kLightEnd = 0x80072A20;  // double
constexpr uint32_t kLightFade = 0x80072A28;
constexpr uint32_t kLightOne = 0x80072A2C;
constexpr uint32_t kEnvEnd = 0x80072A50;   // double
constexpr uint32_t kTintEnd = 0x80072A88;  // double
constexpr uint32_t kTintFade = 0x80072A90;
constexpr uint32_t kTintOne = 0x80072A94;
constexpr uint32_t kTintFactor = 0x80072A98;
// The 2^31 bounds of the float-to-unsigned conversions, one per conversion in each routine's code.
constexpr uint32_t kLayerAlphaBound[2] = {0x80072A00, 0x80072A04};  // from the middle key, before it
constexpr uint32_t kFadeTurnBound = 0x80072A14;
constexpr uint32_t kLightBound[3] = {0x80072A30, 0x80072A34, 0x80072A38};  // red, green, blue
constexpr uint32_t kEnvBound = 0x80072A58;  // 12 words: the 9 colour bytes of the record, then the area's 3
constexpr uint32_t kEnvBoundCount = 12;
constexpr uint32_t kTintBound = 0x80072A9C;
}  // namespace flash_fx

void class51_update(uint8_t* rdram, RegisterContext* ctx);
void class51_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 keyed layer, a1 t, a2 size (float bits), a3 position, sp+0x10 area (unread), sp+0x14 view mask.
void class51_draw_layer(uint8_t* rdram, RegisterContext* ctx);
void class54_update(uint8_t* rdram, RegisterContext* ctx);
void class45_update(uint8_t* rdram, RegisterContext* ctx);
void class46_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
