/*
 * Keeps the input profiles, the table saying which profile a player reads for each device, and the
 * profile chosen for each controller model, all in one registry behind one mutex. Callers hold a
 * profile by its index, which stays valid until reset_profiles, and -1 stands for none. Public
 * functions take the lock and then use the _locked helpers; std::mutex is not recursive, so a
 * helper must never call back into a public function. Reads of an unknown profile give shared
 * empty values and writes to one are ignored.
 */
#include "kilninput/profiles.hpp"

#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <xxhash.h>

#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/players.hpp"
#include "state.hpp"

namespace kilninput {
namespace {

// Outside the range of every profile, so profile_locked turns it into null and callers need no
// separate test for it.
constexpr int kNoProfile = -1;

// Profiles are only appended, never removed one by one, so a position in the deque serves as a
// lasting index. The key map and the custom lists store such positions and must be cleared
// together with the deque.
struct Registry {
    std::mutex mutex;
    // A deque never moves its elements when it grows, so names and bindings handed out by reference stay
    // where they are while the controller thread reads other profiles.
    std::deque<InputProfile> profiles;
    std::unordered_map<std::string, int> key_index;
    // Indexes in the order of adding. Built-in and per-player keyboard profiles are registered as
    // not custom and stay out of both lists.
    std::vector<int> custom_controller;
    std::vector<int> custom_keyboard;
    int sp_keyboard = kNoProfile;
    int sp_controller = kNoProfile;
    // [player][device]. Player 0 reads the built-in profiles from the start; the others read nothing
    // until assigned: with 0 a controller player would also read "keyboard_sp".
    std::array<std::array<int, 2>, kMaxPlayerSlots> player_profiles = initial_player_profiles();
    std::vector<ControllerProfileEntry> controllers;
    // Maps an identity hash to a position in controllers; an entry is added to both under the same
    // lock.
    std::unordered_map<uint64_t, int> controller_index;

    static std::array<std::array<int, 2>, kMaxPlayerSlots> initial_player_profiles() {
        std::array<std::array<int, 2>, kMaxPlayerSlots> table{};
        // A value-initialised array would hold 0, which is a valid profile index, so each entry is
        // set to -1 explicitly.
        for (auto& entry : table) entry = {kNoProfile, kNoProfile};
        table[0] = {0, 0};
        return table;
    }
};

Registry& registry() {
    // Built on first use, which the language makes thread-safe, so it does not depend on the
    // initialisation order of other globals.
    static Registry instance;
    return instance;
}

// The getters return references, so a miss needs an object that outlives the call.
const InputField kEmptyField{};
const std::string kEmptyName;

// Runs before the lock and before the profile lookup, so a bad input throws even for an unknown
// profile and nothing has changed by then.
uint32_t checked_input(GameInput input) {
    const uint32_t index = +input;
    // The tests compare this text, so it is part of the behaviour.
    if (index >= kGameInputCount) throw std::out_of_range("invalid array<T, N> subscript");
    return index;
}

InputProfile* profile_locked(Registry& r, int profile) {
    // The sign is tested first; cast to size_t, -1 would become a huge index.
    if (profile < 0 || profile >= static_cast<int>(r.profiles.size())) return nullptr;
    return &r.profiles[static_cast<size_t>(profile)];
}

// Guards the two-column player table: another device value would index past its end.
bool is_profile_device(InputDevice device) {
    return device == InputDevice::Controller || device == InputDevice::Keyboard;
}

int find_locked(const Registry& r, const std::string& key) {
    const auto it = r.key_index.find(key);
    return it == r.key_index.end() ? kNoProfile : it->second;
}

int add_locked(Registry& r, const std::string& key, const std::string& name, InputDevice device, bool custom) {
    // A known key wins: the new name, device and custom flag are ignored, and the profile is not
    // listed a second time.
    if (const int existing = find_locked(r, key); existing != kNoProfile) return existing;
    const int index = static_cast<int>(r.profiles.size());
    // The bindings start empty; defaults arrive only through the reset functions.
    r.profiles.push_back(InputProfile{key, name, device, {}, custom});
    r.key_index.emplace(key, index);
    if (custom && device == InputDevice::Controller) r.custom_controller.push_back(index);
    if (custom && device == InputDevice::Keyboard) r.custom_keyboard.push_back(index);
    return index;
}

// Expects an input already checked against kGameInputCount. Both slots are always written, so an
// input with a single default, such as A on a controller, loses whatever its second slot held.
void reset_input_locked(InputProfile& profile, InputDevice device, uint32_t input) {
    const DefaultMapping& defaults = get_default_mapping(device, static_cast<GameInput>(input));
    profile.mappings[input][0] = defaults.size() > 0 ? defaults[0] : InputField{};
    profile.mappings[input][1] = defaults.size() > 1 ? defaults[1] : InputField{};
}

}  // namespace

namespace detail {
std::mutex& registry_mutex() { return registry().mutex; }

const InputProfile* profile_for_reading_locked(int profile) { return profile_locked(registry(), profile); }

std::array<int, 2> player_profiles_locked(int player) {
    if (player < 0 || player >= kMaxPlayerSlots) return {kNoProfile, kNoProfile};
    return registry().player_profiles[static_cast<size_t>(player)];
}

// Controller first, then keyboard, the same order as a row of the player table.
std::array<int, 2> sp_profiles_locked() { return {registry().sp_controller, registry().sp_keyboard}; }

void reset_profiles() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Destroys the profiles, so references obtained earlier from get_profile_name or
    // get_input_binding end here, and new indexes start at 0 again.
    r.profiles.clear();
    r.key_index.clear();
    r.custom_controller.clear();
    r.custom_keyboard.clear();
    r.sp_keyboard = r.sp_controller = kNoProfile;
    r.player_profiles = Registry::initial_player_profiles();
    r.controllers.clear();
    r.controller_index.clear();
}
}  // namespace detail

int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return add_locked(r, key, name, device, custom);
}

int find_input_profile(const std::string& key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return find_locked(r, key);
}

// The reference is used after the lock is gone. That works because the deque does not move the
// profile and nothing here changes a name once it is stored.
const std::string& get_profile_name(int profile) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const InputProfile* p = profile_locked(r, profile);
    return p ? p->name : kEmptyName;
}

std::vector<int> get_profiles_for_device(InputDevice device) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (device == InputDevice::Controller) return r.custom_controller;
    if (device == InputDevice::Keyboard) return r.custom_keyboard;
    // Other devices get an empty list, even if a custom profile was added for one.
    return {};
}

int get_profile_count() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.profiles.size());
}

// The reference points at the stored field, so a later set_input_binding for the same slot shows
// through it.
const InputField& get_input_binding(int profile, GameInput input, uint32_t slot) {
    const uint32_t index = checked_input(input);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const InputProfile* p = profile_locked(r, profile);
    if (!p || slot >= 2) return kEmptyField;
    return p->mappings[index][slot];
}

void set_input_binding(int profile, GameInput input, uint32_t slot, InputField field) {
    const uint32_t index = checked_input(input);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    InputProfile* p = profile_locked(r, profile);
    // Silently ignoring the write lets a scan for a player without a profile end normally.
    if (!p || slot >= 2) return;
    p->mappings[index][slot] = field;
}

void clear_input_bindings(int profile, GameInput input) {
    const uint32_t index = checked_input(input);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Empties both slots without bringing back the defaults; reset_input_bindings does that.
    if (InputProfile* p = profile_locked(r, profile)) p->mappings[index] = {};
}

void reset_input_bindings(int profile, InputDevice device, GameInput input) {
    const uint32_t index = checked_input(input);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The device only selects the set of defaults and is not compared with the profile's own
    // device.
    if (InputProfile* p = profile_locked(r, profile)) reset_input_locked(*p, device, index);
}

// Restores the defaults, except that the keyboard profile of a current player is emptied. With two
// players "keyboard_mp_player_1" ends up empty; with one player the loop stops after player 0 and
// the same profile takes the keyboard defaults.
void reset_profile_bindings(int profile, InputDevice device) {
    // Read before the registry lock: the player count belongs to the player tables.
    const int players = get_player_count();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    InputProfile* p = profile_locked(r, profile);
    if (!p) return;
    if (device == InputDevice::Keyboard) {
        for (int i = 0; i < players; ++i) {
            // A key that was never registered gives -1, which cannot match because profile has
            // passed the range check above.
            if (find_locked(r, get_keyboard_mp_profile_key(i)) == profile) {
                p->mappings = {};
                return;
            }
        }
    }
    for (uint32_t input = 0; input < kGameInputCount; ++input) reset_input_locked(*p, device, input);
}

void set_player_profile_index(int player, int profile, InputDevice device) {
    if (player < 0 || player >= kMaxPlayerSlots || !is_profile_device(device)) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The index is stored unchecked; one that names no profile reads as empty bindings later.
    r.player_profiles[static_cast<size_t>(player)][static_cast<size_t>(device)] = profile;
}

int get_player_profile_index(int player, InputDevice device) {
    if (player < 0 || player >= kMaxPlayerSlots || !is_profile_device(device)) return kNoProfile;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.player_profiles[static_cast<size_t>(player)][static_cast<size_t>(device)];
}

int get_sp_keyboard_profile_index() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.sp_keyboard;
}

int get_sp_controller_profile_index() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.sp_controller;
}

// The key counts players from 0 and the display name from 1: player 0 has "keyboard_mp_player_0"
// and "Keyboard (Player 1)".
std::string get_keyboard_mp_profile_key(int player) { return "keyboard_mp_player_" + std::to_string(player); }

std::string get_keyboard_mp_profile_name(int player) { return "Keyboard (Player " + std::to_string(player + 1) + ")"; }

int get_keyboard_mp_profile(int player) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Creates the profile on the first request and returns the same index afterwards. Not being
    // custom keeps it out of get_profiles_for_device.
    return add_locked(r, get_keyboard_mp_profile_key(player), get_keyboard_mp_profile_name(player),
                      InputDevice::Keyboard, false);
}

// Can be repeated, since existing keys keep their indexes, but each call also puts player 0 back
// on the built-in pair. In an empty registry the keyboard becomes 0 and the controller 1, so
// player 0 changes from {0, 0} to {1, 0}.
void register_builtin_profiles() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sp_keyboard = add_locked(r, "keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    r.sp_controller = add_locked(r, "controller_sp", "Controller (SP)", InputDevice::Controller, false);
    r.player_profiles[0] = {r.sp_controller, r.sp_keyboard};
}

uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    uint8_t bytes[16];
    const uint32_t words[4] = {vendor, product, version, crc16};
    for (int w = 0; w < 4; ++w) {
        // Writes each word lowest byte first, so the hash does not depend on the machine's byte
        // order. Vendor 1118, or 0x045E, becomes 5E 04 00 00.
        for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    return XXH3_64bits(bytes, sizeof(bytes));
}

ControllerGuid get_controller_guid(SDL_GameController* controller) {
    SDL_Joystick* joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
    // The default result has hash 0, which get_controller_profile_index takes as no controller.
    if (!joystick) return {};
    ControllerGuid guid;
    // SDL returns null when a device has no serial, and a std::string must not be assigned from
    // null. The serial is kept but not hashed.
    if (const char* serial = SDL_JoystickGetSerial(joystick)) guid.serial = serial;
    Uint16 vendor = 0;
    Uint16 product = 0;
    Uint16 version = 0;
    Uint16 crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    guid.vendor = vendor;
    guid.product = product;
    guid.version = version;
    guid.crc16 = crc16;
    guid.hash = hash_controller_identity(guid.vendor, guid.product, guid.version, guid.crc16);
    return guid;
}

int find_controller_entry(const ControllerGuid& guid) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.controller_index.find(guid.hash);
    return it == r.controller_index.end() ? -1 : it->second;
}

// Entries are matched by hash alone, so two pads with the same identity share one. A repeated call
// replaces only the profile; the guid, with its serial, stays that of the first pad.
int set_controller_profile(const ControllerGuid& guid, int profile) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.controller_index.find(guid.hash); it != r.controller_index.end()) {
        r.controllers[static_cast<size_t>(it->second)].profile = profile;
        return it->second;
    }
    const int position = static_cast<int>(r.controllers.size());
    r.controllers.push_back({guid, profile});
    r.controller_index.emplace(guid.hash, position);
    return position;
}

int get_controller_profile_index(SDL_GameController* controller) {
    if (!controller) return kNoProfile;
    // SDL is asked before the registry lock is taken, which keeps the lock to the map lookup.
    const ControllerGuid guid = get_controller_guid(controller);
    if (guid.hash == 0) return kNoProfile;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.controller_index.find(guid.hash);
    return it == r.controller_index.end() ? kNoProfile : r.controllers[static_cast<size_t>(it->second)].profile;
}

std::vector<InputProfile> get_profiles_snapshot() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Copies every profile, so the caller can walk the result without the lock and sees no later
    // changes.
    return {r.profiles.begin(), r.profiles.end()};
}

std::vector<ControllerProfileEntry> get_controller_entries() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Positions in this copy match those returned by find_controller_entry and
    // set_controller_profile.
    return r.controllers;
}

}  // namespace kilninput
