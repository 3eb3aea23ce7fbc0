/*
 * Adds a single on/off option to the configuration it is given; the other two functions have empty
 * bodies.
 */
#include "sound_import.hpp"

void register_sound_pack_type() {}

void add_sfx_import_options(kiln::config::Config& sound) {
    sound.add_bool_option("hm1_sound_effects", "Harrowmark Sound Effects",
                          "Uses the sound effects of the first Harrowmark, taken from your own ROM of it.", false,
                          false);
}

void patch_rom_with_hm1_sfx(uint8_t*, RegisterContext*) {}
