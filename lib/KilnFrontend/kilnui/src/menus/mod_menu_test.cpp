// The mod menu in the settings modal, laid out for real: the list and the empty state, selection and the
// details panel, toggling, dragging an entry to a new place, the spacers' animation on the stepped UI
// clock, the entries' looks, what changes once a game has started, the mod's configuration and its HD
// texture pack option, installing, rescanning, opening the mods folder and the thumbnails it holds.
#include "menus/mod_menu.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/page_tabs.hpp"
#include "kiln/game_start.hpp"
#include "menu_fixture.hpp"
#include "menus/mod_details_panel.hpp"
#include "menus/mod_entries.hpp"
#include "menus/texture_pack_option.hpp"
#include "uiengine/core.h"
#include "uiengine/element.h"
#include "uiengine/font.h"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/containers.hpp"
#include "widgets/modal.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using testing::mod_details;

// Fixture that sends the menu's outside effects into the vectors at its end, so a test clicks or
// drags and then reads what was asked for. The handlers it installs outlive a single test unless
// replaced, and they capture this, so SetUp and TearDown must stay a matching pair.
class ModMenuTest : public testing::MenuTest {
protected:
    // The base is set up first, then the game mod id, because constructing a ModMenu while that id
    // is empty throws. The game-start state is cleared here as well as in TearDown, so a test
    // never begins with installing and toggling already locked.
    void SetUp() override {
        MenuTest::SetUp();
        kiln::game_start_testing::reset();
        update_game_mod_id(testing::kTestModGameId);
        set_texture_pack_handler(
            [this](const std::string& id, bool on) { packs.push_back(id + (on ? "=on" : "=off")); });
        ModMenuServices services;
        // The work runs at once on the calling thread, so when a click on the install button
        // returns, the dialog has been answered and the installed list can be checked without
        // waiting.
        services.run_dialog = [](std::function<void()> work) { work(); };
        services.install_files = [this](const std::list<std::filesystem::path>& files) {
            // Assigning replaces the earlier content, so the vector holds the files of the last
            // install request only.
            installed.assign(files.begin(), files.end());
        };
        set_mod_menu_services(services);
        platform::set_open_folder_handler(
            [this](const std::filesystem::path& folder) { opened_folders.push_back(folder); });
    }
    // Puts back handlers that hold no pointer to this fixture before the base is torn down.
    // Leaving one in place would let a later call reach a destroyed object.
    void TearDown() override {
        set_texture_pack_handler({});
        set_mod_menu_services(default_mod_menu_services());
        platform::set_open_folder_handler({});
        kiln::game_start_testing::reset();
        MenuTest::TearDown();
    }
    // The real mods tab beside two that only record.
    void register_tabs() override {
        record_tab("controls");
        record_tab("general");
        config::create_mods_tab("Mods");
    }
    // The settings modal opened on the mods tab, whose page is a new menu, shown and laid out.
    ModMenu* make_menu() {
        // Passing through the general tab first leaves a mods page that an earlier call opened,
        // which destroys its menu. Tests that call this once per case therefore get a menu built
        // from that case's mods, and must not keep pointers into the previous one.
        config::open_tab("general");
        config::open_modal();
        frame();
        config::open_tab("mods");
        // By the time these two frames are done, the update that the tab asks for has run, so the
        // list has been built twice: once by the constructor and once by that update. The
        // thumbnail test counts on exactly this.
        frame();
        frame();
        return get_mod_menu();
    }
    // A context of its own for parts tested apart from a menu.
    ContextId own_context() {
        // The context is returned shown but not open. The caller opens it before creating elements
        // and closes it at the end of the test.
        const ContextId context = create_context();
        show_context(context);
        return context;
    }
    // Runs the step with the settings modal's context open. Results come out through the caller's
    // captured locals, since nothing is returned. The drag and update helpers come through here
    // themselves, so tests call them from outside a step. An ASSERT or FAIL inside a step leaves
    // only the step, and the context is still closed.
    template <typename Step>
    void in_modal(Step step) {
        ScopedContextSwitch switch_contexts;
        config::get_modal_context().open();
        step();
        config::get_modal_context().close();
    }
    std::string shown(Element* e) { return text_in(config::get_modal_context(), e); }
    // Reads the labels rather than the fake's mod list, so a changed order shows up here only once
    // the entries have been filled again.
    std::vector<std::string> names(ModMenu* menu) {
        std::vector<std::string> out;
        for (ModEntryButton* b : menu->get_entries()) out.push_back(shown(b->view->name_label));
        return out;
    }
    // Sends the event straight to the entry, without hit testing. The same index serves for Start,
    // Move and End, because the dragged entry is hidden but keeps its slot in the list until the
    // drop. Only y varies; x is fixed.
    void drag(ModMenu* menu, uint32_t index, float y, DragPhase phase) {
        in_modal([&] { menu->get_entries()[index]->process_event({EventType::Drag, EventDrag{10.0f, y, phase}}); });
    }
    // Queues the menu's update and processes it right away, for tests that need the menu to read
    // changed state without running a whole frame.
    void update(ModMenu* menu) {
        in_modal([&] {
            menu->queue_update();
            config::get_modal_context().process_updates();
        });
    }
    // The config is created on the first call for an id and found again on later calls, so options
    // added through separate calls gather in one config. A test that reuses an id has to clear
    // mods.configs to start without options.
    kiln::config::Config& config_of(const std::string& mod_id) {
        return mods.configs.try_emplace(mod_id, mod_id, mod_id, false).first->second;
    }

    // One entry for each call of the texture pack handler, in order, as the mod id followed by =on
    // or =off.
    std::vector<std::string> packs;
    std::vector<std::filesystem::path> installed;
    std::vector<std::filesystem::path> opened_folders;
};

TEST_F(ModMenuTest, CreatingItBeforeTheGameModIdIsSetThrows) {
    // Undoes the id that SetUp has just set, which is the one precondition this test removes.
    update_game_mod_id("");
    in_modal([&] {
        // The exception is caught inside the step, so the modal's context is still closed
        // afterwards. Catching by hand also lets the message be compared, as it tells the caller
        // which function has to come first.
        try {
            config::get_modal_context().create_element<ModMenu>(config::get_modal()->body);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ModMenu created before game mod ID was set. call update_game_mod_id() first.");
        }
    });
}

TEST_F(ModMenuTest, NoModsShowsTheEmptyStateUntilARescanFindsOne) {
    ModMenu* menu = make_menu();
    in_modal([&] {
        // The body and the empty state are checked as a pair, before and after the rescan, because
        // exactly one of them may take up room at a time.
        EXPECT_EQ(menu->get_body()->get_display(), Display::None);
        EXPECT_EQ(menu->get_empty_state()->get_display(), Display::Flex);
    });
    EXPECT_NE(shown(menu->get_empty_state()).find("You have no mods. Go get some!"), std::string::npos);
    // This only prepares what the next scan will find. The menu goes on showing the empty state
    // until the refresh button triggers that scan.
    mods.found_by_scan.push_back({mod_details("a", "Alpha")});
    in_modal([&] { click(menu->get_refresh_button()); });
    EXPECT_EQ(mods.scans, 1);
    in_modal([&] {
        EXPECT_EQ(menu->get_body()->get_display(), Display::Flex);
        EXPECT_EQ(menu->get_empty_state()->get_display(), Display::None);
    });
    EXPECT_EQ(names(menu), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(menu->get_selected_mod(), 0) << "the first mod is selected";
    EXPECT_EQ(shown(menu->get_details_panel()->get_title_label()), "Alpha");
    // The spacers number two more than the entries. Indexes 0 to n are the gaps an entry can be
    // dropped into, and the last one is extra room at the end of the list that opens while a drag
    // is under way.
    EXPECT_EQ(menu->get_spacers().size(), 3u) << "one before the entry and two after it";
}

TEST_F(ModMenuTest, TheDetailsPanelShowsTheSelectedModAndWhyItsToggleIsLocked) {
    // The first fields describe the mod and the rest what the panel must show for it. The toggle
    // is on when the mod is enabled or auto-enabled, yet usable only when it is neither
    // auto-enabled nor flagged: the third case has enabled false and still expects a checked,
    // locked toggle.
    struct Case {
        const char* name;
        std::vector<std::string> authors;
        bool enabled, auto_enabled, flagged, configurable;
        kiln::mods::ModKnownIssue issue;
        const char* author_line;
        bool toggle_on, toggle_usable, status_shown;
        const char* status;
    };
    const Case cases[] = {
        {"two authors",
         {"A", "B"},
         true,
         false,
         false,
         true,
         kiln::mods::ModKnownIssueNone,
         "Authors: A, B",
         true,
         true,
         false,
         ""},
        {"one author, disabled",
         {"A"},
         false,
         false,
         false,
         false,
         kiln::mods::ModKnownIssueNone,
         "Authors: A",
         false,
         true,
         false,
         ""},
        {"no authors, auto-enabled",
         {},
         false,
         true,
         false,
         false,
         kiln::mods::ModKnownIssueNone,
         "Authors:",
         true,
         false,
         true,
         "A currently enabled mod requires this mod"},
        {"flagged",
         {"A"},
         false,
         false,
         true,
         false,
         kiln::mods::ModKnownIssueModCausesIssues,
         "Authors: A",
         false,
         false,
         true,
         "This mod is known to cause issues. Please uninstall it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the id m, so the mods and configs of the case before must go first.
        // Otherwise the configurable first case would leave its option behind and the configure
        // button would stay enabled in the later ones.
        mods.mods.clear();
        mods.configs.clear();
        kiln::mods::ModDetails d = mod_details("m", c.name);
        d.authors = c.authors;
        // The returned reference is to the fake's own entry, so the flags set through it take
        // effect. They have to be set before make_menu, which fills the panel.
        testing::FakeMod& mod = mods.add(d, c.enabled);
        mod.auto_enabled = c.auto_enabled;
        mod.flagged = c.flagged;
        mod.issue = c.issue;
        // Having an option is what makes a mod configurable here: with none in its config, the
        // configure button is expected to be disabled.
        if (c.configurable) config_of("m").add_bool_option("x", "X", "", false, false);
        ModMenu* menu = make_menu();
        ModDetailsPanel* panel = menu->get_details_panel();
        EXPECT_EQ(shown(panel->get_authors_label()), c.author_line);
        EXPECT_EQ(shown(panel->get_version_label()), "1.2.3");
        EXPECT_EQ(shown(panel->get_description_label()), std::string(c.name) + " at length");
        in_modal([&] {
            EXPECT_EQ(panel->get_enable_toggle()->is_checked(), c.toggle_on);
            EXPECT_EQ(panel->get_enable_toggle()->is_enabled(), c.toggle_usable);
            EXPECT_EQ(panel->get_configure_button()->is_enabled(), c.configurable);
            EXPECT_EQ(panel->get_status_label()->get_display() == Display::Block, c.status_shown);
            EXPECT_EQ(panel->get_thumbnail_image()->get_base()->get_attribute("src"), "?/mods/m/thumb");
        });
        // The text is compared only where the label is displayed. The empty status of the other
        // cases means that it is hidden, not that its text must be empty.
        if (c.status_shown) {
            EXPECT_EQ(shown(panel->get_status_label()), c.status);
        }
    }
}

// A sound pack zip needs no manifest: its version and authors are placeholders, and its kind is the
// one thing known about it, so the list and the panel say it; a mod of a kind with a manifest keeps
// its version and its own short description.
TEST_F(ModMenuTest, AModsKindIsShownAndAPackNamedByItsFileShowsNoPlaceholderVersion) {
    // The version line joins the kind and the version with a comma, and drops the version when the
    // mod is named by its file: Sound pack with 1.2.3 gives "Sound pack, 1.2.3" or just "Sound
    // pack". The entry line is the short description if there is one, whatever the kind, and falls
    // back to the kind otherwise.
    const struct {
        const char* name;
        std::vector<std::string> kinds;
        bool named_by_file;
        bool short_description;
        const char* version_line;
        const char* entry_line;
    } cases[] = {
        {"pack without manifest", {"Sound pack"}, true, false, "Sound pack", "Sound pack"},
        {"pack with manifest", {"Sound pack"}, false, true, "Sound pack, 1.2.3", "pack with manifest in short"},
        {"pack with manifest, no short text", {"Sound pack"}, false, false, "Sound pack, 1.2.3", "Sound pack"},
        {"plain mod", {}, false, true, "1.2.3", "plain mod in short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mods.mods.clear();
        kiln::mods::ModDetails d = mod_details("m", c.name);
        d.kinds = c.kinds;
        d.named_by_file = c.named_by_file;
        // The details helper supplies a short description built from the name, so the cases
        // without one have to clear it to reach the fallback.
        if (!c.short_description) d.short_description.clear();
        mods.add(d, true);
        ModMenu* menu = make_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(shown(menu->get_details_panel()->get_version_label()), c.version_line);
        EXPECT_EQ(shown(menu->get_entries()[0]->view->description_label), c.entry_line);
    }
}

TEST(ShownModName, ALongNameIsCutAtACodePointAndEndsInAnEllipsis) {
    const std::string forty(kMaxShownModNameLength, 'a');
    // "\u00e9" is two bytes: a cut between them would leave half a character.
    const std::string accents = [] {
        std::string s;
        for (size_t i = 0; i < kMaxShownModNameLength + 5; ++i) s += "\u00e9";
        return s;
    }();
    struct Case {
        const char* name;
        std::string in, out;
    };
    // The limit counts characters, not bytes. The accents string has 5 characters more than the
    // limit, at two bytes each, so the kept part is twice the limit in bytes. Counting bytes would
    // keep only half as many letters. A name of exactly the limit is returned unchanged, without
    // an ellipsis.
    const Case cases[] = {
        {"short", "Short", "Short"},
        {"exactly the length", forty, forty},
        {"one more", forty + "b", forty + "\u2026"},
        {"two-byte characters", accents, accents.substr(0, 2 * kMaxShownModNameLength) + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_mod_name(c.in), c.out) << c.name;
}

// A mod file names itself: a name of a thousand characters, with spaces or without, stays within its
// entry, and the details panel keeps its half of the tab for that mod and for the others.
TEST_F(ModMenuTest, ALongModNameStaysInItsEntryAndTheDetailsPanelStays) {
    struct Case {
        const char* name;
        std::string display_name;
    };
    // Repeating a five-character piece gives 1000 characters that can wrap at spaces, while the
    // row of W offers no space to wrap at. The two stretch a layout in different ways, so both are
    // tried.
    std::string words;
    while (words.size() < 1000) words += "Long ";
    const Case cases[] = {
        {"one word", std::string(1000, 'W')},
        {"words", words},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mods.mods.clear();
        mods.add(mod_details("long", c.display_name), true);
        // A short name beside the long one goes through the same check, which catches a long entry
        // that pushes its neighbour under the panel.
        mods.add(mod_details("short", "Short"), true);
        ModMenu* menu = make_menu();
        ASSERT_NE(menu, nullptr);
        // Further frames run before measuring, so a layout that only goes wrong when it is
        // repeated is caught too.
        for (int i = 0; i < 3; ++i) frame();
        ModDetailsPanel* panel = menu->get_details_panel();
        uiengine::Element* menu_box = menu->get_base();
        const float menu_left = menu_box->absolute_offset(uiengine::BoxArea::Border).x;
        const float menu_width = menu_box->box_size().x;
        const float panel_left = panel->get_base()->absolute_offset(uiengine::BoxArea::Border).x;
        const float panel_width = panel->get_base()->box_size().x;
        // A third of the menu is a deliberately loose lower bound: it fails when the panel is
        // squeezed by the list, but not over padding or a small change in proportions. The half
        // unit added in the checks below allows for rounding of positions.
        EXPECT_GT(panel_width, menu_width / 3) << "the panel keeps its part of the tab";
        EXPECT_LE(panel_left + panel_width, menu_left + menu_width + 0.5f) << "the panel stays within the tab";
        for (ModEntryButton* entry : menu->get_entries()) {
            uiengine::Element* name = entry->view->name_label->get_base();
            const float name_right = name->absolute_offset(uiengine::BoxArea::Border).x + name->box_size().x;
            EXPECT_LE(name_right, panel_left + 0.5f) << "the name stays left of the panel";
        }
    }
}

// The 40-character cut alone is no promise kept: forty wide letters are wider than the panel, and
// the ellipsis after them was clipped away. What shows of the name ends in the ellipsis, inside the
// entry and inside the panel, for wide letters, narrow ones and words.
TEST_F(ModMenuTest, ALongModNameShowsItsEllipsisInTheEntryAndThePanel) {
    std::string words;
    while (words.size() < 1000) words += "Wide ";
    const struct {
        const char* name;
        std::string display_name;
    } cases[] = {
        {"wide letters", std::string(1000, 'W')},
        {"narrow letters", std::string(1000, 'i')},
        {"words", words},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mods.mods.clear();
        mods.add(mod_details("long", c.display_name), true);
        ModMenu* menu = make_menu();
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < 3; ++i) frame();
        ModDetailsPanel* panel = menu->get_details_panel();
        uiengine::Element* panel_box = panel->get_base();
        const float panel_left = panel_box->absolute_offset(uiengine::BoxArea::Border).x;
        const float panel_right = panel_left + panel_box->box_size().x;
        // Where the shown text ends: from the label's left, at its own font.
        const auto text_right = [&](ModNameLabel* label) {
            uiengine::Element* base = label->get_base();
            const uiengine::ComputedValues& cv = base->computed();
            uiengine::FontInstance* font =
                base->core()->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
            EXPECT_NE(font, nullptr);
            const std::string text = shown(label);
            // A name of words wraps at its spaces: its widest line is no wider than its widest word.
            float widest = 0.0f;
            // Walks the text word by word. When no space is left, find returns npos, min turns
            // that into the text's size, and at then lands one past it, which ends the loop. For
            // "ab cd" the pieces are 0 to 2 and 3 to 5, and at becomes 6.
            for (size_t at = 0; at <= text.size();) {
                const size_t end = std::min(text.find(' ', at), text.size());
                widest = std::max(widest,
                                  font->string_width(std::string_view(text).substr(at, end - at), cv.letter_spacing));
                at = end + 1;
            }
            return base->absolute_offset(uiengine::BoxArea::Content).x + widest;
        };
        const std::string ellipsis = "\u2026";
        ModNameLabel* entry_name = menu->get_entries()[0]->view->name_label;
        const std::string in_entry = shown(entry_name);
        // The sizes are unsigned, so a text shorter than the ellipsis would make the subtraction
        // below wrap around and substr throw. The ASSERT ends the test with a readable failure
        // instead.
        ASSERT_GE(in_entry.size(), ellipsis.size());
        EXPECT_EQ(in_entry.substr(in_entry.size() - ellipsis.size()), ellipsis) << in_entry;
        EXPECT_LE(text_right(entry_name), panel_left + 0.5f) << "the entry's ellipsis shows left of the panel";
        const std::string in_panel = shown(panel->get_title_label());
        ASSERT_GE(in_panel.size(), ellipsis.size());
        EXPECT_EQ(in_panel.substr(in_panel.size() - ellipsis.size()), ellipsis) << in_panel;
        EXPECT_LE(text_right(panel->get_title_label()), panel_right + 0.5f) << "the title's ellipsis shows";
        // Sizes are in bytes: the ellipsis takes three in UTF-8 and the letters here one each, so
        // at least four characters of the name must be left. Without this, a title cut down to the
        // bare ellipsis would pass the checks above.
        EXPECT_GT(in_panel.size(), ellipsis.size() + 3) << "the name is not cut to nothing";
    }
}

TEST_F(ModMenuTest, TogglingAModEnablesItAndTheListShowsEnabledModsOpaque) {
    mods.add(mod_details("a", "Alpha"), true);
    mods.add(mod_details("b", "Beta"), false);
    mods.add(mod_details("c", "Gamma"), false).auto_enabled = true;
    ModMenu* menu = make_menu();
    // The frame comes first because the opacity is a computed style, which would otherwise still
    // be that of the state before the toggle. It runs outside the step, as in make_menu.
    auto opacities = [&] {
        std::vector<float> out;
        frame();
        in_modal([&] {
            for (ModEntryButton* b : menu->get_entries()) out.push_back(b->view->get_base()->computed().opacity);
        });
        return out;
    };
    // Beta is neither enabled nor auto-enabled and is the only one dimmed. Gamma is not enabled
    // itself but is needed by another mod, so it counts as on.
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 0.5f, 1.0f}));
    // The panel's toggle acts on the selected mod, and the first one is selected by default, so
    // Beta has to be selected before the click.
    in_modal([&] { menu->mod_selected(1); });
    in_modal([&] { click(menu->get_details_panel()->get_enable_toggle()); });
    // A single call also proves that selecting Beta, which makes the panel show its state, was not
    // taken for a flip by the user.
    EXPECT_EQ(mods.enable_calls, std::vector<std::string>{"b=on"});
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

TEST_F(ModMenuTest, FlippingThePanelsToggleBeforeACallbackIsSetDoesNothing) {
    const ContextId context = own_context();
    context.open();
    // The panel is created without a menu around it, so nothing has given it callbacks. The clicks
    // must get through that, and the toggle still changes its own state.
    auto* panel = context.create_element<ModDetailsPanel>(context.get_root_element());
    click(panel->get_enable_toggle());
    click(panel->get_configure_button());
    EXPECT_TRUE(panel->get_enable_toggle()->is_checked());
    context.close();
}

TEST_F(ModMenuTest, DraggingTheSecondOfThreeBelowTheThirdMovesItToIndexTwo) {
    mods.add(mod_details("a", "Alpha"));
    mods.add(mod_details("b", "Beta"));
    mods.add(mod_details("c", "Gamma"));
    ModMenu* menu = make_menu();
    float top_b = 0, top_c = 0;
    in_modal([&] {
        top_b = menu->get_entries()[1]->get_absolute_top();
        top_c = menu->get_entries()[2]->get_absolute_top();
    });
    // The distance between the two tops is used below as the length of the drag. Were they equal,
    // as in a list that was never laid out, the pointer would not move at all and the later
    // failures would be misleading.
    ASSERT_GT(top_c, top_b);
    // The starting y is unrelated to where Beta lies on screen. What counts is how far the pointer
    // moves from there, here the height of one step in the list.
    drag(menu, 1, 500.0f, DragPhase::Start);
    in_modal([&] {
        EXPECT_EQ(menu->get_entries()[1]->get_display(), Display::None) << "the entry leaves the list";
        EXPECT_EQ(menu->get_drag_view()->get_display(), Display::Flex);
        EXPECT_TRUE(menu->get_spacers()[1]->highlighted) << "the gap where it was";
        EXPECT_FLOAT_EQ(menu->get_spacers()[1]->height, ModMenu::kDropGap);
        EXPECT_FLOAT_EQ(menu->get_spacers().back()->height, ModMenu::kDropGap);
    });
    EXPECT_EQ(shown(menu->get_drag_view()->name_label), "Beta");
    drag(menu, 1, 500.0f + (top_c - top_b), DragPhase::Move);
    // The target is the index the mod will have once it has been taken out: Alpha is 0, Gamma 1,
    // so Beta becomes 2. Spacers are still counted with Beta's hidden slot in place, so the gap
    // below Gamma is number 3 and not number 2.
    EXPECT_EQ(menu->get_drag_target(), 2u);
    in_modal([&] {
        EXPECT_FALSE(menu->get_spacers()[1]->highlighted);
        EXPECT_TRUE(menu->get_spacers()[3]->highlighted) << "below the third entry";
        // Here the target height is checked, since this gap opens by animation and no time has
        // been allowed for it. The gaps checked after Start have their full height at once, so
        // that hiding the entry does not make the list jump.
        EXPECT_FLOAT_EQ(menu->get_spacers()[3]->target_height, ModMenu::kDropGap);
    });
    drag(menu, 1, 500.0f + (top_c - top_b), DragPhase::End);
    // The whole drag makes one call, at the drop. Start and Move change only what is displayed.
    EXPECT_EQ(mods.index_calls, (std::vector<testing::FakeModContext::IndexCall>{{testing::kTestModGameId, "b", 2}}));
    EXPECT_EQ(names(menu), (std::vector<std::string>{"Alpha", "Gamma", "Beta"})) << "refilled in place";
    EXPECT_EQ(menu->get_selected_mod(), 2);
    in_modal([&] {
        // The slot that was hidden is shown again. It now belongs to Gamma, so leaving it hidden
        // would lose a mod from the list.
        EXPECT_EQ(menu->get_entries()[1]->get_display(), Display::Block);
        EXPECT_EQ(menu->get_drag_view()->get_display(), Display::None);
        EXPECT_FLOAT_EQ(menu->get_spacers().back()->height, 0.0f);
        EXPECT_FALSE(menu->get_spacers()[3]->highlighted);
    });
}

TEST_F(ModMenuTest, DroppingAnEntryWhereItStartedKeepsItsIndex) {
    mods.add(mod_details("a", "Alpha"));
    mods.add(mod_details("b", "Beta"));
    mods.add(mod_details("c", "Gamma"));
    ModMenu* menu = make_menu();
    drag(menu, 1, 300.0f, DragPhase::Start);
    drag(menu, 1, 303.0f, DragPhase::Move);
    drag(menu, 1, 303.0f, DragPhase::End);
    // Three units of movement are too few to reach another gap. The drop still reports an index,
    // and it is the one the mod already had, with the dragged entry itself not counted as a place
    // passed.
    EXPECT_EQ(mods.index_calls, (std::vector<testing::FakeModContext::IndexCall>{{testing::kTestModGameId, "b", 1}}));
    EXPECT_EQ(names(menu), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(ModMenuTest, ASpacerOpensAndClosesAt1000DpPerSecondAndThenStops) {
    const ContextId context = own_context();
    context.open();
    auto* spacer = context.create_element<ModEntrySpacer>(context.get_root_element());
    // Advances the clock in steps of 16 ms and processes updates at each, then once more at
    // exactly the time asked for. From 128 to 200 that means 144, 160, 176, 192 and then 200. The
    // added 0.5 keeps floating-point error from dropping a step that falls right on the end.
    auto step_until = [&](double until_ms) {
        for (double ms = clock_ * 1000.0 + 16.0; ms <= until_ms + 0.5; ms += 16.0) {
            clock_ = ms / 1000.0;
            context.process_updates();
        }
        clock_ = until_ms / 1000.0;
        context.process_updates();
    };
    spacer->set_target_height(128.0f);
    step_until(64.0);
    EXPECT_NEAR(spacer->height, 64.0f, 0.01f) << "1000 dp/s for 64 ms";
    step_until(128.0);
    EXPECT_FLOAT_EQ(spacer->height, 128.0f) << "there after 0.128 s";
    // Nothing queued any more: a height changed behind its back stays as it is at later updates.
    spacer->height = 50.0f;
    step_until(200.0);
    EXPECT_FLOAT_EQ(spacer->height, 50.0f);
    spacer->height = 128.0f;
    // At 200 ms the spacer starts back from 128, so 64 ms later it stands at 64. The next stretch
    // lasts 76 ms and would carry it to -12, which shows that it stops at its target instead of
    // passing it.
    spacer->set_target_height(0.0f);
    step_until(264.0);
    EXPECT_NEAR(spacer->height, 64.0f, 0.01f) << "shrinks at the same rate";
    step_until(340.0);
    EXPECT_FLOAT_EQ(spacer->height, 0.0f);
    // A target within 0.01 dp snaps at once and queues nothing.
    spacer->set_target_height(0.005f);
    EXPECT_FLOAT_EQ(spacer->height, 0.005f);
    spacer->height = 70.0f;
    step_until(400.0);
    EXPECT_FLOAT_EQ(spacer->height, 70.0f);
    context.close();
}

TEST_F(ModMenuTest, AnEntrysBorderFollowsSelectionAndHover) {
    mods.add(mod_details("a", "Alpha"));
    mods.add(mod_details("b", "Beta"));
    ModMenu* menu = make_menu();
    struct Case {
        const char* name;
        size_t entry;
        bool hovered;
        ThemeColor border;
    };
    // The first entry is the selected one, as after every fresh build of the list. The order
    // matters because hover stays set until it is cleared: the last case reuses the entry hovered
    // just before and so also proves that the border goes back.
    const Case cases[] = {
        {"selected", 0, false, ThemeColor::BorderSolid},
        {"selected and hovered", 0, true, ThemeColor::Text},
        {"hovered only", 1, true, ThemeColor::BorderHard},
        {"neither", 1, false, ThemeColor::WhiteA5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_modal([&] { menu->get_entries()[c.entry]->process_event({EventType::Hover, EventHover{c.hovered}}); });
        // The border colour is read from the computed style, so a frame has to apply the changed
        // styles first.
        frame();
        in_modal([&] {
            const Color expected = get_theme_color(c.border);
            const auto got = menu->get_entries()[c.entry]->view->get_base()->computed().border_colour[0];
            EXPECT_EQ(got, (uiengine::Colourb{expected.r, expected.g, expected.b, expected.a}));
        });
    }
}

TEST_F(ModMenuTest, AFocusEventReachesTheMenuBeforeTheViewChangesAndTheFocusPulses) {
    mods.add(mod_details("a", "Alpha"));
    mods.add(mod_details("b", "Beta"));
    ModMenu* menu = make_menu();
    ModEntryButton* entry = menu->get_entries()[1];
    std::vector<std::string> seen;
    // This replaces the callback the entry had, so the menu does not hear of these events. It
    // records the index and the view's style at the moment of the call, which is how the order is
    // seen: gaining focus is reported while the style is still off, losing it while the style is
    // still on.
    entry->on_entry_focused = [&](uint32_t index) {
        seen.push_back(std::to_string(index) + (entry->view->is_style_enabled("focus") ? " focus" : " no focus"));
    };
    in_modal([&] {
        entry->process_event({EventType::Focus, EventFocus{true}});
        EXPECT_TRUE(entry->view->is_style_enabled("focus"));
        entry->process_event({EventType::Focus, EventFocus{false}});
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 no focus", "1 focus"})) << "called before the state changes";
    in_modal([&] { EXPECT_FALSE(entry->view->is_style_enabled("focus")); });
}

TEST_F(ModMenuTest, OnceAGameHasStartedInstallingAndRescanningStopAndOnlyRuntimeTogglesStayUsable) {
    kiln::mods::ModDetails fixed = mod_details("fixed", "Fixed");
    kiln::mods::ModDetails live = mod_details("live", "Live");
    // Only this mod may be toggled while a game runs. The other keeps the default and stands for
    // the mods that need a restart.
    live.runtime_toggleable = true;
    mods.add(fixed);
    mods.add(live);
    ModMenu* menu = make_menu();
    kiln::start_game(testing::kTestGameId, "");
    // The menu was built before the game started, so it needs an update to read the new state and
    // lock its buttons.
    update(menu);
    in_modal([&] {
        EXPECT_FALSE(menu->get_install_button()->is_enabled());
        EXPECT_FALSE(menu->get_refresh_button()->is_enabled());
        EXPECT_TRUE(menu->get_open_folder_button()->is_enabled());
        EXPECT_FALSE(menu->get_details_panel()->get_enable_toggle()->is_enabled()) << "Fixed is selected";
        menu->mod_selected(1);
        EXPECT_TRUE(menu->get_details_panel()->get_enable_toggle()->is_enabled());
    });
    // A second update with Live selected checks that filling the panel again follows the selected
    // mod and does not bring back the lock that applied to Fixed.
    update(menu);
    in_modal([&] { EXPECT_TRUE(menu->get_details_panel()->get_enable_toggle()->is_enabled()); });
}

TEST_F(ModMenuTest, TheSpecialTexturePackOptionTurnsTheSelectedModsPackOnOrOff) {
    using kiln::config::ConfigOption;
    using kiln::config::ConfigOptionType;
    // Builds an option with just the fields that matter. The number of values counts only for an
    // enum, and a type other than enum or bool leaves the variant at its default, so such an
    // option has to be turned down by its type.
    auto option = [](ConfigOptionType type, size_t values, const char* id = kTexturePackOptionId) {
        ConfigOption o;
        o.id = id;
        o.type = type;
        if (type == ConfigOptionType::Enum) {
            kiln::config::ConfigOptionEnum e;
            for (size_t i = 0; i < values; ++i) e.options.push_back({static_cast<uint32_t>(i), "k", "n"});
            o.variant = e;
        } else if (type == ConfigOptionType::Bool) {
            o.variant = kiln::config::ConfigOptionBool{};
        }
        return o;
    };
    // The answer says whether the option was accepted as the pack option, not whether the handler
    // was called: a bool option given a number answers true and switches nothing. An ordinary id
    // answers false silently, while the special id on an unsuitable option answers false and shows
    // a message box.
    struct Case {
        const char* name;
        ConfigOption option;
        kiln::config::OptionValue value;
        bool answer;
        std::vector<std::string> packs;
        const char* box;
    };
    const Case cases[] = {
        {"two-value enum at 1", option(ConfigOptionType::Enum, 2), uint32_t{1}, true, {"a=on"}, ""},
        {"two-value enum at 0", option(ConfigOptionType::Enum, 2), uint32_t{0}, true, {"a=off"}, ""},
        {"bool on", option(ConfigOptionType::Bool, 0), true, true, {"a=on"}, ""},
        {"bool with a number", option(ConfigOptionType::Bool, 0), uint32_t{1}, true, {}, ""},
        {"another id", option(ConfigOptionType::Bool, 0, "hd"), true, false, {}, ""},
        {"three values",
         option(ConfigOptionType::Enum, 3),
         uint32_t{1},
         false,
         {},
         "Mod has the special config option id for enabling an HD texture pack (\"_kiln_texture_pack_enabled\"), but "
         "the config option doesn't have exactly 2 values."},
        {"a number option",
         option(ConfigOptionType::Number, 0),
         1.0,
         false,
         {},
         "Mod has the special config option id for enabling an HD texture pack (\"_kiln_texture_pack_enabled\"), but "
         "the config option is not an enum."},
    };
    mods.add(mod_details("a", "Alpha"));
    ModMenu* menu = make_menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One menu serves all the cases, so what the previous case recorded is cleared first.
        packs.clear();
        boxes_.clear();
        bool answer = false;
        in_modal([&] { answer = menu->apply_texture_pack_option(c.option, c.value); });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(packs, c.packs);
        EXPECT_EQ(boxes_, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

// The configuration opens over the settings modal, whose tabs and mod list would show through its rows.
TEST_F(ModMenuTest, AModsConfigurationHidesTheSettingsBehindIt) {
    mods.add(mod_details("a", "Alpha"));
    config_of("a").add_bool_option("plain", "Plain", "", true, false);
    ModMenu* menu = make_menu();
    in_modal([&] { click(menu->get_details_panel()->get_configure_button()); });
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    frame();
    // The colour must be fully opaque, since with any lower alpha the rows behind would show
    // through. The other panel is checked too, so that making both opaque does not pass.
    EXPECT_EQ(modal->get_panel()->get_base()->computed().background_colour.alpha, 255);
    EXPECT_LT(config::get_modal()->get_panel()->get_base()->computed().background_colour.alpha, 255)
        << "the settings modal itself still dims what is behind it";
}

TEST_F(ModMenuTest, ClosingAModsConfigurationAppliesItsPackOption) {
    mods.add(mod_details("a", "Alpha"));
    kiln::config::Config& config = config_of("a");
    config.add_bool_option("plain", "Plain", "", true, false);
    // The pack option sits between two ordinary ones, so it must be found by its id and not by its
    // position. The others add nothing to the recorded packs, not even the bool that is on. The
    // value 1 is the second choice, which means on.
    config.add_enum_option(kTexturePackOptionId, "HD", "", {{0, "off", "Off"}, {1, "on", "On"}}, 1, false);
    config.add_bool_option("after", "After", "", false, false);
    ModMenu* menu = make_menu();
    in_modal([&] { click(menu->get_details_panel()->get_configure_button()); });
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(is_context_shown(modal->get_context()));
    EXPECT_NE(text_in(modal->get_context(), modal->header->left).find("Alpha"), std::string::npos);
    {
        // The configuration is a modal with a context of its own, so the in_modal helper, which
        // opens the settings modal's context, cannot be used here.
        ScopedContextSwitch switch_contexts;
        modal->get_context().open();
        ASSERT_EQ(modal->body->get_children().size(), 1u);
        EXPECT_EQ(modal->body->get_children()[0]->get_type_name(), "ConfigPageOptionsMenu");
        // Closing is what applies the option; no value has been changed in the page beforehand.
        modal->close();
        modal->get_context().close();
    }
    EXPECT_EQ(packs, std::vector<std::string>{"a=on"}) << "the two-value enum at 1";
}

TEST_F(ModMenuTest, InstallRescanAndOpenFolderReachTheirServices) {
    ModMenu* menu = make_menu();
    // The answer is set before the click, because the dialog is answered during it. An empty
    // answer, used further down, stands for a cancelled dialog.
    dialog_answer = {"/downloads/a.kmd", "/downloads/b.zip"};
    in_modal([&] { click(menu->get_install_button()); });
    EXPECT_EQ(dialog_kinds.back(), platform::FileDialogKind::open_files);
    EXPECT_EQ(dialog_titles.back(), "Choose Mods to Install");
    EXPECT_EQ(installed, (std::vector<std::filesystem::path>{"/downloads/a.kmd", "/downloads/b.zip"}));
    installed.clear();
    dialog_answer.clear();
    in_modal([&] { click(menu->get_install_button()); });
    EXPECT_TRUE(installed.empty()) << "a cancelled dialog installs nothing";
    in_modal([&] { click(menu->get_open_folder_button()); });
    EXPECT_EQ(opened_folders, std::vector<std::filesystem::path>{folder_.path() / "mods"});
    // The installer's refresh, from a thread holding no context, rebuilds at the menu's next update.
    mods.found_by_scan.push_back({mod_details("n", "New")});
    // Called outside any step on purpose: the request may only be noted here, and the entries are
    // touched later, when a frame runs the menu's update in its own context.
    update_mod_list(true);
    EXPECT_TRUE(names(menu).empty()) << "not before the update";
    frame();
    EXPECT_EQ(mods.scans, 1);
    EXPECT_EQ(names(menu), std::vector<std::string>{"New"});
}

TEST_F(ModMenuTest, ThumbnailsAreHandedOverOnceAndLetGoWhenTheMenuGoes) {
    // The two bytes are no real image. They only make the thumbnail non-empty, which decides
    // whether it is queued, while Beta without bytes still gets a source name made from its id.
    mods.add(mod_details("a", "Alpha")).thumbnail = {1, 2};
    mods.add(mod_details("b", "Beta"));
    ModMenu* menu = make_menu();
    // Built by the constructor, then rebuilt once at the update the tab asks for: each rebuild lets go
    // of what the one before handed over.
    EXPECT_EQ(queued_images, (std::vector<std::string>{"?/mods/a/thumb", "?/mods/a/thumb"}))
        << "a mod without bytes queues nothing";
    EXPECT_EQ(released_images, std::vector<std::string>{"?/mods/a/thumb"});
    in_modal([&] {
        EXPECT_EQ(menu->get_entries()[1]->view->thumbnail_image->get_base()->get_attribute("src"), "?/mods/b/thumb");
    });
    // Cleared before each stage, so that every check counts just the releases of that stage: one
    // for the rebuild, one for the menu's end.
    released_images.clear();
    in_modal([&] { click(menu->get_refresh_button()); });
    EXPECT_EQ(released_images, std::vector<std::string>{"?/mods/a/thumb"}) << "released before the rebuild";
    released_images.clear();
    // Leaving the tab destroys the menu (reopening it makes a new one), and the renderer must not keep
    // the old menu's thumbnails.
    config::open_tab("general");
    frame();
    EXPECT_EQ(get_mod_menu(), nullptr);
    EXPECT_EQ(released_images, std::vector<std::string>{"?/mods/a/thumb"});
}

}  // namespace
}  // namespace kilnui
