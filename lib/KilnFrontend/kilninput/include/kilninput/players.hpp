// Which device plays as which player, and the binding scan that captures the next key, button or axis.
//
// In single-player mode every controller and the keyboard drive player 1 and the player tables are not
// consulted for input; in local multiplayer each player index (the game's controller port) owns the
// controller or the keyboard that the assign-players flow collected, in the order the players pressed.
// The binding scan writes the captured binding into one slot of the scanning player's profile.
// Threads: both machines are changed on the main thread (SDL events and UI callbacks). The devices of
// the current table are read by the controller thread and the VI Thread under the controller lock,
// which the flow's finish takes while it copies the table.
// Failure: indices outside the tables read as "no player"; nothing throws.
#pragma once

#include <cstdint>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include "kilninput/vocabulary.hpp"

namespace kilninput {

struct PlayerSlot {
    SDL_GameController* controller = nullptr;  // null for none
    bool keyboard = false;
    uint64_t assigned_at = 0;  // nanoseconds since runtime start, of the assignment or the last press
};
static_assert(sizeof(PlayerSlot) == 24);

// ---- Players ---------------------------------------------------------------------------------------
int get_player_count();
// 1 in single-player mode, else 4.
int get_max_players();
bool is_single_player_mode();
// Switching the mode off first links the controllers seen meanwhile to their own profiles.
void set_single_player_mode(bool on);
// The slot of the pending (true) or current (false) table; null for an index outside 0..127.
PlayerSlot* get_player_slot(int index, bool pending);
bool is_player_assigned(int index, bool pending);
// Controller, Keyboard, or None when the slot has neither or is not in use.
InputDevice get_player_device_kind(int index, bool pending);
bool has_minimum_players();
bool has_minimum_pending_players();
bool is_assigning_players();
// Assigning and fewer pending players than the minimum.
bool needs_more_players();
bool is_next_player_to_assign(int index);
bool is_keyboard_assigned();
// Nanoseconds since the pending slot was assigned or pressed; 0 outside the pending table.
uint64_t get_player_assign_age(int index);

void start_player_assignment();
void assign_keyboard_player();
void cancel_player_assignment();
// Makes the pending table current and gives each player the profile of its device.
void finish_player_assignment();
// Every SDL event passes here after the event handler's own work.
void handle_assign_players_event(const SDL_Event& event);

// ---- Binding scan ----------------------------------------------------------------------------------
void start_binding_scan(int player, GameInput input, int slot, InputDevice device);
void stop_binding_scan();
// Stores the binding into the scanned slot of the player's profile for the scan's kind, then stops.
void apply_scanned_binding(InputField field);
bool is_scanning_binding();
// From the end of a scan until the event pump's pass ends.
bool is_scan_finished();
void clear_scan_finished();
InputDevice get_scan_device_kind();
GameInput get_scan_input();
// Whether controller events of this joystick instance may feed the scan.
bool should_scan_device(int32_t instance_id);

// The scan's reaction to a button or an axis of a controller that may feed it (should_scan_device).
void scan_controller_button(int32_t instance_id, uint8_t button);
void scan_controller_axis(uint8_t axis, int16_t value);

}  // namespace kilninput
