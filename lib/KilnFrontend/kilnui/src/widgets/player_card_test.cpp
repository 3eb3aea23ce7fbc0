/*
 * Checks the cards against the real input library: slots are filled through its assignment calls,
 * then the card's options, icon state, pill and callbacks are read back. Full cards are built
 * after the assignment is finished, since they take their profile list and enabled state at
 * construction. Compact cards are built while it runs and follow it through refresh(). The
 * library's state is global, so the fixture resets it around every test.
 */
#include "widgets/player_card.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kilninput/events.hpp>
#include <kilninput/input_testing.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>
#include <kilninput/testing/fixtures.hpp>
#include <kilninput/ui_services.hpp>

#include "widget_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/select.hpp"

namespace kilnui {
namespace {

using kilninput::InputDevice;
using testing::WidgetTest;

class PlayerCardTest : public WidgetTest {
protected:
    // The base fixture comes up first and goes down last, so both resets of the input library run
    // inside its lifetime. The built-in profiles are registered after the reset, so each test
    // starts with them present.
    void SetUp() override {
        WidgetTest::SetUp();
        kilninput::input_testing::reset_all();
        kilninput::register_builtin_profiles();
        kilninput::set_single_player_mode(false);
    }
    void TearDown() override {
        kilninput::input_testing::reset_all();
        WidgetTest::TearDown();
    }
    // The option values in display order, which lets a test check order, duplicates and left-out
    // profiles in one comparison.
    static std::vector<std::string> option_values(PlayerCard* card) {
        std::vector<std::string> out;
        for (Option* o : card->get_profile_select()->get_option_elements()) out.push_back(o->get_option().value);
        return out;
    }
    // Counts the children of the frame instead of asking get_multiplayer_pill(), because that
    // pointer could not reveal a second pill.
    static int pills(PlayerCard* card) {
        int n = 0;
        for (Element* e : card->get_box()->get_children()) n += e->get_type_name() == "PillButton";
        return n;
    }
};

TEST_F(PlayerCardTest, CardWithoutADeviceListsTheKeyboardProfilesInOrder) {
    const int mine = kilninput::add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
    kilninput::add_input_profile("pad", "Pad", InputDevice::Controller, true);
    auto* card = make<PlayerCard>(1, false);
    // Looked up only after the card is made, because building the card is what creates this
    // profile. The "pad" profile belongs to controllers and must not show up in the list.
    const int own = kilninput::find_input_profile(kilninput::get_keyboard_mp_profile_key(1));
    ASSERT_GE(own, 0) << "the player's keyboard profile is made on demand";
    EXPECT_EQ(option_values(card),
              (std::vector<std::string>{std::to_string(own), std::to_string(kilninput::get_sp_keyboard_profile_index()),
                                        std::to_string(mine)}));
    EXPECT_EQ(card->get_icon_state(), 0);
    EXPECT_EQ(card->get_device_icon()->get_display(), Display::None);
    EXPECT_FALSE(card->get_profile_select()->is_enabled());
    EXPECT_FALSE(card->get_edit_button()->is_enabled());
}

TEST_F(PlayerCardTest, PillIsAddedOnceAndGoesWhenTheSlotIsFilled) {
    kilninput::start_player_assignment();
    // The keyboard takes slot 0 here, which makes slot 1 the next one and meets both conditions
    // for its pill: the slot is next and a keyboard is already assigned.
    kilninput::assign_keyboard_player();
    ASSERT_TRUE(kilninput::is_keyboard_assigned());
    auto* first = make<PlayerCard>(0, true);
    auto* second = make<PlayerCard>(1, true);
    ASSERT_TRUE(kilninput::is_next_player_to_assign(1));
    second->refresh();
    // The repeated refresh is the point of the test: the second pass must find the existing pill
    // and add none.
    second->refresh();
    first->refresh();
    EXPECT_EQ(pills(second), 1);
    EXPECT_EQ(pills(first), 0);
    EXPECT_EQ(second->get_icon_state(), 4) << "the next slot's spinner";
    EXPECT_EQ(first->get_icon_state(), 1);
    // A second keyboard player fills slot 1, the same call a press on the pill makes. The slot
    // stops being next, so the following refresh removes the pill and clears its pointer.
    kilninput::assign_keyboard_player();
    second->refresh();
    EXPECT_EQ(pills(second), 0);
    EXPECT_EQ(second->get_multiplayer_pill(), nullptr);
    EXPECT_EQ(second->get_icon_state(), 1);
}

TEST_F(PlayerCardTest, ControllerCardListsItsProfilesWithTheCurrentOneChosen) {
    kilninput::testing::init_sdl_for_input();
    kilninput::testing::RecordingUi recording;
    kilninput::set_ui_services(&recording);
    kilninput::testing::VirtualPad pad;
    ::testing::internal::CaptureStdout();
    // Handles the events waiting for the new virtual pad, with whatever is printed meanwhile kept
    // out of the test output.
    kilninput::handle_events();
    ::testing::internal::GetCapturedStdout();
    kilninput::start_player_assignment();
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = pad.instance_id();
    press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    // The button press goes straight to the assignment handler instead of through the event queue.
    // After finish_player_assignment() the controller is visible in the table read with false, the
    // one a full card uses.
    kilninput::handle_assign_players_event(press);
    kilninput::finish_player_assignment();
    ASSERT_EQ(kilninput::get_player_device_kind(0, false), InputDevice::Controller);
    const int mine = kilninput::add_input_profile("pad", "Pad", InputDevice::Controller, true);
    kilninput::add_input_profile("keys", "Keys", InputDevice::Keyboard, true);
    kilninput::set_player_profile_index(0, mine, InputDevice::Controller);

    auto* card = make<PlayerCard>(0, false);
    std::vector<std::string> expected;
    SDL_GameController* controller = kilninput::get_player_slot(0, false)->controller;
    // The controller's own profile is optional, so the expected list has three entries with it and
    // two without. "Mine" comes last either way, which makes the selected index 2 or 1.
    if (const int own = kilninput::get_controller_profile_index(controller); own >= 0)
        expected.push_back(std::to_string(own));
    expected.push_back(std::to_string(kilninput::get_sp_controller_profile_index()));
    expected.push_back(std::to_string(mine));
    EXPECT_EQ(option_values(card), expected);
    EXPECT_EQ(card->get_profile_select()->get_selected_index(), static_cast<int>(expected.size()) - 1);
    EXPECT_EQ(card->get_icon_state(), 2);
    EXPECT_TRUE(card->get_edit_button()->is_enabled());
    std::vector<std::pair<int, int>> chosen;
    card->profile_changed_callback = [&](int player, int profile) { chosen.emplace_back(player, profile); };
    // The entry before last is the sp controller profile in both cases. It differs from the
    // current choice, so the select reports a change, and the callback must get player 0 with that
    // index as a number.
    card->get_profile_select()->process_event({EventType::Text, EventText{expected[expected.size() - 2]}});
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{0, kilninput::get_sp_controller_profile_index()}}));
    kilninput::input_testing::reset_all();
    pad.detach();
}

TEST_F(PlayerCardTest, EditButtonTakesFocusAtTheNextUpdate) {
    // The slot must be filled before the card is made, because the edit button is enabled only for
    // an assigned player.
    kilninput::start_player_assignment();
    kilninput::assign_keyboard_player();
    kilninput::finish_player_assignment();
    auto* card = make<PlayerCard>(0, false);
    std::vector<int> edits;
    card->edit_profile_callback = [&](int p) { edits.push_back(p); };
    card->focus_edit_on_update = true;
    // Setting the flag alone does nothing: the card acts on it when an Update event arrives, which
    // is queued here and delivered during layout().
    card->queue_update();
    layout();
    EXPECT_EQ(context_.get_focused_element(), card->get_edit_button());
    card->get_edit_button()->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(edits, std::vector<int>{0});
}

}  // namespace
}  // namespace kilnui
