/*
 * Checks the SDL layer in three ways: a table of key codes goes through convert_sdl_key,
 * hand-filled SDL events go through process_sdl_input_event into a real engine context, and the
 * system interface runs against SDL itself. The event tests open no window, because a recording
 * render interface stands in for the renderer and a Recorder listener notes what the engine
 * dispatched. The context is updated before input is sent, so that the elements are laid out when
 * the pointer looks for them.
 */
#include "renderer/sdl_system_interface.hpp"

#include <uiengine_testing.h>
#include <utility>

#include <gtest/gtest.h>
#include <uiengine/core.h>
#include <uiengine/document.h>

namespace kilnui {
namespace {

using namespace uiengine;

// One row of the key table; name becomes the end of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct KeyCase {
    const char* name;
    SDL_Keycode sdl;
    KeyIdentifier expected;
};

// Several rows sit at the ends of the ranges in convert_sdl_key or just past them: F15 is still
// translated, F16 is not. 34 and 39 are the character codes of the double quote and the
// apostrophe.
const KeyCase kKeys[] = {
    {"LetterA", SDLK_a, KI_A},
    {"LetterZ", SDLK_z, KI_Z},
    {"Digit9", SDLK_9, KI_9},
    {"F1", SDLK_F1, KI_F1},
    {"F13", SDLK_F13, KI_F13},
    {"F15", SDLK_F15, KI_F15},
    {"F16IsUnknown", SDLK_F16, KI_UNKNOWN},
    {"Keypad0", SDLK_KP_0, KI_NUMPAD0},
    {"Keypad9", SDLK_KP_9, KI_NUMPAD9},
    {"QuoteDblIsOem7", 34, KI_OEM_7},
    {"ApostropheIsUnknown", 39, KI_UNKNOWN},
    {"PlusIsOemPlus", SDLK_PLUS, KI_OEM_PLUS},
    {"EqualsIsUnknown", SDLK_EQUALS, KI_UNKNOWN},
    {"Return", SDLK_RETURN, KI_RETURN},
    {"KeypadEnter", SDLK_KP_ENTER, KI_NUMPADENTER},
    {"KeypadEquals", SDLK_KP_EQUALS, KI_OEM_NEC_EQUAL},
    {"PageUp", SDLK_PAGEUP, KI_PRIOR},
    {"LeftAlt", SDLK_LALT, KI_LMENU},
    {"RightGui", SDLK_RGUI, KI_RMETA},
    {"MediaKeyIsUnknown", SDLK_AUDIOPLAY, KI_UNKNOWN},
};

class SdlKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeys, Translate) { EXPECT_EQ(convert_sdl_key(GetParam().sdl), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, SdlKeys, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST(SdlMouseButtons, RightIsOneAndExtraButtonsAreThree) {
    EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_X1), 3);
    EXPECT_EQ(convert_sdl_mouse_button(SDL_BUTTON_X2), 3);
}

// Keeps the order of the event types and the last parameters. The fallbacks 99.0f and "?" differ
// from the expected values, so an event without its parameter fails the test rather than passing
// by chance.
struct Recorder : EventListener {
    void process_event(Event& event) override {
        types.push_back(event.type());
        if (event.type() == "mousescroll") wheel_y = event.get_parameter<float>("wheel_delta_y", 99.0f);
        if (event.type() == "textinput") text = event.get_parameter<std::string>("text", "?");
    }
    std::vector<std::string> types;
    float wheel_y = 0.0f;
    std::string text;
};

TEST(SdlEvents, ReturnSendsAKeyAndANewlineAndTheWheelIsInverted) {
    uiengine::testing::RecordingRenderInterface render;
    Core core(&render, nullptr);
    Context* context = core.create_context("main", {200, 200});
    ElementDocument* document = context->create_document();
    document->set_property("width", "100%");
    document->set_property("height", "100%");
    document->show();
    Recorder recorder;
    // The listener sits on the document while the focus is on a child, so the key events arrive by
    // bubbling.
    for (const char* type : {"keydown", "textinput", "mousescroll"}) document->add_event_listener(type, &recorder);
    ElementPtr field = document->create_element("div");
    field->set_property("focus", "auto");
    Element* focused = document->append_child(std::move(field));
    context->update();
    ASSERT_TRUE(focused->focus());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    EXPECT_TRUE(process_sdl_input_event(context, e)) << "nothing consumed it";
    EXPECT_EQ(recorder.types, (std::vector<std::string>{"keydown", "textinput"}));
    EXPECT_EQ(recorder.text, "\n");
    // The wheel acts on what lies under the pointer, so the pointer is first put inside the
    // document.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 10;
    move.motion.y = 10;
    process_sdl_input_event(context, move);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    process_sdl_input_event(context, wheel);
    EXPECT_EQ(recorder.wheel_y, -1.0f);
    SDL_Event other{};
    other.type = SDL_JOYDEVICEADDED;
    EXPECT_TRUE(process_sdl_input_event(context, other));
}

// The UI turns away motions it does not count (a keyboard user's small nudges), so a press may come
// where the engine's pointer never went: it must land where the button was pressed.
TEST(SdlEvents, AButtonActsWhereItWasPressedEvenWithoutAMotionThere) {
    uiengine::testing::RecordingRenderInterface render;
    Core core(&render, nullptr);
    Context* context = core.create_context("main", {200, 200});
    ElementDocument* document = context->create_document();
    document->show();
    Recorder left_clicks, right_clicks;
    // Places a 100 by 100 box at the given left edge: the first covers x from 0 to 100, the second
    // from 100 to 200, so x 50 and x 150 tell them apart.
    auto add_box = [&](const char* left, Recorder* clicks) {
        ElementPtr box = document->create_element("div");
        for (auto [name, value] : {std::pair{"position", "absolute"},
                                   {"top", "0px"},
                                   {"left", left},
                                   {"width", "100px"},
                                   {"height", "100px"}})
            box->set_property(name, value);
        box->add_event_listener("click", clicks);
        document->append_child(std::move(box));
    };
    add_box("0px", &left_clicks);
    add_box("100px", &right_clicks);
    context->update();
    // Leaves the engine's pointer in the left box; the press that follows comes at x 150 with no
    // motion between.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 50;
    move.motion.y = 50;
    process_sdl_input_event(context, move);
    // A click needs the press and the release on the same element, so both carry the same place.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event press{};
        press.type = type;
        press.button.button = SDL_BUTTON_LEFT;
        press.button.x = 150;
        press.button.y = 50;
        process_sdl_input_event(context, press);
    }
    EXPECT_TRUE(left_clicks.types.empty());
    EXPECT_EQ(right_clicks.types, (std::vector<std::string>{"click"}));
}

TEST(SdlSystemInterface, ClockStartsAtZeroAndCursorsFollowTheirNames) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner block ends the interface, and with it frees the cursors, while SDL's video
        // subsystem is still up.
        SystemInterface_SDL system;
        EXPECT_LT(system.elapsed_time(), 0.5);
        system.set_mouse_cursor("rmlui-scroll-up");
        EXPECT_EQ(system.current_cursor(), system.cursor_for_testing(1)) << "scrolling shows the move cursor";
        system.set_mouse_cursor("pointer");
        EXPECT_EQ(system.current_cursor(), system.cursor_for_testing(2));
        // No branch matches the capital P, so the earlier choice has to stand.
        system.set_mouse_cursor("Pointer");
        EXPECT_EQ(system.current_cursor(), system.cursor_for_testing(2)) << "names are case-sensitive";
        system.set_clipboard_text("copied");
        std::string text;
        system.get_clipboard_text(text);
        EXPECT_EQ(text, "copied");
    }
    SDL_Quit();
}

}  // namespace
}  // namespace kilnui
