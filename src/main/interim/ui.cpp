/*
 * Keeps the program's name, id and theme colours in file-level variables and builds the error box
 * and the application folder from them. The name and id are copied in and out under one mutex; the
 * theme has no lock.
 */
#include "ui.hpp"

#include <cstdio>
#include <mutex>

#include "platform/platform.hpp"

namespace kilnui {

namespace {

std::mutex identity_mutex;
std::string program_name;
std::string program_id;

// A colour per enumerator value, so that reading and writing any of them is defined; the UI
// framework brings the real palette.
std::array<Color, kThemeColorCount> make_theme() {
    std::array<Color, kThemeColorCount> theme{};
    for (uint32_t i = 0; i < kThemeColorCount; i++) {
        // No channel wraps within the 73 entries: the last, i = 72, gives red 216, green 136 and
        // blue 120.
        theme[i] = {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(0x40 + i), static_cast<uint8_t>(0xC0 - i), 255};
    }
    return theme;
}
std::array<Color, kThemeColorCount> theme = make_theme();

}  // namespace

namespace programconfig {
void set_program_name(const std::string& name) {
    std::lock_guard lock(identity_mutex);
    program_name = name;
}
void set_program_id(const std::string& id) {
    std::lock_guard lock(identity_mutex);
    program_id = id;
}
std::string get_program_name() {
    std::lock_guard lock(identity_mutex);
    return program_name;
}
std::string get_program_id() {
    std::lock_guard lock(identity_mutex);
    return program_id;
}
}  // namespace programconfig

void message_box(const char* text) {
    // The name arrives as a copy, so identity_mutex is already free while the box is open.
    platform::show_message_box(platform::MessageBoxKind::error, programconfig::get_program_name(), text);
    std::printf("[ERROR] %s\n", text);
    std::fflush(stdout);
}

void register_primary_font(const std::string&, const std::string&) {}

std::filesystem::path get_app_folder_path() { return platform::app_folder(programconfig::get_program_id()); }

// The reference is to the live entry, so a later set_theme_color shows through it. A value of 73
// or more throws std::out_of_range.
const Color& get_theme_color(ThemeColor color) { return theme.at(static_cast<uint32_t>(color)); }

void set_theme_color(ThemeColor color, const Color& value) { theme.at(static_cast<uint32_t>(color)) = value; }

}  // namespace kilnui
