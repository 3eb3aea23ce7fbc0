/*
 * Keeps input profiles, their bindings and the profile chosen for each controller in a JSON file,
 * and reads them back. Loading registers the built-in profiles, parses the file or its backup, and
 * then follows either the versioned layout or the older one with bare "keyboard" and "controller"
 * members. Profiles are added before controllers, because a controller entry names its profile by
 * key. An element that cannot be used is skipped and the rest still loads. Nothing is cached here:
 * results go straight into the shared profile tables, and saving writes out a snapshot of them.
 */
#include "kilninput/controls_file.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "kiln/safe_file.hpp"
#include "kilninput/defaults.hpp"
#include "platform/log.hpp"

namespace kilninput {
namespace {

using nlohmann::json;
using platform::log::Channel;

// Why an element of the file was skipped; empty while it reads fine.
struct Problem {
    std::string text;
    explicit operator bool() const { return !text.empty(); }
};

// A kind other than Keyboard is written as "Controller", so None would come back as Controller.
const char* device_text(InputDevice device) { return device == InputDevice::Keyboard ? "Keyboard" : "Controller"; }

// Text other than "Keyboard" reads as Controller without a complaint: "Mouse" and an empty text
// both do.
InputDevice device_from_text(const std::string& text) {
    return text == "Keyboard" ? InputDevice::Keyboard : InputDevice::Controller;
}

// A whole number of the JSON value that fits [low, high]; a real is cut toward zero and a boolean
// counts only where `allow_bool` says. Nothing for anything else, so no conversion is undefined.
std::optional<int64_t> bounded_number(const json& value, int64_t low, int64_t high, bool allow_bool) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        // Compared before the cast, because values from 2^63 up would turn negative as int64_t.
        // Casting high the other way needs it to be zero or more, as it is in the calls here.
        if (u > static_cast<uint64_t>(high)) return std::nullopt;
        number = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // too. The cut comes first: 2.9 gives 2, and -0.5 gives 0 even with a low of 0.
        if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high))) return std::nullopt;
        number = static_cast<int64_t>(d);
    } else if (allow_bool && value.is_boolean()) {
        number = value.get<bool>() ? 1 : 0;
    } else {
        return std::nullopt;
    }
    // For signed integers this is the only range check; -1 with a low of 0 is refused here.
    if (number < low || number > high) return std::nullopt;
    return number;
}

std::optional<uint32_t> u32_member(const json& object, const char* name, Problem& problem) {
    const auto it = object.find(name);
    if (it == object.end()) {
        problem.text = fmt::format("\"{}\" is missing", name);
        return std::nullopt;
    }
    const auto number = bounded_number(*it, 0, UINT32_MAX, false);
    if (!number) problem.text = fmt::format("\"{}\" is not a number that fits 32 bits", name);
    return number ? std::optional<uint32_t>(static_cast<uint32_t>(*number)) : std::nullopt;
}

// The binding of one slot; nothing, with the problem named, when the element is not a binding.
std::optional<InputField> read_binding(const json& element, Problem& problem) {
    if (!element.is_object()) {
        problem.text = "the binding is not an object";
        return std::nullopt;
    }
    const auto type = element.find("input_type");
    const auto id = element.find("input_id");
    if (type == element.end() || id == element.end()) {
        problem.text = "the binding lacks \"input_type\" or \"input_id\"";
        return std::nullopt;
    }
    // The type is held to 32 bits only, not to the values of InputType, so 4294967295 is accepted
    // and stored. A boolean is refused here but accepted for the id, where true reads as 1.
    const auto type_number = bounded_number(*type, 0, UINT32_MAX, false);
    const auto id_number = bounded_number(*id, INT32_MIN, INT32_MAX, true);
    if (!type_number || !id_number) {
        problem.text = "the binding's \"input_type\" or \"input_id\" is not a number that fits 32 bits";
        return std::nullopt;
    }
    return InputField{static_cast<uint32_t>(*type_number), static_cast<int32_t>(*id_number)};
}

void give_defaults(int profile, InputDevice device) {
    for (uint32_t input = 0; input < kGameInputCount; ++input) {
        reset_input_bindings(profile, device, static_cast<GameInput>(input));
    }
}

// Optional members of a profile element: the fallback when absent, a problem when of another type.
bool read_string(const json& object, const char* name, std::string& out, Problem& problem) {
    const auto it = object.find(name);
    if (it == object.end()) return true;
    if (!it->is_string()) {
        problem.text = fmt::format("\"{}\" is not a string", name);
        return false;
    }
    out = it->get_ref<const std::string&>();
    return true;
}

void load_profile(const json& element, size_t position) {
    Problem problem;
    if (!element.is_object()) {
        platform::log::warn(Channel::Input, "controls.json: skipped profile {}: it is not an object", position);
        return;
    }
    std::string key;
    std::string name;
    std::string device_name;
    // An absent "device" and an empty one both leave device_name empty, yet only the absent one
    // drops the profile; the empty one reads as Controller.
    const bool has_device = element.contains("device");
    bool custom = false;
    // The chain stops at the first bad member, so that member's text is the one logged.
    if (read_string(element, "key", key, problem) && read_string(element, "name", name, problem) &&
        read_string(element, "device", device_name, problem)) {
        if (const auto it = element.find("custom"); it != element.end()) {
            if (it->is_boolean()) {
                custom = it->get<bool>();
            } else {
                problem.text = "\"custom\" is not a boolean";
            }
        }
    }
    if (problem) {
        platform::log::warn(Channel::Input, "controls.json: skipped profile {}: {}", position, problem.text);
        return;
    }
    // Dropped without a log line, unlike an element with a member of the wrong type.
    if (key.empty() || name.empty() || !has_device) return;
    const InputDevice device = device_from_text(device_name);
    // The index may belong to a profile that is already there: saving writes the built-in ones
    // too, and load_controls has registered those before. A known key keeps its name and kind and
    // takes only the bindings.
    const int index = add_input_profile(key, name, device, custom);
    // False means the element has no "mappings" at all. An empty object returns true, because the
    // defaults are then filled in input by input.
    if (!load_profile_mappings(element, index, device, "mappings")) give_defaults(index, device);
}

// Ties a controller's identity to a profile that is already loaded. An entry without a guid object
// or a profile text, or with an unknown profile key, is dropped silently; a bad member inside the
// guid is logged.
void load_controller(const json& element, size_t position) {
    if (!element.is_object()) return;
    const auto guid_it = element.find("guid");
    const auto profile_it = element.find("profile");
    if (guid_it == element.end() || !guid_it->is_object() || profile_it == element.end() || !profile_it->is_string()) {
        return;
    }
    const int profile = find_input_profile(profile_it->get_ref<const std::string&>());
    if (profile < 0) return;
    const json& identity = *guid_it;
    Problem problem;
    ControllerGuid guid;
    if (const auto serial = identity.find("serial"); serial == identity.end() || !serial->is_string()) {
        problem.text = "\"serial\" is missing or not a string";
    } else {
        guid.serial = serial->get_ref<const std::string&>();
    }
    // Each read is skipped once a problem is known. That keeps the first problem's text and makes
    // the four dereferences after the check valid.
    const auto vendor = problem ? std::nullopt : u32_member(identity, "vendor", problem);
    const auto product = problem ? std::nullopt : u32_member(identity, "product", problem);
    const auto version = problem ? std::nullopt : u32_member(identity, "version", problem);
    const auto crc16 = problem ? std::nullopt : u32_member(identity, "crc16", problem);
    if (problem) {
        platform::log::warn(Channel::Input, "controls.json: skipped controller {}: {}", position, problem.text);
        return;
    }
    guid.vendor = *vendor;
    guid.product = *product;
    guid.version = *version;
    guid.crc16 = *crc16;
    // The hash is not stored in the file; it is worked out again from the four numbers, without
    // the serial.
    guid.hash = hash_controller_identity(guid.vendor, guid.product, guid.version, guid.crc16);
    set_controller_profile(guid, profile);
}

// Writes every input with its slots, empty ones as {0, 0}. Loading depends on this: a missing
// input takes the defaults, while a written empty slot stays empty, so a binding the player
// removed stays removed.
json mappings_json(const InputProfile& profile) {
    json mappings = json::object();
    for (uint32_t input = 0; input < kGameInputCount; ++input) {
        json slots = json::array();
        for (const InputField& field : profile.mappings[input]) {
            slots.push_back({{"input_type", field.input_type}, {"input_id", field.input_id}});
        }
        mappings[get_input_enum_name(static_cast<GameInput>(input))] = std::move(slots);
    }
    return mappings;
}

}  // namespace

bool read_json_stream(std::ifstream& in, json& out) {
    if (!in.good()) return false;
    try {
        // operator>> reads one value and leaves what follows it.
        json value;
        in >> value;
        // Assigned only after a complete parse, so a failed read leaves the caller's value alone
        // and the backup can be read into the same variable.
        out = std::move(value);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The backup is tried both when the file cannot be opened and when its text does not parse. Valid
// JSON of an unexpected shape counts as read and does not lead to the backup.
bool read_json_file(const std::filesystem::path& path, json& out) {
    std::ifstream in(path);
    if (read_json_stream(in, out)) return true;
    std::ifstream backup;
    kiln::open_backup_input_file(backup, path);
    return read_json_stream(backup, out);
}

bool write_json_file(const std::filesystem::path& path, const json& value) {
    return kiln::write_file_safely(path, value.dump(4));
}

// Controllers find their own saved profile by this key, so a change of format would cut existing
// profiles off from them. Numbers are decimal: vendor 0x045E becomes VID_1118. An empty serial
// leaves two underscores in a row.
std::string make_device_key(const ControllerGuid& guid) {
    return fmt::format("SERIAL_{}_VID_{}_PID_{}_VERSION_{}_CRC16_{}", guid.serial, guid.vendor, guid.product,
                       guid.version, guid.crc16);
}

// Serves both file layouts. Returns false, with nothing changed, when the object lacks the member;
// a member that is not an object returns true and gives every input its defaults. The device
// selects the default lists only.
bool load_profile_mappings(const json& object, int profile, InputDevice device, const std::string& member) {
    if (!object.is_object()) return false;
    const auto found = object.find(member);
    if (found == object.end()) return false;
    const json& mappings = *found;
    for (uint32_t input = 0; input < kGameInputCount; ++input) {
        const auto game_input = static_cast<GameInput>(input);
        const json* slots = nullptr;
        if (mappings.is_object()) {
            const auto it = mappings.find(get_input_enum_name(game_input));
            if (it != mappings.end() && it->is_array()) slots = &*it;
        }
        if (!slots) {
            // Slots the default list does not reach keep their values.
            const DefaultMapping& defaults = get_default_mapping(device, game_input);
            for (uint32_t slot = 0; slot < 2 && slot < defaults.size(); ++slot) {
                set_input_binding(profile, game_input, slot, defaults[slot]);
            }
            continue;
        }
        // A slot the array does not reach, or whose element is refused, keeps its value; no
        // default steps in. On a fresh profile one element binds slot 0 and leaves slot 1 empty,
        // and [] leaves both empty.
        for (uint32_t slot = 0; slot < 2 && slot < slots->size(); ++slot) {
            Problem problem;
            if (const auto field = read_binding((*slots)[slot], problem)) {
                set_input_binding(profile, game_input, slot, *field);
            } else {
                platform::log::warn(Channel::Input, "controls.json: skipped binding {} of {}: {}", slot,
                                    get_input_enum_name(game_input), problem.text);
            }
        }
    }
    return true;
}

// Returns false when neither file nor backup parses, and also when a versioned file lacks the
// "profiles" or "controllers" array; whatever was loaded up to then stays.
bool load_controls(const std::filesystem::path& path) {
    register_builtin_profiles();
    const int keyboard = get_sp_keyboard_profile_index();
    const int controller = get_sp_controller_profile_index();
    json root;
    if (!read_json_file(path, root)) {
        give_defaults(keyboard, InputDevice::Keyboard);
        give_defaults(controller, InputDevice::Controller);
        return false;
    }
    // The mere presence of "version" selects the newer layout; its number is not compared. Any
    // other value, even a bare array, takes the older path, where a missing half gets the
    // defaults.
    if (!root.is_object() || !root.contains("version")) {
        if (!load_profile_mappings(root, keyboard, InputDevice::Keyboard, "keyboard")) {
            give_defaults(keyboard, InputDevice::Keyboard);
        }
        if (!load_profile_mappings(root, controller, InputDevice::Controller, "controller")) {
            give_defaults(controller, InputDevice::Controller);
        }
        return true;
    }
    const auto profiles = root.find("profiles");
    // The built-in profiles get no defaults on this return.
    if (profiles == root.end() || !profiles->is_array()) return false;
    for (size_t i = 0; i < profiles->size(); ++i) load_profile((*profiles)[i], i);
    const auto controllers = root.find("controllers");
    if (controllers == root.end() || !controllers->is_array()) return false;
    for (size_t i = 0; i < controllers->size(); ++i) load_controller((*controllers)[i], i);
    return true;
}

bool save_controls(const std::filesystem::path& path) {
    // Controller entries are resolved against this one copy; an index past its end counts as
    // unknown.
    const std::vector<InputProfile> snapshot = get_profiles_snapshot();
    json profiles = json::array();
    for (const InputProfile& profile : snapshot) {
        profiles.push_back({
            {"key", profile.key},
            {"name", profile.name},
            {"device", device_text(profile.device)},
            {"custom", profile.custom},
            {"mappings", mappings_json(profile)},
        });
    }
    json controllers = json::array();
    for (const ControllerProfileEntry& entry : get_controller_entries()) {
        const json guid = {
            {"serial", entry.guid.serial},   {"vendor", entry.guid.vendor}, {"product", entry.guid.product},
            {"version", entry.guid.version}, {"crc16", entry.guid.crc16},
        };
        // Entries name their profile by key: indices are not stable from run to run.
        const bool known = entry.profile >= 0 && static_cast<size_t>(entry.profile) < snapshot.size();
        // An unknown profile is written as an empty key. Loading never adds a profile under an
        // empty key, so the entry is dropped at the next start.
        controllers.push_back({{"guid", guid}, {"profile", known ? snapshot[entry.profile].key : std::string()}});
    }
    const json root = {
        {"version", kControlsFileVersion},
        {"profiles", std::move(profiles)},
        {"controllers", std::move(controllers)},
    };
    return write_json_file(path, root);
}

}  // namespace kilninput
