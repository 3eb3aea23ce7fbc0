/*
 * Recognises the option that switches a mod's HD texture pack, reads its value as on or off, and
 * passes switch requests to one process-wide handler. Enable and disable requests share that
 * handler and differ only in the flag they pass.
 */
#include "menus/texture_pack_option.hpp"

#include <utility>

#include "core/ui_runtime.hpp"

namespace kilnui {

namespace {
// Empty until set_texture_pack_handler fills it, so both request functions test it first: calling
// an empty std::function throws.
TexturePackHandler& handler() {
    static TexturePackHandler installed;
    return installed;
}
}  // namespace

bool is_hd_texture_pack_option(const kiln::config::ConfigOption& option, bool report) {
    if (option.id != kTexturePackOptionId) return false;
    if (option.type == kiln::config::ConfigOptionType::Bool) return true;
    const std::string start = "Mod has the special config option id for enabling an HD texture pack (\"" + option.id;
    if (option.type == kiln::config::ConfigOptionType::Enum) {
        const auto* values = std::get_if<kiln::config::ConfigOptionEnum>(&option.variant);
        if (values != nullptr && values->options.size() == 2) return true;
        if (report) message_box((start + "\"), but the config option doesn't have exactly 2 values.").c_str());
        return false;
    }
    if (report) message_box((start + "\"), but the config option is not an enum.").c_str());
    return false;
}

std::optional<bool> texture_pack_switch(const kiln::config::ConfigOption& option,
                                        const kiln::config::OptionValue& value) {
    // The option's declared type picks which alternative is read: a Bool option holding a uint32_t
    // gives nullopt, and an enum value of 1 gives true.
    if (option.type == kiln::config::ConfigOptionType::Bool) {
        if (const bool* b = std::get_if<bool>(&value)) return *b;
    } else if (const uint32_t* e = std::get_if<uint32_t>(&value)) {
        return *e != 0;
    }
    return std::nullopt;
}

void enable_mod_texture_pack(const std::string& mod_id) {
    if (handler()) handler()(mod_id, true);
}

void disable_mod_texture_pack(const std::string& mod_id) {
    if (handler()) handler()(mod_id, false);
}

void set_texture_pack_handler(TexturePackHandler new_handler) { handler() = std::move(new_handler); }

}  // namespace kilnui
