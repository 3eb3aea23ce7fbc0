// Object class 9, the animated particle texture: every frame it clears a 64 x 32 picture of one byte
// per texel, lets up to 200 glowing particles drift through it (each brightens its texel and, less,
// twelve neighbours; sums stop at 255) and copies the picture over one texture image in memory. The
// level start makes one for the first texture of model 21's material list. Main thread only. Texel
// writes that would fall outside the 2,048-byte picture are left out; a material list without a
// texture command makes no object.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace particle_texture {
constexpr uint32_t kClass = 9;
constexpr uint32_t kSize = 16;
constexpr uint32_t kTexture = 0x0C;
constexpr uint32_t kParticles = 0x803A7050;  // 200 x 24 bytes
constexpr uint32_t kParticleSize = 24;
constexpr uint32_t kParticleCount = 200;
constexpr uint32_t kPictureBytes = 2048;
constexpr uint32_t kRowTexels = 64;
// Particle fields.
constexpr uint32_t kColumn = 0x00;
constexpr uint32_t kRow = 0x04;
constexpr uint32_t kColumnSpeed = 0x08;
constexpr uint32_t kRowSpeed = 0x0C;
constexpr uint32_t kBrightness = 0x10;
constexpr uint32_t kFade = 0x14;
// Game data.
constexpr uint32_t kBrightnessBase = 0x80123B70;
constexpr uint32_t kBrightnessRange = 0x80123B74;
constexpr uint32_t kMovedCount = 0x80123B78;
constexpr uint32_t kWrapBelow = 0x800752DC;
constexpr uint32_t kWidth = 0x800752E0;
constexpr uint32_t kNearK1 = 0x800752E4;
constexpr uint32_t kNearK2 = 0x800752E8;
// The three constant sets of a new life: A, B, C, D, E, U (f64), F.
struct LifeConstants {
    uint32_t a, b, c, d, e, u, f;
};
constexpr LifeConstants kInitLife{0x80075278, 0x8007527C, 0x80075280, 0x80075284, 0x80075290, 0x80075298, 0x800752A0};
constexpr LifeConstants kRebirth{0x800752B0, 0x800752B4, 0x800752B8, 0x800752BC, 0x800752C8, 0x800752D0, 0x800752D8};
constexpr LifeConstants kSpawnLife{0x800752EC, 0x800752F8, 0x800752FC, 0x80075300, 0x80075304, 0x800752F0, 0x80075308};
}  // namespace particle_texture

// a0 model record: the object for the first texture of its first material list.
void class9_spawn_level(uint8_t* rdram, RegisterContext* ctx);
// a0 texture image.
void class9_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void class9_update(uint8_t* rdram, RegisterContext* ctx);
// a0 particle, a1 picture.
void class9_particle_step(uint8_t* rdram, RegisterContext* ctx);
// a0 particle: a new life with the set nothing in the game uses.
void class9_particle_init(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
