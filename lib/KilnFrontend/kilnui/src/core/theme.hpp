// The UI's shared look: the theme colours, the border metrics, the primary font and the eight text
// presets.
//
// Callers: every widget and the style sheets (through the colour parser, which copies the table when the
// UI starts). Threads: the host writes the table and the font once on the main thread before the UI
// starts; afterwards it is only read (present thread), so nothing locks it. An out-of-range ThemeColor or
// Typography is a caller's fault; the tables are indexed without a check.
#pragma once

#include <cstdint>
#include <string>

namespace kilnui {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color&) const = default;
};

// A base colour, its light (L) and dark (D) variants and translucent copies: A5 alpha 13, A20 51, A30 77,
// A50 128, A80 204.
enum class ThemeColor : uint32_t {
    Background1,
    Background2,
    Background3,
    BGOverlay,
    ModalOverlay,
    BGShadow,
    BGShadow2,
    Text,
    TextActive,
    TextDim,
    TextInactive,
    TextA5,
    TextA20,
    TextA30,
    TextA50,
    TextA80,
    Primary,
    PrimaryL,
    PrimaryD,
    PrimaryA5,
    PrimaryA20,
    PrimaryA30,
    PrimaryA50,
    PrimaryA80,
    Secondary,
    SecondaryL,
    SecondaryD,
    SecondaryA5,
    SecondaryA20,
    SecondaryA30,
    SecondaryA50,
    SecondaryA80,
    Warning,
    WarningL,
    WarningD,
    WarningA5,
    WarningA20,
    WarningA30,
    WarningA50,
    WarningA80,
    Danger,
    DangerL,
    DangerD,
    DangerA5,
    DangerA20,
    DangerA30,
    DangerA50,
    DangerA80,
    Success,
    SuccessL,
    SuccessD,
    SuccessA5,
    SuccessA20,
    SuccessA30,
    SuccessA50,
    SuccessA80,
    Border,
    BorderSoft,
    BorderHard,
    BorderSolid,
    Elevated,
    ElevatedSoft,
    ElevatedBorder,
    ElevatedBorderHard,
    Transparent,
    A,
    AL,
    AD,
    AA5,
    AA20,
    AA30,
    AA50,
    AA80,
    White,
    WhiteA5,
    WhiteA20,
    WhiteA30,
    WhiteA50,
    WhiteA80,
    BW05,
    BW10,
    BW25,
    BW50,
    BW75,
    BW90,
    Player1,
    Player2,
    Player3,
    Player4,
    Player5,
    Player6,
    Player7,
    Player8,
    Count
};
constexpr uint32_t kThemeColorCount = static_cast<uint32_t>(ThemeColor::Count);

const Color& get_theme_color(ThemeColor color);
void set_theme_color(ThemeColor color, const Color& value);
const char* get_theme_color_name(ThemeColor color);

// Border metrics in dp shared by prompts, modals, buttons and rows.
extern float border_radius_small;
extern float border_radius_medium;
extern float border_radius_large;
extern float border_width;

void register_primary_font(const std::string& font_file, const std::string& family);
const std::string& get_primary_font_file();
const std::string& get_primary_font_family();

enum class FontStyle : uint32_t { Normal = 0, Italic = 1 };

// The eight text presets, numbered 0 to 7 (sizes in dp).
enum class Typography : uint32_t { Display = 0, Heading1, Heading2, Heading3, Heading4, Label, LabelSmall, Body };
struct TypographyStyle {
    float font_size;
    float line_height;
    float letter_spacing;
    uint16_t font_weight;
    FontStyle font_style;
};
const TypographyStyle& get_typography_style(Typography preset);

}  // namespace kilnui
