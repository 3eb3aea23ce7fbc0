/*
 * Returns mappings, players, profiles, devices, events and pads to their starting state and
 * detaches the UI services.
 */
#include "kilninput/input_testing.hpp"

#include "kilninput/ui_services.hpp"
#include "state.hpp"

namespace kilninput::input_testing {

void reset_all() {
    reset_default_mappings();
    detail::reset_players();
    detail::reset_profiles();
    detail::reset_devices();
    detail::reset_events();
    detail::reset_pads();
    set_ui_services(nullptr);
}

}  // namespace kilninput::input_testing
