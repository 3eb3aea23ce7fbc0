// The settings side of the earlier game's sound effects (audio/hm1_sounds.hpp): the option, its button,
// the file dialog and the prompts.
#include <variant>

#include "audio/hm1_sounds.hpp"
#include "config/config_registry.hpp"
#include "core/app_identity.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {

namespace {

// Registers a sound option with a button, and passes the option's state and the chosen ROM file on
// to the import code. The button opens a file dialog whose result reaches import_hm1_rom, while
// changes to the option go through a callback to set_hm1_option_state. The two paths are separate:
// importing a ROM doesn't switch the option on.
constexpr const char* kOptionId = "hm1_sound_effects";
constexpr const char* kOptionName = "Harrowmark 1 Sound Effects";
constexpr const char* kOptionDescription =
    "Plays the first Harrowmark game's versions of the sound effects the two games share. This game has smaller, "
    "duller copies of them.<br/><br/>First press Load Harrowmark ROM and choose the first Harrowmark game's ROM "
    "(USA). Its sound effects are kept, so this is only needed once.<br/><br/>Takes effect the next time the game "
    "starts.";

}  // namespace

void show_message(const std::string& text) {
    kilnui::open_info_prompt(kOptionName, text, "OK", [] {});
}

void import_hm1_rom(bool chosen, const std::filesystem::path& path) {
    // A dialog closed without a choice ends here, before the path is used.
    if (!chosen) return;
    const std::optional<std::string> message = import_hm1_rom_file(path, get_hm1_sounds_path(), hm1_expected_digests());
    // A prompt appears only when the import returns a text; nullopt stays silent.
    if (message) show_message(*message);
}

void load_hm1() { kilnui::open_file_dialog("Select the Harrowmark 1 ROM Image", &import_hm1_rom); }

void add_sfx_import_options(kiln::config::Config& sound) {
    sound.add_bool_option(kOptionId, kOptionName, kOptionDescription, false, false);
    set_hm1_option_state(true, false);
    sound.add_option_change_callback(kOptionId, [](kiln::config::OptionValue value, kiln::config::OptionValue,
                                                   kiln::config::OptionChangeContext context) {
        // A pending value is not the option's value until it is applied.
        if (context == kiln::config::OptionChangeContext::Temporary) return;
        // get_if gives null when the value holds another type, and the state then stays as it was.
        if (const bool* enabled = std::get_if<bool>(&value)) set_hm1_option_state(true, *enabled);
    });
    kilnui::config::set_option_button(kOptionId, "Load Harrowmark ROM", &load_hm1);
}

}  // namespace hmcf
