/*
 * Turns colour text into RGBA bytes by one of three routes: hex digits after '#', a component list
 * for anything starting with "rgb", and a lookup in a shared name table for the rest.
 * install_color_parser_hack fills that table and hooks the parser into the engine; until it has
 * run, hex and rgb forms parse but names are refused. The inline colour element does not go
 * through the parser: it maps an attribute name straight to a theme colour.
 */
#include "renderer/color_parser.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/element.hpp"
#include "core/theme.hpp"

namespace kilnui {
namespace {

// The table belongs to the process and not to a Core, so names stay known after the core they were
// installed with is gone. Keys must be lower case, because parse_color lowers the text before
// looking it up.
std::unordered_map<std::string, uiengine::Colourb>& named_colors() {
    static std::unordered_map<std::string, uiengine::Colourb> table;
    return table;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Brings each form to eight digits first, then reads them in pairs. The sizes count the '#':
// "#ABC" has size 4, becomes "AABBCCff" and gives 170, 187, 204, 255. Nothing is written to out
// until all digits have proved valid.
bool parse_hex(std::string_view value, uiengine::Colourb& out) {
    std::string digits;
    switch (value.size()) {
        case 4:
        case 5:
            for (char c : value.substr(1)) digits += {c, c};
            if (value.size() == 4) digits += "ff";
            break;
        case 7:
            digits = std::string(value.substr(1)) + "ff";
            break;
        case 9:
            digits = value.substr(1);
            break;
        default:
            return false;
    }
    uint8_t channels[4];
    for (int i = 0; i < 4; ++i) {
        const int high = hex_digit(digits[2 * i]), low = hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        channels[i] = static_cast<uint8_t>(high * 16 + low);
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

std::string trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

uint8_t clamp_channel(long v) { return static_cast<uint8_t>(std::clamp(v, 0L, 255L)); }

// Any size and NaN clamp into 0..255 before the value becomes an integer (truncating, as the cast
// did): a sheet may carry any number.
uint8_t clamp_channel(double v) {
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0
    // and never reaches the cast.
    if (!(v > 0.0)) return 0;
    return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// An integer channel as atoi reads it ("12.7" is 12), but saturating instead of overflowing.
long integer_channel(const std::string& item) { return std::strtol(item.c_str(), nullptr, 10); }

// The item must not be empty, as its last character is cut off. The product has to stay in float:
// 2.55f lies slightly below 2.55, and float rounding brings 100% to exactly 255, while a double
// product would stay below it and truncate to 254.
double percent_channel(const std::string& item) {
    return static_cast<float>(std::atof(item.substr(0, item.size() - 1).c_str())) * 2.55f;
}

bool parse_rgb(std::string_view value, uiengine::Colourb& out) {
    const size_t open = value.find('(');
    if (open == std::string_view::npos) return false;
    const size_t close = value.rfind(')');
    // Without a closing parenthesis after the opening one, the rest of the text is taken as the
    // list.
    std::string_view inner = value.substr(
        open + 1, close == std::string_view::npos || close < open ? std::string_view::npos : close - open - 1);
    std::vector<std::string> items;
    size_t begin = 0;
    for (;;) {
        // Empty items are kept and counted, so "rgb(1,,3)" has three items and its middle channel
        // reads as 0, while "rgb()" has one item and is refused.
        const size_t comma = inner.find(',', begin);
        items.push_back(
            trim(inner.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin)));
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    const bool has_alpha = value.size() > 3 && value[3] == 'a';
    if (items.size() != (has_alpha ? 4u : 3u)) return false;
    if (!has_alpha) items.push_back("255");
    uint8_t channels[4];
    for (int i = 0; i < 3; ++i) {
        const std::string& item = items[static_cast<size_t>(i)];
        channels[i] = !item.empty() && item.back() == '%' ? clamp_channel(percent_channel(item))
                                                          : clamp_channel(integer_channel(item));
    }
    const std::string& alpha = items[3];
    // Unlike the other channels, a plain alpha is a fraction: 0.5 gives 127.5, which truncates to
    // 127, the same as 50%.
    if (!alpha.empty() && alpha.back() == '%')
        channels[3] = clamp_channel(percent_channel(alpha));
    else
        channels[3] = clamp_channel(std::atof(alpha.c_str()) * 255.0);
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

struct ColorAttribute {
    const char* name;
    ThemeColor color;
};
constexpr ColorAttribute kAttributes[] = {
    {"primary", ThemeColor::Primary}, {"secondary", ThemeColor::Secondary}, {"warning", ThemeColor::Warning},
    {"danger", ThemeColor::Danger},   {"success", ThemeColor::Success},
};

}  // namespace

bool parse_color(std::string_view value, uiengine::Colourb& out) {
    if (value.empty()) return false;
    if (value.front() == '#') return parse_hex(value, out);
    if (value.substr(0, 3) == "rgb") return parse_rgb(value, out);
    // Only ASCII letters are lowered, independent of the locale. Blanks are not trimmed here, so a
    // name must match exactly apart from its case.
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    auto it = named_colors().find(lower);
    if (it == named_colors().end()) return false;
    out = it->second;
    return true;
}

void install_color_parser_hack(uiengine::Core& core) {
    auto& table = named_colors();
    table = {
        {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},     {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},      {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},       {"purple", {128, 0, 128, 255}},
        {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},          {"lime", {0, 255, 0, 255}},
        {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},       {"navy", {0, 0, 128, 255}},
        {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},         {"aqua", {0, 255, 255, 255}},
        {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
    };
    // Runs after the fixed names are in place, so a theme colour replaces a basic one of the same
    // name.
    for (uint32_t i = 0; i < kThemeColorCount; ++i) {
        const auto c = static_cast<ThemeColor>(i);
        std::string name = get_theme_color_name(c);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
        const Color& v = get_theme_color(c);
        table[name] = {v.r, v.g, v.b, v.a};
    }
    core.style_specification().colours().set_custom_parser(
        [](std::string_view text, uiengine::Colourb& out) { return parse_color(text, out); });
}

void register_color_element(uiengine::Core& core) {
    core.register_element_instancer("kiln-color",
                                    [](const std::string& tag) { return std::make_unique<ElementColor>(tag); });
}

ElementColor::ElementColor(std::string tag) : uiengine::Element(std::move(tag)) {
    set_property(uiengine::PropertyId::Display, uiengine::Property::keyword(uiengine::kw::DisplayInline));
}

// Only the attribute's name matters, not its value. Names outside kAttributes change no colour,
// which leaves the element with the one it inherits.
void ElementColor::on_attribute_change(const std::string& name) {
    uiengine::Element::on_attribute_change(name);
    for (const ColorAttribute& a : kAttributes) {
        if (name != a.name) continue;
        kilnui::Element wrapper(ResourceId{}, this);
        wrapper.set_color(a.color, -1);
    }
}

}  // namespace kilnui
