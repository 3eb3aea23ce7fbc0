// Stand-in for the sound-pack content type and the import of the earlier game's sound effects until
// the audio microcode's subsystem brings them: the option exists and is stored, and nothing is
// imported or patched.
#pragma once

#include <cstdint>

#include "kiln/config.hpp"
#include "kiln/recomp.hpp"

void register_sound_pack_type();
void add_sfx_import_options(kiln::config::Config& sound);
// The game entry's on-init callback; leaves the ROM image as it is.
void patch_rom_with_hm1_sfx(uint8_t* rdram, RegisterContext* ctx);
