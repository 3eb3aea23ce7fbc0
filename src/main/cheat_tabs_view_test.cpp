// The cheats and hacks tabs as the settings modal shows them: a row per cheat with its name and its
// control, the two group headings on the hacks page only, and controls whose changes reach the engine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cheat_engine.hpp"
#include "cheat_tabs.hpp"
#include "config/config_registry.hpp"
#include "config/options_page.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "kilnui_fixture.hpp"
#include "platform/testing/files.hpp"
#include "widget_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/modal.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/toggle.hpp"

namespace {

using namespace hmcf::cheats;
using kilnui::ConfigOptionBool;
using kilnui::ConfigOptionElement;
using kilnui::ConfigOptionEnum;
using kilnui::ConfigPageOptionsMenu;
using kilnui::Event;
using kilnui::EventType;

// Builds options pages over the real cheat configurations, without the modal. SetUp registers the
// tabs but loads no file, so a test starts from the default values unless it writes files and
// calls finalize itself. The base fixture is set up first and torn down last, because the registry
// and engine resets belong inside its lifetime.
class CheatTabsView : public kilnui::testing::WidgetTest {
protected:
    platform::testing::ScratchFolder folder_{"hm_cheat_tabs_view"};
    void SetUp() override {
        WidgetTest::SetUp();
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
        add_cheats_tabs();
    }
    void TearDown() override {
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
        WidgetTest::TearDown();
    }
    // Several pages can exist side by side, each bound to its configuration in the registry. The
    // update lets the new page settle before a test looks at its rows.
    ConfigPageOptionsMenu* page(const std::string& config_id) {
        auto* p = make<ConfigPageOptionsMenu>(&kilnui::config::get_config(config_id), true);
        update();
        return p;
    }
    static ConfigOptionElement* row(ConfigPageOptionsMenu* p, const std::string& option_id) {
        for (ConfigOptionElement* r : p->rows) {
            if (r->option_id == option_id) return r;
        }
        // ADD_FAILURE records the failure but does not end the test, so the caller still receives
        // null for an unknown id.
        ADD_FAILURE() << "no row for " << option_id;
        return nullptr;
    }
    // What the list shows from top to bottom: "heading:<text>" for a heading, the option id for a row.
    std::vector<std::string> list_entries(ConfigPageOptionsMenu* p) {
        std::vector<std::string> out;
        // A group's title and its text are separate children of the list, so one group gives two
        // "heading:" entries. Whatever is not an option row counts as a heading, which means an
        // unexpected extra element shows up in the result too.
        for (kilnui::Element* e : p->list->get_children()) {
            if (auto* r = dynamic_cast<ConfigOptionElement*>(e)) {
                out.push_back(r->option_id);
            } else {
                out.push_back("heading:" + text_of(e));
            }
        }
        return out;
    }
    // The text the drop-down's field shows.
    std::string shown_choice(kilnui::SelectField* s) {
        // The field's text may lag behind a value that was just set, so pending updates are
        // processed before it is read.
        update();
        return s->get_child_by_tag("selectvalue").get_base()->inner_text();
    }
    // The event goes straight to the element, so its position on the screen does not matter and no
    // update is needed first.
    static void click(kilnui::Element* e) { e->process_event({EventType::Click, kilnui::EventClick{0, 0}}); }
};

TEST_F(CheatTabsView, HeadingsStandAboveTheFirstCodeOfEachGroupOnTheHacksPageOnly) {
    const std::vector<std::string> hacks = list_entries(page("hacks"));
    // 50 option rows plus a title and a text for each of the two groups.
    ASSERT_EQ(hacks.size(), 50u + 4u);
    EXPECT_EQ(hacks[0], "heading:GameShark Codes");
    EXPECT_EQ(hacks[1],
              "heading:Codes players made for the GameShark. They're not part of the game, so expect glitches, and "
              "turn them off if something goes wrong. Some only take effect when a level starts.");
    EXPECT_EQ(hacks[2], "gs_tank_bucks");
    // 36 GameShark rows follow their heading, then the Action Replay heading and its text.
    EXPECT_EQ(hacks[38], "heading:Action Replay Codes");
    EXPECT_EQ(hacks[39],
              "heading:Codes players made for the Action Replay. Same as GameShark codes: not part of the game, so "
              "expect glitches.");
    // Entries 0 and 1 are the first heading and 2 to 37 its 36 rows; 38 and 39 are the second
    // heading, which leaves 40 to 53 for the 14 Action Replay rows.
    EXPECT_EQ(hacks[40], "ar_kill_counter");
    EXPECT_EQ(hacks[53], "ar_annihilator");

    const std::vector<std::string> cheats = list_entries(page("cheats"));
    ASSERT_EQ(cheats.size(), 14u) << "the passwords have no heading";
    EXPECT_EQ(cheats[0], "custom_gangs");
}

TEST_F(CheatTabsView, EveryCheatHasARowWithItsNameInCatalogueOrder) {
    // This is a copy, so appending the hacks rows does not alter the page. Passwords go first,
    // then codes, which has to match the order of the catalogue.
    std::vector<ConfigOptionElement*> rows = page("cheats")->rows;
    const std::vector<ConfigOptionElement*> hacks = page("hacks")->rows;
    rows.insert(rows.end(), hacks.begin(), hacks.end());
    const std::vector<CheatDefinition>& catalogue = get_cheat_definitions();
    // Has to be an ASSERT: the loop indexes both vectors with the same number, so different sizes
    // would read past the end of the shorter one.
    ASSERT_EQ(rows.size(), catalogue.size());
    for (size_t c = 0; c < catalogue.size(); c++) {
        SCOPED_TRACE(catalogue[c].id);
        EXPECT_EQ(rows[c]->option_id, catalogue[c].id);
        EXPECT_EQ(text_of(rows[c]->name_label), catalogue[c].name);
    }
}

// One sample cheat for each kind of control. The drop_down field is looked at only when there are
// choices; for a switch it has no effect.
struct ControlCase {
    const char* name;
    const char* option_id;
    std::vector<std::string> choices;  // empty: an on/off switch; otherwise the texts of the choices
    bool drop_down;
};
// Four choices are shown as radio options and twenty as a drop-down. In the pickup list a choice's
// position is also the pickup type it gives: Nuke is at 4 and Mines at 5, while Normal at 0 means
// no replacement.
const ControlCase kControls[] = {
    {"PasswordIsASwitch", "invincibility", {}, false},
    {"SlotCheatIsASwitch", "gs_invisible", {}, false},
    {"FourModesAreRadioOptions",
     "p1_special_weapons",
     {"Off", "Battlelord", "Deathmatch, Frenzy, Convoy", "Hold 'Em"},
     false},
    {"MultiChoiceCodeIsRadioOptions", "gs_tank_size", {"Normal", "Enlarged", "Shrunk", "Microscopic"}, false},
    {"TwentyPickupsAreADropDown",
     "gs_pickup_mines",
     {"Normal",      "Swarmers",         "Lasers",       "Guided Missiles", "Nuke",     "Mines",      "Turbo",
      "Gun Buddies", "Bouncing Betties", "Flamethrower", "Cloaking",        "Grenades", "Tank Bucks", "Radar",
      "Health",      "Teleporters",      "Plasma Bolts", "Shields",         "Ammo",     "Star"},
     true},
};

TEST_F(CheatTabsView, EachKindOfCheatGetsItsControl) {
    ConfigPageOptionsMenu* pages[] = {page("cheats"), page("hacks")};
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        ConfigOptionElement* r = nullptr;
        // Both pages are searched, so a case need not say which tab its cheat is on.
        for (ConfigPageOptionsMenu* p : pages) {
            for (ConfigOptionElement* candidate : p->rows) {
                if (candidate->option_id == c.option_id) r = candidate;
            }
        }
        ASSERT_NE(r, nullptr);
        if (c.choices.empty()) {
            auto* b = dynamic_cast<ConfigOptionBool*>(r);
            ASSERT_NE(b, nullptr);
            // No file was loaded, so the switch has to show the default, off.
            EXPECT_FALSE(b->toggle->is_checked());
            continue;
        }
        auto* e = dynamic_cast<ConfigOptionEnum*>(r);
        ASSERT_NE(e, nullptr);
        std::vector<std::string> shown;
        if (c.drop_down) {
            // An enum row holds either a select or a radio, and the other pointer is null. The
            // ASSERT guards the dereferences that follow.
            ASSERT_NE(e->select, nullptr);
            EXPECT_EQ(e->radio, nullptr);
            for (kilnui::Option* o : e->select->get_option_elements()) shown.push_back(o->get_option().text);
            EXPECT_EQ(shown_choice(e->select), "Normal");
        } else {
            ASSERT_NE(e->radio, nullptr);
            EXPECT_EQ(e->select, nullptr);
            for (kilnui::RadioOption* o : e->radio->get_options()) shown.push_back(text_of(o));
            EXPECT_EQ(e->radio->get_index(), 0u);
        }
        // Comparing whole vectors checks the number and the order of the choices as well as their
        // texts. Order matters because the index of a choice is the value the engine receives.
        EXPECT_EQ(shown, c.choices);
    }
}

// Drives the controls as a player would and checks the engine with no page update in between, so a
// change has to travel from control to configuration to engine while its event is handled.
TEST_F(CheatTabsView, ChangingAControlReachesTheEngineAtOnce) {
    ConfigPageOptionsMenu* cheats = page("cheats");
    ConfigPageOptionsMenu* hacks = page("hacks");
    click(dynamic_cast<ConfigOptionBool*>(row(cheats, "invincibility"))->toggle);
    click(dynamic_cast<ConfigOptionBool*>(row(hacks, "gs_invisible"))->toggle);
    // Index 3 is Hold 'Em, after Off, Battlelord and the Deathmatch choice.
    click(dynamic_cast<ConfigOptionEnum*>(row(hacks, "p3_special_weapons"))->radio->get_options()[3]);
    // A select takes its new choice as a text event carrying the index in decimal: "4" picks Nuke,
    // counting from Normal at 0.
    dynamic_cast<ConfigOptionEnum*>(row(hacks, "gs_pickup_mines"))
        ->select->process_event({EventType::Text, kilnui::EventText{"4"}});

    EXPECT_EQ(get_cheat_value(0), 1u);
    EXPECT_EQ(remap_pickup_type(5), 4u) << "the fourth item, the Nuke, replaces mines";
    kiln::testing::TestRdram rdram;
    // The value and the pickup remap can be asked of the engine directly, but these two cheats
    // work by writing to game memory, so they show only after apply_cheats has run on an RDRAM.
    apply_cheats(rdram);
    EXPECT_EQ(kiln::read8(rdram, 0x80125AB0), 1) << "the invincibility flag";
    EXPECT_EQ(kiln::read8(rdram, 0x801AEB1E), 0xFF) << "Hold 'Em's address for player 3";
    // The configuration has to hold the new index as well, since that is what gets stored, not
    // just the engine.
    EXPECT_EQ(std::get<uint32_t>(kilnui::config::get_config("hacks").get_option_value("p3_special_weapons")), 3u);

    // A second click on the same switch turns it off again, and index "0" below takes the pickup
    // choice back to Normal.
    click(dynamic_cast<ConfigOptionBool*>(row(hacks, "gs_invisible"))->toggle);
    dynamic_cast<ConfigOptionEnum*>(row(hacks, "gs_pickup_mines"))
        ->select->process_event({EventType::Text, kilnui::EventText{"0"}});
    EXPECT_EQ(get_cheat_value(0), 0u);
    EXPECT_EQ(remap_pickup_type(5), 5u);
}

// The files are written after SetUp has registered the tabs but before finalize loads them, and
// the pages are built last, so the controls have to take their first state from the loaded values.
TEST_F(CheatTabsView, StoredChoicesShowWhenThePageIsBuilt) {
    platform::testing::write_file(folder_ / "cheats.json", R"({"invincibility": true})");
    platform::testing::write_file(folder_ / "hacks.json",
                                  R"({"gs_pickup_mines": "Nuke", "p3_special_weapons": "HoldEm"})");
    kilnui::config::finalize();
    ConfigPageOptionsMenu* cheats = page("cheats");
    ConfigPageOptionsMenu* hacks = page("hacks");
    EXPECT_TRUE(dynamic_cast<ConfigOptionBool*>(row(cheats, "invincibility"))->toggle->is_checked());
    // The file does not mention level_select, so it keeps its default and must not be affected by
    // the cheat stored beside it.
    EXPECT_FALSE(dynamic_cast<ConfigOptionBool*>(row(cheats, "level_select"))->toggle->is_checked());
    // The file names the choice by its id, HoldEm, while the page shows the label Hold 'Em; both
    // stand for index 3.
    EXPECT_EQ(dynamic_cast<ConfigOptionEnum*>(row(hacks, "p3_special_weapons"))->radio->get_index(), 3u);
    auto* pickup = dynamic_cast<ConfigOptionEnum*>(row(hacks, "gs_pickup_mines"));
    EXPECT_EQ(shown_choice(pickup->select), "Nuke");

    // Choosing the choice already stored is no change: the engine keeps the value it has.
    size_t mines = 0;
    while (get_cheat_options()[mines].id != "gs_pickup_mines") mines++;
    // Option c is cheat c, so the index found among the options is valid for the engine. Setting
    // the engine alone to 0 makes it differ from the configuration, which still holds 4. If
    // picking "4" again were passed on, type 5 would map to 4; getting 5 back shows that nothing
    // was sent.
    set_cheat_state(mines, 0);
    pickup->select->process_event({EventType::Text, kilnui::EventText{"4"}});
    EXPECT_EQ(remap_pickup_type(5), 5u);
}

TEST_F(CheatTabsView, PointerOnARowShowsItsDescriptionAndLeavingThePageClearsIt) {
    ConfigPageOptionsMenu* hacks = page("hacks");
    // The hover goes to the row, yet the description appears on the page, so the row has to report
    // to the page it belongs to.
    row(hacks, "gs_tank_size")->process_event({EventType::Hover, kilnui::EventHover{true}});
    EXPECT_EQ(hacks->description_text,
              "All tanks, from the next one made (a new level or a respawn).<br/><br/>GameShark code: <b>800718F5 "
              "00FF</b> (enlarged), <b>800718F5 0001</b> (shrunk) or <b>810718F4 3E20</b> (microscopic)");
    EXPECT_EQ(hacks->focused_option, "gs_tank_size");
    // This event goes to the page itself: the pointer leaving the whole page is what empties the
    // text.
    hacks->process_event({EventType::Hover, kilnui::EventHover{false}});
    EXPECT_EQ(hacks->description_text, "");
    // Keyboard or controller focus has to show the description just as the pointer does.
    row(hacks, "gs_tank_bucks")->process_event({EventType::Focus, kilnui::EventFocus{true}});
    EXPECT_EQ(hacks->description_text, "GameShark code: <b>80236A9F 0064</b>");
    // description_text keeps the markup, whereas the element's text is what remains once the tags
    // have been parsed.
    EXPECT_EQ(text_of(hacks->description_element), "GameShark code: 80236A9F 0064") << "the tags are markup";
}

// Changes the configuration makes itself reach the rows at the page's next update: a note (an update of
// kind Description) beside the control, a disabled option, a value set by code.
TEST_F(CheatTabsView, ConfigurationChangesReachTheRowsAtTheNextUpdate) {
    ConfigPageOptionsMenu* hacks = page("hacks");
    kiln::config::Config& config = kilnui::config::get_config("hacks");
    // These row pointers are used across both updates below, so the test also relies on the page
    // changing its rows in place instead of building new ones.
    auto* size = dynamic_cast<ConfigOptionEnum*>(row(hacks, "gs_tank_size"));
    auto* mines = dynamic_cast<ConfigOptionEnum*>(row(hacks, "gs_pickup_mines"));
    auto* invisible = dynamic_cast<ConfigOptionBool*>(row(hacks, "gs_invisible"));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(mines, nullptr);
    ASSERT_NE(invisible, nullptr);

    // Four changes are queued before a single update, two of them for gs_tank_size, so its note
    // and its value must both arrive and neither may replace the other.
    config.set_option_description("gs_tank_size", "From the next tank");
    config.set_option_disabled("gs_invisible", true);
    config.update_option_value("gs_pickup_mines", 4u);
    config.update_option_value("gs_tank_size", 2u);
    update();
    EXPECT_EQ(text_of(size->note_label), "From the next tank");
    // Index 2 is Shrunk, and the pickup value 4 below reads as Nuke.
    EXPECT_EQ(size->radio->get_index(), 2u);
    EXPECT_EQ(shown_choice(mines->select), "Nuke");
    EXPECT_FALSE(invisible->toggle->is_enabled());
    EXPECT_TRUE(config.option_updates.empty()) << "the page took every update";

    // An empty description removes the note, and enabling the option again shows that the disabled
    // state can be undone.
    config.set_option_description("gs_tank_size", "");
    config.set_option_disabled("gs_invisible", false);
    update();
    EXPECT_EQ(text_of(size->note_label), "");
    EXPECT_TRUE(invisible->toggle->is_enabled());
}

// The two tabs in the settings modal: each page is built when its tab becomes current, and leaving a tab
// writes its file, so a cheat switched on there is on again at the next start.
class CheatTabsInModal : public kilnui::testing::UiTest {
protected:
    platform::testing::ScratchFolder folder_{"hm_cheat_tabs_modal"};
    void SetUp() override {
        UiTest::SetUp();
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
        add_cheats_tabs();
    }
    void TearDown() override {
        // A test may leave the modal open with a page that points at its configuration, so the
        // context is closed before the registry is reset.
        kilnui::try_close_current_context();
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
        UiTest::TearDown();
    }
    static ConfigPageOptionsMenu* shown_page(kilnui::TabbedModal* modal) {
        // The page of a tab is created while updates are processed, so without this the body could
        // still be empty or hold the page of the previous tab.
        modal->get_context().process_updates();
        // Exactly one child is expected, since a page has to replace the one before it. Any other
        // number, or a child that is not an options page, gives null for the caller to assert on.
        if (modal->body->get_children().size() != 1) return nullptr;
        return dynamic_cast<ConfigPageOptionsMenu*>(modal->body->get_children()[0]);
    }
};

TEST_F(CheatTabsInModal, LeavingTheCheatsTabWritesItsFile) {
    // The order matters: the configurations are finalized first, then the modal is made from them,
    // and only then can it be fetched and opened.
    kilnui::config::finalize();
    kilnui::config::init_modal();
    kilnui::TabbedModal* modal = kilnui::config::get_modal();
    modal->get_context().open();
    modal->open();
    ConfigPageOptionsMenu* cheats = shown_page(modal);
    ASSERT_NE(cheats, nullptr);
    // No tab has been chosen yet, so this also checks that Cheats is the tab the modal opens on.
    EXPECT_EQ(cheats->config->id, "cheats");
    // Takes the row by position, third among the passwords. The search for "invincibility" in the
    // stored file below would fail if another cheat stood there.
    auto* invincibility = dynamic_cast<ConfigOptionBool*>(cheats->rows[2]);
    ASSERT_NE(invincibility, nullptr);
    invincibility->toggle->process_event({EventType::Click, kilnui::EventClick{0, 0}});

    // Moves from Cheats to Hacks. The file is read right after this event with no update in
    // between, so it has to be written while the tab change is handled.
    modal->process_event({EventType::MenuAction, kilnui::EventMenuAction{kilnui::MenuAction::TabRight}});
    const std::optional<std::string> stored = platform::testing::file_text(folder_ / "cheats.json");
    // A missing file gives an empty optional, so this must stop the test before the text is
    // dereferenced.
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find(R"("invincibility": true)"), std::string::npos) << *stored;
    // Asks for the page again because the new tab has its own; the earlier cheats and
    // invincibility pointers belong to the page that was left and are not used from here on.
    ConfigPageOptionsMenu* hacks = shown_page(modal);
    ASSERT_NE(hacks, nullptr);
    EXPECT_EQ(hacks->config->id, "hacks");
    EXPECT_EQ(hacks->rows.size(), 50u);
}

}  // namespace
