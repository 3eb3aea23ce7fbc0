// The game mode menu opened from the launcher: its entries (base game first, then the enabled mods with
// a game mode of their own), the entry that gets the focus, choosing an entry, closing it, reopening it
// after the mods changed, and the thumbnails it hands to the renderer and lets go of.
#include "menus/game_mode_menu.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "menus/launcher.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {
namespace {

using testing::mod_details;

// Opens the menu the way a player does, by pressing the launcher's start option, so the launcher's
// choice between starting at once and showing the menu is covered too.
class GameModes : public testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Must come before open(): the options menu asks whether the ROM is valid once, in its
        // constructor.
        rom_stored = true;
    }
    // Presses Start Game, then runs the frames in which the menu builds its list and scrolls.
    GameModeMenu* open() {
        start_launcher();
        in_launcher([&] { click(get_launcher_menu()->get_game_options_menu()->get_start_option()); });
        // The list needs three updates: one to build it, one to lower the countdown from 2 to 1,
        // and one to reach 0 and scroll. The fourth frame is slack.
        for (int i = 0; i < 4; ++i) frame();
        return get_launcher_menu()->get_game_mode_menu();
    }
    // Gives "id:label" for each entry in list order. The base game has an empty id, so its text
    // starts with the colon.
    std::vector<std::string> entries(GameModeMenu* menu) {
        std::vector<std::string> out;
        for (GameModeOption* o : menu->get_options())
            out.push_back(o->get_mode_id() + ":" + text_in(get_launcher_context(), o->get_label()));
        return out;
    }
    // The launcher's context has to be open while its focused element is read, hence the detour
    // through a local variable.
    Element* focused() {
        Element* e = nullptr;
        in_launcher([&] { e = get_launcher_context().get_focused_element(); });
        return e;
    }
    // Hands the event straight to the menu, so the result does not depend on which element has the
    // focus.
    void action(GameModeMenu* menu, MenuAction a) {
        in_launcher([&] { menu->process_event({EventType::MenuAction, EventMenuAction{a}}); });
    }
};

TEST_F(GameModes, ListsTheBaseGameThenEnabledModesAndFocusesTheOneStartedLast) {
    mods.add(mod_details("one", "Mode One", true)).thumbnail = {9, 9};
    mods.add(mod_details("off", "Disabled Mode", true), false);
    mods.add(mod_details("plain", "No Mode"));
    mods.add(mod_details("two", "Mode Two", true)).auto_enabled = true;
    // Leaves "two" listed by its auto-enabled flag alone.
    mods.find("two")->enabled = false;
    mods.latest_game_mode = "two";
    GameModeMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (std::vector<std::string>{":Menus Test", "one:Mode One", "two:Mode Two"}))
        << "a disabled mod and one without a game mode get no entry; an auto-enabled one does";
    // Shows that the launcher stored the mod game id before the menu asked for its mods.
    EXPECT_EQ(mods.detail_requests.back(), testing::kTestModGameId);
    EXPECT_EQ(focused(), menu->get_options()[2]);
    EXPECT_EQ(menu->get_selected_mode_id(), "two");
    EXPECT_FALSE(menu->get_options()[2]->get_instant_scroll()) << "used by its focus";
    // The base game's and mod one's thumbnails have bytes; mod two's has none but keeps its source.
    EXPECT_EQ(queued_images, (std::vector<std::string>{"?/game/menus.test.game/thumb", "?/game-modes/one/thumb"}));
    EXPECT_EQ(menu->get_image_sources().size(), 2u);
    in_launcher([&] {
        EXPECT_EQ(menu->get_options()[2]->get_image()->get_base()->get_attribute("src"), "?/game-modes/two/thumb");
    });
}

TEST_F(GameModes, ALatestModeWhoseModIsNoLongerEnabledFocusesTheBaseGame) {
    mods.add(mod_details("one", "Mode One", true));
    mods.add(mod_details("gone", "Gone", true), false);
    // The mod still exists but is disabled, so the loop skips it and never matches the latest
    // mode.
    mods.latest_game_mode = "gone";
    GameModeMenu* menu = open();
    EXPECT_EQ(focused(), menu->get_options()[0]);
    EXPECT_EQ(menu->get_selected_mode_id(), "");
}

TEST_F(GameModes, ChoosingAnEntryClosesTheMenuAndStartsItsMode) {
    struct Case {
        size_t entry;
        const char* start;
    };
    // The expected text is the game id, a slash and the mode. The base game's mode is empty, so
    // nothing follows its slash.
    const Case cases[] = {{0, "menus.test.game/"}, {1, "menus.test.game/one"}};
    mods.add(mod_details("one", "Mode One", true)).thumbnail = {9};
    GameModeMenu* menu = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Both records are emptied for each case, so the checks see only what this one click
        // caused.
        starts.clear();
        released_images.clear();
        in_launcher([&] { click(menu->get_options()[c.entry]); });
        EXPECT_EQ(starts, std::vector<std::string>{c.start});
        EXPECT_FALSE(is_context_shown(get_launcher_context())) << "starting hides every context";
        in_launcher([&] { EXPECT_EQ(menu->get_display(), Display::None); });
        // The names come out of an unordered set, so the order of release is not fixed and has to
        // be sorted before comparing.
        std::sort(released_images.begin(), released_images.end());
        EXPECT_EQ(released_images,
                  (std::vector<std::string>{"?/game-modes/one/thumb", "?/game/menus.test.game/thumb"}));
        EXPECT_TRUE(menu->get_image_sources().empty());
        // Back at the launcher (the stand-in start ran no game) and into the menu again.
        game_started = false;
        frame();
        in_launcher([&] { click(get_launcher_menu()->get_game_options_menu()->get_start_option()); });
        // Three frames are enough to build the list anew, which gives the next case fresh entries
        // to click; the old pointers in options_ are gone by then.
        for (int i = 0; i < 3; ++i) frame();
    }
}

// Accept and TabLeft stand for the actions the menu ignores. Closing must also show the launcher's
// options again, so both displays are checked against the same flag.
TEST_F(GameModes, BackAndToggleCloseTheMenuAndFocusTheStartOptionOtherActionsDoNothing) {
    mods.add(mod_details("one", "Mode One", true));
    struct Case {
        MenuAction action;
        bool closes;
    };
    const Case cases[] = {{MenuAction::Accept, false},
                          {MenuAction::TabLeft, false},
                          {MenuAction::Back, true},
                          {MenuAction::Toggle, true}};
    GameModeMenu* menu = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Makes each case begin with an open menu, whether the case before it closed the menu or
        // not.
        in_launcher([&] { click(get_launcher_menu()->get_game_options_menu()->get_start_option()); });
        frame();
        frame();
        action(menu, c.action);
        in_launcher([&] {
            EXPECT_EQ(menu->get_display() == Display::None, c.closes);
            EXPECT_EQ(get_launcher_menu()->get_game_options_menu()->get_display() != Display::None, c.closes);
        });
        if (c.closes) {
            EXPECT_EQ(focused(), get_launcher_menu()->get_game_options_menu()->get_start_option());
        }
    }
    // Neither leaving the menu nor the ignored actions may start a game.
    EXPECT_TRUE(starts.empty());
}

// Each opening calls set_game, which drops the old entries and reads the mods again. Between the
// two openings "two" is added and "one" disabled, so the count stays at 2 and only the comparison
// of the entries can tell the lists apart.
TEST_F(GameModes, ReopeningAfterTheModsChangedRebuildsTheList) {
    mods.add(mod_details("one", "Mode One", true));
    GameModeMenu* menu = open();
    EXPECT_EQ(menu->get_options().size(), 2u);
    action(menu, MenuAction::Back);
    mods.add(mod_details("two", "Mode Two", true));
    mods.find("one")->enabled = false;
    in_launcher([&] { click(get_launcher_menu()->get_game_options_menu()->get_start_option()); });
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(get_launcher_menu()->get_game_mode_menu(), menu) << "kept and reused";
    EXPECT_EQ(entries(menu), (std::vector<std::string>{":Menus Test", "two:Mode Two"}));
}

}  // namespace
}  // namespace kilnui
