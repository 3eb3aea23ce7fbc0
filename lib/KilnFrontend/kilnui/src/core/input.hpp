// UI input: the queue the main thread's event pump fills, and the per-frame drain that feeds the engine,
// turns controller buttons and the left stick into key presses with repeat, decides between mouse mode
// and keyboard/controller mode and keeps a sensible focus. Also the table that ties the six menu inputs
// to keys and menu actions.
//
// Callers: the event pump (queue_event, switch_to_mouse_input, is_mouse_mode) on the main thread; the UI
// frame (drain) on the present thread under the UI mutex; elements (menu_action_from_key).
// Threads: queuing is lock-free from any thread; the published mouse mode is atomic; the rest is touched
// only under the UI mutex. Nothing here reports errors.
#pragma once

#include <cstdint>

#include <SDL2/SDL_events.h>

#include "core/events.hpp"

namespace uiengine {
class Element;
}

namespace kilnui {

// The game inputs of the menu (numbering of the input library); 24 means none.
enum class MenuGameInput : int {
    Toggle = 18,
    Accept = 19,
    Back = 20,
    Apply = 21,
    TabLeft = 22,
    TabRight = 23,
    None = 24
};

struct MenuActionMapping {
    uint8_t key_identifier;
    MenuAction action;
    MenuGameInput game_input;
    int32_t sdl_keycode;
    int key;
};

void queue_event(const SDL_Event& event);
MenuAction menu_action_from_key(int key_identifier);
MenuGameInput game_input_from_menu_action(MenuAction action);
bool is_reserved_menu_key(int sdl_scancode);
bool is_controller_input_active();
bool is_mouse_mode();
void switch_to_mouse_input();

// The input step of a UI frame; the caller holds the UI mutex and the state exists.
void drain_ui_input();
void update_input_mode(bool mouse_input, bool non_mouse_input);
void update_input_focus(bool non_mouse_input);
// The first element with the attribute "autofocus" in tab order from `start`.
uiengine::Element* find_autofocus_element(uiengine::Element* start);

// The key repeat's clock, in 100-nanosecond ticks (the UI clock by default).
int64_t ui_ticks();
// Forgets held keys, axis state and queued events (tests, between runs).
void reset_input_for_testing();

}  // namespace kilnui
