// State shared between the input library's parts, and the resets its tests use.
//
// Lock order: the profile registry's lock before the controller lock; the mouse lock alone.
#pragma once

#include <array>
#include <mutex>
#include <span>

#include <SDL2/SDL_gamecontroller.h>

namespace kilninput {
struct InputProfile;
struct InputField;
}  // namespace kilninput

namespace kilninput::detail {

// Guards the controller map and list, the gyro deltas and the devices of the current player table.
std::mutex& controller_mutex();
// Guards the profile registry, the player profile table and the controller entries.
std::mutex& registry_mutex();

// Registry reads for the pad builder, which holds the registry lock around all of them: a profile or
// null outside the registry; a player's {controller, keyboard} profiles; the single-player pair.
const InputProfile* profile_for_reading_locked(int profile);
std::array<int, 2> player_profiles_locked(int player);
std::array<int, 2> sp_profiles_locked();

// get_bindings_digital and get_bindings_analog with the controller lock already held, so that a whole
// pad is read under one lock.
bool bindings_digital_locked(int player, std::span<const InputField> bindings);
float bindings_analog_locked(int player, std::span<const InputField> bindings);

// The controller of a player of the current table, null for none or out of range. Controller lock held.
SDL_GameController* current_player_controller_locked(int player);
// Number of players of the current table; any thread.
int current_player_count();

void reset_devices();
void reset_profiles();
void reset_players();
void reset_events();
void reset_pads();

}  // namespace kilninput::detail

namespace kilninput::input_testing {
void reset_default_mappings();
}  // namespace kilninput::input_testing
