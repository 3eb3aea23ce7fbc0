// Class 57, the glowing mark at the point where a vehicle was hit: it rides with the vehicle in the
// vehicle's own frame, cools from a hot colour towards one given by the vehicle's remaining strength,
// fades at the end of its life, grows with the hit's damage, and ends when its time runs out or its
// vehicle is gone. The life is counted with the exact frame step, which the host hands over at the
// point where the console used the step rounded to a whole number. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace hit_mark {
constexpr uint32_t kClass = 57;
constexpr uint32_t kSpawnSize = 48;
constexpr uint32_t kVehicle = 0x0C;  // the vehicle's pool record
constexpr uint32_t kSerial = 0x10;
constexpr uint32_t kLocal = 0x14;    // 2 floats in the vehicle's frame
constexpr uint32_t kHeight = 0x1C;   // f32
constexpr uint32_t kHeading = 0x20;  // u16
constexpr uint32_t kTilt = 0x22;     // u16
constexpr uint32_t kLife = 0x24;     // f32
constexpr uint32_t kSize = 0x28;     // f32
constexpr uint32_t kColour = 0x2C;   // 3 bytes
constexpr uint16_t kHighTilt = 10923;
constexpr uint32_t kModelWord = 0x803A57A4;
// Constants of the game image, from the tilt's thresholds (0x80076E70) to the glow's (0x80076F88).
constexpr uint32_t kSpawnConstants = 0x80076E70;
constexpr uint32_t kRecordTemplate = 0x80076EC0;
constexpr uint32_t kWorkTemplate = 0x80076F04;
constexpr uint32_t kDrawConstants = 0x80076F44;
}  // namespace hit_mark

// a0 the vehicle's pool record, a1 impact point, a2 damage, a3 address for the impact's world heading
// or 0; v0 0, or -1 when the pool had no record.
void class57_spawn(uint8_t* rdram, RegisterContext* ctx);
void class57_update(uint8_t* rdram, RegisterContext* ctx);
void class57_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
