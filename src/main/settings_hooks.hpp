// Settings that change the game itself: sound-effect reverb, the number of sound channels, fog, draw
// distance and the widescreen field of view. The settings' change callbacks and the window loop store
// each value through its setter; a game hook reads it at a fixed point of the game's code.
// Threads: setters on the main thread, hooks on the game's threads; every value is one atomic, and no
// two values need to change together.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace hmcf {

// The amount is a percentage; it is kept as the effect-send increment 0 to 38.
void set_sfx_reverb(bool enabled, double amount_percent);
void set_sound_channels(int32_t channels);
void set_fog_enabled(bool enabled);
// 0 Original, 1 Far, 2 Very Far, 3 Map Edge.
void set_draw_distance(int32_t setting);
int32_t get_draw_distance();
void set_widescreen_factor(float factor);
float get_widescreen_factor();

// The stored values as the hooks see them.
bool get_sfx_reverb_enabled();
int32_t get_sfx_reverb_amount();
int32_t get_sound_channels();
bool get_fog_enabled();

}  // namespace hmcf

// Game hooks (the contract of translated code).
void hook_sfx_reverb(uint8_t* rdram, RegisterContext* ctx);
void hook_sound_channels(uint8_t* rdram, RegisterContext* ctx);
void hook_disable_fog(uint8_t* rdram, RegisterContext* ctx);
void hook_scale_draw_distance(uint8_t* rdram, RegisterContext* ctx);
void hook_widescreen_fov(uint8_t* rdram, RegisterContext* ctx);
