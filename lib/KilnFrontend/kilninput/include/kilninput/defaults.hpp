// The default bindings of every game input, one table for controllers and one for keyboard and mouse.
//
// Reset profiles and inputs that controls.json leaves unbound take their bindings from here; only the
// first two bindings of a list ever reach a profile's two slots. The host may replace lists at start
// until the first read; from then on the tables are frozen for the life of the process.
// Threads: replacements happen on the main thread before any other thread starts; reads are free.
// Failure: a replacement after the first read throws std::runtime_error and changes nothing.
#pragma once

#include <vector>

#include "kilninput/vocabulary.hpp"

namespace kilninput {

using DefaultMapping = std::vector<InputField>;

// The list of the input in the device kind's table; a shared empty list for any other kind or an
// input the table lacks. Freezes the tables, also when it finds nothing.
const DefaultMapping& get_default_mapping(InputDevice device, GameInput input);
// Replace (or add) the input's list; throw "Cannot set default mapping after it has been used." once
// anything has read the tables.
void set_default_controller_mapping(GameInput input, const DefaultMapping& mapping);
void set_default_keyboard_mapping(GameInput input, const DefaultMapping& mapping);

}  // namespace kilninput
