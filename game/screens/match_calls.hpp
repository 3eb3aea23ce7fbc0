// Routines of other modules that the in-match screens call by address, and the small drawing and
// reading helpers that their routines share.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "screens/match_screens.hpp"
#include "state/match_state.hpp"
#include "system/conversions.hpp"

namespace game::screens {

// Match words.
constexpr uint32_t kTankBytes = 592;

constexpr uint32_t kPlaySubmode = 3;
constexpr uint32_t kSetPrimColour = 0xFA000000;

inline bool game_type_in_7_14(uint8_t* rdram, RegisterContext* ctx) {
    return call_at_u32(rdram, ctx, kGameTypeIn714) != 0;
}
inline int32_t game_type(const uint8_t* rdram) { return kiln::reads32(rdram, kGameType); }
inline uint32_t view_count(const uint8_t* rdram) { return kiln::read8(rdram, game_sound::kViewCount); }
inline uint32_t submode(const uint8_t* rdram) { return kiln::read32(rdram, kCurrentSubmode); }
// A player argument: its low 16 bits, signed as the player count is.
inline int32_t player_arg(const RegisterContext* ctx, int n) { return static_cast<int16_t>(a(ctx, n)); }
inline bool below_count(const uint8_t* rdram, int32_t player) { return player < player_count(rdram); }

// Appends one two-word command at the cursor that `cell` holds.
inline void emit_at(uint8_t* rdram, uint32_t cell, uint32_t w0, uint32_t w1) {
    const uint32_t at = kiln::read32(rdram, cell);
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
    kiln::write32(rdram, cell, at + 8);
}

// `sprite_draw_paletted` with its scales as f32 bits, from a frame of its own so that the stack words
// it takes do not land on the caller's arguments.
inline void draw_picture(uint8_t* rdram, RegisterContext* ctx, uint32_t cell, uint32_t picture, int32_t x, int32_t y,
                         uint32_t scale_x, uint32_t scale_y) {
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kSpriteDrawPaletted, {cell, picture, sx(x), sx(y), scale_x, scale_y});
}

// The colour table's entry as the red, green and blue bytes of a colour word with the given alpha.
inline uint32_t table_colour(const uint8_t* rdram, uint32_t index, uint32_t alpha) {
    const uint32_t at = match_ui::kColourTable + 3 * (index & 0xF);
    return static_cast<uint32_t>(kiln::read8(rdram, at)) << 24 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 1)) << 16 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 2)) << 8 | (alpha & 0xFF);
}

}  // namespace game::screens
