// Images drawn as RDP textured rectangles: an image record names its place on the cartridge, the
// first draw loads it (raw or LZARI-packed) into the object layer's bump region, and every draw cuts
// it into strips that fit TMEM, loads each and draws it as one rectangle, scaled or mirrored, with a
// palette loaded first for colour-indexed images. Commands go through a caller's write pointer (the
// address of a word holding the next free command address). Main thread only. An image that cannot
// be loaded (no room, a packed block larger than the scratch region, a block that does not decode)
// stays unloaded and draws nothing; nothing is ever written through address 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/bump_heap.hpp"

namespace game {

namespace image {
constexpr uint32_t kFormat = 0x00;  // byte: 2 colour-indexed
constexpr uint32_t kSize = 0x01;    // byte: 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
constexpr uint32_t kWidth = 0x02;
constexpr uint32_t kHeight = 0x04;
constexpr uint32_t kStripWidth = 0x06;
constexpr uint32_t kStripHeight = 0x08;
constexpr uint32_t kPalette = 0x0A;
constexpr uint32_t kTexels = 0x0C;
constexpr uint32_t kPaletteAddress = 0x10;
constexpr uint32_t kCartStart = 0x14;
constexpr uint32_t kCartEnd = 0x18;
}  // namespace image

// Doubles of the image: the clipped texel step numerators and the per-pixel step numerator.
constexpr uint32_t kTexStepS = 0x80071090;
constexpr uint32_t kTexStepT = 0x80071098;
constexpr uint32_t kTexStepRate = 0x800710A0;

// a0 record, a1 packed flag.
void asset_stream_load(uint8_t* rdram, RegisterContext* ctx);
// a0 write-pointer address, a1 record, a2 s0, a3 t0, sp+0x10 s1, +0x14 t1 (inclusive).
void sprite_load_texture_block(uint8_t* rdram, RegisterContext* ctx);
// a0 write-pointer address, a1 record, a2 x, a3 y, sp+0x10-0x1C s0 t0 s1 t1 (exclusive), +0x20
// scale x, +0x24 scale y.
void sprite_draw_texrect(uint8_t* rdram, RegisterContext* ctx);
// a0 write-pointer address, a1 record, a2 x, a3 y, sp+0x10 scale x, +0x14 scale y.
void sprite_draw_paletted(uint8_t* rdram, RegisterContext* ctx);
// As sprite_draw_paletted, then sp+0x18-0x24 the texel window s0 t0 s1 t1 (exclusive).
void sprite_draw_paletted_2(uint8_t* rdram, RegisterContext* ctx);

// The most the drawing routines append, for list builders that must know it before they start an
// element (the routines themselves do not know the list's end): a glyph or an image strip is a
// texture-block load of seven commands and a texture rectangle of three.
constexpr uint64_t kSpriteTileBytes = 80;
// Bytes sprite_draw_paletted or sprite_draw_paletted_2 may append for the image record at `record`: its
// palette set-up and every strip of the whole image. Host code, not a game routine.
uint64_t sprite_draw_bound(const uint8_t* rdram, uint32_t record);

}  // namespace game
