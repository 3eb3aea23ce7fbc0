// controls.json: every profile with its bindings and every controller's link to a profile, kept across
// runs in the application folder; and the device key, the text form of a controller's identity under
// which each physical controller gets its own profile.
//
// load_controls runs once at start on the main thread, before SDL reports controllers; save_controls
// whenever the controls tab saves. Files are written through the safe-file scheme (a ".temp" file
// committed over the old one, which becomes the ".bak"), and read with a fall-back to the ".bak".
// Failure: an unreadable file (and backup) gives the built-in profiles their defaults. Inside a readable
// file, an element of the wrong JSON type (a profile, a binding or a controller entry), or a number that
// does not fit its 32-bit field, is skipped with one line in the developer log, and the rest loads.
// Nothing here throws for anything the file holds.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "kilninput/profiles.hpp"

namespace kilninput {

constexpr int kControlsFileVersion = 3;

// Registers the built-in profiles, then reads the file; true when it was read and processed to its end.
bool load_controls(const std::filesystem::path& path);
// True when the whole registry was written and committed.
bool save_controls(const std::filesystem::path& path);
// Fills the profile's slots from the object's member (a mappings object); inputs it leaves out take
// the defaults of `device`. False, and nothing changed, when the object has no such member.
bool load_profile_mappings(const nlohmann::json& object, int profile, InputDevice device, const std::string& member);
// "SERIAL_<serial>_VID_<vendor>_PID_<product>_VERSION_<version>_CRC16_<crc16>", numbers in decimal.
std::string make_device_key(const ControllerGuid& guid);

// True when the file, or failing that its backup, holds JSON; text after the first value is ignored.
bool read_json_file(const std::filesystem::path& path, nlohmann::json& out);
bool read_json_stream(std::ifstream& in, nlohmann::json& out);
// The value with an indentation of 4, written safely; false when anything failed (the old file and its
// backup are then untouched).
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace kilninput
