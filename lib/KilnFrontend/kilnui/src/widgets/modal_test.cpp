/*
 * Drives plain and tabbed modals through real contexts and input profiles, checking the hints bar,
 * tab switching and page building. The fixture starts each test in single-player mode with the
 * menu bindings it covers cleared, so hints come from keys the test binds itself. Actions are sent
 * straight to the modal, and process_updates() stands for a UI update, which lets tests look at
 * the state before and after a page is built.
 */
#include "widgets/modal.hpp"

#include <string>
#include <vector>

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <kilninput/input_testing.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>

#include "kilnui_fixture.hpp"
#include "widgets/config_page.hpp"

namespace kilnui {
namespace {

using kilninput::GameInput;
using kilninput::InputField;

InputField key(int scancode) { return {static_cast<uint32_t>(kilninput::InputType::Keyboard), scancode}; }

class ModalTest : public testing::UiTest {
protected:
    // The order matters: the reset comes before the built-in profiles are registered, and the
    // keyboard profile index is read after that. Inputs 18 to 23 are then cleared in both slots,
    // so default bindings cannot add hints.
    void SetUp() override {
        UiTest::SetUp();
        kilninput::input_testing::reset_all();
        kilninput::register_builtin_profiles();
        kilninput::set_single_player_mode(true);
        keyboard_ = kilninput::get_sp_keyboard_profile_index();
        for (int input = 18; input <= 23; ++input)
            for (uint32_t slot = 0; slot < 2; ++slot)
                kilninput::set_input_binding(keyboard_, static_cast<GameInput>(input), slot, InputField{});
    }
    void TearDown() override {
        // Tests leave their modal's context open for convenience, so it is closed here before the
        // base fixture shuts down.
        try_close_current_context();
        kilninput::input_testing::reset_all();
        UiTest::TearDown();
    }
    void bind(int input, int scancode, uint32_t slot = 0) {
        kilninput::set_input_binding(keyboard_, static_cast<GameInput>(input), slot, key(scancode));
    }
    // The labels of the hints bar's entries, in order.
    static std::vector<std::string> hint_labels(Modal* modal) {
        std::vector<std::string> out;
        // Runs pending updates first, so that an open modal can refresh its bar before the labels
        // are read.
        modal->get_context().process_updates();
        for (Element* span : modal->get_hints_bar()->get_children())
            out.push_back(span->get_children()[0]->get_base()->inner_text());
        return out;
    }
    // Returns with the modal's context still open and no tab current. Pages add no elements; they
    // just log their id to `built`, which may be null but otherwise has to outlive the modal.
    TabbedModal* make_tabbed(std::vector<std::string>* built = nullptr) {
        TabbedModal* modal = TabbedModal::create(ModalType::Default);
        modal->get_context().open();
        for (const char* id : {"a", "b", "c"}) {
            modal->add_tab(id, id, [built, id](ContextId, Element*) {
                if (built) built->push_back(id);
            });
        }
        return modal;
    }
    // Calls process_event() directly, so neither key bindings nor focus affect the outcome.
    static void action(Modal* modal, MenuAction a) {
        modal->process_event({EventType::MenuAction, EventMenuAction{a}});
    }

    int keyboard_ = -1;
};

TEST_F(ModalTest, HintsInOrderWithReservedKeysHidden) {
    bind(18, SDL_SCANCODE_TAB);        // Toggle
    bind(20, SDL_SCANCODE_BACKSPACE);  // Back
    bind(22, SDL_SCANCODE_Q);          // TabLeft
    bind(23, SDL_SCANCODE_F15);        // TabRight: only on a reserved menu key
    bind(23, SDL_SCANCODE_E, 1);
    TabbedModal* modal = make_tabbed();
    modal->render_action_hints();
    EXPECT_EQ(hint_labels(modal), (std::vector<std::string>{"Back:", "Close:", "Previous Tab:", "Next Tab:"}));
    // Two children: the label and the glyph for E.
    EXPECT_EQ(modal->get_hints_bar()->get_children()[3]->get_children().size(), 2u) << "the F15 binding is hidden";

    // F16 replaces E in slot 1, so both slots now hold reserved keys and the whole entry
    // disappears. The explicit redraw is needed because the profile has not changed.
    bind(23, SDL_SCANCODE_F16, 1);
    modal->render_action_hints();
    EXPECT_EQ(hint_labels(modal), (std::vector<std::string>{"Back:", "Close:", "Previous Tab:"}));
}

// Backspace is bound to Back, but a plain modal has no Back handler, so the binding alone produces
// no hint.
TEST_F(ModalTest, PlainModalShowsOnlyClose) {
    bind(18, SDL_SCANCODE_TAB);
    bind(20, SDL_SCANCODE_BACKSPACE);
    Modal* modal = Modal::create(ModalType::Default);
    modal->get_context().open();
    EXPECT_EQ(hint_labels(modal), std::vector<std::string>{"Close:"});
}

// With no device assigned the source is {2, -1}, which empties the bar even though a key is bound
// to Toggle.
TEST_F(ModalTest, MultiplayerWithoutADeviceShowsNoHints) {
    bind(18, SDL_SCANCODE_TAB);
    kilninput::set_single_player_mode(false);
    Modal* modal = Modal::create(ModalType::Default);
    modal->get_context().open();
    EXPECT_TRUE(hint_labels(modal).empty());
}

TEST_F(ModalTest, AssigningADeviceShowsTheBarAtTheNextUpdate) {
    kilninput::set_single_player_mode(false);
    Modal* modal = Modal::create(ModalType::Default);
    modal->get_context().open();
    // The modal has to be open, because the input source is compared only while it is.
    modal->open();
    EXPECT_TRUE(hint_labels(modal).empty());
    kilninput::start_player_assignment();
    kilninput::assign_keyboard_player();
    kilninput::finish_player_assignment();
    const int profile = kilninput::get_player_profile_index(0, kilninput::InputDevice::Keyboard);
    // The binding goes into the profile of the newly assigned player, as keyboard_ refers to the
    // single-player one.
    kilninput::set_input_binding(profile, static_cast<GameInput>(18), 0, key(SDL_SCANCODE_TAB));
    modal->queue_update();
    EXPECT_EQ(hint_labels(modal), std::vector<std::string>{"Close:"});
}

TEST_F(ModalTest, RefusedTabSwitchKeepsStripAndPage) {
    std::vector<std::string> built;
    bool allow = false;
    // Tab "a" refuses to be left while `allow` is false.
    TabbedModal* guarded = TabbedModal::create(ModalType::Default);
    guarded->get_context().open();
    std::vector<TabCloseContext> closes;
    guarded->add_tab(
        "a", "a", [&](ContextId, Element*) { built.push_back("ga"); }, [&](TabCloseContext) { return allow; },
        [&](TabCloseContext c) { closes.push_back(c); });
    guarded->add_tab("b", "b", [&](ContextId, Element*) { built.push_back("gb"); });
    guarded->open();
    EXPECT_EQ(guarded->get_current_tab(), 0) << "a refused re-entry on open keeps the tab";
    guarded->get_context().process_updates();
    EXPECT_EQ(built, std::vector<std::string>{"ga"});
    // The strip steps to 1, tab "a" refuses, and the strip is put back to 0. No page is built,
    // since the current index never changed.
    action(guarded, MenuAction::TabRight);
    EXPECT_EQ(guarded->get_tab_set()->get_active_tab(), 0);
    EXPECT_EQ(guarded->get_current_tab(), 0);
    guarded->get_context().process_updates();
    EXPECT_EQ(built, std::vector<std::string>{"ga"});
    EXPECT_FALSE(guarded->close()) << "a refused close";
    EXPECT_TRUE(guarded->is_open());
    allow = true;
    action(guarded, MenuAction::TabRight);
    EXPECT_EQ(guarded->get_current_tab(), 1);
    // A single entry: the refused switch and the refused close never reached on_close.
    EXPECT_EQ(closes, std::vector<TabCloseContext>{TabCloseContext::SwitchTab});
    guarded->get_context().process_updates();
    EXPECT_EQ(built, (std::vector<std::string>{"ga", "gb"}));
}

TEST_F(ModalTest, CloseRunsTheCallbackAndToggleCloses) {
    TabbedModal* modal = make_tabbed();
    int closed = 0;
    modal->set_on_close([&] { ++closed; });
    modal->open();
    EXPECT_TRUE(is_context_shown(modal->get_context()));
    // Toggle calls the virtual close(), which passes here because these tabs have no can_close.
    action(modal, MenuAction::Toggle);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(is_context_shown(modal->get_context()));
}

// Closing keeps both the current and the rendered index at 0, so the update after reopening finds
// nothing to build.
TEST_F(ModalTest, PageIsBuiltOnceAcrossCloseAndReopen) {
    std::vector<std::string> built;
    TabbedModal* modal = make_tabbed(&built);
    modal->get_context().process_updates();
    EXPECT_TRUE(built.empty()) << "no current tab before the first open";
    modal->open();
    EXPECT_TRUE(built.empty()) << "the page waits for the next update";
    modal->get_context().process_updates();
    EXPECT_EQ(built, std::vector<std::string>{"a"});
    modal->close();
    modal->open();
    modal->get_context().process_updates();
    EXPECT_EQ(built, std::vector<std::string>{"a"});
    // From index 0 a step of -1 wraps to 2, which is "c".
    action(modal, MenuAction::TabLeft);
    modal->get_context().process_updates();
    EXPECT_EQ(built, (std::vector<std::string>{"a", "c"})) << "stepping left from the first tab wraps to the last";
}

TEST_F(ModalTest, DisablingEveryTabEmptiesTheBody) {
    std::vector<std::string> built;
    TabbedModal* modal = make_tabbed(&built);
    modal->open();
    modal->get_context().process_updates();
    EXPECT_EQ(built, std::vector<std::string>{"a"});
    // The pages built here are empty, so a child is added by hand; otherwise the body would be
    // empty with or without clearing.
    modal->get_context().create_element<Element>(modal->body, 0u, std::string("div"));
    for (const char* id : {"a", "b", "c"}) modal->set_tab_enabled(id, false);
    EXPECT_EQ(modal->get_current_tab(), -1);
    // The current index of -1 differs from the rendered 0, so the body is cleared, and no page is
    // created for -1.
    modal->get_context().process_updates();
    EXPECT_TRUE(modal->body->get_children().empty());
    action(modal, MenuAction::TabRight);
    EXPECT_EQ(modal->get_current_tab(), -1) << "stepping with every tab disabled ends and changes nothing";
}

}  // namespace
}  // namespace kilnui
