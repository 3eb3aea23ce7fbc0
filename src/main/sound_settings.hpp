// The game's own options on the Sound tab: reverb for the sound effects, its amount, and the number of
// sound channels. Their change callbacks hand the values to the game hooks' setters.
// Threads: main thread (registration, loading, the menus).
#pragma once

#include "kiln/config.hpp"

namespace hmcf::config {

void add_sfx_reverb_options(kiln::config::Config& sound);
void add_sound_channels_option(kiln::config::Config& sound);

namespace sound_testing {
void reset();
}  // namespace sound_testing

}  // namespace hmcf::config
