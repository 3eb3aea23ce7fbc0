/*
 * Registers the game's options on the General tab and keeps the applied values where other threads
 * can read them. Change callbacks copy the accessory and multiplayer values into atomics, and the
 * getters answer from those copies, never from the configuration. The getters give "None" and
 * false until registration has begun. The mouse-stick options take another path: their callbacks
 * push mode and sensitivity together to the input code, so the last value of each is remembered
 * here.
 */
#include "general_settings.hpp"

#include <atomic>

#include "input_callbacks.hpp"

namespace hmcf {

namespace {

using kiln::config::EnumOption;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

// Shared by both accessory options. The numbers must stay those of Accessory, because the
// callbacks store the chosen number as it is and get_pak_accessory returns it unconverted.
const std::vector<EnumOption> kAccessories = {
    {kAccessoryControllerPak, "ControllerPak", "Controller Pak"},
    {kAccessoryRumblePak, "RumblePak", "Rumble Pak"},
    {kAccessoryNone, "None", "None"},
};

// Each key is used twice, to register the option and to attach its callback, and both must name
// the same option.
constexpr const char* kP1Accessory = "p1_accessory";
constexpr const char* kOtherAccessory = "other_accessory";
constexpr const char* kLocalMultiplayer = "local_multiplayer";

// Written once before other threads start.
std::atomic<bool> general_options_ready{false};
// Copies of the applied values, starting at the defaults (a first start stores no file and runs no
// callback).
std::atomic<uint32_t> p1_accessory{kAccessoryControllerPak};
// The starting values here, in reset() and in the add_*_option calls must agree: with no callback
// on a first start, a difference would make the menu show one pak and the game see another.
std::atomic<uint32_t> other_accessory{kAccessoryRumblePak};
std::atomic<bool> local_multiplayer{false};
// The other half of the mouse-stick pair for each callback; main thread only.
uint32_t current_mouse_stick_mode = 0;
// Matches the default of 100 given to the sensitivity option, so a mode change arriving first
// passes on the value the menu shows.
double current_mouse_stick_sensitivity = 100.0;

}  // namespace

// Any port other than 0 gets the shared setting for the other players; the port's range is not
// checked.
uint32_t get_pak_accessory(int port) {
    if (!general_options_ready.load()) return kAccessoryNone;
    return port == 0 ? p1_accessory.load() : other_accessory.load();
}

bool get_local_multiplayer() { return general_options_ready.load() && local_multiplayer.load(); }

namespace general_testing {
// Restores this file's own state only. It does not call set_mouse_stick, so the input code keeps
// the last pair it was given.
void reset() {
    general_options_ready.store(false);
    p1_accessory.store(kAccessoryControllerPak);
    other_accessory.store(kAccessoryRumblePak);
    local_multiplayer.store(false);
    current_mouse_stick_mode = 0;
    current_mouse_stick_sensitivity = 100.0;
}
}  // namespace general_testing

}  // namespace hmcf

namespace hmcf::config {

void add_general_options(kiln::config::Config& general) {
    // From here the getters answer with the copies, which hold the defaults until a callback
    // replaces them.
    general_options_ready.store(true);
    general.add_enum_option(
        kP1Accessory, "Player 1 Accessory",
        "The pak plugged into player 1's controller. As on the N64, a controller holds one pak at a time: the "
        "<b>Controller Pak</b> stores saves (in the saves folder as a standard 32 KB .mpk file), the <b>Rumble "
        "Pak</b> vibrates your controller.<br/><br/>Changing this is like swapping paks: the game notices the next "
        "time it checks.",
        kAccessories, kAccessoryControllerPak, false);
    general.add_enum_option(kOtherAccessory, "Players 2-4 Accessory",
                            "The pak plugged into the other players' controllers in local multiplayer. Each player's "
                            "Controller Pak is a separate .mpk file.",
                            kAccessories, kAccessoryRumblePak, false);
    general.add_bool_option(kLocalMultiplayer, "Local Multiplayer",
                            "Lets up to 4 players use their own controllers.<br/><br/><b>Restart the game after "
                            "changing this.</b> Then open the Controls tab and use <b>Assign players</b> to choose "
                            "each player's controller or keyboard.",
                            false, false);
    general.add_enum_option("mouse_stick", "Mouse Stick",
                            "Moves player 1's analog stick with the mouse. <b>Turn</b> uses left-right motion only, to "
                            "turn while the keys or a controller drive; <b>Full</b> also drives with up-down motion. "
                            "The mouse is held in the window while you play; open the menu to free it.<br/><br/>Mouse "
                            "buttons, the side buttons and the scroll wheel can be bound on the Controls tab.",
                            {{0, "Off", "Off"}, {1, "Turn", "Turn"}, {2, "Full", "Full"}}, 0, false);
    general.add_number_option("mouse_stick_sensitivity", "Mouse Stick Sensitivity",
                              "How far the stick moves for the mouse's motion.", 5, 300, 1, 0, true, 100, false);
    general.add_option_dependency("mouse_stick_sensitivity", "mouse_stick", {uint32_t{0}});
    // set_mouse_stick takes both values but a callback receives only its own, so each stores its
    // half and sends the pair. Choosing Full at the default sensitivity sends (2, 100.0); moving
    // the slider to 150 then sends (2, 150.0).
    general.add_option_change_callback("mouse_stick", [](OptionValue value, OptionValue, OptionChangeContext) {
        current_mouse_stick_mode = std::get<uint32_t>(value);
        set_mouse_stick(static_cast<int32_t>(current_mouse_stick_mode), current_mouse_stick_sensitivity);
    });
    general.add_option_change_callback(
        "mouse_stick_sensitivity", [](OptionValue value, OptionValue, OptionChangeContext) {
            // The type asked for must be the one the option holds, double for a number and
            // uint32_t for an enum; std::get throws on a mismatch.
            current_mouse_stick_sensitivity = std::get<double>(value);
            set_mouse_stick(static_cast<int32_t>(current_mouse_stick_mode), current_mouse_stick_sensitivity);
        });
    // The pak code and the controller callbacks read these from game threads while the menus may change
    // them: they read copies.
    general.add_option_change_callback(kP1Accessory, [](OptionValue value, OptionValue, OptionChangeContext) {
        p1_accessory.store(std::get<uint32_t>(value));
    });
    general.add_option_change_callback(kOtherAccessory, [](OptionValue value, OptionValue, OptionChangeContext) {
        other_accessory.store(std::get<uint32_t>(value));
    });
    // The copy changes at once, so get_local_multiplayer reports the new value before the restart
    // the description asks for.
    general.add_option_change_callback(kLocalMultiplayer, [](OptionValue value, OptionValue, OptionChangeContext) {
        local_multiplayer.store(std::get<bool>(value));
    });
}

}  // namespace hmcf::config
