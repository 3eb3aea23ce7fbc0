// The registry of configurations and tabs and the settings modal: misuse texts, lookups, the modal's
// tabs and header buttons, files written when a tab is left, and the question asked before unapplied
// changes are left behind.
#include "config/config_registry.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/graphics_tab.hpp"
#include "config/options_page.hpp"
#include "core/input.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kilnui_fixture.hpp"
#include "platform/testing/files.hpp"
#include "sdl_events.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/containers.hpp"
#include "widgets/prompt.hpp"
#include "widgets/radio.hpp"

namespace kilnui::config {
namespace {

namespace fs = std::filesystem;
using kiln::config::Config;
using testing::key_down;
using testing::mouse_button;
using testing::mouse_motion;

// Google Test builds a new fixture for each test, but the registries, the prompt and the
// application folder belong to the process. SetUp and TearDown therefore both empty the registry,
// so that no test sees another's tabs or its "already loaded" flag.
class ConfigRegistry : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Without this reset a finalize made by an earlier test would still count, and the next
        // finalize would throw.
        registry_testing::reset();
        init_prompts();
        // Configurations are loaded from and written to the application folder, so pointing it at
        // folder_ lets file() name the very files the registry writes.
        kiln::set_app_folder(fs::path(folder_.path()));
    }
    void TearDown() override {
        // A failed ASSERT returns from the test body at once and can leave a context open, so that
        // is dealt with first. The registry then forgets the modal before the base fixture ends
        // the UI that owns its context.
        try_close_current_context();
        close_prompt();
        registry_testing::reset();
        UiTest::TearDown();
    }
    // "graphics" with confirmation, then "general" without, each with one option.
    void register_two_tabs() {
        // The order of registration fixes the tab indices that the tests compare with
        // get_current_tab(): graphics is 0 and general is 1.
        Config& graphics = create_config_tab("Graphics", "graphics", true);
        // The default is value 2, "Auto". Tests that set 0, "Original", thereby make a pending
        // change, and a discard has to bring 2 back.
        graphics.add_enum_option("res_option", "Resolution", "", {{0, "Original", "Original"}, {2, "Auto", "Auto"}}, 2,
                                 false);
        Config& general = create_config_tab("General", "general", false);
        general.add_percent_number_option("joystick_deadzone", "Joystick Deadzone", "", 5, false);
        finalize();
        init_modal();
    }
    // Runs what a UI update of the modal runs: the page of the current tab is built.
    static ConfigPage* shown_page() {
        // Returns null when the body does not hold exactly one child, as with no tabs at all, or
        // when that child is not a ConfigPage. The pointer belongs to the current tab's page, so
        // tests call this again after each switch of tabs.
        TabbedModal* modal = get_modal();
        ScopedContextSwitch switch_contexts;
        modal->get_context().open();
        modal->get_context().process_updates();
        modal->get_context().close();
        if (modal->body->get_children().size() != 1) return nullptr;
        return dynamic_cast<ConfigPage*>(modal->body->get_children()[0]);
    }
    // Runs `step` with the modal's context open, which the direct calls of TabbedModal::close() in
    // these tests are given. open_tab and open_modal are called without it.
    static void in_modal(const std::function<void()>& step) {
        ScopedContextSwitch switch_contexts;
        get_modal_context().open();
        step();
        get_modal_context().close();
    }
    // The click is handed straight to the button, so neither layout nor the mouse position
    // matters. The answer's callbacks run inside process_event and may close contexts themselves,
    // which is why the end uses try_close_current_context() instead of closing `context`.
    static void press_prompt(Button* button) {
        ContextId context = get_prompt_context();
        context.open();
        button->process_event({EventType::Click, EventClick{0, 0}});
        try_close_current_context();
    }
    // Updates are processed before the text is read, so that changes still queued when the prompt
    // was opened are included.
    static std::string prompt_text() {
        ContextId context = get_prompt_context();
        context.open();
        context.process_updates();
        std::string text = context.get_root_element()->get_base()->inner_text();
        context.close();
        return text;
    }
    static std::string text_of_button(Button* button) {
        ContextId context = get_prompt_context();
        context.open();
        context.process_updates();
        std::string text = button->get_label()->get_base()->inner_text();
        context.close();
        return text;
    }
    fs::path file(const char* name) const { return folder_ / name; }

    // As a member it exists before SetUp runs and outlives TearDown, so the folder is there for
    // the whole time the registry may write to it.
    platform::testing::ScratchFolder folder_{"kilnui_config_registry"};
};

// The rows share one registry in which nothing is registered or loaded, so each of them must fail
// without leaving a trace. The first finalize and the first init_modal succeeding afterwards shows
// that the refused calls set no flag.
TEST_F(ConfigRegistry, MisuseThrowsItsTextBeforeChangingAnything) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // Before the modal exists open_tab throws for an id without a tab; once it exists the same
    // call is silently ignored, as the test of the tab order shows.
    const Case before_loading[] = {
        {"init_modal before finalize", [] { init_modal(); },
         "Configurations have not been loaded. Call kilnui::config::finalize() first."},
        {"open_tab before init_modal", [] { open_tab("general"); },
         "No tab with ID 'general' has been added to the config modal."},
        {"open_modal before init_modal", [] { open_modal(); }, "Config modal has not been initialized."},
        {"get_modal before init_modal", [] { get_modal(); }, "Config modal has not been initialized."},
        {"get_modal_context before init_modal", [] { get_modal_context(); }, "Config modal has not been initialized."},
        {"get_config of an unknown id", [] { get_config("nope"); }, "Could not find config with ID 'nope'."},
    };
    for (const Case& c : before_loading) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Only std::runtime_error is caught here. An exception of another type leaves the test
            // body and is reported by Google Test as a failure.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // No configuration is registered at this point, so this also covers loading an empty registry.
    finalize();
    try {
        finalize();
        ADD_FAILURE() << "a second finalize was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configurations have already been loaded.");
    }
    init_modal();
    try {
        init_modal();
        ADD_FAILURE() << "a second init_modal was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Config modal has already been initialized.");
    }
}

// A repeated id is accepted, and the earlier registration wins every lookup. Comparing addresses
// also checks that `first` stays valid while the second configuration is added.
TEST_F(ConfigRegistry, LookupsFindTheFirstOfTwoConfigurationsWithOneId) {
    Config& first = create_config_tab("One", "same", false);
    create_config_tab("Two", "same", false);
    EXPECT_EQ(&get_config("same"), &first);
    EXPECT_EQ(get_config("same").name, "One");
}

TEST_F(ConfigRegistry, ButtonsAndHeadingsAreReplacedByALaterRegistration) {
    int pressed = 0;
    set_option_button("fog", "First", [] {});
    set_option_button("fog", "Second", [&] { ++pressed; });
    // The pointer is fetched anew for each check, because it is valid only until the next
    // set_option_button.
    ASSERT_NE(get_option_button("fog"), nullptr);
    EXPECT_EQ(get_option_button("fog")->label, "Second");
    // The replaced callback does nothing, so a count of 1 proves that the second one ran.
    get_option_button("fog")->on_pressed();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(get_option_button("bloom"), nullptr);
    set_option_header("hacks", "a", "Title", "");
    set_option_header("hacks", "a", "Other", "Text");
    ASSERT_NE(get_option_header("hacks", "a"), nullptr);
    EXPECT_EQ(get_option_header("hacks", "a")->title, "Other");
    EXPECT_EQ(get_option_header("hacks", "a")->description, "Text");
    EXPECT_EQ(get_option_header("cheats", "a"), nullptr) << "a heading belongs to one configuration";
}

TEST_F(ConfigRegistry, WithoutTabsTheModalHasItsQuitAndCloseButtonsAndAnEmptyBody) {
    finalize();
    init_modal();
    TabbedModal* modal = get_modal();
    EXPECT_EQ(modal->get_context(), get_modal_context());
    EXPECT_FALSE(is_context_shown(get_modal_context())) << "built, not shown";
    // Both buttons come from the modal itself and not from a tab, so they are there even when
    // nothing is registered.
    ASSERT_EQ(modal->header->right->get_children().size(), 2u);
    EXPECT_NE(dynamic_cast<IconButton*>(modal->header->right->get_children()[0]), nullptr);
    EXPECT_NE(dynamic_cast<IconButton*>(modal->header->right->get_children()[1]), nullptr);
    open_modal();
    EXPECT_EQ(shown_page(), nullptr);
}

// The settings open over the launcher or over a running game: over the game, whose texts would show
// through, the panel behind the pages is opaque.
TEST_F(ConfigRegistry, OverARunningGameThePanelBehindThePagesIsOpaque) {
    kiln::GameEntry game{};
    game.display_name = "Config Registry Test";
    game.game_id = "config_registry.test.game";
    kiln::register_game(game);
    register_two_tabs();
    // The frame has to run first, since the computed style is read. The modal is closed again at
    // the end so that the next open_modal really opens it, this time with the game running.
    const auto panel_alpha = [this] {
        frame();
        ScopedContextSwitch switch_contexts;
        get_modal_context().open();
        const uint8_t alpha = get_modal()->get_panel()->get_base()->computed().background_colour.alpha;
        get_modal()->close();
        get_modal_context().close();
        return alpha;
    };
    open_modal();
    EXPECT_EQ(panel_alpha(), get_theme_color(ThemeColor::ModalOverlay).a) << "over the launcher";
    kiln::start_game(game.game_id, "");
    ASSERT_TRUE(kiln::is_game_started());
    open_modal();
    EXPECT_EQ(panel_alpha(), 255) << "over the game";
    // The started game is process-wide state and would otherwise still be running in the tests
    // that follow.
    kiln::game_start_testing::reset();
}

TEST_F(ConfigRegistry, TabsAppearInRegistrationOrderAndOpenTabChoosesOne) {
    register_two_tabs();
    // The unknown id is tried before the modal is opened, so the first tab being shown below also
    // proves that this call changed nothing.
    open_tab("no such tab");
    open_modal();
    ConfigPage* page = shown_page();
    auto* options = dynamic_cast<ConfigPageOptionsMenu*>(page);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->config->id, "graphics") << "the first registered tab";
    // Here the switch happens while the modal is shown, and shown_page() then has to build the
    // other page.
    open_tab("general");
    options = dynamic_cast<ConfigPageOptionsMenu*>(shown_page());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->config->id, "general");
}

TEST_F(ConfigRegistry, LeavingATabWithoutConfirmationWritesItsFileEvenUnchanged) {
    register_two_tabs();
    open_tab("general");
    open_modal();
    shown_page();
    // With the file gone just before the tab is left, its presence afterwards can only come from a
    // save. No value is changed, so the save cannot depend on a pending change. fs::remove accepts
    // a file that does not exist.
    fs::remove(file("general.json"));
    open_tab("graphics");
    EXPECT_TRUE(fs::exists(file("general.json"))) << "switching away writes it";
    open_tab("general");
    shown_page();
    fs::remove(file("general.json"));
    // The second way out of a tab: closing the modal has to save the current tab just as switching
    // does.
    in_modal([] { get_modal()->close(); });
    EXPECT_TRUE(fs::exists(file("general.json"))) << "closing the modal writes it";
}

TEST_F(ConfigRegistry, LeavingUnappliedChangesAsksWithDiscardFocusedAndStays) {
    register_two_tabs();
    open_modal();
    shown_page();
    // Graphics asks for confirmation, so 0 stays a temporary value beside the applied 2 until the
    // prompt is answered.
    get_config("graphics").set_option_value("res_option", uint32_t{0});
    open_tab("general");
    EXPECT_EQ(get_modal()->get_current_tab(), 0) << "the switch is refused";
    EXPECT_TRUE(is_context_shown(get_prompt_context()));
    const std::string text = prompt_text();
    EXPECT_NE(text.find("Graphics options have unapplied changes."), std::string::npos) << text;
    EXPECT_NE(text.find("Would you like to apply or discard the changes?"), std::string::npos) << text;
    EXPECT_EQ(get_prompt_context().get_autofocus_element(), get_prompt_cancel_button()) << "Discard is focused";
    EXPECT_EQ(text_of_button(get_prompt_confirm_button()), "Apply");
    EXPECT_EQ(text_of_button(get_prompt_cancel_button()), "Discard");

    // The cancel button carries "Discard": the temporary 0 goes back to the applied 2, but the
    // refused switch is not made up for.
    press_prompt(get_prompt_cancel_button());
    EXPECT_FALSE(get_config("graphics").has_pending_changes()) << "Discard reverts";
    EXPECT_EQ(std::get<uint32_t>(get_config("graphics").get_temp_option_value("res_option")), 2u);
    EXPECT_EQ(get_modal()->get_current_tab(), 0) << "the user stays and chooses the tab again";
    // With nothing pending any more, the same call that was refused above now reaches index 1.
    open_tab("general");
    EXPECT_EQ(get_modal()->get_current_tab(), 1);
}

TEST_F(ConfigRegistry, ClosingWithUnappliedChangesAsksThenClosesAfterEitherAnswer) {
    struct Case {
        const char* name;
        bool apply;
        const char* stored;
    };
    // Both answers run within one test, so each round starts from an empty registry and without
    // stored files. Otherwise the "Original" written by the Apply round would be loaded in the
    // Discard round, and setting 0 would change nothing.
    for (const Case c : {Case{"Apply", true, "Original"}, Case{"Discard", false, "Auto"}}) {
        SCOPED_TRACE(c.name);
        registry_testing::reset();
        for (const char* name : {"graphics.json", "graphics.json.bak"}) fs::remove(file(name));
        register_two_tabs();
        open_modal();
        shown_page();
        get_config("graphics").set_option_value("res_option", uint32_t{0});
        bool closed = true;
        // close() reports a refusal by returning false, and the modal stays shown while the
        // question is open.
        in_modal([&] { closed = get_modal()->close(); });
        EXPECT_FALSE(closed);
        EXPECT_TRUE(is_context_shown(get_modal_context()));
        // Unlike a refused switch of tabs, a refused close is carried out once the question is
        // answered, whichever button is pressed.
        press_prompt(c.apply ? get_prompt_confirm_button() : get_prompt_cancel_button());
        EXPECT_FALSE(is_context_shown(get_modal_context())) << "the second close succeeds";
        const std::optional<std::string> stored = platform::testing::file_text(file("graphics.json"));
        ASSERT_TRUE(stored.has_value());
        // Value 0 is stored by name: Apply leaves "Original" in the file, Discard leaves the
        // default "Auto".
        EXPECT_NE(stored->find(std::string("\"res_option\": \"") + c.stored + "\""), std::string::npos) << *stored;
    }
}

TEST_F(ConfigRegistry, AMouseClickOnAChoiceInTheModalChangesTheValue) {
    register_two_tabs();
    open_tab("general");
    open_modal();
    Config& general = get_config("general");
    // The option is added after loading and while General is the current tab, so the tab is left
    // and entered again below to get a page with both rows.
    general.add_enum_option("mode", "Mode", "", {{0, "A", "A"}, {1, "B", "B"}}, 0, false);
    open_tab("graphics");
    open_tab("general");
    // The click is aimed by absolute coordinates, which are only right once the page has been
    // built and laid out.
    for (int i = 0; i < 3; ++i) frame(1280, 720);
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(shown_page());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows.size(), 2u);
    // Row 0 is the deadzone and row 1 the added option. Its second choice, "B", has the value 1
    // expected at the end.
    RadioOption* b = dynamic_cast<ConfigOptionEnum*>(page->rows[1])->radio->get_options()[1];
    const uiengine::Vector2f at = b->get_base()->absolute_offset(uiengine::BoxArea::Border);
    SDL_Event event{};
    // The pointer is moved in a frame of its own, before the press, so that the choice is already
    // under the mouse when the button goes down.
    event.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<int>(at.x) + 4;
    event.motion.y = static_cast<int>(at.y) + 4;
    queue_event(event);
    frame(1280, 720);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(at.x) + 4;
    event.button.y = static_cast<int>(at.y) + 4;
    queue_event(event);
    frame(1280, 720);
    frame(1280, 720);
    // Only the type changes; the button and the position are kept from the press, so both halves
    // of the click hit the same spot.
    event.type = SDL_MOUSEBUTTONUP;
    queue_event(event);
    frame(1280, 720);
    EXPECT_EQ(std::get<uint32_t>(general.get_option_value("mode")), 1u);
}

// A Graphics page longer than the modal, as the host's options make it: the wheel, the scroll bar and the
// keyboard's focus each bring its lower options into view, and the page stays where they left it.
TEST_F(ConfigRegistry, ALongPageScrollsByWheelScrollBarAndFocusAndStaysThere) {
    Config& graphics = create_graphics_tab("Graphics");
    for (int i = 0; i < 8; ++i)
        graphics.add_enum_option("extra" + std::to_string(i), "Extra " + std::to_string(i), "",
                                 {{0, "A", "A"}, {1, "B", "B"}}, 0, false);
    // An option's button stands below its row, outside it.
    set_option_button("extra7", "Load", [] {});
    finalize();
    init_modal();
    open_tab("graphics");
    open_modal();
    for (int i = 0; i < 3; ++i) frame(1280, 720);
    auto* page = dynamic_cast<ConfigPageOptionsMenu*>(shown_page());
    ASSERT_NE(page, nullptr);
    frame(1280, 720);
    uiengine::Element* list = page->list->get_base();
    const uiengine::Vector2f top_left = list->absolute_offset(uiengine::BoxArea::Border);
    // The largest possible offset: with 1000 pixels of content in a view of 600 it is 400.
    const float end = list->scroll_height() - list->client_height();
    ASSERT_GT(end, 200.0f) << "the page must be longer than the modal";
    // The extra frames would reveal a page that jumps back or is rebuilt after scrolling, which an
    // offset read at once would miss.
    auto settled_offset = [&] {
        for (int i = 0; i < 3; ++i) frame(1280, 720);
        return list->scroll_top();
    };

    // The wheel acts on what is under the pointer, so the pointer is first moved inside the list.
    queue_event(mouse_motion(static_cast<int>(top_left.x) + 100, static_cast<int>(top_left.y) + 100));
    frame(1280, 720);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // In SDL a negative y turns the wheel towards the user, which scrolls down.
    wheel.wheel.y = -1;
    queue_event(wheel);
    frame(1280, 720);
    // One notch is measured instead of assumed, and three notches must then give three times that.
    const float step = list->scroll_top();
    EXPECT_GT(step, 0.0f) << "one notch of the wheel";
    queue_event(wheel);
    queue_event(wheel);
    EXPECT_NEAR(settled_offset(), 3 * step, 0.01f) << "three notches, kept over the next frames";

    // The scroll bar's knob, at the list's right edge, dragged by a third of the list's height.
    list->set_scroll_top(0.0f);
    // Four pixels in from the right edge lies on the bar, and 20 below the top lies on the knob,
    // which stands at the top while the offset is 0.
    const int bar_x = static_cast<int>(top_left.x + list->box_size().x) - 4;
    const int bar_y = static_cast<int>(top_left.y) + 20;
    // Example: with a view of 600 and content of 1000 the drag is 200 and the knob 360 long, so
    // 240 of the track is free for an offset range of 400. That gives 200 * 400 / 240 = 333, the
    // same as 200 * 1000 / 600.
    const int drag = static_cast<int>(list->client_height() / 3);
    queue_event(mouse_motion(bar_x, bar_y));
    queue_event(mouse_button(bar_x, bar_y, true));
    frame(1280, 720);
    queue_event(mouse_motion(bar_x, bar_y + drag));
    queue_event(mouse_button(bar_x, bar_y + drag, false));
    frame(1280, 720);
    // The knob runs along the track (the client height) less its own length (client * client / scroll
    // height) while the offset runs from 0 to scroll height - client height: drag * scroll / client height.
    EXPECT_NEAR(settled_offset(), drag * list->scroll_height() / list->client_height(), 2.0f);

    // The keyboard's focus walks down to the last option's button; each focused control stays in sight.
    list->set_scroll_top(0.0f);
    // The button of "extra7" is the list's last child, as it stands outside its row. The tag check
    // makes sure that the walk aims at it and not at a row.
    uiengine::Element* last = list->child(list->num_children() - 1);
    ASSERT_EQ(last->tag_name(), "button");
    // The limit of 40 steps turns a focus that gets stuck into a failure instead of an endless
    // loop.
    for (int i = 0; i < 40 && list->context()->focus_element() != last; ++i) {
        queue_event(key_down(SDLK_DOWN));
        frame(1280, 720);
        uiengine::Element* focus = list->context()->focus_element();
        ASSERT_NE(focus, nullptr);
        const float y = focus->absolute_offset(uiengine::BoxArea::Border).y;
        // Both edges of the focused control are checked after every key, with half a pixel allowed
        // for rounding.
        EXPECT_GE(y, top_left.y - 0.5f) << "step " << i;
        EXPECT_LE(y + focus->box_size().y, top_left.y + list->client_height() + 0.5f) << "step " << i;
    }
    EXPECT_EQ(list->context()->focus_element(), last) << "the keys reach the last button";
    const float followed = list->scroll_top();
    EXPECT_GT(followed, end - 40.0f);
    EXPECT_NEAR(settled_offset(), followed, 0.01f);
}

}  // namespace
}  // namespace kilnui::config
