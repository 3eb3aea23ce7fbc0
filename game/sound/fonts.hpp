// The game's bitmap fonts: loading a font's metrics from the cartridge, mapping characters to glyphs,
// drawing characters, strings and numbers as textured rectangles into a display list, measuring
// strings, and laying out word-wrapped text in a box with an optional limit on the characters shown.
// Translated-code routines on the game's main thread. A font that cannot be allocated stops the program
// naming it; a glyph wider than its box ends the layout (v0 0) instead of laying the line out for ever;
// a font that nothing loaded has no glyphs, so it draws and measures nothing.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/recomp.hpp"
#include "world/bump_heap.hpp"

namespace game {

namespace fonts {
constexpr uint32_t kTable = 0x801B4450;  // 16-byte FontTableEntry per font
constexpr uint32_t kFixedWidth = 0x80114700;
constexpr uint32_t kAdvanceScale = 0x800722A0;  // f64
constexpr uint32_t kUnsignedBias = 0x800722A8;  // f64
using game::kBumpAlloc8;
}  // namespace fonts

// a0 ROM start, a1 ROM end, a2 sprite record, a3 font.
void font_load(uint8_t* rdram, RegisterContext* ctx);
// a0 character; v0 glyph or 0xFFFF.
void font_glyph_index(uint8_t* rdram, RegisterContext* ctx);
// a0 address of the display-list pointer, a1 character, a2 font, a3 x, stack +0x10 y, +0x14 sx, +0x18 sy;
// v0 advance.
void font_draw_char(uint8_t* rdram, RegisterContext* ctx);
// As font_draw_char with a1 a string; v0 total advance.
void font_draw_string(uint8_t* rdram, RegisterContext* ctx);
// a0 string, a1 font, a2 f32 scale; v0 width plus one.
void font_text_width(uint8_t* rdram, RegisterContext* ctx);
// As font_draw_string with a1 the value, stack +0x1C alignment (1 right, 2 centre).
void font_draw_number(uint8_t* rdram, RegisterContext* ctx);
void font_draw_hex(uint8_t* rdram, RegisterContext* ctx);
// As font_draw_string, stack +0x1C box width, +0x20 alignment, +0x24 character limit (negative: none);
// v0 1 when all text was laid out.
void font_draw_text_box(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
