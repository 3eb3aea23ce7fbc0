/*
 * Pins down the texts and rules of the input vocabulary through its public functions alone,
 * without SDL or a fixture. The lookups are checked at their ends and one past them, the yes-or-no
 * rules over every input, and the binding texts through a table of cases that includes ids just
 * outside each range.
 */
#include "kilninput/vocabulary.hpp"

#include <cctype>
#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace kilninput {
namespace {

// Builds a binding from an enumerator; the unary plus turns it into the plain number that
// InputField stores.
InputField field(InputType type, int32_t id) { return {+type, id}; }

TEST(InputVocabulary, NamesAndDescriptionsFollowTheInputs) {
    EXPECT_EQ(get_input_name(GameInput::TAB_RIGHT_MENU), "Tab Right (Menu)");
    EXPECT_EQ(get_input_name(GameInput::DPAD_LEFT), "D-Pad Left");
    EXPECT_EQ(get_input_enum_name(GameInput::X_AXIS_NEG), "X_AXIS_NEG");
    EXPECT_EQ(get_input_enum_name(GameInput::TAB_RIGHT_MENU), "TAB_RIGHT_MENU");
    EXPECT_EQ(get_input_description(GameInput::A), "");
    EXPECT_EQ(get_input_description(GameInput::BACK_MENU),
              "In the menus, returns to the header or backs out to a previous menu.");
}

// The Controls tab shows these to the user, who knows the program's menus, not the runtime's name.
TEST(InputVocabulary, NoDescriptionNamesTheRuntimeInsideTheProgram) {
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        // Copied because the lookup returns a reference to a constant string, and the text is
        // lowered in place to find the word in any case.
        std::string text(get_input_description(static_cast<GameInput>(i)));
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold for bytes above 0x7F, hence the cast to unsigned char.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(text.find("kiln"), std::string::npos) << get_input_name(static_cast<GameInput>(i));
    }
}

TEST(InputVocabulary, LookupsPastTheLastInputThrowTheArrayMessage) {
    // The inputs run from 0 to 23, so 24 is the first value the range check has to reject.
    const auto past = static_cast<GameInput>(24);
    for (const auto& lookup : {get_input_name, get_input_description, get_input_enum_name}) {
        try {
            lookup(past);
            // Reached only when the lookup returned normally. An exception of another type passes
            // the handler and fails the test through GoogleTest.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
        }
    }
}

TEST(InputVocabulary, OnlyTheMenuInputsAreMenuInputsAndOnlyTwoMustStayBound) {
    // The bound is inclusive on purpose: 24 lies past the last input, and these three functions
    // must answer for it without throwing. It is no menu input, may be unbound and is not hidden.
    for (uint32_t i = 0; i <= kGameInputCount; ++i) {
        const auto input = static_cast<GameInput>(i);
        EXPECT_EQ(is_menu_input(input), i >= 18 && i <= 23) << i;
        EXPECT_EQ(can_unbind_input(input), i != 18 && i != 19) << i;
        EXPECT_FALSE(is_input_hidden(input)) << i;
    }
}

TEST(InputVocabulary, BindingTexts) {
    struct Case {
        const char* name;
        InputField binding;
        std::string text;
    };
    // Expected glyphs follow from offsets: F12 has scancode 69, which is 58 + 11, so its circled
    // number is U+2460 + 11 = U+246B. Most ranges are probed on both sides of an edge, such as
    // button 20 with a glyph and 21 without.
    const Case cases[] = {
        {"empty", field(InputType::None, 0), ""},
        {"letter W", field(InputType::Keyboard, 26), "\uFF37"},
        {"digit 0 after 9", field(InputType::Keyboard, 39), "\uFF10"},
        {"F12 circled", field(InputType::Keyboard, 69), "\u246B"},
        {"F13 plain", field(InputType::Keyboard, 104), "F13"},
        {"left shift", field(InputType::Keyboard, 225), "\uE000"},
        {"right shift", field(InputType::Keyboard, 229), "\uE001"},
        {"left control unknown", field(InputType::Keyboard, 224), "UNKNOWN"},
        {"negative scancode", field(InputType::Keyboard, -1), "UNKNOWN"},
        {"mouse side button", field(InputType::Mouse, 4), "\u278D"},
        {"wheel down", field(InputType::Mouse, 31), "\u27F1"},
        {"mouse 6 in words", field(InputType::Mouse, 6), "Mouse 6"},
        {"mouse 0 in words", field(InputType::Mouse, 0), "Mouse 0"},
        {"button A", field(InputType::ControllerDigital, 0), "\u21A7"},
        {"touchpad", field(InputType::ControllerDigital, 20), "\u21E7"},
        {"button 21 unknown", field(InputType::ControllerDigital, 21), "UNKNOWN"},
        {"button -1 unknown", field(InputType::ControllerDigital, -1), "UNKNOWN"},
        {"left stick up", field(InputType::ControllerAnalog, -2), "\u21BE"},
        {"left stick down", field(InputType::ControllerAnalog, 2), "\u21C2"},
        {"right trigger", field(InputType::ControllerAnalog, 6), "\u2197"},
        {"axis 0 unknown", field(InputType::ControllerAnalog, 0), "UNKNOWN"},
        {"axis 7 unknown", field(InputType::ControllerAnalog, 7), "UNKNOWN"},
        {"most negative axis does not overflow", field(InputType::ControllerAnalog, INT32_MIN), "UNKNOWN"},
        {"unknown type", InputField{5, 1}, "UNKNOWN"},
    };
    // The case's name is added to a failure, since the loop reports the same source line for every
    // case.
    for (const Case& c : cases) EXPECT_EQ(get_binding_display_name(c.binding), c.text) << c.name;
}

}  // namespace
}  // namespace kilninput
