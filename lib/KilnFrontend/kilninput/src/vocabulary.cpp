/*
 * Turns input numbers and stored bindings into text for the user. Three constant tables, indexed
 * by the value of GameInput, give an input's name, description and enum name, and one range check
 * guards them all. A binding goes another way: its type picks a lookup for keys, mouse, buttons or
 * axes, which returns a glyph of the prompt font as UTF-8, plain text, or UNKNOWN. The tables are
 * built at start-up and only read afterwards.
 */
#include "kilninput/vocabulary.hpp"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

namespace kilninput {
namespace {

using Names = std::array<std::string, kGameInputCount>;

// The position is the numeric value of GameInput, so this table and the two below must keep the
// enum's order. A missing entry would not fail to compile: the array would end in an empty string
// and the names after the gap would shift by one.
const Names kInputNames = {
    "Up",
    "Down",
    "Left",
    "Right",
    "A",
    "B",
    "Z",
    "L",
    "R",
    "Start",
    "C Up",
    "C Down",
    "C Left",
    "C Right",
    "D-Pad Up",
    "D-Pad Down",
    "D-Pad Left",
    "D-Pad Right",
    "Toggle Menu",
    "Accept (Menu)",
    "Back (Menu)",
    "Apply (Menu)",
    "Tab Left (Menu)",
    "Tab Right (Menu)",
};

// The 18 empty entries hold the places of the game inputs, so that the first text lands on index
// 18, Toggle Menu.
const Names kInputDescriptions = {
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Open or close this configuration menu from in game.",
    "In the menus, performs the action for the currently highlighted item. Like pressing a button, or "
    "toggling a switch.",
    "In the menus, returns to the header or backs out to a previous menu.",
    "In the menus, if changes are made to a configuration that requires applying your settings, this will "
    "apply the current changes.",
    "In the menus, switches the active tab to the one on the left of the current tab.",
    "In the menus, switches the active tab to the one on the right of the current tab.",
};

const Names kInputEnumNames = {
    "Y_AXIS_POS",
    "Y_AXIS_NEG",
    "X_AXIS_NEG",
    "X_AXIS_POS",
    "A",
    "B",
    "Z",
    "L",
    "R",
    "START",
    "C_UP",
    "C_DOWN",
    "C_LEFT",
    "C_RIGHT",
    "DPAD_UP",
    "DPAD_DOWN",
    "DPAD_LEFT",
    "DPAD_RIGHT",
    "TOGGLE_MENU",
    "ACCEPT_MENU",
    "BACK_MENU",
    "APPLY_MENU",
    "TAB_LEFT_MENU",
    "TAB_RIGHT_MENU",
};

// Empty, so is_input_hidden() answers false for every input; a value added here hides that input.
const std::unordered_set<uint32_t> kHiddenInputs;

// UTF-8 of one code point.
std::string utf8(char32_t c) {
    // The lead byte carries the length and the top bits, each following byte six more bits. U+FF21
    // takes the three-byte branch: 0xE0 | 0xF gives EF, then BC and A1.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Scancode -> glyph of the prompt font (or plain text where the font has none).
std::unordered_map<uint32_t, std::string> build_key_names() {
    std::unordered_map<uint32_t, std::string> names;
    // Scancodes 4 to 29 are the letters in alphabetical order: 26 is 4 + 22, which gives U+FF37,
    // the fullwidth W.
    for (uint32_t i = 0; i < 26; ++i) names[4 + i] = utf8(U'\uFF21' + i);  // fullwidth A to Z
    for (uint32_t i = 0; i < 9; ++i) names[30 + i] = utf8(U'\uFF11' + i);  // fullwidth 1 to 9
    // Set apart from the loop because the 0 key follows 9 in scancodes (38, then 39), while its
    // character comes before 1.
    names[39] = utf8(U'\uFF10');
    for (uint32_t i = 0; i < 12; ++i) names[58 + i] = utf8(U'\u2460' + i);  // circled 1 to 12 for F1 to F12
    // F13 to F24 start at scancode 104, not after F12 at 69, and are spelled out as text.
    for (uint32_t i = 0; i < 12; ++i) names[104 + i] = fmt::format("F{}", 13 + i);
    const std::pair<uint32_t, char32_t> glyphs[] = {
        {79, U'\u23F5'}, {80, U'\u23F4'}, {81, U'\u23F7'}, {82, U'\u23F6'}, {40, U'\u242E'},
        {41, U'\u242F'}, {42, U'\u242D'}, {43, U'\u242B'}, {44, U'\u243A'}, {57, U'\u242C'},
        {70, U'\u2430'}, {71, U'\u2431'}, {72, U'\u2432'}, {73, U'\u2434'}, {74, U'\u2435'},
        {75, U'\u2436'}, {76, U'\u2437'}, {77, U'\u2438'}, {78, U'\u2439'}, {83, U'\u2433'},
    };
    for (const auto& [scancode, glyph] : glyphs) names[scancode] = utf8(glyph);
    // Each Shift key has a cap of its own, its side on it: a letter beside a shared cap is no glyph of
    // the prompt font and showed as a stray letter.
    names[225] = utf8(U'\uE000');
    names[229] = utf8(U'\uE001');
    return names;
}

const std::unordered_map<uint32_t, std::string> kKeyNames = build_key_names();

constexpr std::string_view kUnknown = "UNKNOWN";

// The message matches the one the controls page has always reported for a bad index.
const std::string& checked(const Names& names, GameInput input) {
    // As an unsigned number a negative value becomes a very large one, so the single comparison
    // below rejects both ends of the range.
    const auto index = static_cast<uint32_t>(input);
    if (index >= kGameInputCount) throw std::out_of_range("invalid array<T, N> subscript");
    return names[index];
}

std::string mouse_name(int32_t id) {
    switch (id) {
        case 1:
            return utf8(U'\u27F5');
        case 2:
            return utf8(U'\u27F7');
        case 3:
            return utf8(U'\u27F6');
        case 4:
            return utf8(U'\u278D');
        case 5:
            return utf8(U'\u278E');
        case kMouseWheelUp:
            return utf8(U'\u27F0');
        case kMouseWheelDown:
            return utf8(U'\u27F1');
        default:
            // Unlike buttons and axes, an unlisted mouse id is never UNKNOWN: 6 gives "Mouse 6"
            // and 0 gives "Mouse 0".
            return "Mouse " + std::to_string(id);
    }
}

std::string button_name(int32_t id) {
    constexpr char32_t kButtons[] = {
        U'\u21A7', U'\u21A6', U'\u21A4', U'\u21A5', U'\u21FA', U'\u21F9', U'\u21FB',
        U'\u21BA', U'\u21BB', U'\u2198', U'\u2199', U'\u219F', U'\u21A1', U'\u219E',
        U'\u21A0', U'\u21E5', U'\u2276', U'\u2277', U'\u2278', U'\u2279', U'\u21E7',
    };
    // The table has 21 entries, so ids 0 to 20 have a glyph. The size is cast to a signed type to
    // keep the comparison with a signed id from converting it.
    if (id < 0 || id >= static_cast<int32_t>(std::size(kButtons))) return std::string(kUnknown);
    return utf8(kButtons[id]);
}

std::string axis_name(int32_t id) {
    // {positive, negative} direction of axis |id|; a positive stick Y is the stick pushed down.
    constexpr std::pair<char32_t, char32_t> kAxes[] = {
        {U'\u21C0', U'\u21BC'}, {U'\u21C2', U'\u21BE'}, {U'\u21C1', U'\u21BD'},
        {U'\u21C3', U'\u21BF'}, {U'\u2196', U'\u21DC'}, {U'\u2197', U'\u21DD'},
    };
    // In 64 bits: the magnitude of the most negative id does not fit an int32.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(id));
    // Axis ids count from 1 because the sign holds the direction, and 0 could not carry one. For
    // -2 the magnitude is 2, so kAxes[1] is taken and its negative half, U+21BE, returned.
    if (magnitude < 1 || magnitude > 6) return std::string(kUnknown);
    const auto& [positive, negative] = kAxes[magnitude - 1];
    return utf8(id > 0 ? positive : negative);
}

}  // namespace

const std::string& get_input_name(GameInput input) { return checked(kInputNames, input); }
const std::string& get_input_description(GameInput input) { return checked(kInputDescriptions, input); }
const std::string& get_input_enum_name(GameInput input) { return checked(kInputEnumNames, input); }

bool is_input_hidden(GameInput input) { return kHiddenInputs.contains(static_cast<uint32_t>(input)); }

// Has no range check: a value past the last input answers true, where the name lookups above
// throw.
bool can_unbind_input(GameInput input) { return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU; }

bool is_menu_input(GameInput input) {
    const auto index = static_cast<uint32_t>(input);
    // Relies on the menu inputs standing together at the end of the enum, 18 to 23. An input
    // appended after them would count as a menu input too.
    return index >= static_cast<uint32_t>(GameInput::TOGGLE_MENU) && index < kGameInputCount;
}

std::string get_binding_display_name(const InputField& field) {
    // The type is stored as a plain number, so it may match no enumerator; such a value falls
    // through the switch to UNKNOWN at the end.
    switch (static_cast<InputType>(field.input_type)) {
        case InputType::None:
            return {};
        case InputType::Keyboard: {
            // A negative id turns into a large unsigned key that the map does not hold, and so
            // ends as UNKNOWN. find() is used because the map is constant and must not gain
            // entries.
            const auto it = kKeyNames.find(static_cast<uint32_t>(field.input_id));
            return it == kKeyNames.end() ? std::string(kUnknown) : it->second;
        }
        case InputType::Mouse:
            return mouse_name(field.input_id);
        case InputType::ControllerDigital:
            return button_name(field.input_id);
        case InputType::ControllerAnalog:
            return axis_name(field.input_id);
    }
    return std::string(kUnknown);
}

}  // namespace kilninput
