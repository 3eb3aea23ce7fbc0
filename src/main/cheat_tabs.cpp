/*
 * Builds the Cheats and Hacks settings tabs from the catalogue and passes changes on to the
 * engine. add_cheats_tabs goes through the options in catalogue order, adds a switch or a list for
 * each, and registers a callback that hands the new value to set_cheat_state. The option's
 * position serves as the engine's index, so both sides must keep the same order.
 */
#include "cheat_tabs.hpp"

#include "cheat_engine.hpp"
#include "config/config_registry.hpp"
#include "kiln/config.hpp"

namespace hmcf::cheats {

// Passwords have no entry, so the header search in add_cheats_tabs finds nothing for them.
const CheatGroupHeader kCheatGroupHeaders[2] = {
    {kGroupGameShark, "GameShark Codes",
     "Codes players made for the GameShark. They're not part of the game, so expect glitches, and turn them off if "
     "something goes wrong. Some only take effect when a level starts."},
    {kGroupActionReplay, "Action Replay Codes",
     "Codes players made for the Action Replay. Same as GameShark codes: not part of the game, so expect glitches."},
};

namespace {
constexpr const char* kCheatsId = "cheats";
constexpr const char* kHacksId = "hacks";
}  // namespace

const std::vector<CheatOption>& get_cheat_options() {
    static const std::vector<CheatOption> options = [] {
        std::vector<CheatOption> list;
        for (const CheatDefinition& d : get_cheat_definitions())
            list.push_back({d.id, d.name, d.description, d.group, d.choices});
        return list;
    }();
    return options;
}

void add_cheats_tabs() {
    using kiln::config::OptionChangeContext;
    using kiln::config::OptionValue;
    kilnui::config::create_config_tab("Cheats", kCheatsId, false);
    kilnui::config::create_config_tab("Hacks", kHacksId, false);
    const std::vector<CheatOption>& options = get_cheat_options();
    for (size_t c = 0; c < options.size(); c++) {
        const CheatOption& option = options[c];
        kiln::config::Config& config =
            kilnui::config::get_config(option.group == kGroupPassword ? kCheatsId : kHacksId);
        // A group's header goes on its first option, found by comparing with the option before; c
        // == 0 is tested first because it has none.
        if (c == 0 || options[c - 1].group != option.group) {
            for (const CheatGroupHeader& header : kCheatGroupHeaders) {
                if (header.group == option.group)
                    kilnui::config::set_option_header(kHacksId, option.id, header.title, header.text);
            }
        }
        if (option.choices.empty()) {
            config.add_bool_option(option.id, option.name, option.description, false, false);
        } else {
            std::vector<kiln::config::EnumOption> values;
            // The choice's position becomes the stored number, so 0 is the unmodified game and n
            // selects code list n - 1.
            for (size_t i = 0; i < option.choices.size(); i++)
                values.push_back({static_cast<uint32_t>(i), option.choices[i].key, option.choices[i].label});
            config.add_enum_option(option.id, option.name, option.description, values, 0, false);
        }
        // c is captured by value because the callback outlives the loop.
        config.add_option_change_callback(option.id, [c](OptionValue value, OptionValue, OptionChangeContext) {
            if (const uint32_t* number = std::get_if<uint32_t>(&value)) {
                set_cheat_state(c, *number);
            } else if (const bool* on = std::get_if<bool>(&value)) {
                // On becomes 1, which selects the first code list.
                set_cheat_state(c, *on ? 1 : 0);
            }
        });
    }
}

}  // namespace hmcf::cheats
