// Classes 61 and 47: an emitter that stays at a point for some frames and creates fading billboards
// there at a random rate, and the billboards themselves, which live six frames, face each view's
// camera and carry four random offsets applied to the marker vertices of their shared model.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace billboard {
constexpr uint32_t kEmitterClass = 61;
constexpr uint32_t kEmitterSize = 36;
constexpr uint32_t kClass = 47;
constexpr uint32_t kSize = 40;
// Both records.
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kArea = 0x18;
constexpr uint32_t kStamp = 0x1C;    // emitter: last frame; billboard: frame of creation
constexpr uint32_t kRate = 0x20;     // emitter: f32
constexpr uint32_t kOffsets = 0x20;  // billboard: 4 x (s8 dx, s8 dy)
constexpr int32_t kLifetime = 6;
constexpr uint32_t kAlphaStep = 51;
constexpr uint32_t kModelPointer = 0x803A5688;  // word -> word -> the shared model
constexpr uint32_t kRateScale = 0x80076700;     // f32 of the image: the emission draw's range
// Vertex y values that select an offset pair: 144, 288, 432 and 576.
constexpr int16_t kMarkerStep = 144;
constexpr int32_t kOffsetScale = 3;
}  // namespace billboard

// a0 position, a1 area byte, a2 rate (f32 bits), a3 duration in frames.
void class47_spawn_group(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 area byte.
void class47_spawn(uint8_t* rdram, RegisterContext* ctx);
void class61_update(uint8_t* rdram, RegisterContext* ctx);
void class47_update(uint8_t* rdram, RegisterContext* ctx);
void class47_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 display list, a1 offset pairs; v0 the jittered copy in the vertex pool, 0 when it is full.
void billboard_jitter_copy(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
