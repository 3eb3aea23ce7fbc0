// A configuration schema with one option of every kind, for tests of configuration objects and files.
#pragma once

#include <cstdint>
#include <vector>

#include "kiln/config.hpp"

namespace kiln::testing {

// Enumeration values that are not their positions: 0 "low", 5 "medium", 7 "high".
inline const std::vector<config::EnumOption> kQualityLevels = {
    {0, "low", "Low"}, {5, "medium", "Medium"}, {7, "high", "High"}};

// Adds, in this order: "quality" (enumeration of kQualityLevels, default 5), "speed" (number from -10
// to 10 with one decimal, default 2.5), "volume" (percentage, default 80), "nick" (string, default
// "player") and "vsync" (bool, default true).
inline void add_every_kind(config::Config& config) {
    config.add_enum_option("quality", "Quality", "How good", kQualityLevels, 5, false);
    config.add_number_option("speed", "Speed", "How fast", -10, 10, 0.1, 1, false, 2.5, false);
    config.add_percent_number_option("volume", "Volume", "How loud", 80, false);
    config.add_option(config::ConfigOption{"nick", "Nickname", "Shown name", false, config::ConfigOptionType::String,
                                           config::ConfigOptionString{"player"}});
    config.add_bool_option("vsync", "V-Sync", "Wait for the display", true, false);
}

}  // namespace kiln::testing
