// Named profiles of bindings, the registry that owns them, each player's choice of profiles, and the
// links from physical controllers to their profiles.
//
// A profile gives each of the 24 game inputs two binding slots and belongs to one device kind. Its
// index in the registry is its identity everywhere (player table, controller entries, menus, file
// order): profiles are only appended, never removed or moved, so an index, and a reference to a
// profile's name or binding, stays valid for the life of the process.
// Threads: written on the main thread (loading, hot-plug, binding scan) and the UI thread; read there
// and on the game's controller thread by get_n64_input. Every operation takes the registry lock, which
// get_n64_input holds around its reads; it comes before the controller lock.
// Failure: an input above 23 throws std::out_of_range ("invalid array<T, N> subscript") before anything
// changes; a slot of 2 or more, a profile index outside the registry, a player index outside 0..127 and
// a device kind other than Controller and Keyboard change nothing and read as empty or -1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>

#include "kilninput/vocabulary.hpp"

namespace kilninput {

struct InputProfile {
    std::string key;  // unique; fixed at creation
    std::string name;
    InputDevice device = InputDevice::Controller;
    std::array<std::array<InputField, 2>, kGameInputCount> mappings{};  // [input][slot]
    bool custom = false;                                                // made by the user; fixed at creation
};

// The identity of a physical controller model: hash covers vendor, product, version and CRC-16 (not
// the serial), so two pads of one model and firmware share it. hash 0 means no controller.
struct ControllerGuid {
    uint64_t hash = 0;
    std::string serial;
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t version = 0;
    uint32_t crc16 = 0;
};

struct ControllerProfileEntry {
    ControllerGuid guid;
    int32_t profile = -1;
};

// ---- Profiles --------------------------------------------------------------------------------------
// The index of the profile with this key, created (empty) when the key is new; an existing profile
// keeps its name, device, flag and bindings.
int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int find_input_profile(const std::string& key);
// The profile's name; an empty text for an index outside the registry.
const std::string& get_profile_name(int profile);
// The user's own profiles of a kind, in creation order.
std::vector<int> get_profiles_for_device(InputDevice device);
// Number of profiles in the registry.
int get_profile_count();

const InputField& get_input_binding(int profile, GameInput input, uint32_t slot);
void set_input_binding(int profile, GameInput input, uint32_t slot, InputField field);
void clear_input_bindings(int profile, GameInput input);
// Both slots of the input, or of every input, from the defaults of `device`. A player's own keyboard
// profile reset as Keyboard is emptied instead: it has no defaults.
void reset_input_bindings(int profile, InputDevice device, GameInput input);
void reset_profile_bindings(int profile, InputDevice device);

// ---- Players' profiles -----------------------------------------------------------------------------
void set_player_profile_index(int player, int profile, InputDevice device);
int get_player_profile_index(int player, InputDevice device);
int get_sp_keyboard_profile_index();
int get_sp_controller_profile_index();
std::string get_keyboard_mp_profile_key(int player);
std::string get_keyboard_mp_profile_name(int player);
// The player's own keyboard profile, created without bindings when missing.
int get_keyboard_mp_profile(int player);
// Registers "keyboard_sp" and "controller_sp" as the single-player profiles and gives them to player 0.
void register_builtin_profiles();

// ---- Controllers -----------------------------------------------------------------------------------
ControllerGuid get_controller_guid(SDL_GameController* controller);
// XXH3-64 of vendor, product, version and CRC-16 as four little-endian u32.
uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16);
int find_controller_entry(const ControllerGuid& guid);
// Links the controller model to the profile; an existing entry keeps its stored guid. Returns the
// entry's position.
int set_controller_profile(const ControllerGuid& guid, int profile);
int get_controller_profile_index(SDL_GameController* controller);
// Copies for saving: every profile in index order, every controller entry in list order.
std::vector<InputProfile> get_profiles_snapshot();
std::vector<ControllerProfileEntry> get_controller_entries();

}  // namespace kilninput
