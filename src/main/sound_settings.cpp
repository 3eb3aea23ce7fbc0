/*
 * Registers the reverb switch, its amount and the channel count on the config object it is given,
 * and forwards every change to the setters from the hooks header. The reverb setter takes the
 * switch and the amount together, while a callback receives only one of them. Each reverb callback
 * therefore stores its own half in a file-local variable and sends both halves.
 */
#include "sound_settings.hpp"

#include "settings_hooks.hpp"

namespace hmcf::config {

namespace {

using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

// The other half of the reverb pair for each callback, starting at the options' defaults.
bool current_sfx_reverb_enabled = false;
// Has to match the default registered for sfx_reverb_amount: if the switch is turned on before the
// amount callback has run, the setter gets (true, 30.0) from here.
double current_sfx_reverb_amount = 30.0;

}  // namespace

void add_sfx_reverb_options(kiln::config::Config& sound) {
    sound.add_bool_option("sfx_reverb", "Sound Effects Reverb",
                          "Adds a little of the game's own reverb to the sound effects. The music already has some "
                          "and stays as it is.",
                          false, false);
    sound.add_number_option("sfx_reverb_amount", "Sound Effects Reverb Amount",
                            "How much reverb Sound Effects Reverb adds.", 0, 100, 1, 0, true, 30, false);
    sound.add_option_dependency("sfx_reverb_amount", "sfx_reverb", {false});
    sound.add_option_change_callback("sfx_reverb", [](OptionValue value, OptionValue, OptionChangeContext) {
        current_sfx_reverb_enabled = std::get<bool>(value);
        set_sfx_reverb(current_sfx_reverb_enabled, current_sfx_reverb_amount);
    });
    sound.add_option_change_callback("sfx_reverb_amount", [](OptionValue value, OptionValue, OptionChangeContext) {
        current_sfx_reverb_amount = std::get<double>(value);
        set_sfx_reverb(current_sfx_reverb_enabled, current_sfx_reverb_amount);
    });
}

void add_sound_channels_option(kiln::config::Config& sound) {
    sound.add_enum_option(
        "sound_channels", "Sound Channels",
        "How many sounds can play at once, music included. The game has 42, and in a big fight new "
        "sound effects are dropped when they're all in use. More channels let them play. Takes "
        "effect the next time the game starts.",
        {{42, "Original", "Original"}, {64, "64", "64"}, {96, "96", "96"}, {128, "128", "128"}, {256, "256", "256"}},
        42, false);
    sound.add_option_change_callback("sound_channels", [](OptionValue value, OptionValue, OptionChangeContext) {
        // The enum keys are the channel counts themselves, so picking 96 passes 96. std::get
        // throws if the variant holds a type other than uint32_t.
        set_sound_channels(static_cast<int32_t>(std::get<uint32_t>(value)));
    });
}

namespace sound_testing {
// Restores only the remembered halves; the setter isn't called, so the hooks keep the last values
// they were sent.
void reset() {
    current_sfx_reverb_enabled = false;
    current_sfx_reverb_amount = 30.0;
}
}  // namespace sound_testing

}  // namespace hmcf::config
