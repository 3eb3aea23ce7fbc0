// Stand-in for the parts of the UI framework the host calls before the UI framework exists: the
// program's identity, the error box, the UI font choice, the application folder and the theme colours.
// Each does the least its callers rely on; the UI framework replaces this file.
// Threads: identity, font and theme are set on the main thread before the runtime starts; message_box
// may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kilnui {

namespace programconfig {
void set_program_name(const std::string& name);
void set_program_id(const std::string& id);
std::string get_program_name();
std::string get_program_id();
}  // namespace programconfig

// The error box titled with the program name (blocks until closed), then "[ERROR] <text>" on stdout.
void message_box(const char* text);

void register_primary_font(const std::string& font_file, const std::string& family);

// The working directory when it holds "portable.txt", else the user's data folder plus the program id.
std::filesystem::path get_app_folder_path();

// Theme colours by enumerator value (0 to 72).
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Color&) const = default;
};
enum class ThemeColor : uint32_t {
    Background1 = 0,
    Background2 = 1,
    Background3 = 2,
    BGOverlay = 3,
    ModalOverlay = 4,
    BGShadow = 5,
    BGShadow2 = 6,
    Primary = 16,
    PrimaryL = 17,
    PrimaryD = 18,
    PrimaryA5 = 19,
    PrimaryA20 = 20,
    PrimaryA30 = 21,
    PrimaryA50 = 22,
    PrimaryA80 = 23,
    Elevated = 60,
    ElevatedSoft = 61,
    ElevatedBorder = 62,
    ElevatedBorderHard = 63,
    A = 65,
    AL = 66,
    AD = 67,
    AA5 = 68,
    AA20 = 69,
    AA30 = 70,
    AA50 = 71,
    AA80 = 72,
};
constexpr uint32_t kThemeColorCount = 73;
const Color& get_theme_color(ThemeColor color);
void set_theme_color(ThemeColor color, const Color& value);

}  // namespace kilnui
