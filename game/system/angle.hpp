// Arithmetic on the game's 16-bit angles: direction-dependent steps, arcs, folded differences and
// turning an angle toward a target.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 angle, a1 delta, a2 mode -> v0 angle - delta when mode is 1, else angle + delta (mod 65536).
void angle_add_dir(uint8_t* rdram, RegisterContext* ctx);
// a0 start, a1 end, a2 angle -> v0 1 when the angle lies in [start, end) going forward, else 0.
void angle_in_arc(uint8_t* rdram, RegisterContext* ctx);
// a0 A, a1 B -> v0 folded difference 0..0x8000, v1 unfolded difference.
void angle_abs_diff(uint8_t* rdram, RegisterContext* ctx);
// a0 A, a1 B, a2 address of an s16 -> stores the folded difference; v0 turning direction +1 or -1.
void angle_diff_dir(uint8_t* rdram, RegisterContext* ctx);
// a0 address of a u16 angle, a1 target, a2 step -> turns the angle; v0 folded difference before.
void angle_turn_toward(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
