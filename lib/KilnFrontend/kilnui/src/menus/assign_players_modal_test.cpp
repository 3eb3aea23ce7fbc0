// The assign players modal over the input library's real assignment flow, with a virtual game controller
// joining: the assigning and reviewing phases, the buttons each shows, the focus sink, the Back action,
// and the cards per player slot.
#include "menus/assign_players_modal.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kilninput/events.hpp>
#include <kilninput/input_testing.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>
#include <kilninput/testing/fixtures.hpp>
#include <kilninput/ui_services.hpp>

#include "kilnui_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/player_card.hpp"

namespace kilnui {
namespace {

// The input library closes the modal through the UI's services when the flow ends, as the program's do.
class ClosingUi : public kilninput::testing::RecordingUi {
public:
    // The base class counts the call in modal_closes first, then the modal is really closed. The
    // kilnui:: qualification is needed: the bare name would find this member function and call it
    // without end.
    void close_assign_players_modal() override {
        RecordingUi::close_assign_players_modal();
        kilnui::close_assign_players_modal();
    }
};

// Each test runs against a freshly reset input library in multiplayer mode and a newly created
// modal. The helpers open the modal's context only for the length of one step, so the library
// calls in between run without it open.
class AssignPlayers : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        kilninput::input_testing::reset_all();
        kilninput::register_builtin_profiles();
        kilninput::set_single_player_mode(false);
        kilninput::set_ui_services(&ui_);
        init_assign_players_modal();
        modal_ = get_assign_players_modal();
    }
    // The services pointer is cleared first because ui_ is a member of this fixture and is
    // destroyed with it; the library must not keep its address.
    void TearDown() override {
        kilninput::set_ui_services(nullptr);
        kilninput::input_testing::reset_all();
        UiTest::TearDown();
    }
    // Runs the step at once between opening and closing the modal's context, so a lambda may
    // capture locals by reference. A failed ASSERT inside the step leaves only the lambda, not the
    // test.
    template <typename Step>
    void in_modal(Step step) {
        ScopedContextSwitch switch_contexts;
        get_assign_players_context().open();
        step();
        get_assign_players_context().close();
    }
    // The pointer leaves the context only to be compared by address; reading the element itself
    // needs in_modal again.
    Element* focused() {
        Element* e = nullptr;
        in_modal([&] { e = get_assign_players_context().get_focused_element(); });
        return e;
    }
    // The event goes straight to the modal, whichever element has the focus, and its payload must
    // be a menu action, since the modal reads it as one.
    void back() {
        in_modal([&] { modal_->process_event({EventType::MenuAction, EventMenuAction{MenuAction::Back}}); });
    }
    // Clicks the button without any pointer position or hit test, so neither layout nor visibility
    // matters here.
    void press(Button* b) {
        in_modal([&] { b->process_event({EventType::Click, EventClick{0, 0}}); });
    }
    // The input library takes over a finished or cancelled flow at the next event it handles.
    static void pump() {
        SDL_Event any{};
        any.type = SDL_KEYUP;
        kilninput::handle_assign_players_event(any);
    }
    // Looks at the element's own display only. Whether the modal as a whole is on screen is asked
    // with is_context_shown.
    static bool shown(Element* e) { return e->get_display() != Display::None; }

    ClosingUi ui_;
    AssignPlayersModal* modal_ = nullptr;
};

TEST_F(AssignPlayers, OpeningWithNoPlayerAssignsAndAPadThatJoinsCanBeConfirmed) {
    kilninput::testing::init_sdl_for_input();
    kilninput::testing::VirtualPad pad;
    ::testing::internal::CaptureStdout();
    // The pad already exists here, so the library can take note of it before a button press
    // carrying its instance id arrives.
    kilninput::handle_events();
    ::testing::internal::GetCapturedStdout();

    // A precondition of the test: with enough players already assigned, the modal would offer Keep
    // players and Reassign instead.
    ASSERT_FALSE(kilninput::has_minimum_players());
    kilninput::start_player_assignment();
    open_assign_players_modal();
    EXPECT_TRUE(is_context_shown(get_assign_players_context()));
    // The modal follows the assignment state once per UI frame, so a frame must pass before the
    // buttons are read. The same holds after the join below.
    frame();
    in_modal([&] {
        EXPECT_TRUE(modal_->is_open());
        EXPECT_FALSE(shown(modal_->get_keep_button()));
        EXPECT_TRUE(shown(modal_->get_confirm_button()));
        EXPECT_FALSE(modal_->get_confirm_button()->is_enabled());
        EXPECT_FALSE(modal_->get_retry_button()->is_enabled());
    });
    EXPECT_EQ(focused(), modal_->get_focus_sink()) << "the buttons pressed to join act on nothing visible";
    back();
    EXPECT_TRUE(kilninput::is_assigning_players()) << "Back does nothing until a device has joined";

    SDL_Event join{};
    join.type = SDL_CONTROLLERBUTTONDOWN;
    // The instance id ties the press to the virtual pad, which is how this event can make that
    // pad's player join.
    join.cbutton.which = pad.instance_id();
    join.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    kilninput::handle_assign_players_event(join);
    frame();
    in_modal([&] {
        EXPECT_TRUE(modal_->get_confirm_button()->is_enabled());
        EXPECT_TRUE(modal_->get_retry_button()->is_enabled());
    });
    press(modal_->get_confirm_button());
    // Confirming alone does not close the modal; the library closes it through ui_ at this next
    // event, which is why the count is read only afterwards.
    pump();
    EXPECT_EQ(ui_.modal_closes, 1);
    EXPECT_FALSE(is_context_shown(get_assign_players_context()));
    in_modal([&] { EXPECT_FALSE(modal_->is_open()); });
    EXPECT_EQ(kilninput::get_player_device_kind(0, false), kilninput::InputDevice::Controller);
}

TEST_F(AssignPlayers, WithPlayersAssignedItOffersKeepAndReassignAndBackWalksToKeepThenKeeps) {
    kilninput::start_player_assignment();
    kilninput::assign_keyboard_player();
    kilninput::finish_player_assignment();
    pump();
    // Finishing the first assignment may already have asked for a close, so the count starts again
    // at zero and the checks below see only what Back causes.
    ui_.modal_closes = 0;
    ASSERT_TRUE(kilninput::has_minimum_players());
    open_assign_players_modal();
    frame();
    in_modal([&] {
        EXPECT_TRUE(shown(modal_->get_keep_button()));
        EXPECT_TRUE(modal_->get_keep_button()->is_enabled());
        EXPECT_FALSE(shown(modal_->get_confirm_button()));
        // The label is read from the engine's own element, so pending updates are processed before
        // its text is compared.
        get_assign_players_context().process_updates();
        EXPECT_EQ(modal_->get_retry_button()->get_label()->get_base()->inner_text(), "Reassign");
    });
    EXPECT_EQ(focused(), modal_->get_keep_button());
    // Moves the focus away from Keep players, so that the first Back has a way to go and only the
    // second one acts.
    in_modal([&] { modal_->get_retry_button()->focus(); });
    back();
    EXPECT_EQ(focused(), modal_->get_keep_button()) << "the first Back moves to Keep players";
    EXPECT_EQ(ui_.modal_closes, 0);
    back();
    pump();
    EXPECT_EQ(ui_.modal_closes, 1) << "the second keeps the players";
    EXPECT_FALSE(is_context_shown(get_assign_players_context()));
    EXPECT_FALSE(kilninput::is_assigning_players());
    EXPECT_EQ(kilninput::get_player_device_kind(0, false), kilninput::InputDevice::Keyboard);
}

TEST_F(AssignPlayers, ReassignStartsAgainWithThePendingTableEmpty) {
    kilninput::start_player_assignment();
    kilninput::assign_keyboard_player();
    kilninput::finish_player_assignment();
    open_assign_players_modal();
    frame();
    press(modal_->get_retry_button());
    EXPECT_TRUE(kilninput::is_assigning_players());
    // The keyboard player of the finished assignment does not count as pending: the new round has
    // to collect its devices from nothing.
    EXPECT_FALSE(kilninput::has_minimum_pending_players());
    frame();
    in_modal([&] {
        EXPECT_FALSE(shown(modal_->get_keep_button()));
        EXPECT_FALSE(modal_->get_retry_button()->is_enabled());
    });
    EXPECT_EQ(focused(), modal_->get_focus_sink());
}

TEST_F(AssignPlayers, OneCardInSinglePlayerModeElseFourInOneRow) {
    struct Case {
        bool single;
        size_t cards;
    };
    // Each pass sets the mode before it starts its own flow and cancels that flow at the end, so
    // the second pass does not run into the first one's assignment.
    for (const Case& c : {Case{true, 1}, Case{false, 4}}) {
        SCOPED_TRACE(c.single ? "single player" : "multiplayer");
        kilninput::set_single_player_mode(c.single);
        kilninput::start_player_assignment();
        open_assign_players_modal();
        frame();
        in_modal([&] {
            EXPECT_EQ(modal_->get_player_cards().size(), c.cards);
            const auto& rows = modal_->get_player_cards_container()->get_children();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0]->get_id(), "PlayerCardRowWrapper0");
            // Counting the row's children as well as the modal's own list shows that every card
            // hangs in this one row.
            EXPECT_EQ(rows[0]->get_children().size(), c.cards);
        });
        kilninput::cancel_player_assignment();
    }
}

TEST_F(AssignPlayers, OpenAndCloseDoNothingWithoutTheModal) {
    // The modal is destroyed with its own context open. From here on modal_ points to a destroyed
    // element and must not be used again in this test.
    in_modal([&] { get_assign_players_context().destroy_resource(modal_); });
    EXPECT_EQ(get_assign_players_modal(), nullptr);
    open_assign_players_modal();
    close_assign_players_modal();
    EXPECT_FALSE(is_context_shown(get_assign_players_context()));
}

}  // namespace
}  // namespace kilnui
