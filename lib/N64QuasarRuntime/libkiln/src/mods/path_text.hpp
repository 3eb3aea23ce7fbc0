// Paths as the UTF-8 text that messages, mods.json and the mod API carry, whatever the system's own
// encoding of paths: for the mod context, the installer and the config exports. Pure functions.
#pragma once

#include <filesystem>
#include <string>

namespace kiln::mods {

inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kiln::mods
