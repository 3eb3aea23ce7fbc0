// Test seams of the input library as a whole.
#pragma once

namespace kilninput::input_testing {

// Everything back to how the program starts: default tables (unfrozen), profiles, players, device
// state, pending controllers and the pump's flags, SDL's own keyboard and mouse, the built-in UI.
void reset_all();

}  // namespace kilninput::input_testing
