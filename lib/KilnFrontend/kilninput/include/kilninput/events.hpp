// The SDL event pump: every event of the program passes here first.
//
// handle_sdl_event keeps the device state current (controllers arriving and leaving, gyro and
// accelerometer readings, mouse motion, clicks and wheel), feeds the binding scan and the
// assign-players flow, handles the window shortcuts and dropped files, and hands everything else to the
// UI unless an input capture is under way. handle_events drains SDL's queue and after each event decides
// whether the pointer is shown and whether SDL's relative mouse mode is on.
// Threads: the main thread only. Hot-plug prints "Controller added: ..." and "Controller removed: ..."
// lines on standard output. Failure: a controller that cannot be opened is reported and left out.
#pragma once

#include <cstdint>

#include <SDL2/SDL_events.h>

#include "kilninput/profiles.hpp"

namespace kilninput {

// Once per main-loop pass.
void handle_events();
// 1 when the pump should stop (a quit request while no game runs), else 0. user_data is unused.
int handle_sdl_event(void* user_data, SDL_Event* event);
// The host's say on the mouse: 1 the game wants relative mouse input now, 2 hide the pointer (relative
// mode still follows mouse aiming), anything else no preference.
void set_mouse_mode_callback(int (*callback)());
void queue_event_unless_blocked(const SDL_Event& event);
// Links every controller seen during single-player mode to its own profile; when the mode goes off.
void apply_pending_controller_profiles();
// The controller's own profile, found by its device key or created with the controller defaults.
int ensure_controller_profile(const ControllerGuid& guid);

}  // namespace kilninput
