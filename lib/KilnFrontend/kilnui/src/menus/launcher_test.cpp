// The launcher on real layout: what it shows first with and without a stored ROM, the ROM dialog and each
// check result, starting directly or through the game mode menu, the other options, the looks of a
// disabled option, a replaced options menu and a dialog that completes on another thread.
#include "menus/launcher.hpp"

#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include "core/input.hpp"
#include "menu_fixture.hpp"
#include "menus/game_mode_menu.hpp"
#include "sdl_events.hpp"
#include "uiengine/core.h"
#include "uiengine/element.h"
#include "uiengine/font.h"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/modal.hpp"

namespace kilnui {
namespace {

using kiln::RomCheck;

// Positions in the column as built: Load ROM or Start Game 0, Controls 1, Settings 2, Mods 3,
// Change ROM 4, Exit 5. A hidden Change ROM keeps its place, so Exit stays at 5 with or without a
// stored ROM.
constexpr size_t kChangeRom = 4, kExit = 5;

// The tests steer the launcher through rom_stored, dialog_answer and rom_result, and read what it
// did from starts, dialogs, checked_roms, boxes_ and quits. The helpers look the options menu up
// afresh on each call, so they need start_launcher() first and follow a replaced menu.
class Launcher : public testing::MenuTest {
protected:
    GameOptionsMenu* options() { return get_launcher_menu()->get_game_options_menu(); }
    // at() throws on a position past the end, so a missing option ends the test rather than
    // reading stray memory.
    GameOption* option(size_t i) { return options()->get_options().at(i); }
    std::string option_text(size_t i) { return text_in(get_launcher_context(), option(i)->get_label()); }
    void press(size_t i) {
        // The option is looked up inside the lambda too, so the lookup and the click both run with
        // the launcher's context open.
        in_launcher([&] { click(option(i)); });
    }
    static SDL_Event key_down(SDL_Keycode key) {
        // Zeroed first, so the repeat count is 0 and the event reads as a fresh press, not a held
        // key.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        return e;
    }
};

TEST_F(Launcher, ShowsTheGameColumnTitleAndVersionInPlace) {
    start_launcher();
    EXPECT_TRUE(is_context_shown(get_launcher_context())) << "shown while nothing else is and no game runs";
    const std::vector<std::string> expected = {"Load ROM", "Controls", "Settings", "Mods", "Change ROM", "Exit"};
    // Stops the test on a wrong size, since the loop below indexes the options by the expected
    // list.
    ASSERT_EQ(options()->get_options().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(option_text(i), expected[i]);
    EXPECT_EQ(options()->get_change_rom_option(), option(kChangeRom));
    // A hidden option still counts in get_options(): the list has six entries while five are on
    // screen.
    in_launcher([&] { EXPECT_EQ(option(kChangeRom)->get_display(), Display::None) << "Load ROM does its work"; });
    EXPECT_EQ(text_in(get_launcher_context(), get_launcher_menu()->get_version_label()), "v1.4.2-dev");
    EXPECT_EQ(get_game_mod_id(), testing::kTestModGameId);

    // 1920 x 1080: the column is half the 24 dp inset container wide, its box starts at the middle
    // (24 + 1872 / 2 = 960) and the translate of -50% centres it; the version sits 4 dp from the
    // bottom-left corner; the options are stacked 8 dp apart.
    in_launcher([&] {
        // This is the layout position, before the transform. The column is 936 wide, so the -50%
        // translate moves it left by 468 and it is drawn from 492 to 1428, with its middle at 960.
        EXPECT_NEAR(options()->get_absolute_left(), 960.0f, 1.0f);
        EXPECT_NEAR(options()->get_client_width(), 0.5f * (1920.0f - 48.0f), 1.0f) << "50% of the container";
        Label* version = get_launcher_menu()->get_version_label();
        EXPECT_NEAR(version->get_absolute_left(), 4.0f, 0.5f);
        // Top plus height is the bottom edge: 1080 - 4 = 1076.
        EXPECT_NEAR(version->get_absolute_top() + version->get_client_height(), 1076.0f, 1.0f);
        // Change ROM (4) is left out because a hidden option takes no room. For Exit, i is 5 and
        // above becomes 4 - 1 = 3, so its gap is measured from Mods.
        for (size_t i : {1, 2, 3, 5}) {
            const size_t above = i == kExit ? kChangeRom - 1 : i - 1;
            const float gap = option(i)->get_absolute_top() -
                              (option(above)->get_absolute_top() + option(above)->get_client_height());
            EXPECT_NEAR(gap, 8.0f, 0.5f) << i;
        }
    });
}

// The program's name as the title, in the window the program opens at (1280 x 720) and the UI's design
// size: one line, its text centred, clear of the first option.
TEST_F(Launcher, TheTitleIsACentredLineClearOfTheOptions) {
    start_launcher();
    const struct { int width, height, lines; } windows[] = {{1280, 720, 1}, {1920, 1080, 1}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.height));
        frame(w.width, w.height);
        frame(w.width, w.height);
        in_launcher([&] {
            Label* title = get_launcher_menu()->get_title_label();
            // A failed ASSERT returns from the lambda only; the loop goes on to the next window
            // size.
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(text_in(get_launcher_context(), title), "Harrowmark: Cinder Front Unbound");
            uiengine::Element* base = title->get_base();
            const uiengine::ComputedValues& cv = base->computed();
            uiengine::FontInstance* font =
                base->core()->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
            ASSERT_NE(font, nullptr);
            // A "normal" line height has no length of its own, so the font's line spacing stands
            // in for it.
            const float line = cv.line_height_normal ? font->metrics().line_spacing : cv.line_height;
            // The tolerance of half a line still tells line counts apart: with one line expected,
            // heights from 0.5 to 1.5 lines pass and a title wrapped to two lines fails.
            EXPECT_NEAR(title->get_client_height(), w.lines * line, 0.5f * line) << "its lines";
            // The text's own extent, from its box and the alignment the user sees: it starts where the
            // box's middle less half its width lies, and the container's translate is vertical only.
            const float text_width = font->string_width("Harrowmark: Cinder Front Unbound", cv.letter_spacing);
            // Comparing the whole string with the box width only makes sense for an unwrapped
            // title; wrapped text may be longer in total than its box.
            if (w.lines == 1) {
                EXPECT_LE(text_width, title->get_client_width() + 0.5f) << "the line fits its box";
            }
            EXPECT_EQ(cv.text_align, uiengine::kw::TextAlignCenter);
            EXPECT_NEAR(title->get_absolute_left() + title->get_client_width() / 2, w.width / 2.0f, 1.0f)
                << "its box is centred";
            // The container is lifted by half its height, the label's.
            const float bottom = title->get_absolute_top() + title->get_client_height() / 2;
            // For a label with layout top 100 and height 40, the lift of 20 draws it from 80 to
            // 120, which is 100 + 40 / 2. The first option's top must then lie beyond 128.
            EXPECT_LT(bottom, option(0)->get_absolute_top() - 8.0f) << "clear of the first option";
        });
    }
}

TEST_F(Launcher, WithNoRomStoredTheFirstOptionLoadsOneAndReturnPressesIt) {
    start_launcher();
    EXPECT_EQ(option_text(0), "Load ROM");
    // Exactly one query: validity is asked once, while the column is built, and not again on later
    // frames.
    EXPECT_EQ(rom_queries, std::vector<std::string>{testing::kTestGameId});
    EXPECT_EQ(get_launcher_context().get_autofocus_element(), option(0));
    EXPECT_TRUE(option(0)->is_primary_focus());
    // With no pointer seen the UI is in keyboard mode from the start: Return presses the focused option.
    queue_event(key_down(SDLK_RETURN));
    // queue_event only queues the key; the frame is what delivers it to the focused option.
    frame();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialog_kinds, std::vector<platform::FileDialogKind>{platform::FileDialogKind::open_file});
    EXPECT_EQ(dialog_titles, std::vector<std::string>{"Select the Game's ROM Image"});
    // dialog_answer was left unset, so this dialog counts as cancelled and nothing may start.
    EXPECT_TRUE(starts.empty());
}

TEST_F(Launcher, WithARomStoredStartGameStartsAtOnceAndHidesTheLauncher) {
    // Must be set before start_launcher(), because the first option's text is chosen when the
    // column is built.
    rom_stored = true;
    start_launcher();
    EXPECT_EQ(option_text(0), "Start Game");
    queue_event(key_down(SDLK_RETURN));
    frame();
    EXPECT_EQ(dialogs, 0);
    // Each start is recorded as game id, slash, game mode id, so a start without a mode ends in a
    // bare slash.
    EXPECT_EQ(starts, std::vector<std::string>{std::string(testing::kTestGameId) + "/"}) << "no game mode";
    EXPECT_FALSE(is_context_shown(get_launcher_context()));
    // The launcher is shown on a frame when no other context is, so a second frame is needed to
    // prove that the started game keeps it hidden.
    frame();
    EXPECT_FALSE(is_context_shown(get_launcher_context())) << "not shown again while the game runs";
}

TEST_F(Launcher, ACancelledDialogChangesNothing) {
    start_launcher();
    press(0);
    EXPECT_EQ(dialogs, 1);
    // With no file chosen the check itself must not run, which is more than its result being
    // ignored.
    EXPECT_TRUE(checked_roms.empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(option_text(0), "Load ROM");
    EXPECT_FALSE(options()->is_rom_valid());
}

TEST_F(Launcher, EachFailedCheckShowsItsTextAndKeepsLoadRom) {
    struct Case {
        RomCheck result;
        const char* text;  // empty: no message
    };
    // Each text is matched whole, line breaks included. The last row reaches a result by its
    // number and expects neither a box nor output, yet the option must still read "Load ROM".
    const Case cases[] = {
        {RomCheck::OpenFailed, "Failed to open ROM file."},
        {RomCheck::NotRom, "This is not a valid ROM file."},
        {RomCheck::WrongGame, "This ROM is not the correct game."},
        {RomCheck::Unsupported, "This game isn't supported yet."},
        {RomCheck::WrongVersion,
         "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the "
         "game."},
        {RomCheck::UnknownGame, "An unknown error has occurred."},
        {RomCheck::Incomplete,
         "This ROM image is incomplete: it ends before the game's data does, as a cut download or copy does.\nThis "
         "project requires the whole NTSC-U N64 version of the game."},
        {static_cast<RomCheck>(8), ""},
    };
    start_launcher();
    // Set once and reused in each round. The messages name the file without its directory, and the
    // space in the name must survive.
    dialog_answer = {"/roms/other game.z64"};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        rom_result = c.result;
        // Cleared each round so that boxes_ holds this round's message alone; checked_roms keeps
        // growing, hence back() below.
        boxes_.clear();
        ::testing::internal::CaptureStdout();
        // The dialog and its check finish before press returns, so their output falls between the
        // start and end of the capture. The capture must end in each round before the next one
        // begins.
        press(0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(checked_roms.back(), std::string("/roms/other game.z64 for ") + testing::kTestGameId);
        if (*c.text != '\0') {
            const std::string named = "other game.z64: " + std::string(c.text);
            EXPECT_EQ(boxes_, std::vector<std::string>{named});
            // The prefix appears once even for a text of two lines, and a single newline closes
            // the message.
            EXPECT_EQ(out, "[ERROR] " + named + "\n");
        } else {
            EXPECT_TRUE(boxes_.empty());
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(option_text(0), "Load ROM");
        EXPECT_FALSE(options()->is_rom_valid());
    }
    EXPECT_TRUE(starts.empty());
}

TEST_F(Launcher, TheRightRomTurnsTheOptionToStartGameWithoutStartingThenTheNextPressStarts) {
    start_launcher();
    dialog_answer = {"/roms/game.v64"};
    press(0);
    EXPECT_EQ(option_text(0), "Start Game");
    EXPECT_TRUE(options()->is_rom_valid());
    EXPECT_TRUE(starts.empty()) << "choosing the ROM does not start the game";
    EXPECT_TRUE(boxes_.empty());
    // The same option now takes the other path: the ROM is valid, so it starts the game and the
    // dialog count stays at the 1 of the first press.
    press(0);
    EXPECT_EQ(dialogs, 1) << "no second dialog";
    EXPECT_EQ(starts, std::vector<std::string>{std::string(testing::kTestGameId) + "/"});
    EXPECT_FALSE(is_context_shown(get_launcher_context()));
}

// A stored ROM can be one that does not run (the game stops on it); the user chooses another without
// leaving the program. A refused choice keeps the stored one, and either way the game starts as before.
TEST_F(Launcher, ChangeRomChoosesAnotherWhileStartGameStays) {
    rom_stored = true;
    start_launcher();
    in_launcher([&] { EXPECT_NE(option(kChangeRom)->get_display(), Display::None); });
    EXPECT_EQ(option_text(kChangeRom), "Change ROM");
    dialog_answer = {"/roms/cut.z64"};
    rom_result = RomCheck::WrongVersion;
    press(kChangeRom);
    EXPECT_EQ(checked_roms, std::vector<std::string>{std::string("/roms/cut.z64 for ") + testing::kTestGameId});
    // Guards the boxes_[0] below, which would read past the end of an empty list.
    ASSERT_EQ(boxes_.size(), 1u);
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the text; the rest of it is left open.
    EXPECT_EQ(boxes_[0].rfind("cut.z64: This ROM is the correct game, but the wrong version.", 0), 0u) << boxes_[0];
    rom_result = RomCheck::Ok;
    dialog_answer = {"/roms/whole.z64"};
    press(kChangeRom);
    // boxes_ was not cleared, so the 1 is still the message of the refused ROM.
    EXPECT_EQ(boxes_.size(), 1u) << "an accepted ROM shows nothing";
    EXPECT_EQ(option_text(0), "Start Game");
    EXPECT_TRUE(starts.empty()) << "choosing the ROM does not start the game";
    press(0);
    EXPECT_EQ(starts, std::vector<std::string>{std::string(testing::kTestGameId) + "/"});
}

TEST_F(Launcher, LoadingTheFirstRomShowsChangeRom) {
    start_launcher();
    dialog_answer = {"/roms/game.z64"};
    press(0);
    EXPECT_EQ(option_text(0), "Start Game");
    // The option appears in the existing column, without the options menu being built again.
    in_launcher([&] { EXPECT_NE(option(kChangeRom)->get_display(), Display::None); });
}

TEST_F(Launcher, ADialogCompletingOnAnotherThreadChangesTheTextUnderTheLaunchersContext) {
    std::thread worker;
    // A copy, so the other services stay as the fixture set them and run_dialog alone changes. The
    // lambda holds worker by reference, so worker must outlive the dialog.
    LauncherServices services = launcher_services();
    services.run_dialog = [&worker](std::function<void()> work) { worker = std::thread(std::move(work)); };
    set_launcher_services(services);
    start_launcher();
    dialog_answer = {"/roms/game.z64"};
    press(0);
    // The join stands outside in_launcher: the completion needs the UI mutex and the launcher's
    // context to change the text, and waiting for it while holding them would deadlock. It also
    // has to come before the checks, which read what the worker wrote.
    worker.join();
    EXPECT_EQ(option_text(0), "Start Game");
    EXPECT_TRUE(options()->is_rom_valid());
}

TEST_F(Launcher, AnEnabledModWithAGameModeOpensTheGameModeMenuInsteadOfStarting) {
    rom_stored = true;
    // The true gives the mod a game mode of its own, and add() enables a mod unless told
    // otherwise.
    mods.add(testing::mod_details("arena", "Arena", true));
    start_launcher();
    press(0);
    EXPECT_TRUE(starts.empty());
    GameModeMenu* menu = get_launcher_menu()->get_game_mode_menu();
    ASSERT_NE(menu, nullptr);
    in_launcher([&] {
        // The options menu is hidden, not destroyed, and the launcher's context stays shown
        // because the game mode menu lives inside it.
        EXPECT_EQ(options()->get_display(), Display::None) << "the options menu is hidden";
        EXPECT_NE(menu->get_display(), Display::None);
    });
    EXPECT_TRUE(is_context_shown(get_launcher_context()));
}

TEST_F(Launcher, ADisabledModWithAGameModeStartsTheGameDirectly) {
    rom_stored = true;
    // The last argument adds the mod disabled; its game mode must then not count.
    mods.add(testing::mod_details("arena", "Arena", true), false);
    start_launcher();
    press(0);
    EXPECT_EQ(starts, std::vector<std::string>{std::string(testing::kTestGameId) + "/"});
    // Still null because the direct start never opened a game mode menu.
    EXPECT_EQ(get_launcher_menu()->get_game_mode_menu(), nullptr);
}

TEST_F(Launcher, ControlsSettingsAndModsOpenTheModalOnTheirTabsAndExitQuits) {
    struct Case {
        size_t option;
        const char* tab;
    };
    const Case cases[] = {{1, "controls"}, {2, "general"}, {3, "mods"}};
    start_launcher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Building the column already set this id. Emptying it makes the check after the press
        // prove that the option sets it again.
        update_game_mod_id("");
        press(c.option);
        EXPECT_EQ(get_game_mod_id(), testing::kTestModGameId) << "set again before the tab opens";
        EXPECT_TRUE(is_context_shown(config::get_modal_context()));
        EXPECT_FALSE(is_context_shown(get_launcher_context())) << "every other context is hidden";
        // Cleared after the press, so the list holds only the pages built by the next frame: the
        // chosen tab and no other.
        built_pages.clear();
        frame();
        EXPECT_EQ(built_pages, std::vector<std::string>{c.tab});
        // Takes the modal away, so that the next round's check cannot pass on a modal left open by
        // this one.
        hide_all_contexts();
    }
    // Shows that none of the options pressed so far quits, so the 1 below belongs to Exit.
    EXPECT_EQ(quits, 0);
    press(kExit);
    EXPECT_EQ(quits, 1);
}

TEST_F(Launcher, ADisabledOptionIgnoresClicksAndShowsNoHoverLook) {
    start_launcher();
    in_launcher([&] {
        GameOption* exit = option(kExit);
        exit->set_enabled(false);
        // Events are handed straight to the option here, so no frame is needed between disabling
        // it, clicking it and hovering over it.
        exit->process_event({EventType::Enable, EventEnable{false}});
        click(exit);
        exit->process_event({EventType::Hover, EventHover{true}});
        EXPECT_FALSE(exit->is_style_enabled("hover"));
        EXPECT_TRUE(exit->is_style_enabled("disabled"));
        GameOption* mods_option = option(3);
        mods_option->process_event({EventType::Hover, EventHover{true}});
        EXPECT_TRUE(mods_option->is_style_enabled("hover")) << "an enabled option does";
    });
    EXPECT_EQ(quits, 0);
    // Lets the disabled style reach the computed values read below.
    frame();
    in_launcher([&] {
        const auto computed = option(kExit)->get_base()->computed();
        EXPECT_FLOAT_EQ(computed.opacity, 0.5f);
    });
}

TEST_F(Launcher, AFocusedOptionPulsesUntilTheFocusLeaves) {
    start_launcher();
    in_launcher([&] {
        GameOption* controls = option(1);
        controls->process_event({EventType::Focus, EventFocus{true}});
        // The clock is set by hand, so the option's update and the get_pulse_color call after it
        // see the same instant and can be compared exactly.
        clock_ = 0.0;
        get_launcher_context().process_updates();
        const Color at_start = get_pulse_color(kPulsePeriodMs);
        clock_ = 0.375;
        get_launcher_context().process_updates();
        const Color at_half = get_pulse_color(kPulsePeriodMs);
        // If the two colours were equal, the checks below could not tell a pulsing option from a
        // still one.
        EXPECT_NE(at_start, at_half);
        const auto& props = controls->get_focus_style().properties();
        auto colour = props.find(uiengine::PropertyId::Color);
        ASSERT_NE(colour, props.end());
        EXPECT_EQ(std::get<uiengine::Colourb>(colour->second.value),
                  (uiengine::Colourb{at_half.r, at_half.g, at_half.b, at_half.a}));
        controls->process_event({EventType::Focus, EventFocus{false}});
        // The clock still reads 0.375, so even a last write in this pass would leave the colour at
        // at_half. Only the update at 0.5 tells whether the pulse has stopped.
        get_launcher_context().process_updates();
        clock_ = 0.5;
        get_launcher_context().process_updates();
        EXPECT_EQ(
            std::get<uiengine::Colourb>(controls->get_focus_style().properties().at(uiengine::PropertyId::Color).value),
            (uiengine::Colourb{at_half.r, at_half.g, at_half.b, at_half.a}))
            << "the pulse stopped";
    });
}

TEST_F(Launcher, AReplacedOptionsMenuLeavesTheScreen) {
    start_launcher();
    in_launcher([&] {
        GameOptionsMenu* first = options();
        // Read before the replacement, as the first menu must not be touched once the second is
        // created.
        const ResourceId first_id = first->get_resource_id();
        GameOptionsMenu* second =
            get_launcher_menu()->create_game_options_menu("other", "othermods", "Other", {}, MenuAlignment::Left);
        // The element tree and the engine's document are checked separately, since a column
        // dropped from one could linger in the other.
        EXPECT_EQ(get_launcher_menu()->get_menu_container()->get_children(), std::vector<Element*>{second});
        EXPECT_EQ(get_launcher_menu()->get_menu_container()->get_base()->num_children(), 1)
            << "the first column is gone from the document too";
        EXPECT_NE(second->get_resource_id(), first_id);
        EXPECT_EQ(get_game_mod_id(), "othermods");
    });
}

// The launcher driven with the pointer, through the SDL events the event pump queues.
class LauncherPointer : public Launcher {
protected:
    // A point of the window over option i, found by the engine's own hit test (the options' column is
    // moved by a transform).
    std::pair<int, int> point_over(size_t i) {
        // Takes the UI mutex itself, because it works on the engine's elements directly and not
        // through in_launcher.
        std::lock_guard lock(ui_mutex());
        uiengine::Element* base = option(i)->get_base();
        const float y = base->absolute_offset().y + base->box_size().y / 2;
        // Scans in steps of 8 and climbs from the element hit, which may be the option's label, to
        // the option itself. The 24 added puts the point well inside the left edge: with an edge
        // drawn at 492, the first hit is 496 and the result 520.
        for (int x = 0; x < 1920; x += 8)
            for (uiengine::Element* e = ui_state()->rml_context->element_at_point({float(x), y}); e;
                 e = e->parent_node())
                if (e == base) return {x + 24, static_cast<int>(y)};
        // ADD_FAILURE does not return, so a dummy point follows and the test runs on as failed.
        ADD_FAILURE() << "option " << i << " is nowhere";
        return {0, 0};
    }
    void queue_and_frame(std::initializer_list<SDL_Event> events) {
        // All events are queued ahead of one frame, so a press and its release given together
        // arrive in the same frame.
        for (const SDL_Event& e : events) queue_event(e);
        frame();
    }
    static SDL_Event motion(int x, int y) { return testing::mouse_motion(x, y); }
    static SDL_Event button(int x, int y, bool down) { return testing::mouse_button(x, y, down); }
    // The options showing a look.
    std::vector<size_t> with_style(const char* style) {
        // Positions come out in ascending order, so callers can compare the whole list; a hidden
        // Change ROM is looked at too.
        std::vector<size_t> out;
        in_launcher([&] {
            for (size_t i = 0; i < options()->get_options().size(); ++i)
                if (option(i)->is_style_enabled(style)) out.push_back(i);
        });
        return out;
    }
};

// The pointer clicks Settings, the modal it opens hides the launcher, and once the modal closes the
// pointer goes on to Mods: Mods alone has the hover look. The launcher coming back gives Settings the
// focus it had (whose look is the same), but no hover the pointer left stays behind.
TEST_F(LauncherPointer, AModalOpenedByAClickLeavesNoHoverLookBehind) {
    start_launcher();
    const auto [settings_x, settings_y] = point_over(2);
    // Already over Settings: the point lies at least 24 inside its left edge, so 4 less is still
    // within it.
    queue_and_frame({motion(settings_x - 4, settings_y)});
    queue_and_frame({motion(settings_x, settings_y)});
    // Without a hover look to begin with, finding none after the modal closes would prove nothing.
    ASSERT_EQ(with_style("hover"), std::vector<size_t>{2});
    queue_and_frame({button(settings_x, settings_y, true), button(settings_x, settings_y, false)});
    ASSERT_TRUE(is_context_shown(config::get_modal_context()));
    // The pointer moves off Settings while the launcher is hidden, which is the case that could
    // leave a stale hover look.
    queue_and_frame({motion(100, 100)});
    {
        // The braces end the context switch before the next frame runs.
        ScopedContextSwitch switch_contexts;
        config::get_modal_context().open();
        config::get_modal()->close();
        config::get_modal_context().close();
    }
    // With the modal closed and no game started, this frame shows the launcher again.
    frame();
    ASSERT_TRUE(is_context_shown(get_launcher_context()));
    EXPECT_TRUE(with_style("hover").empty()) << "the pointer left Settings for the modal";

    const auto [mods_x, mods_y] = point_over(3);
    queue_and_frame({motion(mods_x, mods_y - 4)});
    queue_and_frame({motion(mods_x, mods_y)});
    EXPECT_EQ(with_style("hover"), std::vector<size_t>{3});
    // Hover and focus are separate looks: Mods has the hover, while the focus may be on Settings
    // or nowhere, but not on Mods.
    const std::vector<size_t> focused = with_style("focus");
    EXPECT_LE(focused.size(), 1u);
    EXPECT_TRUE(focused.empty() || focused == std::vector<size_t>{2}) << "the focus given back, if any";
}

}  // namespace
}  // namespace kilnui
