// A mod's HD texture pack switched by the special option "_kiln_texture_pack_enabled" of its
// configuration: recognising the option and handing the on/off requests on to whoever loads the packs.
//
// Callers: the mod menu when a mod's configuration modal closes (present thread, UI mutex held); the
// render context's pack type when a mod is enabled (the check alone, without reports).
// Threads: the handler is installed once before the UI starts (or by a test) and only read afterwards.
// Failures: the special id on an option of the wrong shape is reported to the user in an error box.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kiln/config.hpp"

namespace kilnui {

inline constexpr const char* kTexturePackOptionId = "_kiln_texture_pack_enabled";

// True for the special id on a Bool option or an Enum of exactly 2 values. The special id on any other
// shape answers false and, with `report`, tells the user what is wrong with the mod's option.
bool is_hd_texture_pack_option(const kiln::config::ConfigOption& option, bool report);

// What a value of such an option asks for: on for true or an enum value other than 0, off for false
// or 0; nullopt for a value of another kind.
std::optional<bool> texture_pack_switch(const kiln::config::ConfigOption& option,
                                        const kiln::config::OptionValue& value);

// Requests to turn a mod's HD texture pack on or off. Until a pack loader installs its handler, the
// requests go nowhere.
void enable_mod_texture_pack(const std::string& mod_id);
void disable_mod_texture_pack(const std::string& mod_id);
using TexturePackHandler = std::function<void(const std::string& mod_id, bool enabled)>;
void set_texture_pack_handler(TexturePackHandler handler);

}  // namespace kilnui
