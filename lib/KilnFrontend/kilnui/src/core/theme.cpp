/*
 * Holds the UI's look as plain tables in memory: a colour table that can be changed at run time, a
 * fixed table of colour names, a fixed table of text presets, and the primary font's file and
 * family. The enum value itself is the index, so a lookup is a single array access with no search.
 * The getters return references into these tables, which means a later write shows through a
 * reference taken earlier. Nothing here locks, so writes have to be finished before other threads
 * read.
 */
#include "core/theme.hpp"

#include <array>

namespace kilnui {
namespace {

// The entries follow the order of ThemeColor, four to a row. Primary is value 16 and so opens the
// fifth row, {29, 93, 226, 255}; PrimaryA50 is value 22, the same red, green and blue with alpha
// 128. Adding or moving an enumerator means doing the same here and in kNames, or each later
// colour shifts by one.
std::array<Color, kThemeColorCount> g_colors = {
    Color{2, 7, 18, 255},      Color{7, 15, 34, 255},     Color{18, 24, 38, 255},    Color{182, 194, 221, 26},
    Color{2, 7, 18, 229},      Color{0, 0, 0, 89},        Color{2, 7, 18, 184},      Color{242, 242, 242, 255},
    Color{245, 245, 245, 255}, Color{204, 204, 204, 255}, Color{255, 255, 255, 153}, Color{242, 242, 242, 13},
    Color{242, 242, 242, 51},  Color{242, 242, 242, 77},  Color{242, 242, 242, 128}, Color{242, 242, 242, 204},
    Color{29, 93, 226, 255},   Color{167, 191, 241, 255}, Color{0, 38, 117, 255},    Color{29, 93, 226, 13},
    Color{29, 93, 226, 51},    Color{29, 93, 226, 77},    Color{29, 93, 226, 128},   Color{29, 93, 226, 204},
    Color{247, 158, 8, 255},   Color{255, 215, 148, 255}, Color{224, 141, 0, 255},   Color{247, 158, 8, 13},
    Color{247, 158, 8, 51},    Color{247, 158, 8, 77},    Color{247, 158, 8, 128},   Color{247, 158, 8, 204},
    Color{255, 254, 0, 255},   Color{255, 254, 143, 255}, Color{197, 163, 2, 255},   Color{255, 254, 0, 13},
    Color{255, 254, 0, 51},    Color{255, 254, 0, 77},    Color{255, 254, 0, 128},   Color{255, 254, 0, 204},
    Color{255, 53, 31, 255},   Color{255, 149, 138, 255}, Color{163, 16, 0, 255},    Color{255, 53, 31, 13},
    Color{255, 53, 31, 51},    Color{255, 53, 31, 77},    Color{255, 53, 31, 128},   Color{255, 53, 31, 204},
    Color{40, 238, 32, 255},   Color{155, 247, 151, 255}, Color{18, 157, 12, 255},   Color{40, 238, 32, 13},
    Color{40, 238, 32, 51},    Color{40, 238, 32, 77},    Color{40, 238, 32, 128},   Color{40, 238, 32, 204},
    Color{255, 255, 255, 51},  Color{255, 255, 255, 26},  Color{255, 255, 255, 77},  Color{255, 255, 255, 153},
    Color{182, 194, 221, 26},  Color{182, 194, 221, 13},  Color{182, 194, 221, 204}, Color{182, 194, 221, 255},
    Color{0, 0, 0, 0},         Color{51, 51, 255, 255},   Color{178, 178, 255, 255}, Color{32, 32, 172, 255},
    Color{51, 51, 255, 13},    Color{51, 51, 255, 51},    Color{51, 51, 255, 77},    Color{51, 51, 255, 128},
    Color{51, 51, 255, 204},   Color{255, 255, 255, 255}, Color{255, 255, 255, 13},  Color{255, 255, 255, 51},
    Color{255, 255, 255, 77},  Color{255, 255, 255, 128}, Color{255, 255, 255, 204}, Color{13, 13, 13, 255},
    Color{26, 26, 26, 255},    Color{64, 64, 64, 255},    Color{128, 128, 128, 255}, Color{191, 191, 191, 255},
    Color{229, 229, 229, 255}, Color{0, 185, 253, 255},   Color{253, 76, 0, 255},    Color{253, 194, 0, 255},
    Color{147, 253, 0, 255},   Color{0, 253, 164, 255},   Color{253, 0, 189, 255},   Color{140, 74, 255, 255},
    Color{255, 186, 118, 255},
};

// Same order as ThemeColor and g_colors. If the list were one name short it would still compile,
// with a null pointer in the last place, so the length has to be checked by hand when the enum
// grows.
constexpr std::array<const char*, kThemeColorCount> kNames = {
    "Background1",
    "Background2",
    "Background3",
    "BGOverlay",
    "ModalOverlay",
    "BGShadow",
    "BGShadow2",
    "Text",
    "TextActive",
    "TextDim",
    "TextInactive",
    "TextA5",
    "TextA20",
    "TextA30",
    "TextA50",
    "TextA80",
    "Primary",
    "PrimaryL",
    "PrimaryD",
    "PrimaryA5",
    "PrimaryA20",
    "PrimaryA30",
    "PrimaryA50",
    "PrimaryA80",
    "Secondary",
    "SecondaryL",
    "SecondaryD",
    "SecondaryA5",
    "SecondaryA20",
    "SecondaryA30",
    "SecondaryA50",
    "SecondaryA80",
    "Warning",
    "WarningL",
    "WarningD",
    "WarningA5",
    "WarningA20",
    "WarningA30",
    "WarningA50",
    "WarningA80",
    "Danger",
    "DangerL",
    "DangerD",
    "DangerA5",
    "DangerA20",
    "DangerA30",
    "DangerA50",
    "DangerA80",
    "Success",
    "SuccessL",
    "SuccessD",
    "SuccessA5",
    "SuccessA20",
    "SuccessA30",
    "SuccessA50",
    "SuccessA80",
    "Border",
    "BorderSoft",
    "BorderHard",
    "BorderSolid",
    "Elevated",
    "ElevatedSoft",
    "ElevatedBorder",
    "ElevatedBorderHard",
    "Transparent",
    "A",
    "AL",
    "AD",
    "AA5",
    "AA20",
    "AA30",
    "AA50",
    "AA80",
    "White",
    "WhiteA5",
    "WhiteA20",
    "WhiteA30",
    "WhiteA50",
    "WhiteA80",
    "BW05",
    "BW10",
    "BW25",
    "BW50",
    "BW75",
    "BW90",
    "Player1",
    "Player2",
    "Player3",
    "Player4",
    "Player5",
    "Player6",
    "Player7",
    "Player8",
};

// Indexed by Typography, Display first and Body last; the fields are size, line height, letter
// spacing, weight and style. Line height equals the size in each preset. Spacing is a share of the
// size: 7 % in the first three (68 * 0.07 = 4.76), 11 % in the next two, 14 % in the two labels
// and none in Body. Heading2 and Heading3 differ in spacing alone.
constexpr std::array<TypographyStyle, 8> kTypography = {{
    {68.0f, 68.0f, 4.76f, 700, FontStyle::Normal},
    {52.0f, 52.0f, 3.64f, 700, FontStyle::Normal},
    {36.0f, 36.0f, 2.52f, 700, FontStyle::Normal},
    {36.0f, 36.0f, 3.96f, 700, FontStyle::Normal},
    {28.0f, 28.0f, 3.08f, 700, FontStyle::Normal},
    {20.0f, 20.0f, 2.8f, 700, FontStyle::Normal},
    {18.0f, 18.0f, 2.52f, 400, FontStyle::Normal},
    {20.0f, 20.0f, 0.0f, 400, FontStyle::Normal},
}};

// Both are empty until register_primary_font runs.
std::string g_font_file;
std::string g_font_family;

}  // namespace

float border_radius_small = 8.0f;
float border_radius_medium = 12.0f;
float border_radius_large = 16.0f;
float border_width = 1.1f;

const Color& get_theme_color(ThemeColor color) { return g_colors[static_cast<size_t>(color)]; }
// Overwrites the entry in place; the translucent copies are separate entries, so changing Primary
// leaves PrimaryA5 to PrimaryA80 as they were.
void set_theme_color(ThemeColor color, const Color& value) { g_colors[static_cast<size_t>(color)] = value; }
const char* get_theme_color_name(ThemeColor color) { return kNames[static_cast<size_t>(color)]; }

// Keeps copies of both strings, and a second call replaces the first. The base style sheet text
// reads the family once, when it is first built, so the font has to be registered before that.
void register_primary_font(const std::string& font_file, const std::string& family) {
    g_font_file = font_file;
    g_font_family = family;
}
const std::string& get_primary_font_file() { return g_font_file; }
const std::string& get_primary_font_family() { return g_font_family; }

const TypographyStyle& get_typography_style(Typography preset) { return kTypography[static_cast<size_t>(preset)]; }

}  // namespace kilnui
