// The controls page and its rows: the single-player and multiplayer modes, editing a player's profile and
// going back, the clear and reset buttons, the re-render request and the live page.
#include "config/controls_page.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kilninput/defaults.hpp>
#include <kilninput/input_testing.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>

#include "widget_fixture.hpp"
#include "widgets/binding_button.hpp"
#include "widgets/button.hpp"
#include "widgets/player_card.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using kilninput::GameInput;
using kilninput::InputDevice;
using kilninput::InputField;
using kilninput::InputType;

// Fixture for the tests below. The input library keeps its profiles, players and mode outside any
// page, so that state is reset on both sides of every test. The two page builders choose the mode
// first, then make the page and run one update(), because the tests read rows and cards straight
// after the builder returns.
class ControlsPage : public testing::WidgetTest {
protected:
    void SetUp() override {
        // The built-in profiles are registered after the reset, so a test starts from them and not
        // from bindings an earlier test wrote.
        WidgetTest::SetUp();
        kilninput::input_testing::reset_all();
        kilninput::register_builtin_profiles();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: input state first, the widget context last.
        kilninput::input_testing::reset_all();
        WidgetTest::TearDown();
    }
    ConfigPageControls* single_player_page() {
        kilninput::set_single_player_mode(true);
        auto* page = make<ConfigPageControls>();
        update();
        return page;
    }
    ConfigPageControls* multiplayer_page() {
        kilninput::set_single_player_mode(false);
        auto* page = make<ConfigPageControls>();
        update();
        return page;
    }
    // Searches the rows the page holds right now, so call it again after a rebuild instead of
    // keeping the pointer. A miss is recorded with ADD_FAILURE because gtest's fatal ASSERT macros
    // work only in functions returning void; the test carries on with null.
    static GameInputRow* row(ConfigPageControls* page, GameInput input) {
        for (GameInputRow* r : page->get_rows()) {
            if (r->input == input) return r;
        }
        ADD_FAILURE() << "no row for input " << +input;
        return nullptr;
    }
    // Hands the click straight to the element's own handler, so neither the pointer position nor
    // the layout plays a part.
    static void press(Element* e) { e->process_event({EventType::Click, EventClick{0, 0}}); }
    // Returns null when no wrapper is flagged as the menu group. A hidden group is still found,
    // which lets tests check its display.
    static GameInputRowsWrapper* menu_group(ConfigPageControls* page) {
        for (GameInputRowsWrapper* w : page->get_row_wrappers()) {
            if (w->is_menu_group) return w;
        }
        return nullptr;
    }
};

TEST_F(ControlsPage, SinglePlayerEditsOneOfTheTwoProfilesChosenInTheFooter) {
    ConfigPageControls* page = single_player_page();
    EXPECT_FALSE(page->is_multiplayer());
    EXPECT_TRUE(page->is_editing());
    EXPECT_EQ(page->header->get_display(), Display::None) << "no header";
    EXPECT_TRUE(page->get_player_cards().empty());
    ASSERT_NE(page->get_device_toggle(), nullptr);
    ASSERT_NE(page->get_reset_button(), nullptr);
    EXPECT_EQ(page->get_rows().size(), 24u) << "eighteen game inputs and six menu inputs";
    EXPECT_EQ(page->get_rows().front()->input, GameInput::Y_AXIS_POS);
    // Rows follow group order: the eighteen game inputs take indices 0 to 17, so index 18 is the
    // first of the six menu inputs.
    EXPECT_EQ(page->get_rows()[18]->input, GameInput::TOGGLE_MENU);
    EXPECT_EQ(page->get_edited_profile(), kilninput::get_sp_controller_profile_index());
    ASSERT_NE(menu_group(page), nullptr);
    EXPECT_NE(menu_group(page)->get_display(), Display::None) << "menu inputs for controllers";

    // No update() follows the toggle, so both the profile and the menu group's display must have
    // changed by the time set_checked returns.
    page->get_device_toggle()->set_checked(true, false, false, true);
    EXPECT_EQ(page->get_edited_profile(), kilninput::get_sp_keyboard_profile_index());
    EXPECT_EQ(menu_group(page)->get_display(), Display::None) << "no menu inputs for the keyboard";
    page->get_device_toggle()->set_checked(false, false, false, true);
    EXPECT_EQ(page->get_edited_profile(), kilninput::get_sp_controller_profile_index());
}

TEST_F(ControlsPage, OnlyTheMenuAndAcceptInputsCarryAResetButton) {
    ConfigPageControls* page = single_player_page();
    for (GameInputRow* r : page->get_rows()) {
        // These two inputs must stay bound, so their button resets (Warning) where the others
        // clear (Danger).
        const bool keeps = r->input == GameInput::TOGGLE_MENU || r->input == GameInput::ACCEPT_MENU;
        auto* button = dynamic_cast<IconButton*>(r->clear_button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->get_style(), keeps ? ButtonStyle::Warning : ButtonStyle::Danger) << +r->input;
    }
    const int profile = page->get_edited_profile();
    // Read before the binding is overwritten, as the value the reset has to bring back.
    const InputField toggle_default =
        kilninput::get_default_mapping(InputDevice::Controller, GameInput::TOGGLE_MENU).at(0);
    // Written through the library and not the page, to give the reset button a binding to undo.
    kilninput::set_input_binding(profile, GameInput::TOGGLE_MENU, 0, {+InputType::ControllerDigital, 9});
    press(row(page, GameInput::TOGGLE_MENU)->clear_button);
    EXPECT_EQ(kilninput::get_input_binding(profile, GameInput::TOGGLE_MENU, 0), toggle_default) << "reset to default";

    // One press must empty both binding slots, and the row must show it without an update() in
    // between.
    press(row(page, GameInput::A)->clear_button);
    EXPECT_EQ(kilninput::get_input_binding(profile, GameInput::A, 0), InputField{});
    EXPECT_EQ(kilninput::get_input_binding(profile, GameInput::A, 1), InputField{});
    EXPECT_EQ(row(page, GameInput::A)->shown_bindings[0], InputField{}) << "the row shows the cleared slots";
}

TEST_F(ControlsPage, MultiplayerShowsOneRowOfFourCardsAndEditingComesBackToTheEditedCard) {
    // Gives the first slot a device before the page exists. Without one, the edit callback below
    // would change nothing and the page would stay on its cards.
    kilninput::start_player_assignment();
    kilninput::assign_keyboard_player();
    kilninput::finish_player_assignment();
    ConfigPageControls* page = multiplayer_page();
    EXPECT_TRUE(page->is_multiplayer());
    EXPECT_FALSE(page->is_editing());
    ASSERT_EQ(page->get_player_cards().size(), 4u);
    // Comparing the parents of the first and last card is enough to catch a layout that wraps into
    // a second row.
    EXPECT_EQ(page->get_player_cards()[0]->get_parent(), page->get_player_cards()[3]->get_parent()) << "one row";
    EXPECT_TRUE(page->get_player_cards()[0]->is_primary_focus());
    ASSERT_NE(page->get_assign_button(), nullptr);
    EXPECT_EQ(page->footer->get_display(), Display::None);
    EXPECT_EQ(page->body->right->get_display(), Display::None);

    // Calls the card's callback directly with its player index. The switch to the bindings view is
    // checked only after the following update().
    page->get_player_cards()[0]->edit_profile_callback(0);
    update();
    EXPECT_TRUE(page->is_editing());
    ASSERT_NE(page->get_editing_label(), nullptr);
    EXPECT_EQ(text_of(page->get_editing_label()),
              "Editing: " + kilninput::get_profile_name(page->get_edited_profile()));
    ASSERT_NE(page->get_go_back_button(), nullptr);
    EXPECT_EQ(page->get_rows().size(), 24u);
    // The menu rows still count towards the 24 above: for a keyboard profile their group is
    // hidden, not left out.
    EXPECT_EQ(menu_group(page)->get_display(), Display::None) << "player 1 plays on the keyboard";

    press(page->get_go_back_button());
    update();
    EXPECT_FALSE(page->is_editing());
    // The cards are fetched again, since going back renders them anew and pointers from before the
    // edit may no longer be valid.
    ASSERT_EQ(page->get_player_cards().size(), 4u);
    EXPECT_TRUE(page->get_player_cards()[0]->focus_edit_on_update) << "focus returns to the edited card";
}

TEST_F(ControlsPage, EditingASlotWithoutADeviceChangesNothing) {
    // Nobody was assigned after the reset, so slot 2 has no device. The update() after the
    // callback gives a wrongly accepted edit the chance to show.
    ConfigPageControls* page = multiplayer_page();
    page->get_player_cards()[2]->edit_profile_callback(2);
    update();
    EXPECT_FALSE(page->is_editing());
}

TEST_F(ControlsPage, ARerenderRequestRebuildsAtTheNextUpdate) {
    ConfigPageControls* page = single_player_page();
    // Kept only to compare addresses. After the rebuild this row may be gone, so it must not be
    // dereferenced.
    GameInputRow* before = page->get_rows()[0];
    request_controls_rerender();
    EXPECT_EQ(page->get_rows()[0], before) << "nothing is rebuilt on the requesting thread";
    update();
    EXPECT_NE(page->get_rows()[0], before);
}

TEST_F(ControlsPage, TheLivePageIsWithdrawnWhenThePageGoes) {
    ConfigPageControls* page = single_player_page();
    EXPECT_EQ(get_live_controls_page(), page);
    // Destroying the page runs its destructor, which withdraws it as the live page. From here on
    // the page pointer is dangling, and only the null result is checked.
    context_.destroy_resource(page);
    EXPECT_EQ(get_live_controls_page(), nullptr);
    request_controls_rerender();  // reaches nothing
}

TEST_F(ControlsPage, ARowKeepsSixteenDpAroundItInViewAndHighlightsWhenActive) {
    ConfigPageControls* page = single_player_page();
    GameInputRow* first = page->get_rows()[0];
    ASSERT_NE(first->scroll_buffer, nullptr);
    // A negative inset pushes an edge outwards. With -16 on all four sides, a row 40 dp tall gets
    // a buffer 72 dp tall, and scrolling that into view leaves 16 dp above and below the row.
    for (auto side : {uiengine::PropertyId::Top, uiengine::PropertyId::Left, uiengine::PropertyId::Right,
                      uiengine::PropertyId::Bottom}) {
        EXPECT_EQ(length(first->scroll_buffer, side), -16.0f);
    }
    // Hover true stands for the pointer entering and false for it leaving; the highlight has to
    // follow both.
    first->process_event({EventType::Hover, EventHover{true}});
    EXPECT_TRUE(first->is_style_enabled("cont_opt_active"));
    first->process_event({EventType::Hover, EventHover{false}});
    EXPECT_FALSE(first->is_style_enabled("cont_opt_active"));
}

TEST_F(ControlsPage, UnchangedBindingsAreNotRedrawn) {
    ConfigPageControls* page = single_player_page();
    GameInputRow* r = row(page, GameInput::DPAD_UP);
    // A copy, not a reference: update_bindings may write to shown_bindings, and the last check
    // needs the values from before the call.
    const std::vector<InputField> shown = r->shown_bindings;
    // Recording is switched on by hand, so that an update with identical bindings still has
    // something to end.
    r->binding_buttons[0]->set_recording(true);
    r->update_bindings(shown);
    EXPECT_FALSE(r->binding_buttons[0]->is_recording()) << "every update ends the recording display";
    EXPECT_EQ(r->shown_bindings, shown);
}

}  // namespace
}  // namespace kilnui
