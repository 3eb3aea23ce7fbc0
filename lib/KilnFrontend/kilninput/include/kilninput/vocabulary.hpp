// The words the input library speaks: the 24 game inputs a player can bind, the binding record, the
// device kinds of profiles and scans, and the texts the controls page shows for each of them.
//
// Callers: the controls page and binding buttons (names, descriptions, binding texts), controls.json
// (enumerator names as keys), the pad builder, device state and binding scan (binding records).
// Threads: every table is built during static initialisation and only read afterwards, so any thread
// may call these without a lock.
// Failure: the lookups by GameInput throw std::out_of_range for a value above 23; binding texts never
// fail and show "UNKNOWN" for what they do not know.
#pragma once

#include <cstdint>
#include <string>

namespace kilninput {

// Values 0 to 23 in the order of a profile's binding rows and of the controls page.
enum class GameInput : uint32_t {
    Y_AXIS_POS,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT,  // 24: "no input" for an idle binding scan
};
constexpr uint32_t kGameInputCount = static_cast<uint32_t>(GameInput::COUNT);
// The input's row number, for indexing tables by input.
constexpr uint32_t operator+(GameInput input) { return static_cast<uint32_t>(input); }

// The source kind of a binding and what its id means.
enum class InputType : uint32_t {
    None = 0,               // empty binding
    Keyboard = 1,           // SDL scancode
    Mouse = 2,              // SDL mouse button (1 left, 2 middle, 3 right, 4 and 5 side); 30 wheel up, 31 down
    ControllerDigital = 3,  // SDL game-controller button 0 to 20
    ControllerAnalog = 4,   // SDL game-controller axis + 1, negated for the axis's negative direction
};

// The type's value as stored in an InputField.
constexpr uint32_t operator+(InputType type) { return static_cast<uint32_t>(type); }

// The wheel's pseudo-buttons; a notch reaches the bindings as one press of one of them.
constexpr int32_t kMouseWheelUp = 30;
constexpr int32_t kMouseWheelDown = 31;

// One binding, copied by value. {0, 0} is the empty binding. Where it travels as one 64-bit word,
// input_type is the low half.
struct InputField {
    uint32_t input_type = 0;  // an InputType
    int32_t input_id = 0;

    friend bool operator==(const InputField&, const InputField&) = default;
};
static_assert(sizeof(InputField) == 8);

// Device kind of a profile or of a binding scan; None where a kind is optional.
enum class InputDevice : uint32_t {
    Controller = 0,
    Keyboard = 1,  // keyboard profiles also hold mouse bindings
    None = 2,
};

// Display name and description (empty except for the menu inputs) of an input.
const std::string& get_input_name(GameInput input);
const std::string& get_input_description(GameInput input);
// The enumerator's own name ("Y_AXIS_POS"), the key of the input in controls.json.
const std::string& get_input_enum_name(GameInput input);
// Hidden inputs are left off the controls page; none is hidden in this program.
bool is_input_hidden(GameInput input);
// False only for TOGGLE_MENU and ACCEPT_MENU, which must stay reachable.
bool can_unbind_input(GameInput input);
// True for the six inputs of the program's own menus (18 to 23).
bool is_menu_input(GameInput input);
// The text shown for a binding, mostly single glyphs of the UI's prompt font, UTF-8.
std::string get_binding_display_name(const InputField& field);

}  // namespace kilninput
