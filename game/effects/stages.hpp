// The visible stages of explosions, fire and smoke: a sprite stage (class 53), a rising sprite
// (class 55) and a model stage (class 23), each showing a sprite or models whose size, colours and
// turn follow the stage's time. At the end of its duration a stage hands over to the next descriptor
// of its chain: in place when that is of its own sprite kind, otherwise by starting it and freeing
// itself. A flagged model stage also drives the radius of the running blast query. Created by
// `effect_spawn` (kinds 2, 10, 5). Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace stage {
constexpr uint32_t kX = 0x14;
// Sprite stage (class 53).
constexpr uint32_t kAngle = 0x20;
constexpr uint32_t kSpin = 0x22;
constexpr uint32_t kArea = 0x24;
constexpr uint32_t kSign = 0x25;
constexpr uint32_t kFacing = 0x26;
constexpr uint32_t kFacingDir = 0x28;
constexpr uint32_t kScale = 0x34;
// Rising sprite (class 55).
constexpr uint32_t kRiseSpin = 0x20;
constexpr uint32_t kRiseArea = 0x22;
constexpr uint32_t kRiseSign = 0x23;
constexpr uint32_t kBaseWidth = 0x24;
constexpr uint32_t kBaseHeight = 0x28;
constexpr uint32_t kRiseSpeed = 0x2C;
// Model stage (class 23).
constexpr uint32_t kModelScale = 0x20;
constexpr uint32_t kModelSpin = 0x24;
constexpr uint32_t kModelArea = 0x26;
constexpr uint32_t kBlast = 0x27;
constexpr uint32_t kModelSign = 0x28;
constexpr uint32_t kNoSecondModel = 263;
constexpr uint32_t kCheatHugeBlast = 7;
constexpr uint32_t kMatrixTemplate = 0x80072AA0;
// The 2^31 bounds of each draw's colour conversions: the primitive colour's, then the environment's.
constexpr uint32_t kSpriteColourBound[2] = {0x80072A3C, 0x80072A40};
constexpr uint32_t kRisingColourBound[2] = {0x80072A44, 0x80072A48};
constexpr uint32_t kModelColourBound[2] = {0x80072AE4, 0x80072AE8};
}  // namespace stage

void class53_update(uint8_t* rdram, RegisterContext* ctx);
void class53_draw(uint8_t* rdram, RegisterContext* ctx);
void class55_update(uint8_t* rdram, RegisterContext* ctx);
void class55_draw(uint8_t* rdram, RegisterContext* ctx);
// v1 on entry stands in for the start frame when the huge-blast cheat is on (the pass leaves the
// class number there).
void class23_update(uint8_t* rdram, RegisterContext* ctx);
void class23_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
